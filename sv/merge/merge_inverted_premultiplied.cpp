// The inverted premultiplied-alpha family: colour premultiplied and alpha
// stored inverted; the alpha is turned round as it is read (per neighbour
// under bilinear reads), then the standard blend lays the overlay over the
// underlay and results saturate at 255.
#include "sv/merge/merge.h"
#include "sv/merge/merge_premultiplied.h"
#include "sv/merge/merge_select.h"

namespace merge {

void MergeInvertedPremultiplied(const MergeContext& ctx) { MergeOverlayFamily<InvertedPremultipliedFamily>(ctx); }

} // namespace merge

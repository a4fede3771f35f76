// The premultiplied-alpha family: the overlay's colour is already
// premultiplied by its alpha and is read as stored, then laid over the
// underlay by the standard blend; results saturate at 255.
#include "sv/merge/merge.h"
#include "sv/merge/merge_premultiplied.h"
#include "sv/merge/merge_select.h"

namespace merge {

void MergePremultiplied(const MergeContext& ctx) { MergeOverlayFamily<PremultipliedFamily>(ctx); }

} // namespace merge

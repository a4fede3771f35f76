// The straight-alpha family: the overlay's colour is premultiplied by its
// alpha as it is read, then laid over the underlay by the standard blend.
#include "sv/merge/merge.h"
#include "sv/merge/merge_select.h"

namespace merge {

void MergeStraight(const MergeContext& ctx) { MergeOverlayFamily<StraightFamily>(ctx); }

} // namespace merge

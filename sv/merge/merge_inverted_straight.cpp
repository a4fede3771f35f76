// The inverted straight-alpha family: the overlay's opacity is 255 minus its
// alpha byte, formed per pixel as it is read (per neighbour under bilinear
// reads), its colour premultiplied by that opacity, then laid over the
// underlay by the standard blend.
#include "sv/merge/merge.h"
#include "sv/merge/merge_inverted_straight.h"
#include "sv/merge/merge_select.h"

namespace merge {

void MergeInvertedStraight(const MergeContext& ctx) { MergeOverlayFamily<InvertedStraightFamily>(ctx); }

} // namespace merge

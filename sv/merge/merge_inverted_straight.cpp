// Placeholder of the inverted straight-alpha family until its kernels are written: a
// family is a policy (its overlay read rule, blend and byte rule, as
// StraightFamily in merge_kernel.h) run through MergeOverlayFamily.
#include "sv/merge/merge.h"

#include "mswin/exception.h"

namespace merge {

void MergeInvertedStraight(const MergeContext&)
{
    throw xtd::exception("Overlays with inverted straight alpha cannot be composed yet");
}

} // namespace merge

// Placeholder of the premultiplied-alpha family until its kernels are written: a
// family is a policy (its overlay read rule, blend and byte rule, as
// StraightFamily in merge_kernel.h) run through MergeOverlayFamily.
#include "sv/merge/merge.h"

#include "mswin/exception.h"

namespace merge {

void MergePremultiplied(const MergeContext&)
{
    throw xtd::exception("Overlays with premultiplied alpha cannot be composed yet");
}

} // namespace merge

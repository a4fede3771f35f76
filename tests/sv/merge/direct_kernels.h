#pragma once
// The kernels no request reaches (a nearest overlay over a bilinear mask, a
// translucent kernel without overlay, ...), which the tests call directly:
// declared here, instantiated once in the files the test build generates
// (sv_merge_kernels), like the library's own in merge_kernels.h.

#include "sv/merge/merge_kernels.h"

namespace merge {

SV_MERGE_ALL(SV_MERGE_SKIP, SV_MERGE_DECLARE)

} // namespace merge

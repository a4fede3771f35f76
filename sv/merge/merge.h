#pragma once
// Merge: composes one frame of a merge request into its output image.

#include "sv/merge/merge_kernel.h"

namespace merge {

// Composes the frame in place. The output image has the request's size and a
// visible underlay the output's size (the image cache checks that); every
// pixel of the output is written once, an output without pixels is left as it
// is. Rows are composed in bands on the pool, with the same bytes for any
// split. Throws xtd::exception when a visible layer has no image or the alpha
// interpretation is unknown, and when the overlay's family is not available;
// nothing is written then.
void Merge(const MergeSources& sources, const MergeDetails& details, const MergeOptions& options = {});

// The branches of the root for a visible overlay, one per alpha
// interpretation, each in its own translation unit. A family is a policy
// struct like StraightFamily (merge_kernel.h): its interpretation (kAlpha),
// the read rule of its overlay samplers (OverlayRule::Expand: one pixel to
// colour premultiplied by a non-inverted alpha, and that alpha), its Blend
// (Composite for Translucent and for Opaque) and ToByte; its branch is then
// MergeOverlayFamily<ThatFamily>(ctx) (merge_select.h), the tree below the
// underlay for it, whose kernels merge_kernels.h lists and instantiates.
void MergeStraight(const MergeContext& ctx);
void MergePremultiplied(const MergeContext& ctx);
void MergeInvertedStraight(const MergeContext& ctx);
void MergeInvertedPremultiplied(const MergeContext& ctx);

// The branch without an overlay.
void MergeWithoutOverlay(const MergeContext& ctx);

} // namespace merge

#pragma once
// The selection tree above the kernels: each level tests one setting once per
// frame and calls its child with the sampler it built, so that the kernel at
// the leaf is compiled for exactly one combination.
//
// A layer's sampler: a whole-number translation is read by shifting, whatever
// the interpolation; otherwise interpolation 1 reads bilinearly and any other
// value nearest. One setting governs all layers, so below a nearest layer no
// bilinear sampler can be chosen and below a bilinear one no nearest sampler:
// those branches are not compiled at all.

#include "sv/merge/merge_kernels.h"

namespace merge {

enum class Reach { Any, NearestOnly, BilinearOnly };

// What a layer's sampler kind tells about the interpolation setting.
template <class S>
inline constexpr Reach kReachOf = S::kind == SamplerKind::Nearest    ? Reach::NearestOnly
                                  : S::kind == SamplerKind::Bilinear ? Reach::BilinearOnly
                                                                     : Reach::Any;

inline constexpr Reach Narrow(Reach a, Reach b) { return a == Reach::Any ? b : a; }

// Builds the sampler of a 32-bit layer and hands it to next.
template <class Rule, Reach R, class F>
void ChooseImageSampler(const Image& src, const types::affine& f, std::int32_t interpolation, F&& next)
{
    std::int32_t ox = 0, oy = 0;
    if (IsIntegerTranslation(f, &ox, &oy))
        return next(ShiftSampler<Rule>(src, -ox, -oy));
    if constexpr (R == Reach::NearestOnly)
        next(NearestSampler<Rule>(src, f));
    else if constexpr (R == Reach::BilinearOnly)
        next(BilinearSampler<Rule>(src, f));
    else if (interpolation == 1)
        next(BilinearSampler<Rule>(src, f));
    else
        next(NearestSampler<Rule>(src, f));
}

// Builds the sampler of a mask and hands it to next.
template <Reach R, class F>
void ChooseMaskSampler(const Mask& src, const types::affine& f, std::int32_t interpolation, F&& next)
{
    std::int32_t ox = 0, oy = 0;
    if (IsIntegerTranslation(f, &ox, &oy))
        return next(MaskShiftSampler(src, -ox, -oy));
    if constexpr (R == Reach::NearestOnly)
        next(MaskNearestSampler(src, f));
    else if constexpr (R == Reach::BilinearOnly)
        next(MaskBilinearSampler(src, f));
    else if (interpolation == 1)
        next(MaskBilinearSampler(src, f));
    else
        next(MaskNearestSampler(src, f));
}

// Hidden underlay: the background colour; else the underlay's sampler.
template <class F>
void ChooseUnderlay(const MergeContext& ctx, F&& next)
{
    const MergeDetails& d = ctx.details;
    if (!d.underlayVisible)
        return next(BackgroundSampler(ctx.output.width, ctx.output.height, d.background));
    ChooseImageSampler<PlainRule, Reach::Any>(*ctx.sources.underlay, ctx.sources.underlayAffine, d.interpolation,
                                              next);
}

// Below the opacity split: the overlay sampler, then the mask or no mask.
template <class Family, class U, class Op>
void SelectOverlaySampler(const MergeContext& ctx, const U& u, Op op)
{
    const MergeDetails& d = ctx.details;
    ChooseImageSampler<typename Family::OverlayRule, kReachOf<U>>(
        *ctx.sources.overlay, ctx.sources.overlayAffine, d.interpolation, [&](const auto& o) {
            using O = std::remove_cvref_t<decltype(o)>;
            if (!d.maskVisible)
                return MergeKernel<Family>(ctx, u, o, op, NoMask{});
            ChooseMaskSampler<Narrow(kReachOf<U>, kReachOf<O>)>(
                *ctx.sources.mask, ctx.sources.maskAffine, d.interpolation,
                [&](const auto& m) { MergeKernel<Family>(ctx, u, o, op, m); });
        });
}

// A family's branch of the tree, from the underlay down: the root runs it for
// a visible overlay of the family's alpha interpretation.
template <class Family>
void MergeOverlayFamily(const MergeContext& ctx)
{
    ChooseUnderlay(ctx, [&](const auto& u) {
        const float op = ctx.details.overlayOpacity;
        if (op == 1.0f)
            SelectOverlaySampler<Family>(ctx, u, Opaque{});
        else
            SelectOverlaySampler<Family>(ctx, u, Translucent{op});
    });
}

} // namespace merge

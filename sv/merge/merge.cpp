#include "sv/merge/merge.h"

#include "sv/merge/merge_select.h"

#include "mswin/exception.h"

#include <algorithm>

namespace merge {

namespace {
std::atomic<KernelHook> g_hook{nullptr};

// Below this many pixels a frame is composed on the calling thread alone.
constexpr std::uint64_t kParallelPixels = 1u << 15;

void Require(const void* image, const char* layer)
{
    if (!image)
        throw xtd::exception(std::string("Merge: the ") + layer + " is shown but has no image");
}
} // namespace

void SetKernelHook(KernelHook hook) { g_hook.store(hook); }

bool VectorKernelsAvailable()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
KernelHook GetKernelHook() { return g_hook.load(); }

void MergeContext::ForBands(FunctionRef<void(std::uint32_t, std::uint32_t)> rows) const
{
    const std::uint32_t h = output.height;
    ThreadPool& pool = options.pool ? *options.pool : pool::Shared();
    std::uint32_t band = options.bandRows;
    if (band == 0) {
        if (pool.size() == 1 || std::uint64_t(output.width) * h < kParallelPixels)
            band = h;
        else
            // Whole groups of four rows, which the vector rows take at once.
            band = std::max<std::uint32_t>(4, ((h + pool.size() * 4 - 1) / (pool.size() * 4) + 3) / 4 * 4);
    }
    const std::size_t bands = (std::size_t(h) + band - 1) / band;
    if (bands <= 1) {
        rows(0, h);
        return;
    }
    pool.ForEach(bands, [&](std::size_t i) {
        const std::uint32_t y0 = static_cast<std::uint32_t>(i * band);
        rows(y0, static_cast<std::uint32_t>(std::min<std::size_t>(h, std::size_t(y0) + band)));
    });
}

void MergeWithoutOverlay(const MergeContext& ctx)
{
    const MergeDetails& d = ctx.details;
    ChooseUnderlay(ctx, [&](const auto& u) {
        using U = std::remove_cvref_t<decltype(u)>;
        if (!d.maskVisible)
            return MergeKernel<NoOverlayFamily>(ctx, u, NoOverlay{}, Opaque{}, NoMask{});
        ChooseMaskSampler<kReachOf<U>>(*ctx.sources.mask, ctx.sources.maskAffine, d.interpolation,
                                       [&](const auto& m) {
                                           MergeKernel<NoOverlayFamily>(ctx, u, NoOverlay{}, Opaque{}, m);
                                       });
    });
}

void Merge(const MergeSources& sources, const MergeDetails& details, const MergeOptions& options)
{
    Require(sources.output, "output");
    if (details.underlayVisible)
        Require(sources.underlay, "underlay");
    if (details.overlayVisible)
        Require(sources.overlay, "overlay");
    if (details.maskVisible)
        Require(sources.mask, "mask");
    // Opacities outside [0, 1] would carry results past the byte range.
    MergeDetails clamped = details;
    clamped.overlayOpacity = ClampOpacity(details.overlayOpacity);
    clamped.maskOpacity = ClampOpacity(details.maskOpacity);
    const MergeContext ctx{sources, clamped, *sources.output, options};
    if (!details.overlayVisible)
        return MergeWithoutOverlay(ctx);
    switch (ToAlphaInterpretation(static_cast<std::int32_t>(sources.alpha))) {
    case AI_Straight: return MergeStraight(ctx);
    case AI_Premul: return MergePremultiplied(ctx);
    case AI_InvStraight: return MergeInvertedStraight(ctx);
    case AI_InvPremul: return MergeInvertedPremultiplied(ctx);
    }
}

} // namespace merge

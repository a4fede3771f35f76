#pragma once
// Every combination of underlay source, overlay sampler, opacity variant and
// mask sampler of one family, run as a kernel directly (also those that no
// request reaches, such as a nearest overlay over a bilinear mask), against
// the reference with that family's read and byte rules.

#include "direct_kernels.h"
#include "fixtures.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

namespace family_direct {

using merge::Image;
using types::affine;

struct Frame {
    merge::MergeDetails d;
    Image under, over, out;
    merge::Mask mask;
    merge::MergeSources s;
};

inline const affine& Whole(std::mt19937& rng)
{
    static const affine k[] = {affine(), affine::translation(2, -1), affine::translation(-3, 0),
                               affine::translation(-1, 2)};
    return k[rng() % 4];
}

inline const affine& Any(std::mt19937& rng)
{
    static const affine k[] = {affine::translation(0.5, 0),       affine::translation(-0.25, 0.75),
                               affine(0, 0, 1.5, 0, 0, 0.7),      affine(3, -1, 0.8, 0.6, -0.6, 0.8),
                               affine(0, 0, 0, 0, 0, 0),          affine::translation(2, -1),
                               affine(1, 0, -1, 0, 0, 1),         affine(0.5, 0.5, 0.5, 0, 0, 0.5)};
    return k[rng() % 8];
}

// kind: 0 background (underlay) or none (overlay, mask), 1 nearest,
// 2 bilinear, 3 shift.
template <class Rule, class F>
void WithImage(int kind, const Image& im, const affine& f, F&& next)
{
    std::int32_t ox = 0, oy = 0;
    switch (kind) {
    case 1: return next(merge::NearestSampler<Rule>(im, f));
    case 2: return next(merge::BilinearSampler<Rule>(im, f));
    default: merge::IsIntegerTranslation(f, &ox, &oy); return next(merge::ShiftSampler<Rule>(im, -ox, -oy));
    }
}

template <class F>
void WithMask(int kind, const merge::Mask& m, const affine& f, F&& next)
{
    std::int32_t ox = 0, oy = 0;
    switch (kind) {
    case 0: return next(merge::NoMask{});
    case 1: return next(merge::MaskNearestSampler(m, f));
    case 2: return next(merge::MaskBilinearSampler(m, f));
    default: merge::IsIntegerTranslation(f, &ox, &oy); return next(merge::MaskShiftSampler(m, -ox, -oy));
    }
}

inline ref::Kind KindOf(int k, bool background)
{
    if (k == 0)
        return background ? ref::Kind::Background : ref::Kind::None;
    return k == 1 ? ref::Kind::Nearest : k == 2 ? ref::Kind::Bilinear : ref::Kind::Shift;
}

// Runs the family's 96 overlay kernels (4 underlay sources x 3 overlay
// samplers x 2 opacity variants x 4 mask samplers, none included) reps times
// each on random frames; returns the number of runs.
template <class Family>
int CheckEveryKernel(const ref::Family& family, unsigned seed, int reps = 6)
{
    std::mt19937 rng(seed);
    merge::ThreadPool pool(2);
    int runs = 0;
    for (int uk = 0; uk < 4; ++uk)
        for (int ok = 1; ok < 4; ++ok)
            for (int opaque = 0; opaque < 2; ++opaque)
                for (int mk = 0; mk < 4; ++mk)
                    for (int rep = 0; rep < reps; ++rep) {
                        Frame c;
                        const std::uint32_t w = 1 + rng() % 11, h = 1 + rng() % 7;
                        c.out = fx::Blank(w, h, {16, bool(rng() % 2)}, 0xCD);
                        c.under = fx::Random(rng, w, h, {4, bool(rng() % 2)});
                        c.over = fx::Random(rng, 1 + rng() % 8, 1 + rng() % 8);
                        c.mask = fx::RandomMask(rng, 1 + rng() % 9, 1 + rng() % 9);
                        c.d.background = fx::Px(fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), 200);
                        c.d.maskColour = fx::Px(fx::EdgeByte(rng), 0, 255, fx::EdgeByte(rng));
                        c.d.maskOpacity = (rng() % 4) / 3.0f;
                        c.d.inverse = rng() % 2;
                        c.d.overlayOpacity = opaque ? 1.0f : (rng() % 5) / 5.0f;
                        c.s.output = &c.out;
                        c.s.underlay = &c.under;
                        c.s.overlay = &c.over;
                        c.s.mask = &c.mask;
                        auto pick = [&](int k) { return k == 3 ? Whole(rng) : Any(rng); };
                        c.s.underlayAffine = pick(uk);
                        c.s.overlayAffine = pick(ok);
                        c.s.maskAffine = pick(mk);

                        ref::Kinds kinds;
                        kinds.underlay = KindOf(uk, true);
                        kinds.overlay = KindOf(ok, false);
                        kinds.mask = KindOf(mk, false);
                        kinds.opaque = opaque;
                        const Image expected = ref::ComposeWith(c.s, c.d, family, kinds);

                        const merge::MergeContext ctx{c.s, c.d, c.out, {&pool, std::uint32_t(rep % 3)}};
                        auto withOverlay = [&](const auto& u) {
                            WithImage<typename Family::OverlayRule>(ok, c.over, c.s.overlayAffine, [&](const auto& o) {
                                WithMask(mk, c.mask, c.s.maskAffine, [&](const auto& m) {
                                    if (opaque)
                                        merge::MergeKernel<Family>(ctx, u, o, merge::Opaque{}, m);
                                    else
                                        merge::MergeKernel<Family>(ctx, u, o, merge::Translucent{c.d.overlayOpacity},
                                                                   m);
                                });
                            });
                        };
                        if (uk == 0)
                            withOverlay(merge::BackgroundSampler(w, h, c.d.background));
                        else
                            WithImage<merge::PlainRule>(uk, c.under, c.s.underlayAffine, withOverlay);
                        ++runs;
                        for (std::uint32_t y = 0; y < h; ++y)
                            for (std::uint32_t x = 0; x < w; ++x) {
                                EXPECT_EQ(fx::Str(c.out.rows[y][x]), fx::Str(expected.rows[y][x]))
                                    << "underlay " << uk << " overlay " << ok << " opaque " << opaque << " mask "
                                    << mk << " at " << x << ", " << y;
                                if (testing::Test::HasFailure())
                                    return runs;
                            }
                    }
    return runs;
}

} // namespace family_direct

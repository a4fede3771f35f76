// Every combination of underlay source, overlay sampler, opacity variant and
// mask sampler, run as a kernel directly (also those that no request reaches,
// such as a nearest overlay over a bilinear mask), against the reference.

#include "direct_kernels.h"
#include "family_direct.h"
#include "fixtures.h"
#include "inv_straight_reference.h"
#include "reference.h"

#include "sv/merge/merge_inverted_straight.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using merge::Image;
using merge::MergeDetails;
using types::affine;

const affine kWhole[] = {affine(), affine::translation(2, -1), affine::translation(-3, 0), affine::translation(-1, 2)};
const affine kAny[] = {affine::translation(0.5, 0),    affine::translation(-0.25, 0.75), affine(0, 0, 1.5, 0, 0, 0.7),
                       affine(3, -1, 0.8, 0.6, -0.6, 0.8), affine(0, 0, 0, 0, 0, 0),        affine::translation(2, -1),
                       affine(1, 0, -1, 0, 0, 1)};

struct Frame {
    MergeDetails d;
    Image under, over, out;
    merge::Mask mask;
    merge::MergeSources s;
};

template <class F>
void WithUnderlay(int kind, const Frame& c, F&& f)
{
    std::int32_t ox = 0, oy = 0;
    switch (kind) {
    case 0: return f(merge::BackgroundSampler(c.out.width, c.out.height, c.d.background));
    case 1: return f(merge::NearestSampler<merge::PlainRule>(c.under, c.s.underlayAffine));
    case 2: return f(merge::BilinearSampler<merge::PlainRule>(c.under, c.s.underlayAffine));
    default:
        merge::IsIntegerTranslation(c.s.underlayAffine, &ox, &oy);
        return f(merge::ShiftSampler<merge::PlainRule>(c.under, -ox, -oy));
    }
}

template <class F>
void WithOverlay(int kind, const Frame& c, F&& f)
{
    std::int32_t ox = 0, oy = 0;
    switch (kind) {
    case 0: return f(merge::NoOverlay{});
    case 1: return f(merge::NearestSampler<merge::StraightRule>(c.over, c.s.overlayAffine));
    case 2: return f(merge::BilinearSampler<merge::StraightRule>(c.over, c.s.overlayAffine));
    default:
        merge::IsIntegerTranslation(c.s.overlayAffine, &ox, &oy);
        return f(merge::ShiftSampler<merge::StraightRule>(c.over, -ox, -oy));
    }
}

template <class F>
void WithMask(int kind, const Frame& c, F&& f)
{
    std::int32_t ox = 0, oy = 0;
    switch (kind) {
    case 0: return f(merge::NoMask{});
    case 1: return f(merge::MaskNearestSampler(c.mask, c.s.maskAffine));
    case 2: return f(merge::MaskBilinearSampler(c.mask, c.s.maskAffine));
    default:
        merge::IsIntegerTranslation(c.s.maskAffine, &ox, &oy);
        return f(merge::MaskShiftSampler(c.mask, -ox, -oy));
    }
}

ref::Kind KindOf(int k, bool background) // 0 none/background, 1 nearest, 2 bilinear, 3 shift
{
    if (k == 0)
        return background ? ref::Kind::Background : ref::Kind::None;
    return k == 1 ? ref::Kind::Nearest : k == 2 ? ref::Kind::Bilinear : ref::Kind::Shift;
}

} // namespace

TEST(KernelDirect, EveryCombinationMatchesTheReference)
{
    std::mt19937 rng(424242);
    merge::ThreadPool pool(2);
    int runs = 0;
    for (int uk = 0; uk < 4; ++uk)
        for (int ok = 0; ok < 4; ++ok)
            for (int opaque = 0; opaque < 2; ++opaque)
                for (int mk = 0; mk < 4; ++mk) {
                    if (ok == 0 && opaque)
                        continue; // no overlay: one opacity variant
                    for (int rep = 0; rep < 6; ++rep) {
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
                        auto pick = [&](int k) { return k == 3 ? kWhole[rng() % 4] : kAny[rng() % 7]; };
                        c.s.underlayAffine = pick(uk);
                        c.s.overlayAffine = pick(ok);
                        c.s.maskAffine = pick(mk);

                        ref::Kinds kinds;
                        kinds.underlay = KindOf(uk, true);
                        kinds.overlay = KindOf(ok, false);
                        kinds.mask = KindOf(mk, false);
                        kinds.opaque = opaque;
                        const Image expected = ref::ComposeWith(c.s, c.d, ref::kStraight, kinds);

                        const merge::MergeContext ctx{c.s, c.d, c.out, {&pool, std::uint32_t(rep % 3)}};
                        WithUnderlay(uk, c, [&](const auto& u) {
                            WithOverlay(ok, c, [&](const auto& o) {
                                WithMask(mk, c, [&](const auto& m) {
                                    using O = std::remove_cvref_t<decltype(o)>;
                                    using Family = std::conditional_t<std::is_same_v<O, merge::NoOverlay>,
                                                                      merge::NoOverlayFamily, merge::StraightFamily>;
                                    if (opaque)
                                        merge::MergeKernel<Family>(ctx, u, o, merge::Opaque{}, m);
                                    else
                                        merge::MergeKernel<Family>(ctx, u, o, merge::Translucent{c.d.overlayOpacity},
                                                                   m);
                                });
                            });
                        });
                        ++runs;
                        for (std::uint32_t y = 0; y < h; ++y)
                            for (std::uint32_t x = 0; x < w; ++x)
                                ASSERT_EQ(fx::Str(c.out.rows[y][x]), fx::Str(expected.rows[y][x]))
                                    << "underlay " << uk << " overlay " << ok << " opaque " << opaque << " mask "
                                    << mk << " at " << x << ", " << y;
                    }
                }
    EXPECT_EQ(runs, (4 * 4 + 4 * 3 * 2 * 4) * 6);
}

TEST(KernelDirect, InvertedStraightFamily) { EXPECT_EQ(family_direct::CheckEveryKernel<merge::InvertedStraightFamily>(ref::kInvertedStraight, 8101), 4 * 3 * 2 * 4 * 6); }

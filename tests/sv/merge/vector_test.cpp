// The vector rows and row copies against the per-pixel template: every kernel
// a request can reach, in every family, on seeded frames wide and tall enough
// to run whole vector steps, scratch chunks and groups of rows as well as the
// columns and rows left over, with affines that put positions on pixel
// edges, outside, at infinity and at NaN; the bytes must be the same.

#include "compose_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

namespace {

using fx::Compose;
using fx::Describe;
using fx::Diff;
using fx::Frame;
using merge::Image;
using merge::KernelChoice;
using merge::MergeDetails;
using merge::SamplerKind;
using types::affine;

struct Cases {
    std::mt19937 rng{300};

    std::uint32_t Below(std::uint32_t n) { return rng() % n; }
    // In [0, 1), with every bit of a double's fraction drawn.
    double Fraction() { return std::ldexp(double(rng() >> 5) * 67108864.0 + double(rng() >> 6), -53); }

    fx::Layout AnyLayout()
    {
        static const std::uint32_t aligns[] = {1, 4, 16, 64};
        return fx::Layout{aligns[Below(4)], Below(3) == 0};
    }

    affine Whole()
    {
        static const affine k[] = {affine(), affine::translation(3, -2), affine::translation(-5, 7),
                                   affine::translation(-300, 1), affine::translation(2, 400),
                                   affine::translation(1e-16, 0)};
        return k[Below(6)];
    }

    // Positions of every kind: plain moves, half-pixel moves that put
    // positions on rounding edges, turns, scales, mirrors, shears, and the
    // degenerate and extreme ones.
    affine Any(std::uint32_t w, std::uint32_t h)
    {
        const double pi = std::numbers::pi;
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        switch (Below(20)) {
        case 0: return affine::translation(0.5, -0.5);
        case 1: return affine::translation((Below(200) - 100) / 8.0, (Below(200) - 100) / 16.0);
        case 2: return affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98);
        case 3: {
            const double a = (Below(360) * pi) / 180, c = std::cos(a), s = std::sin(a);
            const double cx = w / 2.0, cy = h / 2.0;
            return affine(cx - c * cx + s * cy, cy - s * cx - c * cy, c, -s, s, c);
        }
        case 4: return affine(1, 2, 0.5, 0, 0, 0.5);
        case 5: return affine(-3, 1, 3.7, 0, 0, 1.3);
        case 6: return affine(double(w) - 0.5, 0, -1, 0, 0, 1); // mirror
        case 7: return affine(0, 0, 1, 0.3, -0.2, 1);           // shear
        case 8: return affine(0, 0, 0, 0, 0, 0);                // singular
        case 9: return affine(1, 1, 1e-300, 0, 0, 1e-300);
        case 10: return affine::translation(1e12, 0);
        case 11: return affine::translation(-3e9, 2.5);
        case 12: return affine(nan, 0, 1, 0, 0, 1);
        case 13: return affine(inf, 2, 1, 0, 0, 1);
        case 14: return affine(0, 0, 1e-7, 0, 0, 1);
        // Fine sweeps: positions step by 1/64 and 1/1024 of a pixel through
        // [0, 0.5), where a sum with 0.5 rounds up to 1 in single precision,
        // and across the powers of two less 0.5, where it passes into the
        // next binade.
        case 16: return affine(3, 2, 64, 0, 0, 64);
        case 17: return affine(-100, 0.5, 1024, 3, -2, 1024);
        // Moves by any fraction, and a shear along the columns: positions
        // that step by exactly 1 along a row, whose float walk rounds where
        // it passes into a new binade unless the fraction has few bits.
        case 18: return affine::translation(Fraction() * 40 - 20, Fraction() * 10 - 5);
        case 19: return affine(Fraction() * 8 - 4, Fraction() * 4, 1, Fraction() - 0.5, 0, 1);
        default: return affine(0.25, 0.75, 1.0000001, 1e-7, -1e-7, 0.9999999);
        }
    }

    Frame Make(bool underlay, bool overlay, bool mask, std::int32_t interpolation, bool us, bool os, bool ms,
               bool opaque)
    {
        static const float translucent[] = {0.0f, 0.25f, 0.7f, 0.999f, 0.99999994f, 1.5f, -0.5f};
        static const float maskOpacities[] = {0.0f, 0.4f, 0.5f, 1.0f, 2.0f};
        Frame f;
        MergeDetails& d = f.d;
        // Widths around the vector step (4), beyond the scratch chunk (256)
        // and odd; heights around the group of four rows.
        static const std::uint32_t widths[] = {4, 5, 7, 8, 13, 64, 255, 256, 257, 301, 517};
        d.width = widths[Below(11)];
        d.height = 1 + Below(11);
        d.underlayVisible = underlay;
        d.overlayVisible = overlay;
        d.maskVisible = mask;
        d.interpolation = interpolation;
        d.background = fx::Px(fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng));
        if (underlay) {
            const std::uint32_t w = Below(4) ? d.width : 1 + Below(600), h = Below(4) ? d.height : 1 + Below(20);
            f.under = fx::Random(rng, w, h, AnyLayout());
            d.underlayAffine = us ? Whole() : Any(w, h);
        }
        if (overlay) {
            const std::uint32_t w = 1 + Below(400), h = 1 + Below(16);
            f.over = fx::Random(rng, w, h, AnyLayout());
            d.overlayAffine = os ? Whole() : Any(w, h);
            d.overlayOpacity = opaque ? 1.0f : translucent[Below(7)];
        }
        if (mask) {
            // Small masks too, so reads reach the last bytes of the block.
            const std::uint32_t w = Below(3) ? 1 + Below(600) : 1 + Below(12), h = 1 + Below(16);
            f.mask = fx::RandomMask(rng, w, h, AnyLayout());
            d.maskAffine = ms ? Whole() : Any(w, h);
            d.inverse = Below(2);
            d.maskOpacity = maskOpacities[Below(5)];
            d.maskColour = fx::Px(fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng));
        }
        return f;
    }
};

} // namespace

TEST(VectorRows, EveryReachableKernelGivesTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    merge::ThreadPool pool(2);
    fx::KernelLog kernelLog;
    Cases cases;
    std::set<KernelChoice> kernels;
    int frames = 0;
    for (int alpha = 0; alpha < 4; ++alpha)
        for (int vis = 0; vis < 8; ++vis) {
            const bool uv = vis & 1, ov = vis & 2, mv = vis & 4;
            if (!ov && alpha > 0)
                continue; // no overlay: no family
            for (std::int32_t interp : {0, 1})
                for (int cls = 0; cls < 16; ++cls) {
                    const bool us = cls & 1, os = cls & 2, ms = cls & 4, opaque = cls & 8;
                    if ((!uv && us) || (!ov && (os || opaque)) || (!mv && ms))
                        continue;
                    for (int rep = 0; rep < 5; ++rep) {
                        Frame f = cases.Make(uv, ov, mv, interp, us, os, ms, opaque);
                        f.d.alpha = static_cast<AlphaInterpretation>(alpha);
                        const fx::Layout layout{cases.Below(2) ? 4u : 16u, cases.Below(2) == 0};
                        const Image expected = Compose(f, {false}, pool, cases.Below(4), layout);
                        for (const fx::Path path : fx::VectorPaths()) {
                            kernelLog.Seen().clear();
                            const Image got = Compose(f, path, pool, cases.Below(4), layout);
                            ASSERT_EQ(kernelLog.Seen().size(), 1u);
                            kernels.insert(kernelLog.Seen()[0]);
                            ASSERT_EQ(Diff(got, expected), "") << Describe(path) << ": " << Describe(f.d);
                        }
                        ++frames;
                    }
                }
        }
    // 14 kernels without overlay; for each family 20 without mask and 44
    // with mask.
    EXPECT_EQ(kernels.size(), 14u + 4u * (20u + 44u));
    EXPECT_GT(frames, 0);
}

// A frame with everything read through positions, at the size the program
// composes, split into bands on the pool or not.
TEST(VectorRows, FullFramesGiveTheTemplatesBytes)
{
    std::mt19937 rng(31);
    merge::ThreadPool pool(3);
    for (int alpha = 0; alpha < 4; ++alpha) {
        Frame f = fx::AllLayers(640, 37, alpha, alpha < 2 ? 0.7f : 1.0f);
        f.d.interpolation = alpha % 2;
        f.d.inverse = alpha == 3;
        f.under = fx::Random(rng, 640, 37);
        f.over = fx::Random(rng, 640, 37);
        f.mask = fx::RandomMask(rng, 640, 37);
        f.d.underlayAffine = affine::translation(0.3, -0.2);
        f.d.overlayAffine = affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98);
        f.d.maskAffine = affine::translation(-5.5, 7.25);
        const Image expected = Compose(f, {false}, pool, 1, {});
        for (const fx::Path path : fx::VectorPaths())
            for (std::uint32_t band : {0u, 3u, 37u})
                ASSERT_EQ(Diff(Compose(f, path, pool, band, {}), expected), "")
                    << Describe(path) << ": family " << alpha << " bands " << band;
    }
}

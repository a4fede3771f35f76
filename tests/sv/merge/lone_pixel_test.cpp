// The one-pixel rule of the vector rows (LonePixel, for the pixels the
// settled bilinear rows leave open one at a time) against the template's
// pixel rule: neighbours of edge bytes (where halves fall) or one pixel four
// times, fractions at the ends of their range or anywhere, the underlay and
// the overlay inside or not, a mask that tints, tints by a weight of 0 or
// does not, at full and any opacity, in every family. The reads, weights and
// tint weight are the template's samplers' own; the bytes must be its bytes.
// The overlay's reads taken from the footprints of a chunk row's groups are
// the sampler's, the tint weights taken from a translated mask's runs the
// template's. And which steps of a chunk row go whole and which pixel by
// pixel.

#include "fixtures.h"

#include "sv/merge/merge_inverted_straight.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <immintrin.h>

namespace {

using merge::Image;
using merge::Mask;
using merge::MergeDetails;
using merge::Pixel;
namespace vec = merge::vec;

// A fraction of a footprint: one of its ends and halves, or any.
float Fraction(std::mt19937& rng)
{
    static const float edge[] = {0.0f, 0x1p-24f, 0.25f, 0.5f, 0.5f - 0x1p-24f, 1.0f - 0x1p-23f};
    return rng() % 2 ? edge[rng() % 6] : std::ldexp(float(rng() % (1u << 23)), -23);
}

// Two by two neighbours: edge bytes, or one pixel four times.
Image Neighbours(std::mt19937& rng)
{
    Image im = fx::Random(rng, 2, 2);
    if (rng() % 3 == 0)
        im.rows[0][1] = im.rows[1][0] = im.rows[1][1] = im.rows[0][0];
    return im;
}

// A sampler of the two by two image placed so that its read takes the four
// pixels at fractions drawn here, or (one time in outside) lies outside.
template <class Sampler, class Source>
Sampler Placed(std::mt19937& rng, const Source& src, unsigned outside)
{
    Sampler s(src, types::affine());
    const float x = 0.5f + Fraction(rng), y = 0.5f + Fraction(rng);
    s.Place(rng() % outside == 0 ? -5.0f : x, y);
    return s;
}

template <class Family, bool kMask, class Op>
__attribute__((target("avx2"))) void CheckPixels(std::mt19937& rng, const MergeDetails& d, Op op)
{
    using ORule = typename Family::OverlayRule;
    float bg[4];
    for (int i = 0; i < 4; ++i)
        bg[i] = merge::Bytes(d.background)[i];
    const vec::LoneColours col = vec::MakeLoneColours(d);
    for (int n = 0; n < 16; ++n) {
        const Image under = Neighbours(rng), over = Neighbours(rng);
        Mask mask(2, 2);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x)
                mask.Set(x, y, rng() % 2);
        const auto u = Placed<merge::BilinearSampler<merge::PlainRule>>(rng, under, 6);
        const auto o = Placed<merge::BilinearSampler<ORule>>(rng, over, 4);
        const auto m = Placed<merge::MaskBilinearSampler>(rng, mask, 8);
        vec::LoneRead ur, orr;
        const Pixel *un[4], *on[4];
        float uw[4], ow[4];
        ur.Set(u.Quad(un, uw), un, uw);
        orr.Set(o.Quad(on, ow), on, ow);
        float t = 0.0f;
        if (kMask && !merge::detail::TintWeight(m, 0, 0, d, t))
            t = 0.0f;
        const Pixel got = vec::LonePixel<Family, kMask, ORule>(col, ur, orr, op, t);
        Pixel want;
        if constexpr (kMask)
            want = merge::detail::PixelRule<Family>(d, bg, u, o, op, m, 0, 0);
        else
            want = merge::detail::PixelRule<Family>(d, bg, u, o, op, merge::NoMask{}, 0, 0);
        ASSERT_EQ(fx::Str(got), fx::Str(want))
            << "underlay " << (ur.inside ? "inside" : "outside") << ", overlay " << (orr.inside ? "inside" : "outside")
            << ", tint weight " << t << (kMask ? "" : " (no mask)") << ", background " << fx::Str(d.background);
    }
}

template <class Family>
void CheckFamily(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    static const float opacities[] = {0.0f, 0.25f, 0.5f, 0.7f, 1.0f};
    static const float maskOpacities[] = {0.0f, 0.4f, 0.5f, 1.0f};
    for (int g = 0; g < 6000; ++g) {
        MergeDetails d;
        d.background = Pixel{fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng)};
        d.maskColour = Pixel{fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng)};
        d.inverse = rng() % 2;
        d.maskOpacity = rng() % 2 ? maskOpacities[rng() % 4] : std::ldexp(float(rng() % (1u << 24)), -24);
        const float p = rng() % 2 ? opacities[rng() % 5] : std::ldexp(float(rng() % (1u << 24)), -24);
        switch (g % 4) {
        case 0: CheckPixels<Family, true>(rng, d, merge::Translucent{p}); break;
        case 1: CheckPixels<Family, true>(rng, d, merge::Opaque{}); break;
        case 2: CheckPixels<Family, false>(rng, d, merge::Translucent{p}); break;
        default: CheckPixels<Family, false>(rng, d, merge::Opaque{}); break;
        }
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(LonePixel, OnePixelComposedAgainIsTheTemplatesInEveryFamily)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    CheckFamily<merge::StraightFamily>(401);
    CheckFamily<merge::PremultipliedFamily>(402);
    CheckFamily<merge::InvertedStraightFamily>(403);
    CheckFamily<merge::InvertedPremultipliedFamily>(404);
}

// The reads FootprintRead takes from a chunk row's footprints against the
// sampler's Quad at each position: positions inside, on the edges of the
// inside range and just within or beyond them, outside, at both zeros, at
// the smallest and largest floats of either sign, at infinities and NaN
// (of either sign), at fractions of every kind, in sources of one column or
// row (no position inside) and larger; the same inside test, neighbours and
// weights, bit for bit.
template <class Rule>
__attribute__((target("avx2"))) void CheckFootprintReads(std::uint32_t seed, std::uint32_t w, std::uint32_t h)
{
    std::mt19937 rng(seed);
    const Image src = fx::Random(rng, w, h);
    merge::BilinearSampler<Rule> s(src, types::affine());
    vec::Layer<merge::BilinearSampler<Rule>> l(s, 64);
    using lim = std::numeric_limits<float>;
    const auto coordinate = [&](float size) {
        const float edge[] = {0.5f, size - 0.5f, std::nextafter(0.5f, 0.0f), std::nextafter(size - 0.5f, size),
                              std::nextafter(size - 0.5f, 0.0f), -3.0f, size + 2.0f, -0.5f, 0.0f, -0.0f,
                              lim::denorm_min(), -lim::denorm_min(), lim::max(), -lim::max(), lim::infinity(),
                              -lim::infinity(), lim::quiet_NaN(), -lim::quiet_NaN()};
        constexpr unsigned kEdges = sizeof edge / sizeof edge[0];
        return rng() % 3 == 0 ? edge[rng() % kEdges] : std::ldexp(float(rng() % (1u << 23)), -23) * (size + 2) - 1;
    };
    for (int n = 0; n < 200; ++n) {
        alignas(32) float xs[64], ys[64];
        for (int j = 0; j < 64; ++j) {
            xs[j] = coordinate(float(w));
            ys[j] = coordinate(float(h));
        }
        l.Row(0, vec::RowPositions{xs, ys, 64});
        vec::settled::ChunkFootprints f;
        vec::settled::FindFootprints(l, 8, f);
        for (std::size_t j = 0; j < 64; ++j) {
            const vec::LoneRead got = vec::FootprintRead(l, f, j);
            const merge::Pixel* want[4];
            float ww[4];
            s.Place(xs[j], ys[j]);
            const bool inside = s.Quad(want, ww);
            ASSERT_EQ(got.inside, inside) << "at " << xs[j] << ", " << ys[j] << " in " << w << " x " << h;
            if (!inside)
                continue;
            const merge::Pixel* const neighbours[4] = {got.top, got.top + 1, got.bottom, got.bottom + 1};
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(neighbours[k], want[k]) << "neighbour " << k << " at " << xs[j] << ", " << ys[j];
                alignas(32) double lanes[4];
                _mm256_store_pd(lanes, got.w[k]);
                for (const double v : lanes)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(double(ww[k])))
                        << "weight " << k << " at " << xs[j] << ", " << ys[j];
            }
        }
    }
}

TEST(LonePixel, OverlayReadsFromFootprintsAreTheSamplers)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    const struct {
        std::uint32_t w, h;
    } sizes[] = {{9, 7}, {1, 5}, {6, 1}, {2, 2}};
    for (const auto& z : sizes) {
        CheckFootprintReads<merge::PlainRule>(406, z.w, z.h);
        CheckFootprintReads<merge::StraightRule>(407, z.w, z.h);
    }
}

// The tint weights TintWeightOne takes from a translated bilinear mask's runs
// against the template's TintWeight at each position of a chunk row: masks
// of random bits and of regions, of widths that put a row's last bytes
// (where the reads of four bytes stop) inside the chunk row, rows starting
// before the mask, on it and past it, at fractions of many kinds, plain and
// inverse masks at any opacity; the same weight, bit for bit.
__attribute__((target("avx2"))) void CheckTintWeights(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int n = 0; n < 40; ++n) {
        const std::uint32_t w = 9 + rng() % 300, h = 2 + rng() % 5;
        Mask mask(w, h);
        const bool regions = rng() % 2 != 0;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                mask.Set(x, y, regions ? (x / 11 + y / 2) % 2 != 0 : rng() % 2 != 0);
        MergeDetails d;
        d.inverse = rng() % 2;
        d.maskOpacity = rng() % 2 ? 0.4f : std::ldexp(float(rng() % (1u << 24)), -24);
        const merge::MaskBilinearSampler s(mask, types::affine());
        vec::Layer<merge::MaskBilinearSampler> l(s, 256);
        l.SetDetails(d);
        merge::MaskBilinearSampler m = s;
        for (int r = 0; r < 12; ++r) {
            alignas(32) float xs[256], ys[256];
            // The walk of a translation: one single-precision addition of 1
            // a column.
            xs[0] = float(int(rng() % (w + 40)) - 40) + std::ldexp(float(rng() % (1u << 12)), -12 - int(rng() % 8));
            for (int j = 1; j < 256; ++j)
                xs[j] = xs[j - 1] + 1.0f;
            const float y = 0.5f + std::ldexp(float(rng() % (1u << 20)), -20) * float(h - 1);
            for (float& v : ys)
                v = y;
            const vec::RowPositions pos{xs, ys, 256};
            l.Row(0, pos);
            for (std::size_t j = 0; j < 256; ++j) {
                const float got = vec::TintWeightOne(d, l, m, pos, j, 0, 0);
                m.Place(xs[j], ys[j]);
                float want;
                if (!merge::detail::TintWeight(m, 0, 0, d, want))
                    want = 0.0f;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                    << "column " << j << " at " << xs[j] << ", " << ys[j] << " in a mask of " << w << " x " << h
                    << (d.inverse ? ", inverse" : "");
            }
        }
    }
}

TEST(LonePixel, TintWeightsFromMaskRunsAreTheTemplates)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    CheckTintWeights(408);
}

// Which steps of a chunk row go whole (more than one pixel left open) and
// which pixel by pixel (one): every count in every place, and words of many.
__attribute__((target("avx2"))) void CheckSplit(std::uint64_t open)
{
    std::uint32_t more, one;
    merge::vec::settled::SplitOpen(open, more, one);
    for (int s = 0; s < 16; ++s) {
        const int n = std::popcount((open >> (4 * s)) & 0xfu);
        ASSERT_EQ((more >> s) & 1u, n > 1 ? 1u : 0u) << "step " << s << " of " << std::hex << open;
        ASSERT_EQ((one >> s) & 1u, n == 1 ? 1u : 0u) << "step " << s << " of " << std::hex << open;
    }
    ASSERT_EQ(more >> 16 | one >> 16, 0u);
    ASSERT_EQ(merge::vec::settled::StepPixels(one) & open, open & ~merge::vec::settled::StepPixels(more));
}

TEST(LonePixel, OpenStepsGoWholeOrPixelByPixelByTheirCount)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    for (int s = 0; s < 16; ++s)
        for (std::uint64_t nibble = 0; nibble < 16; ++nibble) {
            CheckSplit(nibble << (4 * s));
            CheckSplit(~(std::uint64_t(0xfu) << (4 * s)) | nibble << (4 * s));
        }
    std::mt19937_64 rng(405);
    for (int i = 0; i < 2000; ++i)
        CheckSplit(rng() & rng());
}

} // namespace

// Carrying masks by whole and half-pixel moves, scales and turns.

#include "fixtures.h"

#include "sv/merge/mask_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using merge::Mask;
using types::affine;

using Expect = std::function<bool(const Mask& src, std::uint32_t x, std::uint32_t y)>;

// Every destination bit against the expectation.
void Check(const Mask& dst, const Mask& src, const Expect& e, const char* what)
{
    for (std::uint32_t y = 0; y < dst.height; ++y)
        for (std::uint32_t x = 0; x < dst.width; ++x)
            ASSERT_EQ(dst.Get(x, y), e(src, x, y)) << what << " at " << x << ", " << y;
}

bool At(const Mask& m, std::int64_t x, std::int64_t y)
{
    return x >= 0 && y >= 0 && x < std::int64_t(m.width) && y < std::int64_t(m.height) &&
           m.Get(std::uint32_t(x), std::uint32_t(y));
}

Mask Sized(std::uint32_t w, std::uint32_t h, bool fill)
{
    Mask m(w, h, 4);
    m.Fill(fill);
    return m;
}

} // namespace

TEST(MaskWarp, IdentityCopiesExactly)
{
    std::mt19937 rng(11);
    for (fx::Layout l : {fx::Layout{1, false}, fx::Layout{4, false}, fx::Layout{8, true}}) {
        const Mask src = fx::RandomMask(rng, 13, 5, l);
        for (auto warp : {merge::WarpMaskNearest, merge::WarpMaskBilinear}) {
            Mask dst = Sized(3, 30, false);
            warp(affine(), src, dst);
            ASSERT_EQ(dst.width, 13u);
            ASSERT_EQ(dst.height, 5u);
            Check(dst, src, [](const Mask& s, std::uint32_t x, std::uint32_t y) { return s.Get(x, y); }, "identity");
        }
    }
    // The same object: nothing happens.
    Mask self = fx::RandomMask(rng, 9, 9);
    const Mask before = self;
    merge::WarpMaskNearest(affine(), self, self);
    Check(self, before, [](const Mask& s, std::uint32_t x, std::uint32_t y) { return s.Get(x, y); }, "self");
}

TEST(MaskWarp, WholePixelMovesShift)
{
    std::mt19937 rng(12);
    const Mask src = fx::RandomMask(rng, 10, 6);
    struct Row {
        affine f;
        int dx, dy;
    };
    // A negative whole move is a shift too, for both warps: the last columns
    // are cleared and nothing else of the bilinear footprint is lost.
    for (const Row& r : {Row{affine::translation(2, 0), 2, 0}, Row{affine::translation(-2, 0), -2, 0},
                         Row{affine::translation(-1, 3), -1, 3}, Row{affine::translation(30, 0), 30, 0}}) {
        for (auto warp : {merge::WarpMaskNearest, merge::WarpMaskBilinear}) {
            Mask dst = Sized(10, 6, true);
            warp(r.f, src, dst);
            Check(dst, src, [&](const Mask& s, std::uint32_t x, std::uint32_t y) {
                return At(s, std::int64_t(x) - r.dx, std::int64_t(y) - r.dy);
            }, "shift");
        }
    }
}

TEST(MaskWarp, HalfPixelMoves)
{
    std::mt19937 rng(13);
    const Mask src = fx::RandomMask(rng, 12, 7);
    // Nearest: x - 0.5 rounds up to x, so only column 0 (at -0.5) is lost.
    Mask dst = Sized(12, 7, true);
    merge::WarpMaskNearest(affine::translation(0.5, 0), src, dst);
    Check(dst, src, [](const Mask& s, std::uint32_t x, std::uint32_t y) { return x > 0 && s.Get(x, y); }, "nearest");
    // Bilinear: coverage of columns x - 1 and x at 0.5 each, set only when
    // both are (exactly 0.5 clears); column 0 and the last row lie outside
    // the footprint.
    dst = Sized(12, 7, true);
    merge::WarpMaskBilinear(affine::translation(0.5, 0), src, dst);
    Check(dst, src, [](const Mask& s, std::uint32_t x, std::uint32_t y) {
        return x > 0 && y + 1 < s.height && s.Get(x - 1, y) && s.Get(x, y);
    }, "bilinear");
    // Bilinear by half a pixel in both directions: four neighbours at 0.25.
    dst = Sized(12, 7, false);
    merge::WarpMaskBilinear(affine::translation(-0.5, -0.5), src, dst);
    Check(dst, src, [](const Mask& s, std::uint32_t x, std::uint32_t y) {
        if (x + 1 >= s.width || y + 1 >= s.height)
            return false;
        const int n = s.Get(x, y) + s.Get(x + 1, y) + s.Get(x, y + 1) + s.Get(x + 1, y + 1);
        return n >= 3;
    }, "bilinear diagonal");
}

TEST(MaskWarp, ScalesTurnsAndLargerDestinations)
{
    std::mt19937 rng(14);
    const Mask src = fx::RandomMask(rng, 8, 8);
    // Twice as large into a destination larger still: source (x/2, y/2)
    // rounded half away from zero, cleared beyond the source.
    Mask dst = Sized(20, 20, true);
    merge::WarpMaskNearest(affine(0, 0, 2, 0, 0, 2), src, dst);
    Check(dst, src, [](const Mask& s, std::uint32_t x, std::uint32_t y) {
        return At(s, (x + 1) / 2, (y + 1) / 2);
    }, "scale 2");
    // A quarter turn: destination (x, y) comes from source (y, 7 - x).
    dst = Sized(8, 8, false);
    merge::WarpMaskNearest(affine(7, 0, 0, -1, 1, 0), src, dst);
    Check(dst, src, [](const Mask& s, std::uint32_t x, std::uint32_t y) { return s.Get(y, 7 - x); }, "turn");
    // Singular: every position is outside.
    dst = Sized(8, 8, true);
    merge::WarpMaskBilinear(affine(0, 0, 0, 0, 0, 0), src, dst);
    EXPECT_EQ(dst.CountSet(), 0u);
}

TEST(MaskWarp, PaddingBitsKeepWhatTheyHeld)
{
    std::mt19937 rng(15);
    const Mask src = fx::RandomMask(rng, 5, 3);
    Mask dst = Sized(5, 3, true); // bits 5 to 7 of each row's byte, and padding, set
    merge::WarpMaskNearest(affine::translation(0.25, 0.25), src, dst);
    for (std::uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(dst.rows[y][0] & 0x07, 0x07);
        for (std::size_t i = 1; i < dst.stride; ++i)
            EXPECT_EQ(dst.rows[y][i], 0xFF);
    }
}

TEST(MaskWarp, NearestLimitedToTheSetBitsBoxMatchesTheWholeWalkBitForBit)
{
    // Random masks (padding bits random too) and sparse boxes, destinations
    // of other sizes and layouts full of random bytes, transformations near
    // the identity, turned, scaled, far off, degenerate and not finite: every
    // byte of the destination block, padding included, as the walk over
    // every bit leaves it.
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 400; ++i) {
        const fx::Layout ls{std::uint32_t(1u << (rng() % 4)), rng() % 2 == 0};
        const fx::Layout ld{std::uint32_t(1u << (rng() % 4)), rng() % 3 == 0};
        const std::uint32_t sw = 1 + rng() % 70, sh = 1 + rng() % 40;
        Mask src = fx::RandomMask(rng, sw, sh, ls);
        if (i % 2 == 0) {
            // A few set bits in a box somewhere, or none at all.
            const std::vector<unsigned char> noise(src.block, src.block + src.size);
            src.Fill(false);
            const std::uint32_t n = i % 10 == 0 ? 0 : 1 + rng() % 6;
            for (std::uint32_t k = 0; k < n; ++k)
                src.Set(rng() % sw, rng() % sh, true);
            for (std::size_t b = 0; b < src.size; ++b)
                if (b % src.stride >= src.RowBytes())
                    src.block[b] = noise[b];
        }
        affine f;
        switch (i % 8) {
        case 0: f = affine::translation(u(rng) * 5, u(rng) * 5); break;
        case 1: f = affine(u(rng) * 9, u(rng) * 9, 1 + 0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng), 1 + 0.05 * u(rng)); break;
        case 2: f = affine(u(rng) * 30, u(rng) * 30, 0.3 + std::fabs(u(rng)) * 3, u(rng), u(rng), -0.3 - std::fabs(u(rng)) * 3); break;
        case 3: f = affine(u(rng) * 1e3, u(rng) * 1e3, 1, 0, 0, 1); break;
        case 4: f = affine(0.5, 0.5, 1e-7, 0, 0, 1e-7); break;
        case 5: f = affine(u(rng) * 1e9, 3.5, 1e6 * u(rng), 1, 1, 1e-6); break;
        case 6: f = affine(nan, 0.5, 1, 0, 0, 1); break;
        default: f = affine(0.25, -0.75, std::cos(u(rng) * 3), std::sin(u(rng) * 3), -std::sin(u(rng) * 3), std::cos(u(rng) * 3)); break;
        }
        const std::uint32_t dw = 1 + rng() % 80, dh = 1 + rng() % 50;
        Mask want = fx::RandomMask(rng, dw, dh, ld);
        Mask got(dw, dh, ld.align);
        got.SetTopDown(!ld.bottomUp);
        std::memcpy(got.block, want.block, want.size);
        merge::WarpMaskNearestEveryBit(f, src, want);
        merge::WarpMaskNearest(f, src, got);
        ASSERT_EQ(std::memcmp(got.block, want.block, want.size), 0) << "case " << i;
    }
}

TEST(MaskWarp, NearestOnAFrameAndInPlace)
{
    // A tracked region on a full-HD frame, carried by a slight affine move:
    // the long rows accumulate their positions as the whole walk does.
    Mask src = Sized(1920, 1080, false);
    for (std::uint32_t y = 360; y < 720; ++y)
        for (std::uint32_t x = 720; x < 1200; ++x)
            src.Set(x, y, (x * 7 + y * 3) % 11 != 0);
    const affine f(12.3, -7.7, 0.99, 0.004, -0.003, 1.01);
    Mask want = Sized(1920, 1080, true), got = want;
    merge::WarpMaskNearestEveryBit(f, src, want);
    merge::WarpMaskNearest(f, src, got);
    EXPECT_GT(want.CountSet(), 150000u);
    EXPECT_EQ(std::memcmp(got.block, want.block, want.size), 0);
    // Onto itself: the bits come from the mask as it was.
    Mask self = src;
    merge::WarpMaskNearest(f, self, self);
    EXPECT_EQ(std::memcmp(self.block, want.block, want.size), 0);
    Mask shifted = src;
    merge::WarpMaskNearest(affine::translation(3, -2), shifted, shifted);
    Mask shift_want = Sized(1920, 1080, false);
    merge::WarpMaskNearest(affine::translation(3, -2), src, shift_want);
    EXPECT_EQ(std::memcmp(shifted.block, shift_want.block, shift_want.size), 0);
}

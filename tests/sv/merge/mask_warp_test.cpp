// Carrying masks by whole and half-pixel moves, scales and turns.

#include "fixtures.h"

#include "sv/merge/mask_warp.h"

#include <gtest/gtest.h>

#include <functional>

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

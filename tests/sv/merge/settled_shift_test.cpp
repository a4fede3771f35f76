// Shifted layers (whole-pixel moves) composed by the settled single-precision
// rows against the per-pixel template. The rows take a shifted mask's tint
// lanes from whole bytes of the mask, so every move within a byte puts a
// group's first column at another bit; the frames here move the mask by every
// such offset and both ways, tint inverse and not, with widths that end at
// every lane of a group, and underlay and overlay
// moves that put their first and last columns at other lanes, rows above and
// below the sources included. The pictures are uniformly random, so that most
// groups settle and a lane taken from the wrong bit shows in the bytes.

#include "compose_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using fx::Compose;
using fx::Describe;
using fx::Diff;
using fx::Frame;
using merge::Image;
using types::affine;

Image Noise(std::mt19937& rng, std::uint32_t w, std::uint32_t h)
{
    Image im = fx::Blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = fx::Px(std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()));
    return im;
}

} // namespace

TEST(SettledShiftRows, EveryMaskBitOffsetGivesTheTemplatesBytes)
{
    std::mt19937 rng(3131);
    merge::ThreadPool pool(1);
    for (int alpha = 0; alpha < 4; ++alpha)
        for (int shift = -9; shift <= 9; ++shift)
            for (const bool inverse : {false, true}) {
                // Output columns 262 to 277: ending at each lane of a group
                // of sixteen.
                const std::uint32_t w = 262 + std::uint32_t(shift + 9) % 16, h = 7;
                Frame f = fx::AllLayers(w, h, alpha, alpha % 2 ? 0.7f : 1.0f);
                f.d.inverse = inverse;
                f.under = Noise(rng, w - 3, h);
                f.over = Noise(rng, w - 21, h - 1);
                f.mask = fx::RandomMask(rng, w + 5, h);
                f.d.underlayAffine = affine::translation(shift % 5, shift % 3 == 0 ? -1 : 0);
                f.d.overlayAffine = affine::translation(11 + shift, shift % 2 ? 1 : -1);
                f.d.maskAffine = affine::translation(shift, shift % 4 == 0 ? 1 : 0);
                const Image expected = Compose(f, {false}, pool, 0, {});
                for (const fx::Path path : fx::VectorPaths())
                    ASSERT_EQ(Diff(Compose(f, path, pool, 0, {}), expected), "")
                        << Describe(path) << ": " << Describe(f.d);
            }
}

// Rows of shifted layers are taken in chunks of 2048 columns, each with its
// own mask tint lanes, settled groups and open groups composed again: rows
// that end just before, at and past that width, and the layers' edges put
// near it, so that groups, band edges and open halves fall on both sides.
TEST(SettledShiftRows, RowsPastAChunkGiveTheTemplatesBytes)
{
    struct Case {
        std::uint32_t w;
        int underDx, overDx, maskDx;
        bool inverse;
    };
    static const Case cases[] = {
        {2047, 2, -3, 5, false},   {2048, 0, 0, 0, true},   {2049, -1, 7, -7, false},
        {2061, 13, -2040, 3, true}, {2100, -60, 1, -2044, false}, {4113, 9, -2052, 2049, true},
    };
    std::mt19937 rng(2048);
    merge::ThreadPool pool(1);
    for (const Case& c : cases)
        for (int alpha = 0; alpha < 4; ++alpha) {
            const std::uint32_t h = 3;
            Frame f = fx::AllLayers(c.w, h, alpha, alpha % 2 ? 0.7f : 1.0f);
            f.d.inverse = c.inverse;
            f.under = Noise(rng, c.w, h);
            f.over = Noise(rng, c.w, h);
            f.mask = fx::RandomMask(rng, c.w, h);
            f.d.underlayAffine = affine::translation(c.underDx, 0);
            f.d.overlayAffine = affine::translation(c.overDx, alpha == 2 ? 1 : 0);
            f.d.maskAffine = affine::translation(c.maskDx, alpha == 3 ? -1 : 0);
            const Image expected = Compose(f, {false}, pool, 0, {});
            for (const fx::Path path : fx::VectorPaths())
                ASSERT_EQ(Diff(Compose(f, path, pool, 0, {}), expected), "")
                    << Describe(path) << ": " << Describe(f.d);
        }
}

// A shifted underlay reads the background colour wherever its source has no
// pixel, and the rows take those columns and rows like any other: a row the
// source does not reach reads a row of the background, and the steps of four
// that hold the source's first and last columns read a copy of their pixels
// with the background beside them. Sources starting and ending at every lane
// of a step, far into the row or before it, narrower than one step, and
// beside the output whole or past its end, with and without overlay over
// those columns, into rows padded beyond their last pixel (the template
// writes no byte there).
TEST(SettledShiftRows, UnderlayEdgesAndRowsWithoutSourceGiveTheTemplatesBytes)
{
    struct Case {
        std::uint32_t srcW, srcH;
        int dx, dy; // where the underlay's source starts in the output
        int overDx;
    };
    static const Case cases[] = {
        {301, 6, 0, 0, 40},   {298, 6, 1, -2, 40},   {297, 6, 2, 1, 0},     {296, 6, 3, 3, 17},
        {250, 6, 37, -1, 2},  {5, 6, 41, 0, 30},     {3, 6, 2, 0, 0},       {2, 6, 300, 0, 0},
        {300, 6, -296, 2, 5}, {300, 6, -310, 0, 0},  {301, 6, 0, 9, 0},     {180, 2, 64, 2, -3},
        {6, 1, 298, 4, 290},  {261, 6, 33, -1, 296},  {4, 6, 301, 0, 0},     {9, 6, 299, 1, 7},
        {30, 6, 350, 0, 0},
    };
    std::mt19937 rng(5377);
    merge::ThreadPool pool(1);
    for (const Case& c : cases)
        for (int alpha = 0; alpha < 4; ++alpha) {
            const std::uint32_t w = 301, h = 6;
            Frame f = fx::AllLayers(w, h, alpha, alpha % 2 ? 0.7f : 1.0f);
            f.d.inverse = alpha == 2;
            f.under = Noise(rng, c.srcW, c.srcH);
            f.over = Noise(rng, w, h);
            f.mask = fx::RandomMask(rng, w, h);
            f.d.underlayAffine = affine::translation(c.dx, c.dy);
            f.d.overlayAffine = affine::translation(c.overDx, 0);
            f.d.maskAffine = affine::translation(alpha - 1, 0);
            const fx::Layout padded{16};
            const Image expected = Compose(f, {false}, pool, 0, padded);
            for (const fx::Path path : fx::VectorPaths())
                ASSERT_EQ(Diff(Compose(f, path, pool, 0, padded), expected), "")
                    << Describe(path) << ": " << Describe(f.d);
        }
}

// Most groups the settled rows leave open have one pixel open, which is
// composed again alone (the others of its group of four as settled); a group
// of four with more open is composed again whole. At overlay opacity 0.5
// over an overlay whose alpha reads as 255, and mask opacity 0.5 with a mask
// colour of even bytes, a channel's result is s / 2 with s = U + O (the
// alpha's U3 + 255), and s = 2 U where the overlay reads outside; tinted, it
// is s / 4 plus a whole number. So the underlay byte's class modulo 4 puts
// the channel on a half-integer, left open (s odd, or 2 modulo 4 tinted), or
// at least a quarter from one (s a multiple of 4). Every row here leaves one
// chosen pixel open in each group of sixteen, at every lane in turn, in
// another channel each time, tinted or not, where the overlay reads inside
// and outside, the frame's last column included; some groups of four have
// two or three pixels open.
TEST(SettledShiftRows, PixelsLeftOpenAloneOrByFourGiveTheTemplatesBytes)
{
    const std::uint32_t w = 192, h = 32, bare = 32;
    std::mt19937 rng(1616);
    merge::ThreadPool pool(1);
    for (int alpha = 0; alpha < 4; ++alpha) {
        Frame f = fx::AllLayers(w, h, alpha, 0.5f);
        f.d.maskOpacity = 0.5f;
        f.d.maskColour = fx::Px(0, 254, 128, 254);
        f.under = fx::Blank(w, h);
        f.over = fx::Blank(w - bare, h);
        f.mask = merge::Mask(w, h, 4);
        f.mask.Fill(false);
        f.d.overlayAffine = affine::translation(bare, 0);
        // Read as 255 by every family: the inverted ones turn it round.
        const std::uint8_t overAlpha = alpha == AI_InvStraight || alpha == AI_InvPremul ? 0 : 255;
        for (std::uint32_t y = 0; y < h; ++y) {
            const bool tinted = y >= 16;
            const std::uint32_t lane = y % 16;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t g = x / 16, e = x % 16;
                const bool covered = x >= bare;
                // The channel left open, if any.
                int open = -1;
                if (e == lane)
                    open = int(g + y) % 4;
                else if ((g % 3 == 2 && e == (lane ^ 1)) || (g % 5 == 4 && (e == (lane ^ 2) || e == (lane ^ 3))))
                    open = int(g + y + e) % 4;
                if (!covered && !tinted)
                    open = -1; // the underlay's bytes as they are: never open
                const merge::Pixel o = fx::Px(int(rng() % 256), int(rng() % 256), int(rng() % 256), overAlpha);
                std::uint8_t u[4];
                for (int c = 0; c < 4; ++c) {
                    const int over = c == 3 ? 255 : merge::Bytes(o)[c];
                    const int want = c != open ? 0 : tinted ? 2 : 1;
                    int b = int(rng() % 252);
                    while (((covered ? b + over : 2 * b) - want) % 4 != 0)
                        ++b;
                    u[c] = std::uint8_t(b);
                }
                f.under.rows[y][x] = fx::Px(u[0], u[1], u[2], u[3]);
                if (covered)
                    f.over.rows[y][x - bare] = o;
                f.mask.Set(x, y, tinted);
            }
        }
        const Image expected = Compose(f, {false}, pool, 0, {});
        for (const fx::Path path : fx::VectorPaths())
            ASSERT_EQ(Diff(Compose(f, path, pool, 0, {}), expected), "") << Describe(path) << ": " << Describe(f.d);
    }
}

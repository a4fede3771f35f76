// The inverted straight family: its read rule (the opacity 255 minus the
// alpha byte, formed per pixel and per bilinear neighbour), the worked pixel
// values of its blend and tint, and the kernels that the settings choose.

#include "family_fixtures.h"

#include "sv/merge/merge.h"
#include "sv/merge/merge_inverted_straight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using fx::Frame;
using fx::Full;
using fx::Layers;
using fx::Px;
using merge::Image;
using merge::MergeDetails;
using merge::Pixel;
using types::affine;

constexpr float kQ = 0.003921568859368563f;

Image Compose(const MergeDetails& d, Layers l) { return fx::ComposeAs(AI_InvStraight, d, l); }

merge::Mask Empty(std::uint32_t w, std::uint32_t h)
{
    merge::Mask m(w, h, 4);
    m.Fill(false);
    return m;
}

} // namespace

TEST(InvertedStraight, PointReadsInvertTheAlphaAndPremultiply)
{
    struct Row {
        Pixel p;
        float expected[4];
    };
    const Row rows[] = {
        // a' = 200: each channel c * 200 as an integer, times the float 1/255.
        {Px(200, 100, 50, 55),
         {float(40000 * double(kQ)), float(20000 * double(kQ)), float(10000 * double(kQ)), 200.0f}},
        // Alpha byte 255 is fully transparent, 0 fully opaque.
        {Px(200, 100, 50, 255), {0, 0, 0, 0}},
        {Px(255, 1, 0, 0), {float(255 * 255 * double(kQ)), float(255 * double(kQ)), 0, 255.0f}},
    };
    for (const Row& r : rows) {
        const Image im = fx::Uniform(3, 2, r.p);
        float n[4], s[4];
        merge::NearestSampler<merge::InvertedStraightRule> nearest(im, affine::translation(-1.25, -0.5));
        nearest.RowStart(0);
        ASSERT_TRUE(nearest.Read(0, 0, n));
        merge::ShiftSampler<merge::InvertedStraightRule> shift(im, 2, 1);
        ASSERT_TRUE(shift.Read(0, 0, s));
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(n[c], r.expected[c]) << fx::Str(r.p) << " channel " << c;
            EXPECT_EQ(s[c], r.expected[c]) << fx::Str(r.p) << " channel " << c;
        }
        // The packed read, used where a masked kernel has no overlay sample,
        // keeps the stored bytes.
        Pixel packed;
        ASSERT_TRUE(shift.ReadPacked(0, 0, packed));
        EXPECT_EQ(fx::Str(packed), fx::Str(r.p));
    }
}

TEST(InvertedStraight, BilinearReadsWeightTheOpacityOfEachNeighbour)
{
    // A uniform overlay with alpha byte 250 (opacity 5) read at (0.2, 0.2):
    // the float weights sum to a little above 1, so the opacities weighted one
    // by one give 5, while 255 minus the weighted alpha bytes would give
    // 4.9999914.
    const Image flat = fx::Uniform(2, 2, Px(0, 0, 0, 250));
    merge::BilinearSampler<merge::InvertedStraightRule> s(flat, affine::translation(-0.2, -0.2));
    s.RowStart(0);
    float v[4];
    ASSERT_TRUE(s.Read(0, 0, v));
    EXPECT_EQ(v[3], 5.0f);
    const merge::Pixel* p[4];
    float w[4];
    ASSERT_TRUE(s.Quad(p, w));
    const double weightedAlpha = ((250.0 * w[0] + 250.0 * w[1]) + 250.0 * w[2]) + 250.0 * w[3];
    const float otherRule = float(255.0 - weightedAlpha);
    EXPECT_NE(otherRule, 5.0f);

    // Through the merge at opacity 0.3 over a transparent black background
    // the alpha is 5 x 0.3 = 1.50000006, stored 2; the other rule would give
    // 1.4999974, stored 1.
    MergeDetails d = Frame(1, 1);
    d.interpolation = 1;
    d.background = Px(0, 0, 0, 0);
    d.overlayAffine = affine::translation(-0.2, -0.2);
    d.overlayOpacity = 0.3f;
    EXPECT_EQ(merge::RoundByte(double(otherRule) * double(0.3f)), 1);
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &flat}).rows[0][0]), fx::Str(Px(0, 0, 0, 2)));

    // Colour is premultiplied per neighbour: an opaque (200, 0, 0) beside a
    // transparent pixel, half and half, gives colour 100 at opacity 127.5
    // (not 100 x 127.5 / 255 = 50, the premultiplied mean colour).
    Image pair = fx::Blank(2, 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
        pair.rows[y][0] = Px(200, 0, 0, 0);
        pair.rows[y][1] = Px(0, 0, 0, 255);
    }
    d.overlayAffine = affine::translation(-0.5, 0);
    d.overlayOpacity = 1.0f;
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &pair}).rows[0][0]), fx::Str(Px(100, 0, 0, 128)));
    d.overlayOpacity = 0.5f;
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &pair}).rows[0][0]), fx::Str(Px(50, 0, 0, 64)));
}

TEST(InvertedStraight, WorkedPixelsOverTheBackground)
{
    // Background (10, 20, 30, 255), mask colour (0, 0, 255, 255) at mask
    // opacity 0.25; the overlay pixel (200, 100, 50) with alpha byte 55
    // (opacity 200). At opacity 1 the alpha keeps the background's share,
    // U3 k + O3, as at every other opacity: 255, where the alpha of the
    // overlay alone would give 200 (and 214 tinted).
    struct Row {
        const char* what;
        Pixel over;
        float opacity;
        bool tinted;
        Pixel expected;
    };
    const Pixel o = Px(200, 100, 50, 55);
    const Row rows[] = {
        {"opacity 0.5", o, 0.5f, false, Px(85, 51, 38, 255)},
        {"opacity 0.5, tinted", o, 0.5f, true, Px(63, 39, 92, 255)},
        {"opacity 1", o, 1.0f, false, Px(159, 83, 46, 255)},
        {"opacity 1, tinted", o, 1.0f, true, Px(119, 62, 98, 255)},
        // Alpha byte 255: opacity 0, the background shows, alpha included.
        {"transparent, opacity 0.5", Px(200, 100, 50, 255), 0.5f, false, Px(10, 20, 30, 255)},
        {"transparent, opacity 1", Px(200, 100, 50, 255), 1.0f, false, Px(10, 20, 30, 255)},
        // Alpha byte 0: opacity 255, at opacity 1 the overlay's bytes.
        {"opaque, opacity 1", Px(200, 100, 50, 0), 1.0f, false, Px(200, 100, 50, 255)},
        {"opacity 0", o, 0.0f, false, Px(10, 20, 30, 255)},
    };
    for (const Row& r : rows) {
        MergeDetails d = Frame(1, 1);
        d.background = Px(10, 20, 30, 255);
        d.overlayOpacity = r.opacity;
        d.maskColour = Px(0, 0, 255, 255);
        d.maskOpacity = 0.25f;
        const Image over = fx::Uniform(1, 1, r.over);
        const merge::Mask m = Full(1, 1);
        for (std::int32_t interp : {0, 1}) { // identity layers are shifted either way
            d.interpolation = interp;
            const Image out = Compose(d, {nullptr, &over, r.tinted ? &m : nullptr});
            EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(r.expected)) << r.what;
        }
    }
    // No overlay sample: the background tinted (7.5 is stored as 8), or its
    // four bytes untouched.
    MergeDetails d = Frame(2, 1);
    d.background = Px(10, 20, 30, 255);
    d.maskColour = Px(0, 0, 255, 255);
    d.maskOpacity = 0.25f;
    d.overlayOpacity = 0.5f;
    d.overlayAffine = affine::translation(1, 0);
    const Image over = fx::Uniform(1, 1, o);
    const merge::Mask m = Full(2, 1);
    Image out = Compose(d, {nullptr, &over, &m});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(8, 15, 86, 255)));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(63, 39, 92, 255)));
    d.inverse = true;
    out = Compose(d, {nullptr, &over, &m});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(10, 20, 30, 255)));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(85, 51, 38, 255)));
}

TEST(InvertedStraight, TransparentOverlayKeepsTheUnderlay)
{
    // Opacity 0 everywhere (alpha byte 255): k = 255 q, and every channel of
    // a whole-number underlay rounds back to its byte, the alpha too, at any
    // opacity; opacity 1 included, where the overlay's alpha alone would
    // have made the pixel transparent.
    const Image u = fx::Uniform(3, 2, Px(1, 127, 128, 77)), over = fx::Uniform(3, 2, Px(255, 255, 255, 255));
    for (float opacity : {0.0f, 0.5f, 0.999f, 1.0f}) {
        for (const affine& a : {affine(), affine::translation(0.5, 0)}) {
            MergeDetails d = Frame(3, 2);
            d.overlayOpacity = opacity;
            d.underlayAffine = a;
            const Image out = Compose(d, {&u, &over});
            EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(1, 127, 128, 77))) << opacity;
        }
    }
}

TEST(InvertedStraight, BilinearUnderlayWorkedValues)
{
    // Underlay moved by (-0.25, -0.25): output (0, 0) weighs underlay (0, 0),
    // (1, 0), (0, 1), (1, 1) by 0.5625, 0.1875, 0.1875, 0.0625. Blue values
    // 100, 200, 2 and 40 sum to 96.625, stored 97 both under a transparent
    // overlay pixel (96.625 x 255 q) and where the overlay is absent and the
    // masked kernel copies the packed read, which rounds as the float read
    // does rather than truncating to 96.
    Image u = fx::Blank(2, 2);
    u.rows[0][0] = Px(100, 0, 0, 255);
    u.rows[0][1] = Px(200, 0, 0, 255);
    u.rows[1][0] = Px(2, 0, 0, 255);
    u.rows[1][1] = Px(40, 0, 0, 255);
    MergeDetails d = Frame(2, 2);
    d.interpolation = 1;
    d.underlayAffine = affine::translation(-0.25, -0.25);
    d.maskColour = Px(0, 0, 255, 255);
    d.maskOpacity = 1.0f;
    const Image transparent = fx::Uniform(1, 1, Px(9, 9, 9, 255));
    const merge::Mask clear = Empty(2, 2);
    for (const affine& overlayAt : {affine(), affine::translation(5, 5)}) {
        d.overlayAffine = overlayAt;
        for (float opacity : {0.5f, 1.0f}) {
            d.overlayOpacity = opacity;
            for (const merge::Mask* m : {static_cast<const merge::Mask*>(nullptr), &clear}) {
                const Image out = Compose(d, {&u, &transparent, m});
                EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(97, 0, 0, 255))) << opacity << " " << (m != nullptr);
                // The last column and row have no footprint: the background.
                EXPECT_EQ(fx::Str(out.rows[1][1]), fx::Str(d.background));
            }
        }
    }
}

TEST(InvertedStraight, ShiftedAndNearestUnderlays)
{
    // An overlay (200, 100, 50) of opacity 200 at 0.5 over the underlay
    // (10, 20, 30, 255) where it covers the output, and over the background
    // (10, 20, 30, 0) elsewhere, whose alpha byte serves as the underlay's.
    const Image u = fx::Uniform(4, 4, Px(10, 20, 30, 255)), over = fx::Uniform(4, 4, Px(200, 100, 50, 55));
    const Pixel onUnderlay = Px(85, 51, 38, 255), onBackground = Px(85, 51, 38, 100);
    MergeDetails d = Frame(4, 4);
    d.background = Px(10, 20, 30, 0);
    d.overlayOpacity = 0.5f;
    // Moved by (2, 3): output columns 0, 1 and rows 0 to 2 lie off the
    // underlay.
    d.underlayAffine = affine::translation(2, 3);
    Image out = Compose(d, {&u, &over});
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(fx::Str(out.rows[y][x]), fx::Str(x >= 2 && y >= 3 ? onUnderlay : onBackground)) << x << y;
    // Nearest at (-0.5, -0.5): output (X, Y) reads (X + 1, Y + 1), so the
    // last column and row are off the underlay; at (+0.5, +0.5) column 0 and
    // row 0 are (their position -0.5 rounds to -1).
    d.underlayAffine = affine::translation(-0.5, -0.5);
    out = Compose(d, {&u, &over});
    EXPECT_EQ(fx::Str(out.rows[2][2]), fx::Str(onUnderlay));
    EXPECT_EQ(fx::Str(out.rows[3][1]), fx::Str(onBackground));
    EXPECT_EQ(fx::Str(out.rows[1][3]), fx::Str(onBackground));
    d.underlayAffine = affine::translation(0.5, 0.5);
    out = Compose(d, {&u, &over});
    EXPECT_EQ(fx::Str(out.rows[3][3]), fx::Str(onUnderlay));
    EXPECT_EQ(fx::Str(out.rows[0][2]), fx::Str(onBackground));
    EXPECT_EQ(fx::Str(out.rows[2][0]), fx::Str(onBackground));
}

TEST(InvertedStraight, SettingsPickTheFamilysKernels)
{
    std::vector<merge::KernelChoice> seen;
    static std::vector<merge::KernelChoice>* sink;
    sink = &seen;
    merge::SetKernelHook([](const merge::KernelChoice& c) { sink->push_back(c); });
    using merge::OpacityKind;
    using merge::SamplerKind;
    constexpr auto Near = SamplerKind::Nearest, Bil = SamplerKind::Bilinear, Shift = SamplerKind::Shift,
                   None = SamplerKind::None;
    constexpr auto Tr = OpacityKind::Translucent, Op = OpacityKind::Opaque;
    const affine id, half = affine::translation(0.5, 0.5), quarterTurn(100, 0, 0, -1, 1, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        bool u, m;
        std::int32_t interp;
        affine ua, oa, ma;
        float opacity;
        SamplerKind underlay;
        OpacityKind op;
        SamplerKind overlay, mask;
    };
    const Row rows[] = {
        {"identity overlay, Bilinear", true, false, 1, id, id, id, 0.5f, Shift, Tr, Shift, None},
        {"overlay moved by (5, 7), Bilinear", true, false, 1, id, affine::translation(5, 7), id, 0.5f, Shift, Tr,
         Shift, None},
        {"overlay moved by (-3, 4)", true, false, 0, id, affine::translation(-3, 4), id, 1.0f, Shift, Op, Shift,
         None},
        {"overlay at (2.5, 0), Bilinear", true, false, 1, id, affine::translation(2.5, 0), id, 0.5f, Shift, Tr, Bil,
         None},
        {"overlay at (2.5, 0), Nearest", true, false, 0, id, affine::translation(2.5, 0), id, 0.5f, Shift, Tr, Near,
         None},
        {"overlay at (2.5, 0), interpolation 2", true, false, 2, id, affine::translation(2.5, 0), id, 0.5f, Shift,
         Tr, Near, None},
        {"overlay scaled by 2, Nearest", false, false, 0, id, affine(10, 20, 2, 0, 0, 2), id, 1.0f,
         SamplerKind::Background, Op, Near, None},
        {"opacity just below 1", true, false, 1, half, id, id, 0.99999994f, Bil, Tr, Shift, None},
        {"opacity above 1 is clamped to 1", true, false, 0, half, id, id, 1.5f, Near, Op, Shift, None},
        {"a NaN opacity counts as 0", true, false, 0, half, id, id, nan, Near, Tr, Shift, None},
        {"identity mask, Bilinear", true, true, 1, half, half, id, 0.5f, Bil, Tr, Bil, Shift},
        {"mask moved by (-3, 4)", true, true, 0, half, half, affine::translation(-3, 4), 0.5f, Near, Tr, Near,
         Shift},
        {"mask within the tolerance", false, true, 1, id, id, affine(5.000000000000001, 0, 1.000000000000001, 0, 0, 1),
         1.0f, SamplerKind::Background, Op, Shift, Shift},
        {"mask beyond the tolerance, Bilinear", false, true, 1, id, id,
         affine(5.000000000000001, 0, 1.00000000000001, 0, 0, 1), 1.0f, SamplerKind::Background, Op, Shift, Bil},
        {"mask beyond the tolerance, Nearest", false, true, 0, id, id,
         affine(5.000000000000001, 0, 1.00000000000001, 0, 0, 1), 1.0f, SamplerKind::Background, Op, Shift, Near},
        {"mask at (0.25, 0), interpolation -1", true, true, -1, id, id, affine::translation(0.25, 0), 1.0f, Shift,
         Op, Shift, Near},
        {"mask at half size, Nearest", true, true, 0, id, id, affine(12, -7.5, 0.5, 0, 0, 0.5), 1.0f, Shift, Op,
         Shift, Near},
        {"bilinear overlay, identity mask", true, true, 1, id, affine::translation(0.5, 0), id, 0.8f, Shift, Tr, Bil,
         Shift},
        {"identity overlay, turned mask", true, true, 1, id, id, quarterTurn, 0.8f, Shift, Tr, Shift, Bil},
        {"bilinear underlay, shifted overlay, bilinear mask", true, true, 1, half, affine::translation(1, 2),
         affine::translation(0.25, 0.75), 0.8f, Bil, Tr, Shift, Bil},
    };
    const Image u = fx::Uniform(6, 5, Px(1, 2, 3, 4)), o = fx::Uniform(4, 4, Px(5, 6, 7, 8));
    const merge::Mask m = Full(4, 4);
    for (const Row& r : rows) {
        MergeDetails d = Frame(6, 5);
        d.interpolation = r.interp;
        d.underlayAffine = r.ua;
        d.overlayAffine = r.oa;
        d.maskAffine = r.ma;
        d.overlayOpacity = r.opacity;
        d.maskOpacity = 0.5f;
        seen.clear();
        Compose(d, {r.u ? &u : nullptr, &o, r.m ? &m : nullptr});
        const merge::KernelChoice expected{int(AI_InvStraight), r.underlay, r.op, r.overlay, r.mask};
        ASSERT_EQ(seen.size(), 1u) << r.what;
        EXPECT_TRUE(seen[0] == expected) << r.what;
    }
    merge::SetKernelHook(nullptr);
}

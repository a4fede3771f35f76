// The request record: the cache's equality, trivial merges, the preview's
// tint, and the checks made when a request is built.

#include "fixtures.h"

#include "sv/merge/merge_details.h"

#include "mswin/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fx::Px;
using merge::MergeDetails;
using types::affine;

const std::string kFrameA = "a.tga", kFrameB = "a.tga";

MergeDetails Base()
{
    MergeDetails d;
    d.width = 8;
    d.height = 6;
    d.underlayVisible = true;
    d.underlayFrame = &kFrameA;
    d.interpolation = 1;
    d.background = Px(1, 2, 3, 4);
    d.maskColour = Px(0, 0, 255, 255);
    d.maskOpacity = 0.5f;
    d.overlayOpacity = 0.75f;
    d.overlayFrame = "overlay.png";
    return d;
}

} // namespace

TEST(MergeDetailsEquality, HiddenLayersDoNotCount)
{
    MergeDetails a = Base(), b = Base();
    a.underlayVisible = b.underlayVisible = false;
    b.underlayFrame = &kFrameB;
    b.underlayAffine = affine::translation(3, 4);
    b.overlayFrame = "other.png";
    b.overlayOpacity = 0.1f;
    const merge::Mask mask(2, 2);
    b.mask = &mask;
    b.maskAffine = affine::translation(1, 1);
    b.inverse = true;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.DisplayEquals(b));
    // Shown, each of them counts.
    a.overlayVisible = b.overlayVisible = true;
    EXPECT_FALSE(a.DisplayEquals(b));
    EXPECT_FALSE(a == b);
}

TEST(MergeDetailsEquality, BackgroundCountsWhereTheUnderlayLeavesGaps)
{
    MergeDetails a = Base(), b = Base();
    b.background = Px(9, 9, 9, 9);
    EXPECT_TRUE(a == b); // identity: the underlay covers everything
    a.underlayAffine = b.underlayAffine = affine::translation(0.0000000000000005, 0);
    EXPECT_TRUE(a == b);
    a.underlayAffine = b.underlayAffine = affine::translation(1, 0);
    EXPECT_FALSE(a == b);
    a.underlayAffine = b.underlayAffine = affine::translation(-3, 0);
    EXPECT_FALSE(a == b);
    b.background = a.background;
    EXPECT_TRUE(a == b);
    b.interpolation = 0;
    EXPECT_FALSE(a == b);
}

TEST(MergeDetailsEquality, StringsByContentFramesAndMasksByIdentity)
{
    MergeDetails a = Base(), b = Base();
    a.overlayVisible = b.overlayVisible = true;
    b.overlayFrame = std::string("overlay") + ".png";
    EXPECT_TRUE(a == b);
    b.underlayFrame = &kFrameB; // same text, another string
    EXPECT_FALSE(a == b);
    b.underlayFrame = &kFrameA;
    const merge::Mask m1 = fx::MaskFrom(2, 2, [](std::uint32_t, std::uint32_t) { return true; });
    const merge::Mask m2 = m1;
    a.maskVisible = b.maskVisible = true;
    a.mask = &m1;
    b.mask = &m2;
    EXPECT_FALSE(a == b);
    b.mask = &m1;
    EXPECT_TRUE(a == b);
    b.maskAffine = affine::translation(0, 1e-300);
    EXPECT_FALSE(a == b);
    b.maskAffine = a.maskAffine;
    b.alpha = AI_Premul;
    EXPECT_FALSE(a == b);
    b.alpha = a.alpha;
    b.width = 9;
    EXPECT_FALSE(a == b);
}

TEST(MergeDetails, TrivialMerges)
{
    MergeDetails d = Base();
    EXPECT_TRUE(merge::IsTrivialMerge(d, affine::translation(0.0000000000000005, 0)));
    EXPECT_FALSE(merge::IsTrivialMerge(d, affine::translation(1, 0)));
    EXPECT_FALSE(merge::IsTrivialMerge(d, affine::translation(0.5, 0)));
    d.maskVisible = true;
    EXPECT_FALSE(merge::IsTrivialMerge(d, affine()));
    d.maskVisible = false;
    d.underlayVisible = false;
    EXPECT_FALSE(merge::IsTrivialMerge(d, affine()));
}

TEST(MergeDetails, BuildingClampsOpacitiesAndRefusesUnknownAlpha)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in, out;
    } table[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {1.0000001f, 1.0f}, {7.0f, 1.0f}, {nan, 0.0f}};
    for (const auto& t : table) {
        MergeDetails d = Base();
        d.overlayOpacity = t.in;
        d.maskOpacity = t.in;
        const MergeDetails b = merge::MakeMergeDetails(d);
        EXPECT_EQ(b.overlayOpacity, t.out) << t.in;
        EXPECT_EQ(b.maskOpacity, t.out) << t.in;
    }
    for (int a = 0; a <= 3; ++a)
        EXPECT_EQ(static_cast<int>(merge::ToAlphaInterpretation(a)), a);
    try {
        merge::ToAlphaInterpretation(4);
        FAIL() << "no error";
    } catch (const xtd::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown overlay alpha interpretation 4"), std::string::npos);
    }
    EXPECT_THROW(merge::ToAlphaInterpretation(-1), xtd::exception);
}

TEST(MergeDetails, SourcesLeaveHiddenLayersOut)
{
    MergeDetails d = Base();
    d.underlayAffine = affine::translation(1, 2);
    d.overlayAffine = affine::translation(3, 4);
    merge::Image out = fx::Blank(8, 6), u = fx::Blank(8, 6), o = fx::Blank(2, 2);
    const merge::Mask m(2, 2);
    const merge::MergeSources s = merge::MakeMergeSources(d, out, &u, &o, &m);
    EXPECT_EQ(s.output, &out);
    EXPECT_EQ(s.underlay, &u);
    EXPECT_EQ(s.underlayAffine, d.underlayAffine);
    EXPECT_EQ(s.overlay, nullptr);
    EXPECT_EQ(s.mask, nullptr);
}

TEST(TintMask, OpacityAndRounding)
{
    std::mt19937 rng(21);
    const merge::Image src = fx::Random(rng, 6, 5);
    const merge::Mask m = fx::MaskFrom(6, 5, [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 == 0; });
    // Opacity 0: the source exactly.
    merge::Image out = fx::Blank(4, 3);
    merge::TintMask(src, m, 1, 2, false, Px(9, 9, 9, 9), 0.0f, out);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(fx::Str(out.rows[y][x]), fx::Str(src.rows[y + 2][x + 1]));
    // Opacity 1: masked pixels become the colour, alpha included; the inverse
    // tints the others.
    for (bool inverse : {false, true}) {
        merge::TintMask(src, m, 1, 2, inverse, Px(9, 8, 7, 6), 1.0f, out);
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                const bool tinted = m.Get(x + 1, y + 2) != inverse;
                EXPECT_EQ(fx::Str(out.rows[y][x]), fx::Str(tinted ? Px(9, 8, 7, 6) : src.rows[y + 2][x + 1]));
            }
    }
    // 127.5 rounds to 128.
    const merge::Image grey = fx::Uniform(1, 1, Px(255, 0, 255, 0));
    const merge::Mask on = fx::MaskFrom(1, 1, [](std::uint32_t, std::uint32_t) { return true; });
    merge::Image one = fx::Blank(1, 1);
    merge::TintMask(grey, on, 0, 0, false, Px(0, 255, 0, 255), 0.5f, one);
    EXPECT_EQ(fx::Str(one.rows[0][0]), fx::Str(Px(128, 128, 128, 128)));
}

TEST(TintMask, PixelsBeyondTheSourceOrMaskAreLeftAlone)
{
    const merge::Image src = fx::Uniform(3, 3, Px(1, 1, 1, 1));
    const merge::Mask m = fx::MaskFrom(2, 3, [](std::uint32_t, std::uint32_t) { return true; });
    merge::Image out = fx::Uniform(4, 4, Px(7, 7, 7, 7));
    merge::TintMask(src, m, -1, 0, false, Px(200, 200, 200, 200), 1.0f, out);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Inside both only for columns 1 and 2 (source 0 and 1), rows 0 to 2.
            const bool inside = x >= 1 && x <= 2 && y <= 2;
            EXPECT_EQ(fx::Str(out.rows[y][x]), fx::Str(inside ? Px(200, 200, 200, 200) : Px(7, 7, 7, 7)))
                << x << ", " << y;
        }
}

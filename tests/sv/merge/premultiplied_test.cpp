// The premultiplied family: every kernel against the reference, the worked
// pixel values of its blend, clamp, tint and reads, and the kernel that the
// settings choose.

#include "family_direct.h"
#include "family_fixtures.h"
#include "premultiplied_reference.h"

#include "sv/merge/merge.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fx::Px;
using merge::Image;
using merge::MergeDetails;
using merge::Pixel;
using types::affine;

constexpr float kC = 0.003921568859368563f;

using fx::Frame;
using fx::Full;
using fx::Layers;

Image Compose(const MergeDetails& d, Layers l, AlphaInterpretation alpha = AI_Premul)
{
    return fx::ComposeAs(alpha, d, l);
}

void Blend(const float u[4], const float o[4], float opacity, double c[4])
{
    if (opacity == 1.0f)
        merge::PremultipliedFamily::Blend::Composite(u, o, merge::Opaque{}, c);
    else
        merge::PremultipliedFamily::Blend::Composite(u, o, merge::Translucent{opacity}, c);
}

} // namespace

TEST(Premultiplied, EveryKernelMatchesTheReference)
{
    const int runs = family_direct::CheckEveryKernel<merge::PremultipliedFamily>(ref::kPremultiplied, 7101);
    if (!HasFailure()) {
        EXPECT_EQ(runs, 4 * 3 * 2 * 4 * 6);
    }
}

TEST(Premultiplied, ByteRuleClampsAboveOnly)
{
    EXPECT_EQ(merge::RoundByteClampHigh(254.4999), 254);
    EXPECT_EQ(merge::RoundByteClampHigh(254.5), 255);
    EXPECT_EQ(merge::RoundByteClampHigh(255.49), 255);
    EXPECT_EQ(merge::RoundByteClampHigh(355.0000150804408), 255);
    EXPECT_EQ(merge::RoundByteClampHigh(455.0000150804408), 255);
    EXPECT_EQ(merge::RoundByteClampHigh(0.49), 0);
    EXPECT_EQ(merge::RoundByteClampHigh(127.5), 128);
    // The straight rule wraps where this one saturates.
    EXPECT_EQ(merge::RoundByte(355.0), 99);
}

// The composites of the blend before rounding, exact in double.
TEST(Premultiplied, CompositeValues)
{
    struct Row {
        const char* what;
        float opacity;
        float u[4], o[4];
        double c[4];
    };
    const double kHalf = (255.0 - 128.0 * 0.5) * double(kC); // 0.7490196521393955
    const double kOne = (255.0 - 128.0) * double(kC);        // 0.49803924513980746
    const double k200 = (255.0 - 200.0) * double(kC);
    const Row rows[] = {
        {"opacity 0.5", 0.5f, {100, 150, 200, 255}, {50, 60, 70, 128},
         {99.90196521393955, 142.35294782090932, 184.8039304278791, 255.00001129554585}},
        // Opacity 1: the alpha keeps the underlay's share, U3 k + O3.
        {"opacity 1", 1.0f, {100, 150, 200, 255}, {50, 60, 70, 128},
         {99.80392451398075, 134.70588677097112, 169.6078490279615, 255.0 * kOne + 128.0}},
        {"black under white at 0.5", 0.5f, {0, 0, 0, 0}, {255, 255, 255, 255}, {127.5, 127.5, 127.5, 127.5}},
        {"colour above alpha, 0.5", 0.5f, {255, 255, 255, 255}, {200, 0, 0, 0},
         {355.0000150804408, 255.0000150804408, 255.0000150804408, 255.0000150804408}},
        {"colour above alpha, 1", 1.0f, {255, 255, 255, 255}, {200, 0, 0, 0},
         {455.0000150804408, 255.0000150804408, 255.0000150804408, 255.0000150804408}},
        {"nearest underlay, 0.5", 0.5f, {40, 80, 120, 255}, {200, 100, 50, 200},
         {124.31372692808509, 98.62745385617018, 97.94118078425527, 255.00000916654244}},
        {"nearest underlay, 1", 1.0f, {40, 80, 120, 255}, {200, 100, 50, 200},
         {208.62745149061084, 117.25490298122168, 75.88235447183251, 255.0 * k200 + 200.0}},
        {"background, 0.5", 0.5f, {10, 20, 30, 0}, {200, 100, 50, 200},
         {106.07843173202127, 62.156863464042544, 43.23529519606382, 100}},
        {"background, 1", 1.0f, {10, 20, 30, 0}, {200, 100, 50, 200},
         {202.1568628726527, 104.31372574530542, 56.47058861795813, 200}},
    };
    EXPECT_EQ(kHalf, 0.7490196521393955);
    EXPECT_EQ(kOne, 0.49803924513980746);
    for (const Row& r : rows) {
        double c[4];
        Blend(r.u, r.o, r.opacity, c);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c[i], r.c[i]) << r.what << " channel " << i;
    }
}

TEST(Premultiplied, WorkedPixelsOfIdentityLayers)
{
    // Underlay, overlay and mask 1x1 at the identity (all shifted by 0);
    // tinted rows have the mask bit set, mask colour (0, 0, 255, 255).
    struct Row {
        const char* what;
        bool underlay;
        Pixel under, over;
        float opacity;
        float maskOpacity; // < 0: no mask
        Pixel expected;
    };
    const Row rows[] = {
        {"general 0.5", true, Px(100, 150, 200, 255), Px(50, 60, 70, 128), 0.5f, -1, Px(100, 142, 185, 255)},
        {"opacity 1 (alpha U3 k + O3)", true, Px(100, 150, 200, 255), Px(50, 60, 70, 128), 1.0f, -1,
         Px(100, 135, 170, 255)},
        {"white at 0.5 over black", true, Px(0, 0, 0, 0), Px(255, 255, 255, 255), 0.5f, -1, Px(128, 128, 128, 128)},
        {"transparent overlay, opacity 1", true, Px(100, 150, 200, 255), Px(0, 0, 0, 0), 1.0f, -1,
         Px(100, 150, 200, 255)},
        {"transparent overlay, 0.999", true, Px(100, 150, 200, 255), Px(0, 0, 0, 0), 0.999f, -1,
         Px(100, 150, 200, 255)},
        {"colour above alpha saturates, 0.5", true, Px(255, 255, 255, 255), Px(200, 0, 0, 0), 0.5f, -1,
         Px(255, 255, 255, 255)},
        {"colour above alpha saturates, 1", true, Px(255, 255, 255, 255), Px(200, 0, 0, 0), 1.0f, -1,
         Px(255, 255, 255, 255)},
        {"saturation under a tint", true, Px(255, 255, 255, 255), Px(255, 0, 0, 0), 1.0f, 0.25f,
         Px(255, 191, 255, 255)},
        {"over the background, 0.5", false, Px(0, 0, 0, 255), Px(200, 100, 50, 200), 0.5f, -1, Px(100, 50, 25, 255)},
        {"over the background, 0.5, tinted", false, Px(0, 0, 0, 255), Px(200, 100, 50, 200), 0.5f, 0.25f,
         Px(75, 38, 83, 255)},
        {"over the background, 1", false, Px(0, 0, 0, 255), Px(200, 100, 50, 200), 1.0f, -1, Px(200, 100, 50, 255)},
        {"over the background, 1, tinted", false, Px(0, 0, 0, 255), Px(200, 100, 50, 200), 1.0f, 0.25f,
         Px(150, 75, 101, 255)},
        {"shifted underlay, 0.5, tinted", true, Px(100, 150, 200, 255), Px(50, 60, 70, 128), 0.5f, 0.25f,
         Px(75, 107, 202, 255)},
        {"shifted underlay, 1, tinted", true, Px(100, 150, 200, 255), Px(50, 60, 70, 128), 1.0f, 0.25f,
         Px(75, 101, 191, 255)},
        {"mask opacity 1 shows the mask colour", true, Px(1, 2, 3, 4), Px(200, 100, 50, 200), 0.5f, 1.0f,
         Px(0, 0, 255, 255)},
    };
    for (const Row& r : rows) {
        MergeDetails d = Frame(1, 1);
        if (!r.underlay)
            d.background = r.under;
        d.overlayOpacity = r.opacity;
        d.maskOpacity = r.maskOpacity;
        d.maskColour = Px(0, 0, 255, 255);
        const Image u = fx::Uniform(1, 1, r.under), o = fx::Uniform(1, 1, r.over);
        const merge::Mask m = Full(1, 1);
        const Image out = Compose(d, {r.underlay ? &u : nullptr, &o, r.maskOpacity >= 0 ? &m : nullptr});
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(r.expected)) << r.what;
    }
}

TEST(Premultiplied, TintWithoutOverlaySample)
{
    // Mask colour (0, 0, 255, 255), overlay away from the pixels.
    const Image o = fx::Uniform(1, 1, Px(255, 0, 0, 0));
    MergeDetails d = Frame(3, 1);
    d.overlayAffine = affine::translation(10, 0);
    d.maskColour = Px(0, 0, 255, 255);
    d.background = Px(10, 20, 30, 0);
    // Over the background, mask opacity 0.5: set bit tinted, clear bit and
    // outside the mask not; the inverse flag swaps them.
    d.maskOpacity = 0.5f;
    d.maskAffine = affine::translation(0.25, 0); // nearest mask
    const merge::Mask m = fx::MaskFrom(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0; });
    for (bool inverse : {false, true}) {
        d.inverse = inverse;
        const Image out = Compose(d, {nullptr, &o, &m});
        const Pixel tinted = Px(5, 10, 143, 128), plain = Px(10, 20, 30, 0);
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(inverse ? plain : tinted)) << inverse;
        EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(inverse ? tinted : plain)) << inverse;
        EXPECT_EQ(fx::Str(out.rows[0][2]), fx::Str(inverse ? tinted : plain)) << inverse;
    }
    // A shifted underlay by one column, mask opacity 0.25: column 0 has no
    // underlay pixel and tints the background, column 1 the underlay.
    d.inverse = false;
    d.maskOpacity = 0.25f;
    d.maskAffine = affine();
    d.underlayAffine = affine::translation(1, 0);
    const Image u = fx::Uniform(3, 1, Px(100, 150, 200, 255));
    const merge::Mask all = Full(3, 1);
    const Image out = Compose(d, {&u, &o, &all});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(8, 15, 86, 64)));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(75, 113, 214, 255)));
}

TEST(Premultiplied, NearestUnderlayWorkedValues)
{
    // Underlay (40, 80, 120, 255) moved by (0.5, 0), nearest: output column 0
    // reads -0.5 (no pixel, the background), column 1 reads underlay column 1.
    // Overlay (200, 100, 50, 200) everywhere; mask bit set, opacity 0.5.
    struct Row {
        float opacity;
        bool tinted;
        Pixel background, pixel;
    };
    const Row rows[] = {
        {0.5f, true, Px(53, 31, 149, 178), Px(62, 49, 176, 255)},
        {1.0f, true, Px(101, 52, 156, 228), Px(104, 59, 165, 255)},
        {0.5f, false, Px(106, 62, 43, 100), Px(124, 99, 98, 255)},
        {1.0f, false, Px(202, 104, 56, 200), Px(209, 117, 76, 255)},
    };
    const Image u = fx::Uniform(2, 1, Px(40, 80, 120, 255)), o = fx::Uniform(2, 1, Px(200, 100, 50, 200));
    const merge::Mask m = Full(2, 1);
    for (const Row& r : rows) {
        MergeDetails d = Frame(2, 1);
        d.interpolation = 0;
        d.background = Px(10, 20, 30, 0);
        d.underlayAffine = affine::translation(0.5, 0);
        d.overlayOpacity = r.opacity;
        d.maskOpacity = 0.5f;
        d.maskColour = Px(0, 0, 255, 255);
        const Image out = Compose(d, {&u, &o, r.tinted ? &m : nullptr});
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(r.background)) << r.opacity << " " << r.tinted;
        EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(r.pixel)) << r.opacity << " " << r.tinted;
    }
}

TEST(Premultiplied, BilinearUnderlayRoundsItsPackedRead)
{
    // Underlay columns 100 and 99 at (2.0, 2.5): half and half. The packed
    // read rounds (99.5 to 100) like the float read, so a pixel outside the
    // overlay shows the same underlay as the blend takes.
    Image u = fx::Blank(4, 5);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            u.rows[y][x] = x < 2 ? Px(100, 100, 100, 255) : Px(99, 99, 99, 255);
    MergeDetails d = Frame(1, 1);
    d.interpolation = 1;
    d.underlayAffine = affine::translation(-1.5, -2.0); // output (0, 0) at (1.5, 2)
    d.overlayAffine = affine::translation(5, 5);
    d.maskColour = Px(0, 0, 255, 255);
    d.maskOpacity = 0.5f;
    const Image o = fx::Uniform(1, 1, Px(0, 0, 0, 0));
    const merge::Mask m = Full(1, 1);
    EXPECT_EQ(fx::Str(Compose(d, {&u, &o}).rows[0][0]), fx::Str(Px(100, 100, 100, 255)));
    EXPECT_EQ(fx::Str(Compose(d, {&u, &o, &m}).rows[0][0]), fx::Str(Px(50, 50, 178, 255)));
    // Inside a transparent overlay at 0.5 the sample 99.5 enters the blend:
    // 99.5 k = 99.50000588, stored 100.
    d.overlayAffine = affine();
    d.overlayOpacity = 0.5f;
    EXPECT_EQ(fx::Str(Compose(d, {&u, &o}).rows[0][0]), fx::Str(Px(100, 100, 100, 255)));

    // A uniform underlay read at (10.3, 7.7) shows 100 on both sides of the
    // overlay's edge.
    const Image flat = fx::Uniform(20, 20, Px(100, 100, 100, 255));
    MergeDetails f = Frame(1, 1);
    f.interpolation = 1;
    f.underlayAffine = affine::translation(-9.8, -7.2); // read at (10.3, 7.7)
    f.maskColour = Px(0, 0, 255, 255);
    f.maskOpacity = 0.5f;
    f.overlayAffine = affine::translation(5, 5);
    EXPECT_EQ(fx::Str(Compose(f, {&flat, &o, &m}).rows[0][0]), fx::Str(Px(50, 50, 178, 255)));
    f.maskOpacity = 0;
    EXPECT_EQ(fx::Str(Compose(f, {&flat, &o, &m}).rows[0][0]), fx::Str(Px(100, 100, 100, 255)));
    f.overlayAffine = affine();
    f.overlayOpacity = 0.5f;
    EXPECT_EQ(fx::Str(Compose(f, {&flat, &o, &m}).rows[0][0]), fx::Str(Px(100, 100, 100, 255)));
}

TEST(Premultiplied, OverlayReadPositions)
{
    // Overlay columns 0..3 hold colour 40 x column (alpha 255), opaque kernel
    // over black: the stored channel is the overlay sample rounded.
    Image o = fx::Blank(4, 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            o.rows[y][x] = Px(int(40 * x), 0, 0, 255);
    const Image u = fx::Uniform(6, 2, Px(0, 0, 0, 0));
    MergeDetails d = Frame(6, 2);
    // Bilinear at (0.25, 0), row 1: column 0 (p = -0.25) and column 4
    // (p = 3.75) have no sample, column 1 (p = 0.75) is 0.25 x 0 + 0.75 x 40,
    // column 3 (p = 2.75) 0.25 x 80 + 0.75 x 120.
    d.interpolation = 1;
    d.overlayAffine = affine::translation(0.25, 0);
    Image out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[1][0]), fx::Str(Px(0, 0, 0, 0)));
    EXPECT_EQ(fx::Str(out.rows[1][1]), fx::Str(Px(30, 0, 0, 255)));
    EXPECT_EQ(fx::Str(out.rows[1][3]), fx::Str(Px(110, 0, 0, 255)));
    EXPECT_EQ(fx::Str(out.rows[1][4]), fx::Str(Px(0, 0, 0, 0)));
    // Nearest at x = -0.4 reads column 0; at -0.5 nothing.
    d.interpolation = 0;
    d.overlayAffine = affine::translation(0.4, 0);
    out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(0, 0, 0, 255)));
    d.overlayAffine = affine::translation(0.5, 0);
    out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(0, 0, 0, 0)));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(40, 0, 0, 255))); // 0.5 rounds away from zero
    // Scaled by 2 at (10, 20): output (11, 20) reads overlay (1, 0) nearest,
    // half of (0, 0) and (1, 0) bilinear.
    const Image wide = fx::Uniform(12, 21, Px(0, 0, 0, 0));
    MergeDetails s = Frame(12, 21);
    s.overlayAffine = affine(10, 20, 2, 0, 0, 2);
    out = Compose(s, {&wide, &o});
    EXPECT_EQ(fx::Str(out.rows[20][11]), fx::Str(Px(40, 0, 0, 255)));
    s.interpolation = 1;
    out = Compose(s, {&wide, &o});
    EXPECT_EQ(fx::Str(out.rows[20][11]), fx::Str(Px(20, 0, 0, 255)));
}

TEST(Premultiplied, BilinearMaskCoverage)
{
    // Mask column 0 set, column 1 clear, read at (0.25, 0.5): bits (set,
    // clear, set, clear) at weights (0.375, 0.125, 0.375, 0.125), m = 0.75.
    const merge::Mask m = fx::MaskFrom(2, 2, [](std::uint32_t x, std::uint32_t) { return x == 0; });
    const Image o = fx::Uniform(1, 1, Px(0, 0, 0, 0));
    MergeDetails d = Frame(1, 1);
    d.interpolation = 1;
    d.background = Px(200, 200, 200, 200);
    d.overlayAffine = affine::translation(3, 3);
    d.maskAffine = affine::translation(-0.25, -0.5);
    d.maskOpacity = 1.0f;
    d.maskColour = Px(0, 0, 0, 0);
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &o, &m}).rows[0][0]), fx::Str(Px(50, 50, 50, 50)));
    d.inverse = true;
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &o, &m}).rows[0][0]), fx::Str(Px(150, 150, 150, 150)));
}

TEST(Premultiplied, SettingsPickTheFamilysKernels)
{
    std::vector<merge::KernelChoice> seen;
    static std::vector<merge::KernelChoice>* sink;
    sink = &seen;
    merge::SetKernelHook([](const merge::KernelChoice& c) { sink->push_back(c); });
    using merge::OpacityKind;
    using merge::SamplerKind;
    const affine rotated(4, 0, 0, -1, 1, 0), half = affine::translation(0.5, 0);
    struct Row {
        const char* what;
        bool u, m;
        std::int32_t interp;
        affine ua, oa, ma;
        float opacity;
        merge::KernelChoice expected;
    };
    const Row rows[] = {
        {"all shifted, opaque", true, false, 1, affine(), affine::translation(12, 30), affine(), 1.0f,
         {1, SamplerKind::Shift, OpacityKind::Opaque, SamplerKind::Shift, SamplerKind::None}},
        {"within the tolerance is shifted", true, false, 1, affine(), affine::translation(12 + 1e-15, 30), affine(),
         0.999f, {1, SamplerKind::Shift, OpacityKind::Translucent, SamplerKind::Shift, SamplerKind::None}},
        {"beyond the tolerance, Bilinear", true, false, 1, affine(), affine::translation(12 + 1e-14, 30), affine(),
         0.999f, {1, SamplerKind::Shift, OpacityKind::Translucent, SamplerKind::Bilinear, SamplerKind::None}},
        {"interpolation 2 reads nearest", true, false, 2, half, affine(10, 20, 2, 0, 0, 2), affine(), 0.5f,
         {1, SamplerKind::Nearest, OpacityKind::Translucent, SamplerKind::Nearest, SamplerKind::None}},
        {"background, rotated mask, Bilinear", false, true, 1, affine(), rotated, rotated, 1.5f,
         {1, SamplerKind::Background, OpacityKind::Opaque, SamplerKind::Bilinear, SamplerKind::Bilinear}},
        {"bilinear underlay, shifted mask", true, true, 1, half, affine(), affine::translation(5, 7), 0.2f,
         {1, SamplerKind::Bilinear, OpacityKind::Translucent, SamplerKind::Shift, SamplerKind::Shift}},
        {"nearest everything", true, true, 0, half, half, affine::translation(5 + 1e-14, 7), 1.0f,
         {1, SamplerKind::Nearest, OpacityKind::Opaque, SamplerKind::Nearest, SamplerKind::Nearest}},
    };
    const Image u = fx::Uniform(6, 5, Px(1, 2, 3, 4)), o = fx::Uniform(4, 4, Px(5, 6, 7, 8));
    const merge::Mask m = Full(4, 4);
    for (AlphaInterpretation alpha : {AI_Premul, AI_InvPremul}) {
        for (const Row& r : rows) {
            MergeDetails d = Frame(6, 5);
            d.interpolation = r.interp;
            d.underlayAffine = r.ua;
            d.overlayAffine = r.oa;
            d.maskAffine = r.ma;
            d.overlayOpacity = r.opacity;
            seen.clear();
            try {
                Compose(d, {r.u ? &u : nullptr, &o, r.m ? &m : nullptr}, alpha);
            } catch (const std::exception& e) {
                ADD_FAILURE() << r.what << ": " << e.what();
                continue;
            }
            merge::KernelChoice expected = r.expected;
            expected.alpha = int(alpha);
            ASSERT_EQ(seen.size(), 1u) << r.what;
            EXPECT_TRUE(seen[0] == expected) << r.what << " alpha " << int(alpha);
        }
    }
    merge::SetKernelHook(nullptr);
}

// Worked pixel values of the pixel rules, through Merge.

#include "fixtures.h"

#include "sv/merge/merge.h"
#include "sv/merge/merge_select.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fx::Px;
using merge::Image;
using merge::MergeDetails;
using types::affine;

struct Layers {
    const Image* under = nullptr;
    const Image* over = nullptr;
    const merge::Mask* mask = nullptr;
};

Image Compose(MergeDetails d, Layers l)
{
    d.underlayVisible = l.under != nullptr;
    d.overlayVisible = l.over != nullptr;
    d.maskVisible = l.mask != nullptr;
    Image out = fx::Blank(d.width, d.height, {}, 0xCD);
    merge::Merge(merge::MakeMergeSources(d, out, l.under, l.over, l.mask), d);
    return out;
}

MergeDetails Frame(std::uint32_t w, std::uint32_t h)
{
    MergeDetails d;
    d.width = w;
    d.height = h;
    d.interpolation = 1;
    d.background = Px(9, 8, 7, 6);
    return d;
}

merge::Mask Full(std::uint32_t w, std::uint32_t h)
{
    merge::Mask m(w, h, 4);
    m.Fill(true);
    return m;
}

merge::Mask Empty(std::uint32_t w, std::uint32_t h)
{
    merge::Mask m(w, h, 4);
    m.Fill(false);
    return m;
}

struct Worked {
    const char* what;
    float opacity;
    bool masked;
    fx::Pixel under, over, expected;
};

} // namespace

TEST(WorkedValues, StraightBlendAndTint)
{
    // Underlay, overlay and mask all at the identity; the mask fully set,
    // inverse clear, opacity 0.5 and colour (0, 0, 255, 0) where masked.
    const Worked table[] = {
        {"translucent 0.5", 0.5f, false, Px(100, 100, 100, 255), Px(200, 0, 50, 255), Px(150, 50, 75, 255)},
        {"translucent 0.5, tinted", 0.5f, true, Px(100, 100, 100, 255), Px(200, 0, 50, 255), Px(75, 25, 165, 128)},
        // At full opacity the alpha keeps the underlay's share, as just below.
        {"opaque, alpha 128", 1.0f, false, Px(100, 100, 100, 255), Px(200, 0, 50, 128), Px(150, 50, 75, 255)},
        {"translucent 0.999, alpha 128", 0.999f, false, Px(100, 100, 100, 255), Px(200, 0, 50, 128),
         Px(150, 50, 75, 255)},
        {"opaque, transparent overlay", 1.0f, false, Px(100, 150, 200, 77), Px(255, 255, 255, 0),
         Px(100, 150, 200, 77)},
        {"translucent, transparent overlay", 0.999f, false, Px(100, 150, 200, 77), Px(255, 255, 255, 0),
         Px(100, 150, 200, 77)},
        {"opaque white on white", 1.0f, false, Px(255, 255, 255, 255), Px(255, 255, 255, 255),
         Px(255, 255, 255, 255)},
        {"opaque, alpha 255", 1.0f, false, Px(1, 2, 3, 4), Px(200, 0, 50, 255), Px(200, 0, 50, 255)},
        {"translucent 0", 0.0f, false, Px(1, 127, 128, 254), Px(200, 0, 50, 255), Px(1, 127, 128, 254)},
    };
    for (const auto& t : table) {
        MergeDetails d = Frame(1, 1);
        d.overlayOpacity = t.opacity;
        d.maskOpacity = 0.5f;
        d.maskColour = Px(0, 0, 255, 0);
        const Image u = fx::Uniform(1, 1, t.under), o = fx::Uniform(1, 1, t.over);
        const merge::Mask m = Full(1, 1);
        const Image out = Compose(d, {&u, &o, t.masked ? &m : nullptr});
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(t.expected)) << t.what;
    }
}

TEST(WorkedValues, StraightOverAShiftedUnderlay)
{
    // Overlay (50, 60, 70, 128) over (100, 150, 200, 255); tint: opacity 0.25,
    // colour (0, 0, 255, 255).
    const Worked table[] = {
        {"general 0.5", 0.5f, false, Px(100, 150, 200, 255), Px(50, 60, 70, 128), Px(87, 127, 167, 255)},
        {"opacity 1", 1.0f, false, Px(100, 150, 200, 255), Px(50, 60, 70, 128), Px(75, 105, 135, 255)},
        {"general 0.5, tinted", 0.5f, true, Px(100, 150, 200, 255), Px(50, 60, 70, 128), Px(66, 96, 189, 255)},
        {"opacity 1, tinted", 1.0f, true, Px(100, 150, 200, 255), Px(50, 60, 70, 128), Px(56, 79, 165, 255)},
        {"general, transparent", 0.5f, false, Px(100, 150, 200, 255), Px(255, 255, 255, 0),
         Px(100, 150, 200, 255)},
        {"opacity 1, transparent", 1.0f, false, Px(100, 150, 200, 255), Px(255, 255, 255, 0),
         Px(100, 150, 200, 255)},
    };
    for (const auto& t : table) {
        // The underlay moved by (1, 0): output (1, 0) reads underlay (0, 0).
        MergeDetails d = Frame(2, 1);
        d.underlayAffine = affine::translation(1, 0);
        d.overlayAffine = affine::translation(1, 0);
        d.maskAffine = affine::translation(1, 0);
        d.overlayOpacity = t.opacity;
        d.maskOpacity = 0.25f;
        d.maskColour = Px(0, 0, 255, 255);
        const Image u = fx::Uniform(2, 1, t.under), o = fx::Uniform(1, 1, t.over);
        const merge::Mask m = Full(1, 1);
        const Image out = Compose(d, {&u, &o, t.masked ? &m : nullptr});
        EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(t.expected)) << t.what;
        // Column 0 has no underlay behind it and no overlay: the background,
        // byte for byte, untinted (the mask does not reach it either).
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(d.background)) << t.what;
    }
}

TEST(WorkedValues, TintWithoutOverlaySample)
{
    // No overlay sample, set mask bit, opacity 0.25, colour (0, 0, 255, 255).
    MergeDetails d = Frame(3, 1);
    d.maskOpacity = 0.25f;
    d.maskColour = Px(0, 0, 255, 255);
    d.overlayAffine = affine::translation(5, 0);
    const Image u = fx::Uniform(3, 1, Px(100, 150, 200, 255)), o = fx::Uniform(1, 1, Px(1, 1, 1, 255));
    const merge::Mask m = Full(3, 1);
    EXPECT_EQ(fx::Str(Compose(d, {&u, &o, &m}).rows[0][1]), fx::Str(Px(75, 113, 214, 255)));
    // The same without overlay at all, and with opacity 0.5 over (10, 20, 30).
    EXPECT_EQ(fx::Str(Compose(d, {&u, nullptr, &m}).rows[0][1]), fx::Str(Px(75, 113, 214, 255)));
    d.maskOpacity = 0.5f;
    const Image u2 = fx::Uniform(3, 1, Px(10, 20, 30, 255));
    EXPECT_EQ(fx::Str(Compose(d, {&u2, nullptr, &m}).rows[0][2]), fx::Str(Px(5, 10, 143, 255)));
}

TEST(WorkedValues, InverseMaskOutsideTheMask)
{
    // A 2x1 mask, fully clear, under a 4x1 frame: outside the mask the
    // inverse tint has the full opacity, the plain tint none.
    MergeDetails d = Frame(4, 1);
    d.maskOpacity = 1.0f;
    d.maskColour = Px(1, 2, 3, 4);
    const Image u = fx::Uniform(4, 1, Px(100, 150, 200, 255));
    const merge::Mask m = Empty(2, 1);
    d.inverse = true;
    Image out = Compose(d, {&u, nullptr, &m});
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(fx::Str(out.rows[0][x]), fx::Str(Px(1, 2, 3, 4))) << x;
    d.inverse = false;
    out = Compose(d, {&u, nullptr, &m});
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(fx::Str(out.rows[0][x]), fx::Str(Px(100, 150, 200, 255))) << x;
}

TEST(WorkedValues, BilinearUnderlayRoundsWhereTheOverlayIsAbsent)
{
    // Underlay moved by (0.5, 0): output (x, y) is the rounded mean of
    // underlay (x - 1, y) and (x, y); column 0 and the last row show the
    // background. Channels 127 and 128 interpolate to 127.5, stored as 128,
    // both without and with an overlay that does not cover the pixel.
    MergeDetails d = Frame(3, 2);
    d.underlayAffine = affine::translation(0.5, 0);
    Image u = fx::Blank(3, 2);
    for (int y = 0; y < 2; ++y) {
        u.rows[y][0] = Px(127, 255, 0, 255);
        u.rows[y][1] = Px(128, 255, 1, 255);
        u.rows[y][2] = Px(128, 255, 3, 255);
    }
    const Image o = fx::Uniform(1, 1, Px(0, 0, 0, 255));
    d.overlayAffine = affine::translation(50.5, 0);
    const merge::Mask m = Empty(3, 2);
    for (int variant = 0; variant < 3; ++variant) {
        const Image out = variant == 0   ? Compose(d, {&u})
                          : variant == 1 ? Compose(d, {&u, &o})
                                         : Compose(d, {&u, &o, &m});
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(d.background)) << variant;
        EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(128, 255, 1, 255))) << variant; // 0.5 rounds up
        EXPECT_EQ(fx::Str(out.rows[0][2]), fx::Str(Px(128, 255, 2, 255))) << variant;
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(fx::Str(out.rows[1][x]), fx::Str(d.background)) << variant;
    }
}

TEST(WorkedValues, InterpolatedChannelAtOpacityZero)
{
    // An interpolated 127.6 (127 and 128 weighted 0.4 and 0.6) is 128 inside
    // the overlay's footprint (float read times 255/255) and, with packed
    // reads rounded, 128 outside it too.
    MergeDetails d = Frame(4, 1);
    d.underlayAffine = affine::translation(0.4, 0);
    d.overlayOpacity = 0.0f;
    Image u = fx::Blank(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            u.rows[y][x] = x % 2 ? Px(128, 128, 128, 128) : Px(127, 127, 127, 127);
    Image o = fx::Uniform(2, 2, Px(50, 50, 50, 200));
    d.overlayAffine = affine::translation(0.25, -0.25); // covers column 1 only
    const merge::Mask m = Empty(4, 1);
    for (const merge::Mask* mask : {static_cast<const merge::Mask*>(nullptr), &m}) {
        MergeDetails d2 = d;
        d2.height = 1;
        const Image out = Compose(d2, {&u, &o, mask});
        EXPECT_EQ(out.rows[0][1].b, 128);
        EXPECT_EQ(out.rows[0][3].b, 128);
    }
}

TEST(WorkedValues, BackgroundUnderTheOverlay)
{
    MergeDetails d = Frame(2, 1);
    d.background = Px(10, 20, 30, 40);
    const Image clear = fx::Uniform(1, 1, Px(200, 100, 50, 0)), solid = fx::Uniform(1, 1, Px(200, 100, 50, 255));
    d.overlayOpacity = 0.5f;
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &clear}).rows[0][0]), fx::Str(Px(10, 20, 30, 40)));
    d.overlayOpacity = 1.0f;
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &clear}).rows[0][0]), fx::Str(Px(10, 20, 30, 40)));
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &solid}).rows[0][0]), fx::Str(Px(200, 100, 50, 255)));
    EXPECT_EQ(fx::Str(Compose(d, {nullptr, &solid}).rows[0][1]), fx::Str(Px(10, 20, 30, 40)));
    // Moved off the frame: nothing but the background.
    d.overlayAffine = affine::translation(-5.5, 0);
    const Image out = Compose(d, {nullptr, &solid});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(d.background));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(d.background));
}

TEST(WorkedValues, OutputsWithoutPixelsAreLeftAlone)
{
    const Image u = fx::Uniform(3, 3, Px(1, 2, 3, 4)), o = fx::Uniform(3, 3, Px(5, 6, 7, 8));
    const merge::Mask m = Full(3, 3);
    for (auto [w, h] : {std::pair{0u, 3u}, std::pair{3u, 0u}, std::pair{0u, 0u}}) {
        MergeDetails d = Frame(w, h);
        d.underlayVisible = d.overlayVisible = d.maskVisible = true;
        Image out = fx::Blank(w, h, fx::Layout{16, false}, 0xCD);
        const std::vector<unsigned char> before(out.block, out.block + out.size);
        merge::Merge(merge::MakeMergeSources(d, out, &u, &o, &m), d);
        EXPECT_EQ(std::vector<unsigned char>(out.block, out.block + out.size), before);
    }
}

TEST(WorkedValues, RoundingHalfAwayFromZeroWithoutClamp)
{
    EXPECT_EQ(merge::RoundByte(254.5), 255);
    EXPECT_EQ(merge::RoundByte(-0.4), 0);
    EXPECT_EQ(merge::RoundByte(127.5), 128);
    EXPECT_EQ(merge::RoundByte(2.5), 3);
    EXPECT_EQ(merge::RoundByte(-2.5), 253); // -3, low eight bits
    EXPECT_EQ(merge::RoundByte(255.5), 0);  // 256: no clamp
    EXPECT_EQ(merge::RoundByte(255.00001525878906), 255);
}

namespace {
// A mask layer that reads one fixed value everywhere, to put exact mask
// values through the tint decision of a real kernel.
struct FixedMask {
    static constexpr merge::SamplerKind kind = merge::SamplerKind::Nearest;
    float value;
    bool inside;
    void RowStart(std::uint32_t) {}
    void Advance() {}
    bool Read(std::uint32_t, std::uint32_t, float& m) const
    {
        if (inside)
            m = value;
        return inside;
    }
};
} // namespace

TEST(WorkedValues, TintThresholds)
{
    struct Row {
        float value;
        bool inside, inverse;
        int expected; // channel 0 of underlay 200 tinted towards 0 at opacity 0.5
    };
    const float above01 = std::nextafter(0.01f, 1.0f), below99 = std::nextafter(0.99f, 0.0f);
    const Row table[] = {
        {0.01f, true, false, 200},  // the float 0.01 is not above the double 0.01
        {above01, true, false, int(merge::RoundByte(200 * (1.0 - double(float(double(above01) * 0.5)))))},
        {0.005f, true, false, 200},
        {1.0f, true, false, 100},
        {0.0f, false, false, 200},  // outside, inverse clear: no tint
        {0.99f, true, true, 200},   // the float 0.99 is not below the double 0.99
        {0.995f, true, true, 200},
        {below99, true, true, int(merge::RoundByte(200 * (1.0 - double(float((1.0 - double(below99)) * 0.5)))))},
        {0.5f, true, true, 150},    // weight 0.5 x 0.5
        {0.0f, false, true, 100},   // outside, inverse set: the full opacity
    };
    const Image u = fx::Uniform(2, 2, Px(200, 200, 200, 200));
    for (const Row& r : table) {
        MergeDetails d = Frame(2, 2);
        d.underlayVisible = d.maskVisible = true;
        d.inverse = r.inverse;
        d.maskOpacity = 0.5f;
        d.maskColour = Px(0, 0, 0, 0);
        Image out = fx::Blank(2, 2);
        const merge::MergeSources s = merge::MakeMergeSources(d, out, &u, nullptr, nullptr);
        const merge::MergeContext ctx{s, d, out, {}};
        merge::MergeKernel<merge::NoOverlayFamily>(ctx, merge::ShiftSampler<merge::PlainRule>(u, 0, 0),
                                                   merge::NoOverlay{}, merge::Opaque{}, FixedMask{r.value, r.inside});
        EXPECT_EQ(int(out.rows[1][1].b), r.expected) << r.value << " inside " << r.inside << " inverse " << r.inverse;
    }
}

TEST(WorkedValues, MaskOpacityZeroChangesNothing)
{
    // Over a nearest underlay the masked kernels at mask opacity 0 give what
    // the kernels without mask give, for either inverse setting.
    std::mt19937 rng(3);
    MergeDetails d = Frame(9, 7);
    d.interpolation = 0;
    d.underlayAffine = affine::translation(0.3, -0.2);
    d.overlayOpacity = 0.6f;
    d.overlayAffine = affine(0.3, -0.2, 0.9, 0.1, -0.1, 0.9);
    d.maskAffine = affine::translation(0.5, 0.5);
    d.maskColour = Px(255, 0, 255, 0);
    d.maskOpacity = 0.0f;
    const Image u = fx::Random(rng, 9, 7), o = fx::Random(rng, 8, 8);
    const merge::Mask m = fx::RandomMask(rng, 9, 7);
    const Image plain = Compose(d, {&u, &o});
    for (bool inverse : {false, true}) {
        d.inverse = inverse;
        const Image tinted = Compose(d, {&u, &o, &m});
        for (std::uint32_t y = 0; y < 7; ++y)
            for (std::uint32_t x = 0; x < 9; ++x)
                EXPECT_EQ(fx::Str(tinted.rows[y][x]), fx::Str(plain.rows[y][x])) << x << ", " << y;
    }
}

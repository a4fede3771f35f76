// The inverted premultiplied family: every kernel against the reference, and
// the worked pixel values of its inverted read, blend, clamp and tint.

#include "family_direct.h"
#include "family_fixtures.h"
#include "premultiplied_reference.h"

#include "sv/merge/merge.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

namespace {

using fx::Frame;
using fx::Full;
using fx::Layers;
using fx::Px;
using merge::Image;
using merge::MergeDetails;
using merge::Pixel;
using types::affine;

Image Compose(const MergeDetails& d, Layers l) { return fx::ComposeAs(AI_InvPremul, d, l); }

} // namespace

TEST(InvertedPremultiplied, EveryKernelMatchesTheReference)
{
    const int runs =
        family_direct::CheckEveryKernel<merge::InvertedPremultipliedFamily>(ref::kInvertedPremultiplied, 9101);
    if (!HasFailure()) {
        EXPECT_EQ(runs, 4 * 3 * 2 * 4 * 6);
    }
}

TEST(InvertedPremultiplied, ReadTurnsTheAlphaRound)
{
    double v[4];
    merge::InvertedPremultipliedRule::Expand(Px(10, 20, 30, 0), v);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 30);
    EXPECT_EQ(v[3], 255);
    merge::InvertedPremultipliedRule::Expand(Px(10, 20, 30, 255), v);
    EXPECT_EQ(v[3], 0);
    EXPECT_EQ(merge::InvertedPremultipliedFamily::ToByte(254.5), 255);
    EXPECT_EQ(merge::InvertedPremultipliedFamily::ToByte(254.4999), 254);
    EXPECT_EQ(merge::InvertedPremultipliedFamily::ToByte(455.0000150804408), 255);
}

TEST(InvertedPremultiplied, WorkedPixelsOfIdentityLayers)
{
    // Underlay, overlay and mask 1x1 at the identity; tinted rows have the
    // mask bit set, mask colour (0, 0, 255, 255).
    struct Row {
        const char* what;
        Pixel under, over;
        float opacity;
        float maskOpacity; // < 0: no mask
        Pixel expected;
    };
    const Row rows[] = {
        // Stored alpha 255 is no coverage: 255 k = 255.0000150, stored 255.
        {"transparent over 255, opacity 1", Px(255, 255, 255, 255), Px(0, 0, 0, 255), 1.0f, -1,
         Px(255, 255, 255, 255)},
        {"transparent over 255, 0.999", Px(255, 255, 255, 255), Px(0, 0, 0, 255), 0.999f, -1,
         Px(255, 255, 255, 255)},
        // Stored alpha 0 is full coverage: k = 0, the overlay's colour.
        {"opaque overlay, opacity 1", Px(100, 150, 200, 77), Px(10, 20, 30, 0), 1.0f, -1, Px(10, 20, 30, 255)},
        // Opacity 1: the alpha keeps the underlay's share, U3 k + O3.
        {"transparent overlay keeps the underlay alpha", Px(100, 150, 200, 255), Px(0, 0, 0, 255), 1.0f, -1,
         Px(100, 150, 200, 255)},
        {"opacity 0 shows the underlay", Px(1, 127, 128, 254), Px(200, 0, 50, 0), 0.0f, -1, Px(1, 127, 128, 254)},
        {"general 0.5 (coverage 128)", Px(100, 150, 200, 255), Px(50, 60, 70, 127), 0.5f, -1,
         Px(100, 142, 185, 255)},
        {"colour above coverage saturates", Px(255, 255, 255, 255), Px(200, 0, 0, 255), 1.0f, -1,
         Px(255, 255, 255, 255)},
        {"saturation under a tint", Px(255, 255, 255, 255), Px(255, 0, 0, 255), 1.0f, 0.25f,
         Px(255, 191, 255, 255)},
        {"tinted, 0.5", Px(100, 150, 200, 255), Px(50, 60, 70, 127), 0.5f, 0.25f, Px(75, 107, 202, 255)},
        {"tinted, 1", Px(100, 150, 200, 255), Px(50, 60, 70, 127), 1.0f, 0.25f, Px(75, 101, 191, 255)},
        {"a composite equal to the underlay, tinted", Px(100, 100, 100, 255), Px(0, 0, 0, 255), 0.5f, 0.5f,
         Px(50, 50, 178, 255)},
        {"mask opacity 1 shows the mask colour", Px(1, 2, 3, 4), Px(200, 100, 50, 55), 0.5f, 1.0f,
         Px(0, 0, 255, 255)},
    };
    for (const Row& r : rows) {
        MergeDetails d = Frame(1, 1);
        d.overlayOpacity = r.opacity;
        d.maskOpacity = r.maskOpacity;
        d.maskColour = Px(0, 0, 255, 255);
        const Image u = fx::Uniform(1, 1, r.under), o = fx::Uniform(1, 1, r.over);
        const merge::Mask m = Full(1, 1);
        const Image out = Compose(d, {&u, &o, r.maskOpacity >= 0 ? &m : nullptr});
        EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(r.expected)) << r.what;
    }
}

TEST(InvertedPremultiplied, BilinearOverlayWeightsTheCoverage)
{
    // Overlay columns: (200, 0, 0) fully covering (stored alpha 0) and
    // (0, 0, 0) not covering (stored 255), read half and half: colour 100 and
    // coverage 127.5. Over black the opaque kernel stores the overlay sample
    // rounded; over white k = 127.5 c.
    Image o = fx::Blank(2, 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
        o.rows[y][0] = Px(200, 0, 0, 0);
        o.rows[y][1] = Px(0, 0, 0, 255);
    }
    MergeDetails d = Frame(1, 1);
    d.interpolation = 1;
    d.overlayAffine = affine::translation(-0.5, 0); // output (0, 0) at overlay (0.5, 0)
    const Image black = fx::Uniform(1, 1, Px(0, 0, 0, 0)), white = fx::Uniform(1, 1, Px(255, 255, 255, 255));
    EXPECT_EQ(fx::Str(Compose(d, {&black, &o}).rows[0][0]), fx::Str(Px(100, 0, 0, 128)));
    EXPECT_EQ(fx::Str(Compose(d, {&white, &o}).rows[0][0]), fx::Str(Px(228, 128, 128, 255)));
}

TEST(InvertedPremultiplied, OverlayReadBounds)
{
    // A 3x3 overlay of full coverage (stored alpha 0) and colour 90, over
    // (10, 10, 10, 10), opaque: covered pixels store (90, 90, 90, 255).
    const Image o = fx::Uniform(3, 3, Px(90, 90, 90, 0));
    const Image u = fx::Uniform(4, 1, Px(10, 10, 10, 10));
    MergeDetails d = Frame(4, 1);
    const Pixel covered = Px(90, 90, 90, 255), under = Px(10, 10, 10, 10);
    // Nearest at P = X - 0.49: column 0 reads pixel 0, column 3 (P = 2.51)
    // nothing.
    d.overlayAffine = affine::translation(0.49, 0);
    Image out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(covered));
    EXPECT_EQ(fx::Str(out.rows[0][3]), fx::Str(under));
    // At P = X - 0.5 column 0 has no sample.
    d.overlayAffine = affine::translation(0.5, 0);
    out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(under));
    // Bilinear at P = X + 0.5: columns 0 and 1 inside, column 2 (P = 2.5,
    // past the last pair) and the frame beyond have no sample.
    d.interpolation = 1;
    d.overlayAffine = affine::translation(-0.5, 0);
    out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(covered));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(covered));
    EXPECT_EQ(fx::Str(out.rows[0][2]), fx::Str(under));
}

TEST(InvertedPremultiplied, UncoveredPixels)
{
    // Where neither the overlay nor the tint applies the underlay passes
    // through, alpha included; without an underlay pixel, the background.
    MergeDetails d = Frame(3, 1);
    d.background = Px(10, 20, 30, 0);
    d.underlayAffine = affine::translation(1, 0);
    d.overlayAffine = affine::translation(7, 0);
    d.maskColour = Px(0, 0, 255, 255);
    d.maskOpacity = 0.5f;
    const Image u = fx::Uniform(3, 1, Px(100, 100, 100, 0)), o = fx::Uniform(1, 1, Px(1, 2, 3, 0));
    const merge::Mask m = fx::MaskFrom(3, 1, [](std::uint32_t x, std::uint32_t) { return x == 2; });
    Image out = Compose(d, {&u, &o});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(d.background));
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(100, 100, 100, 0)));
    out = Compose(d, {&u, &o, &m});
    EXPECT_EQ(fx::Str(out.rows[0][1]), fx::Str(Px(100, 100, 100, 0)));
    EXPECT_EQ(fx::Str(out.rows[0][2]), fx::Str(Px(50, 50, 178, 128)));
    // Inverse flag: the clear bits (and the background) tinted instead.
    d.inverse = true;
    out = Compose(d, {&u, &o, &m});
    EXPECT_EQ(fx::Str(out.rows[0][0]), fx::Str(Px(5, 10, 143, 128)));
    EXPECT_EQ(fx::Str(out.rows[0][2]), fx::Str(Px(100, 100, 100, 0)));

    // A bilinear underlay halfway between 10 and 11, no overlay, no tint: the
    // packed read rounds as the float read does, 11.
    Image b = fx::Blank(3, 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
        b.rows[y][0] = Px(10, 10, 10, 255);
        b.rows[y][1] = Px(11, 11, 11, 255);
        b.rows[y][2] = Px(11, 11, 11, 255);
    }
    MergeDetails f = Frame(1, 1);
    f.interpolation = 1;
    f.underlayAffine = affine::translation(-0.5, 0);
    f.overlayAffine = affine::translation(7, 0);
    const merge::Mask none = fx::MaskFrom(1, 1, [](std::uint32_t, std::uint32_t) { return false; });
    EXPECT_EQ(fx::Str(Compose(f, {&b, &o}).rows[0][0]), fx::Str(Px(11, 11, 11, 255)));
    EXPECT_EQ(fx::Str(Compose(f, {&b, &o, &none}).rows[0][0]), fx::Str(Px(11, 11, 11, 255)));
}

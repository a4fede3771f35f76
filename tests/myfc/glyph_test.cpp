// Glyphs: loading by name, the masked copy, the alpha-blended path, and the
// system-colour and grayed recolourings, as exact pixels. The pictures are the
// test's own (res/make_pictures.py).

#include "pixel_fixture.h"

#include "myfc/glyph.h"
#include "platform/ui/dc.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

constexpr ui::Pixel Back = ui::pixelOf(ui::rgb(10, 20, 30));

ui::Pixel gray(int v, int alpha) { return ui::pixelOf(ui::rgb(v, v, v), std::uint8_t(alpha)); }

struct GlyphTest : ::testing::Test {
    ui::ResourceModule module{":/myfc_test/"};
    GlyphTest() { ui::registerResourceModule(module); }
    ~GlyphTest() override { ui::unregisterResourceModule(module); }

    template <class G> ui::Bitmap drawn(G& glyph, ui::Size size, ui::Point at) {
        ui::Bitmap surface(size.cx, size.cy, Back);
        ui::DC dc(surface);
        glyph.draw(dc, at);
        return surface;
    }
};

TEST_F(GlyphTest, LoadsByNameAndReadsItsSize) {
    Glyph glyph;
    glyph.load("GlyphArrow", "GlyphArrow_MASK");
    EXPECT_EQ(glyph.getWidth(), 4);
    EXPECT_EQ(glyph.getHeight(), 3);
    EXPECT_TRUE(glyph.hasMask());
    glyph.load("glypharrow");  // names match without regard to case; the mask stays
    EXPECT_EQ(glyph.getWidth(), 4);
    EXPECT_TRUE(glyph.hasMask());
}

TEST_F(GlyphTest, AMissingPictureDrawsNothing) {
    Glyph glyph;
    glyph.load("NoSuchPicture");
    EXPECT_EQ(glyph.getWidth(), 0);
    EXPECT_EQ(glyph.getHeight(), 0);
    const ui::Bitmap surface = drawn(glyph, {3, 3}, {1, 1});
    EXPECT_EQ(surface, ui::Bitmap(3, 3, Back));
    GrayedGlyph grayed;
    grayed.load("NoSuchPicture", "NoSuchMask");
    EXPECT_EQ(drawn(grayed, {3, 3}, {0, 0}), ui::Bitmap(3, 3, Back));
}

TEST_F(GlyphTest, ThroughItsMaskBlackTransparentPixelsLeaveTheBackground) {
    Glyph glyph;
    glyph.load("GlyphArrow", "GlyphArrow_MASK");
    const Legend legend{{'.', Back}, {'W', gray(255, 0)}, {'L', gray(192, 0)}, {'S', gray(128, 0)},
                        {'K', gray(0, 0)}, {'M', gray(160, 0)}, {'R', ui::pixelOf(ui::rgb(255, 0, 0))}};
    EXPECT_EQ(picture(drawn(glyph, {6, 5}, {1, 1}), legend), (Picture{
                                                                 "......",
                                                                 ".WLSK.",
                                                                 ".MR...",
                                                                 "......",
                                                                 "......",
                                                             }));
}

TEST_F(GlyphTest, WithoutAMaskItIsAlphaBlended) {
    Glyph glyph;
    glyph.load("GlyphAlpha");
    EXPECT_FALSE(glyph.hasMask());
    // source over: the source plus the background scaled by 255 - alpha, rounded
    const Legend legend{{'.', Back},
                        {'W', gray(255, 255)},
                        {'S', gray(128, 255)},
                        {'R', ui::pixelOf(ui::rgb(200, 0, 0), 255)},
                        {'h', ui::pixelOf(ui::rgb(133, 138, 143), 128)}};
    EXPECT_EQ(picture(drawn(glyph, {5, 4}, {1, 1}), legend), (Picture{
                                                                 ".....",
                                                                 ".W.S.",
                                                                 ".Rh..",
                                                                 ".....",
                                                             }));
}

TEST_F(GlyphTest, SystemColoursOfTheClassicSchemeLeaveThePictureAsItWas) {
    Glyph plain;
    SysColorGlyph coloured;
    plain.load("GlyphAlpha");
    coloured.load("GlyphAlpha");
    EXPECT_EQ(coloured.picture(), plain.picture());

    // with a mask every gray pixel counts as opaque: its alpha byte becomes 255
    plain.load("GlyphArrow", "GlyphArrow_MASK");
    coloured.load("GlyphArrow", "GlyphArrow_MASK");
    const Legend legend{{'W', gray(255, 255)}, {'L', gray(192, 255)}, {'S', gray(128, 255)},
                        {'K', gray(0, 255)}, {'M', gray(160, 255)}, {'R', ui::pixelOf(ui::rgb(255, 0, 0))}};
    EXPECT_EQ(picture(coloured.picture(), legend), (Picture{"WLSK", "MRKK", "KKKK"}));
}

TEST_F(GlyphTest, AGrayedGlyphIsFlattenedIntoTheLightRangeAndKeepsItsTransparency) {
    GrayedGlyph glyph;
    glyph.load("GlyphArrow", "GlyphArrow_MASK");
    // white 255 -> level 213, a third of the way from face to highlight; black -> shadow;
    // shadow 128 -> 171, gray 160 -> 182, red (level 85) -> 157; masked out: black, alpha 0
    const Legend legend{{'.', Back},        {'w', gray(213, 255)}, {'l', gray(192, 255)},
                        {'s', gray(171, 255)}, {'k', gray(128, 255)}, {'m', gray(182, 255)},
                        {'r', gray(157, 255)}, {'0', gray(0, 0)}};
    EXPECT_EQ(picture(glyph.picture(), legend), (Picture{"wlsk", "mr00", "0000"}));
    EXPECT_EQ(picture(drawn(glyph, {6, 5}, {1, 1}), legend), (Picture{
                                                                 "......",
                                                                 ".wlsk.",
                                                                 ".mr...",
                                                                 "......",
                                                                 "......",
                                                             }));
}

// Another colour scheme for the length of a test: button shadow blue, face green and
// highlight red, so that every gray level shows which two colours it lies between.
struct OtherScheme {
    const int indexes[3] = {ui::ColorBtnShadow, ui::ColorBtnFace, ui::ColorBtnHighlight};
    ui::ColorRef before[3];
    OtherScheme() {
        const ui::ColorRef now[3] = {ui::rgb(0, 0, 200), ui::rgb(0, 200, 0), ui::rgb(200, 0, 0)};
        for (int i = 0; i < 3; ++i) before[i] = ui::sysColor(indexes[i]);
        ui::setSysColors(3, indexes, now);
    }
    ~OtherScheme() { ui::setSysColors(3, indexes, before); }
};

ui::Pixel opaque(int r, int g, int b) { return ui::pixelOf(ui::rgb(r, g, b), 255); }

TEST_F(GlyphTest, InAnotherSchemeGrayLevelsTakeTheButtonColoursAndBlendBetweenThem) {
    OtherScheme scheme;
    SysColorGlyph coloured;
    coloured.load("GlyphArrow", "GlyphArrow_MASK");
    // white: highlight; 192: face; 128: shadow; 160: halfway between shadow and face;
    // a colour stays as it was
    const Legend legend{{'H', opaque(200, 0, 0)}, {'F', opaque(0, 200, 0)}, {'S', opaque(0, 0, 200)},
                        {'K', opaque(0, 0, 0)}, {'M', opaque(0, 100, 100)},
                        {'R', ui::pixelOf(ui::rgb(255, 0, 0))}};
    EXPECT_EQ(picture(coloured.picture(), legend), (Picture{"HFSK", "MRKK", "KKKK"}));

    // grayed, each channel of the interpolation truncated toward zero, also where it falls:
    // white (213) is 21/63 of the way from face to highlight: (66, 134, 0); black (128) is the
    // shadow; 128 -> 171, 43/64 from shadow to face: (0, 134, 66); 160 -> 182: (0, 168, 32);
    // red (level 85) -> 157: (0, 90, 110); masked out: black with alpha 0
    GrayedGlyph grayed;
    grayed.load("GlyphArrow", "GlyphArrow_MASK");
    const Legend grays{{'w', opaque(66, 134, 0)}, {'f', opaque(0, 200, 0)}, {'s', opaque(0, 134, 66)},
                       {'k', opaque(0, 0, 200)}, {'m', opaque(0, 168, 32)}, {'r', opaque(0, 90, 110)},
                       {'0', gray(0, 0)}};
    EXPECT_EQ(picture(grayed.picture(), grays), (Picture{"wfsk", "mr00", "0000"}));
}

TEST_F(GlyphTest, AGrayedAlphaGlyphUndoesThePremultiplication) {
    GrayedGlyph glyph;
    glyph.load("GlyphAlpha");
    // half white (128 at alpha 128) is white again before flattening: level 213, scaled
    // back by its alpha: 213 * 128 / 255 = 106; red (200, 0, 0) is level 66 -> 150
    const Legend legend{{'w', gray(213, 255)}, {'0', gray(0, 0)}, {'s', gray(171, 255)},
                        {'r', gray(150, 255)}, {'h', gray(106, 128)}};
    EXPECT_EQ(picture(glyph.picture(), legend), (Picture{"w0s", "rh0"}));
}

TEST_F(GlyphTest, PlacedAtAPointOrAlignedInARectangle) {
    Glyph glyph;
    glyph.load("GlyphArrow", "GlyphArrow_MASK");
    ui::Bitmap surface(10, 10, Back);
    ui::DC dc(surface);
    glyph.drawAt(dc, {5, 5}, 0x33);  // centred on the point: top-left (3, 4)
    EXPECT_EQ(surface.pixel(3, 4), gray(255, 0));
    EXPECT_EQ(surface.pixel(2, 4), Back);
    surface.fill(Back);
    glyph.drawIn(dc, {0, 0, 10, 10}, 0x22);  // bottom-right: top-left (6, 7)
    EXPECT_EQ(surface.pixel(6, 7), gray(255, 0));
    EXPECT_EQ(surface.pixel(9, 7), gray(0, 0));
    EXPECT_EQ(surface.pixel(5, 7), Back);
}

}  // namespace

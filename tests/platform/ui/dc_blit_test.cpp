#include "platform/ui/dc.h"

#include "pixel_fixture.h"

#include <gtest/gtest.h>

namespace {

using ui::Pixel;

TEST(DcMaskBlt, GlyphMaskCopyCopiesUnderWhiteAndOrsBlackElsewhere) {
    // The picture is black where the mask is black, so or-ing it in leaves the background.
    ui::Bitmap glyph(4, 1);
    glyph.setPixel(0, 0, 0x00112233u);
    glyph.setPixel(2, 0, 0x00445566u);
    ui::Bitmap mask(4, 1);
    mask.setPixel(0, 0, 0x00FFFFFFu);
    mask.setPixel(2, 0, 0x00FFFFFFu);
    ui::Bitmap surface(6, 1, 0x00808080u);
    ui::DC memory;
    memory.selectBitmap(&glyph);
    ui::DC dc(surface);
    dc.setWindowOrg({-1, 0});
    ASSERT_TRUE(dc.maskBlt(0, 0, 4, 1, memory, 0, 0, mask, 0, 0, ui::rop::GlyphMaskCopy));
    const Pixel expected[] = {0x00808080u, 0x00112233u, 0x00808080u, 0x00445566u, 0x00808080u,
                              0x00808080u};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(surface.pixel(x, 0), expected[x]) << x;
}

TEST(DcMaskBlt, MaskOffsetSelectsTheMaskColumns) {
    ui::Bitmap glyph(2, 1, 0x00FF0000u);
    ui::Bitmap mask(3, 1);
    mask.setPixel(2, 0, 0x00FFFFFFu);  // only the mask's third column is 1
    ui::Bitmap surface(2, 1, 0x000000FFu);
    ui::DC memory;
    memory.selectBitmap(&glyph);
    ui::DC dc(surface);
    dc.maskBlt(0, 0, 2, 1, memory, 0, 0, mask, 1, 0, ui::rop::makeRop4(ui::rop::SrcCopy, 0x00AA0029));
    EXPECT_EQ(surface.pixel(0, 0), 0x000000FFu);  // background: destination kept (0xAA)
    EXPECT_EQ(surface.pixel(1, 0), 0x00FF0000u);
}

TEST(DcAlphaBlend, PremultipliedSourceOverTable) {
    struct Case {
        Pixel src, dst, expected;
    };
    const Case cases[] = {
        {0xFF102030u, 0x00FFFFFFu, 0xFF102030u},  // opaque: the source
        {0x00000000u, 0x00A0B0C0u, 0x00A0B0C0u},  // transparent: the destination
        {0x80400000u, 0x00FFFFFFu, 0x80BF7F7Fu},  // half: s + d * 127 / 255, rounded
        {0x80808080u, 0x00000000u, 0x80808080u},
    };
    for (const Case& c : cases) {
        ui::Bitmap from(1, 1, c.src), to(1, 1, c.dst);
        ui::DC src(from), dst(to);
        ASSERT_TRUE(dst.alphaBlend(0, 0, 1, 1, src, 0, 0, 1, 1, {}));
        EXPECT_EQ(to.pixel(0, 0), c.expected) << std::hex << c.src;
    }
}

TEST(DcAlphaBlend, RefusesASourceOutsideItsBitmap) {
    ui::Bitmap from(2, 2), to(4, 4);
    ui::DC src(from), dst(to);
    EXPECT_FALSE(dst.alphaBlend(0, 0, 2, 2, src, 1, 0, 2, 2, {}));
    EXPECT_TRUE(dst.alphaBlend(0, 0, 2, 2, src, 0, 0, 2, 2, {}));
}

// A bottom-up 4 x 2 DIB whose top row is 10, 20, 30, 40 (blue) and bottom row 50 .. 80.
struct Dib {
    ui::BitmapInfoHeader header;
    std::vector<Pixel> bits;
    explicit Dib(bool topDown) {
        header.width = 4;
        header.height = topDown ? -2 : 2;
        const std::vector<Pixel> top{10, 20, 30, 40}, bottom{50, 60, 70, 80};
        bits = topDown ? top : bottom;
        const auto& second = topDown ? bottom : top;
        bits.insert(bits.end(), second.begin(), second.end());
    }
};

TEST(DcStretch, ReductionTable) {
    struct Case {
        int mode;
        Pixel left, right;
    };
    // Both rows halved onto one: each destination pixel covers a 2 x 2 box.
    const Case cases[] = {
        {ui::Halftone, (10 + 20 + 50 + 60 + 2) / 4, (30 + 40 + 70 + 80 + 2) / 4},
        {ui::ColorOnColor, 10, 30},
        {ui::BlackOnWhite, 10 & 20 & 50 & 60, 30 & 40 & 70 & 80},
        {ui::WhiteOnBlack, 10 | 20 | 50 | 60, 30 | 40 | 70 | 80},
    };
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            const Dib dib(topDown);
            ui::Bitmap surface(2, 1);
            ui::DC dc(surface);
            dc.setStretchBltMode(c.mode);
            EXPECT_EQ(dc.stretchDIBits(0, 0, 2, 1, 0, 0, 4, 2, dib.bits.data(), dib.header, 0,
                                       ui::rop::SrcCopy), 2);
            EXPECT_EQ(surface.pixel(0, 0), c.left) << c.mode << topDown;
            EXPECT_EQ(surface.pixel(1, 0), c.right) << c.mode << topDown;
        }
    }
}

TEST(DcStretch, SourceRowsCountFromTheBottomAndEnlargingRepeatsPixels) {
    for (bool topDown : {false, true}) {
        const Dib dib(topDown);
        ui::Bitmap surface(4, 2);
        ui::DC dc(surface);
        dc.setStretchBltMode(ui::Halftone);
        // Source y 1 (from the bottom), height 1: the picture's top row, two columns of it.
        dc.stretchDIBits(0, 0, 4, 2, 1, 1, 2, 1, dib.bits.data(), dib.header, 0, ui::rop::SrcCopy);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(surface.pixel(0, y), 20u);
            EXPECT_EQ(surface.pixel(1, y), 20u);
            EXPECT_EQ(surface.pixel(2, y), 30u);
            EXPECT_EQ(surface.pixel(3, y), 30u);
        }
    }
}

TEST(DcStretch, UnscaledCopyOfAPartOfThePicture) {
    const Dib dib(false);
    ui::Bitmap surface(4, 2, 1);
    ui::DC dc(surface);
    dc.setWindowOrg({1, 0});  // logical 2 is device 1
    EXPECT_EQ(dc.stretchDIBits(2, 0, 3, 2, 1, 0, 3, 2, dib.bits.data(), dib.header, 0,
                               ui::rop::SrcCopy), 2);
    const Pixel top[] = {1, 20, 30, 40}, bottom[] = {1, 60, 70, 80};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(surface.pixel(x, 0), top[x]) << x;
        EXPECT_EQ(surface.pixel(x, 1), bottom[x]) << x;
    }
}

TEST(DcStretch, StretchBltBetweenDcs) {
    ui::Bitmap from(4, 1);
    for (int x = 0; x < 4; ++x) from.setPixel(x, 0, Pixel(x * 10));
    ui::Bitmap to(2, 1);
    ui::DC src(from), dst(to);
    dst.setStretchBltMode(ui::Halftone);
    dst.stretchBlt(0, 0, 2, 1, src, 0, 0, 4, 1, ui::rop::SrcCopy);
    EXPECT_EQ(to.pixel(0, 0), 5u);   // (0 + 10 + 1) / 2
    EXPECT_EQ(to.pixel(1, 0), 25u);  // (20 + 30 + 1) / 2
}

TEST(DibBits, HeaderOnlyQueryAndBottomUpRows) {
    ui::Bitmap b(3, 2);
    b.setPixel(0, 0, 1);
    b.setPixel(0, 1, 2);
    ui::BitmapInfoHeader header;
    EXPECT_EQ(ui::getDIBits(b, 0, 2, nullptr, header), 2);
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.bitCount, 32);
    std::vector<Pixel> bits(6);
    ASSERT_EQ(ui::getDIBits(b, 0, 2, bits.data(), header), 2);
    EXPECT_EQ(bits[0], 2u);  // the bottom row first
    EXPECT_EQ(bits[3], 1u);
    header.height = -2;
    ASSERT_EQ(ui::getDIBits(b, 0, 2, bits.data(), header), 2);
    EXPECT_EQ(bits[0], 1u);
    bits.assign(6, 7);
    header.height = 2;
    ASSERT_EQ(ui::setDIBits(b, 0, 1, bits.data(), header), 1);  // the bottom row only
    EXPECT_EQ(b.pixel(2, 1), 7u);
    EXPECT_EQ(b.pixel(2, 0), 0u);
    header.width = 4;
    EXPECT_EQ(ui::getDIBits(b, 0, 2, bits.data(), header), 0);
}

TEST(DcFrameControl, SizeGripInSystemColours) {
    ui::Bitmap surface(12, 12);
    ui::DC dc(surface);
    ASSERT_TRUE(dc.drawFrameControl({0, 0, 12, 12}, ui::dfc::Scroll, ui::dfc::ScrollSizeGrip));
    const ui::test::Legend legend{{ui::sysColor(ui::ColorBtnFace), '.'},
                                  {ui::sysColor(ui::ColorBtnShadow), 's'},
                                  {ui::sysColor(ui::ColorBtnHighlight), 'h'}};
    EXPECT_EQ(ui::test::picture(surface, legend),
              (std::vector<std::string>{"...........h", "..........hs", ".........hss",
                                        "........hss.", ".......hss.h", "......hss.hs",
                                        ".....hss.hss", "....hss.hss.", "...hss.hss.h",
                                        "..hss.hss.hs", ".hss.hss.hss", "hss.hss.hss."}));
}

TEST(DcFills, FillSolidRectNormalisesNegativeSizes) {
    ui::Bitmap surface = ui::test::whiteSurface(4, 1);
    ui::DC dc(surface);
    dc.fillSolidRect(3, 0, -1, 1, ui::test::kBlack);
    EXPECT_EQ(ui::test::picture(surface, ui::test::kInk), (std::vector<std::string>{"..#."}));
}

}  // namespace

#include "platform/ui/dc.h"

#include "pixel_fixture.h"

#include <gtest/gtest.h>

namespace {

using ui::test::kBlack;
using ui::test::kInk;
using ui::test::kWhite;
using ui::test::picture;
using ui::test::whiteSurface;
using Rows = std::vector<std::string>;

TEST(DcLines, ExcludeTheirEndPointInEveryDirection) {
    struct Case {
        ui::Point from, to;
        Rows expected;
    };
    const Case cases[] = {
        {{0, 1}, {4, 1}, {".....", "####.", ".....", ".....", "....."}},
        {{4, 1}, {0, 1}, {".....", ".####", ".....", ".....", "....."}},
        {{2, 0}, {2, 3}, {"..#..", "..#..", "..#..", ".....", "....."}},
        {{0, 0}, {4, 4}, {"#....", ".#...", "..#..", "...#.", "....."}},
        {{0, 0}, {4, 2}, {"##...", "..##.", ".....", ".....", "....."}},
        {{4, 2}, {0, 0}, {".#...", "..##.", "....#", ".....", "....."}},
        {{0, 0}, {2, 4}, {"#....", "#....", ".#...", ".#...", "....."}},
        {{3, 3}, {3, 3}, {".....", ".....", ".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        ui::Bitmap surface = whiteSurface(5, 5);
        ui::DC dc(surface);
        dc.moveTo(c.from);
        dc.lineTo(c.to);
        EXPECT_EQ(picture(surface, kInk), c.expected) << c.from.x << "," << c.from.y;
        EXPECT_EQ(dc.currentPosition(), c.to);
    }
}

TEST(DcLines, AlternatePenLightsEverySecondPixelFromTheFirst) {
    ui::Bitmap surface = whiteSurface(8, 1);
    ui::DC dc(surface);
    dc.selectPen(ui::Pen::alternate(kBlack));
    dc.moveTo(1, 0);
    dc.lineTo(7, 0);
    EXPECT_EQ(picture(surface, kInk), (Rows{".#.#.#.."}));
}

TEST(DcShapes, RectangleAndEllipseCoverLeftToRightMinusOne) {
    ui::Bitmap surface = whiteSurface(8, 7);
    ui::DC dc(surface);
    dc.selectBrush(ui::Brush::solid(ui::rgb(255, 0, 0)));
    dc.rectangle({1, 1, 6, 5});
    EXPECT_EQ(picture(surface, {{kWhite, '.'}, {kBlack, '#'}, {ui::rgb(255, 0, 0), 'r'}}),
              (Rows{"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........",
                    "........"}));

    surface.fill(ui::pixelOf(kWhite));
    dc.selectBrush(ui::Brush::null());
    dc.ellipse({0, 0, 8, 7});
    EXPECT_EQ(picture(surface, kInk), (Rows{"..####..", ".#....#.", "#......#", "#......#",
                                            "#......#", ".#....#.", "..####.."}));
}

TEST(DcShapes, WithoutAPenTheFillIsOnePixelSmaller) {
    ui::Bitmap surface = whiteSurface(5, 4);
    ui::DC dc(surface);
    dc.selectPen(ui::Pen::null());
    dc.selectBrush(ui::Brush::solid(kBlack));
    dc.rectangle({0, 0, 4, 3});
    EXPECT_EQ(picture(surface, kInk), (Rows{"###..", "###..", ".....", "....."}));
}

TEST(DcShapes, WidePenStaysInsideTheEllipseBox) {
    ui::Bitmap surface = whiteSurface(12, 12);
    ui::DC dc(surface);
    dc.selectPen(ui::Pen::solid(2, kBlack));
    dc.selectBrush(ui::Brush::null());
    dc.ellipse({1, 1, 11, 11});
    const Rows rows = picture(surface, kInk);
    EXPECT_EQ(rows.front(), "............");
    EXPECT_EQ(rows.back(), "............");
    EXPECT_EQ(rows[6], ".##......##.");
    EXPECT_EQ(rows[1], "....####....");
}

TEST(DcMix, XorAndNotXorShapesDrawnTwiceRestoreTheSurface) {
    for (int mode : {ui::r2::XorPen, ui::r2::NotXorPen, ui::r2::Not}) {
        ui::Bitmap surface(16, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) surface.setPixel(x, y, ui::Pixel(x * 16 + y * 3));
        }
        const ui::Bitmap before = surface;
        ui::DC dc(surface);
        dc.setROP2(mode);
        dc.selectPen(ui::Pen::solid(2, ui::rgb(0, 0, 0)));
        dc.selectBrush(ui::Brush::null());
        for (int pass = 0; pass < 2; ++pass) {
            dc.ellipse({1, 2, 14, 13});
            dc.moveTo(0, 8);
            dc.lineTo(16, 9);
            dc.invertRect({3, 3, 9, 6});
        }
        EXPECT_EQ(surface, before) << mode;
    }
}

TEST(DcMix, XorAlternatePenInvertsEverySecondPixelAndTwiceRestores) {
    ui::Bitmap surface = whiteSurface(1, 6);
    surface.setPixel(0, 2, ui::pixelOf(kBlack));
    const ui::Bitmap before = surface;
    ui::DC dc(surface);
    dc.setROP2(ui::r2::XorPen);
    dc.selectPen(ui::Pen::alternate(kWhite));
    dc.moveTo(0, 5);
    dc.lineTo(0, 0);  // from the bottom up: rows 5, 3, 1
    EXPECT_EQ(picture(surface, kInk), (Rows{".", "#", "#", "#", ".", "#"}));
    dc.moveTo(0, 5);
    dc.lineTo(0, 0);
    EXPECT_EQ(surface, before);
}

TEST(DcMix, RectangleInteriorUsesTheMixModeWithThePatternBrush) {
    ui::Bitmap tile(2, 1, ui::pixelOf(kBlack));
    tile.setPixel(1, 0, ui::pixelOf(kWhite));
    ui::Bitmap surface = whiteSurface(6, 3);
    ui::DC dc(surface);
    dc.setROP2(ui::r2::XorPen);
    dc.selectPen(ui::Pen::null());
    dc.selectBrush(ui::Brush::fromPattern(tile));
    dc.rectangle({0, 0, 6, 3});  // without a pen: columns 0..4, rows 0..1
    EXPECT_EQ(picture(surface, kInk), (Rows{".#.#..", ".#.#..", "......"}));  // white xor white
}

TEST(DcMix, NotXorBlackPenInvertsAndXorWhitePenInverts) {
    ui::Bitmap surface = whiteSurface(3, 1);
    surface.setPixel(1, 0, ui::pixelOf(kBlack));
    ui::DC dc(surface);
    dc.setROP2(ui::r2::NotXorPen);
    dc.moveTo(0, 0);
    dc.lineTo(3, 0);
    EXPECT_EQ(picture(surface, kInk), (Rows{"#.#"}));
}

TEST(DcFocus, FocusRectangleDrawnTwiceIsGone) {
    ui::Bitmap surface = whiteSurface(7, 5);
    ui::DC dc(surface);
    dc.drawFocusRect({0, 0, 7, 5});
    EXPECT_EQ(picture(surface, kInk), (Rows{"#.#.#.#", ".......", "#.....#", ".......", "#.#.#.#"}));
    dc.drawFocusRect({0, 0, 7, 5});
    EXPECT_EQ(surface, whiteSurface(7, 5));
}

TEST(DcClip, ClipRegionStaysInDeviceCoordinatesUnderAShiftedOrigin) {
    ui::Bitmap surface = whiteSurface(8, 4);
    ui::DC dc(surface);
    const ui::Region clip(ui::Rect{2, 0, 6, 4});
    dc.selectClipRgn(&clip);
    dc.setWindowOrg({-3, 0});  // logical (0, 0) is device (3, 0)
    dc.fillRect({-3, 1, 5, 3}, ui::Brush::solid(kBlack));
    EXPECT_EQ(picture(surface, kInk), (Rows{"........", "..####..", "..####..", "........"}));
    ui::Rect box;
    EXPECT_EQ(dc.getClipBox(box), ui::SimpleRegion);
    EXPECT_EQ(box, (ui::Rect{-1, 0, 3, 4}));
    ui::Region got;
    ASSERT_TRUE(dc.getClipRgn(got));
    EXPECT_EQ(got, clip);
    dc.selectClipRgn(nullptr);
    EXPECT_FALSE(dc.getClipRgn(got));
}

TEST(DcClip, UpdateRegionHoldsUnderTheCallersClip) {
    ui::Bitmap surface = whiteSurface(6, 1);
    ui::DC dc(surface, ui::Region(ui::Rect{0, 0, 3, 1}));
    const ui::Region clip(ui::Rect{2, 0, 6, 1});
    dc.selectClipRgn(&clip);
    dc.fillRect({0, 0, 6, 1}, ui::Brush::solid(kBlack));
    EXPECT_EQ(picture(surface, kInk), (Rows{"..#..."}));
    dc.selectClipRgn(nullptr);
    dc.fillRect({0, 0, 6, 1}, ui::Brush::solid(kBlack));
    EXPECT_EQ(picture(surface, kInk), (Rows{"###..."}));
    EXPECT_EQ(dc.setPixel(4, 0, kBlack), ui::InvalidColor);
    EXPECT_EQ(dc.getPixel(4, 0), ui::InvalidColor);
    EXPECT_EQ(dc.getPixel(1, 0), kBlack);
}

TEST(DcClip, IntersectAndExcludeTakeLogicalRectangles) {
    ui::Bitmap surface = whiteSurface(6, 1);
    ui::DC dc(surface);
    dc.setWindowOrg({1, 0});
    dc.intersectClipRect({1, 0, 6, 1});  // device 0..4
    dc.excludeClipRect({2, 0, 3, 1});    // device 1
    dc.fillRect({0, 0, 7, 1}, ui::Brush::solid(kBlack));
    EXPECT_EQ(picture(surface, kInk), (Rows{"#.###."}));
    dc.offsetClipRgn(1, 0);
    ui::Region got;
    ASSERT_TRUE(dc.getClipRgn(got));
    EXPECT_EQ(got, ui::Region::fromRects({{1, 0, 2, 1}, {3, 0, 6, 1}}));
}

TEST(DcFills, Draw3dRectIsTheFourSolidFillsAndLeavesTheBackgroundColour) {
    ui::Bitmap surface = whiteSurface(5, 4);
    ui::DC dc(surface);
    const ui::ColorRef light = ui::rgb(255, 0, 0), dark = ui::rgb(0, 0, 255);
    dc.draw3dRect({0, 0, 5, 4}, light, dark);
    EXPECT_EQ(picture(surface, {{kWhite, '.'}, {light, 'L'}, {dark, 'D'}}),
              (Rows{"LLLLD", "L...D", "L...D", "DDDDD"}));
    EXPECT_EQ(dc.bkColor(), dark);
}

TEST(DcFills, FrameRectAndPatternBrushFollowTheBrushOrigin) {
    ui::Bitmap tile(2, 2, ui::pixelOf(kWhite));
    tile.setPixel(0, 0, ui::pixelOf(kBlack));
    tile.setPixel(1, 1, ui::pixelOf(kBlack));
    ui::Bitmap surface = whiteSurface(4, 3);
    ui::DC dc(surface);
    dc.setWindowOrg({5, 5});  // the brush origin is in device coordinates regardless
    dc.setBrushOrg({1, 0});
    dc.fillRect({5, 5, 9, 8}, ui::Brush::fromPattern(tile));
    EXPECT_EQ(picture(surface, kInk), (Rows{".#.#", "#.#.", ".#.#"}));

    surface.fill(ui::pixelOf(kWhite));
    dc.frameRect({5, 5, 9, 8}, ui::Brush::solid(kBlack));
    EXPECT_EQ(picture(surface, kInk), (Rows{"####", "#..#", "####"}));
}

TEST(DcFills, MonochromePatternTakesTheTextAndBackgroundColours) {
    ui::Bitmap tile(2, 1, ui::pixelOf(kWhite));
    tile.setPixel(0, 0, ui::pixelOf(kBlack));
    ui::Bitmap surface = whiteSurface(4, 1);
    ui::DC dc(surface);
    const ui::ColorRef red = ui::rgb(255, 0, 0), blue = ui::rgb(0, 0, 255);
    dc.setTextColor(red);
    dc.setBkColor(blue);
    dc.fillRect({0, 0, 4, 1}, ui::Brush::fromMonochromePattern(tile));
    EXPECT_EQ(picture(surface, {{red, 'r'}, {blue, 'b'}}), (Rows{"rbrb"}));
}

TEST(DcBlt, RasterOperationsTable) {
    const ui::Pixel s = 0x00F0F0F0u, d = 0x00CC00AAu, p = ui::pixelOf(ui::rgb(0x0F, 0x33, 0x55));
    struct Case {
        std::uint32_t rop;
        ui::Pixel expected;
    };
    const Case cases[] = {
        {ui::rop::SrcCopy, s},       {ui::rop::SrcPaint, s | d},   {ui::rop::SrcAnd, s & d},
        {ui::rop::SrcInvert, s ^ d}, {ui::rop::PatCopy, p},        {ui::rop::PatInvert, p ^ d},
        {ui::rop::DstInvert, ~d},    {ui::rop::Blackness, 0},      {ui::rop::Whiteness, 0xFFFFFFFFu},
        {ui::rop::NotSrcCopy, ~s},   {ui::rop::MergeCopy, p & s},
    };
    for (const Case& c : cases) {
        ui::Bitmap from(1, 1, s), to(1, 1, d);
        ui::DC src(from), dst(to);
        dst.selectBrush(ui::Brush::solid(ui::rgb(0x0F, 0x33, 0x55)));
        EXPECT_TRUE(dst.bitBlt(0, 0, 1, 1, src, 0, 0, c.rop));
        EXPECT_EQ(to.pixel(0, 0), c.expected) << std::hex << c.rop;
    }
}

TEST(DcBlt, MemoryDcCopiesItsBitmapThroughTheOrigins) {
    ui::Bitmap picture1(2, 2);
    picture1.setPixel(0, 0, 1);
    picture1.setPixel(1, 0, 2);
    picture1.setPixel(0, 1, 3);
    picture1.setPixel(1, 1, 4);
    ui::DC memory;
    EXPECT_EQ(memory.selectBitmap(&picture1), nullptr);
    ui::Bitmap surface(4, 3);
    ui::DC dc(surface);
    dc.setWindowOrg({-1, 0});
    dc.bitBlt(0, 1, 3, 2, memory, 0, 0, ui::rop::SrcCopy);  // the third column has no source
    EXPECT_EQ(surface.pixel(1, 1), 1u);
    EXPECT_EQ(surface.pixel(2, 1), 2u);
    EXPECT_EQ(surface.pixel(1, 2), 3u);
    EXPECT_EQ(surface.pixel(2, 2), 4u);
    EXPECT_EQ(surface.pixel(3, 1), 0u);
    EXPECT_EQ(memory.selectBitmap(nullptr), &picture1);
}

TEST(DcBlt, OverlappingCopyWithinOneSurface) {
    ui::Bitmap surface(4, 1);
    for (int x = 0; x < 4; ++x) surface.setPixel(x, 0, ui::Pixel(x + 1));
    ui::DC dc(surface);
    dc.bitBlt(1, 0, 3, 1, dc, 0, 0, ui::rop::SrcCopy);
    EXPECT_EQ(surface.pixel(1, 0), 1u);
    EXPECT_EQ(surface.pixel(2, 0), 2u);
    EXPECT_EQ(surface.pixel(3, 0), 3u);
}

TEST(DcState, SelectReturnsThePreviousObjectAndSaveRestoreUndoesEverything) {
    ui::Bitmap surface(2, 2);
    ui::DC dc(surface);
    EXPECT_EQ(dc.pen(), ui::Pen::solid(1, kBlack));
    const ui::Pen red = ui::Pen::solid(1, ui::rgb(255, 0, 0));
    EXPECT_EQ(dc.selectPen(red), ui::Pen::solid(1, kBlack));
    const int saved = dc.saveDC();
    dc.selectPen(ui::Pen::null());
    dc.setWindowOrg({4, 4});
    dc.setTextColor(ui::rgb(1, 2, 3));
    dc.intersectClipRect({4, 4, 5, 5});
    EXPECT_TRUE(dc.restoreDC(saved));
    EXPECT_EQ(dc.pen(), red);
    EXPECT_EQ(dc.windowOrg(), ui::Point{});
    EXPECT_EQ(dc.textColor(), kBlack);
    ui::Region none;
    EXPECT_FALSE(dc.getClipRgn(none));
    EXPECT_FALSE(dc.restoreDC(-1));
}

}  // namespace

namespace {

TEST(DcFarCoordinates, ShapesFarBeyondTheSurfaceDrawOnlyTheirVisiblePart) {
    constexpr std::int32_t far = 1 << 29;
    ui::Bitmap surface = whiteSurface(4, 3);
    ui::DC dc(surface);
    dc.moveTo(-far, 1);
    dc.lineTo(far, 1);
    EXPECT_EQ(picture(surface, kInk), (Rows{"....", "####", "...."}));

    surface.fill(ui::pixelOf(kWhite));
    dc.selectBrush(ui::Brush::solid(kBlack));
    dc.ellipse({-far, -far, far, far});  // the surface lies deep inside
    EXPECT_EQ(picture(surface, kInk), (Rows{"####", "####", "####"}));

    surface.fill(ui::pixelOf(kWhite));
    dc.selectPen(ui::Pen::solid(3, kBlack));
    dc.selectBrush(ui::Brush::null());
    dc.rectangle({-far, 1, far, far});
    EXPECT_EQ(picture(surface, kInk), (Rows{"....", "####", "####"}));

    surface.fill(ui::pixelOf(kWhite));
    dc.moveTo(2, -far);
    dc.lineTo(2, far);  // a 3-pixel pen along column 2 covers columns 1 to 3
    EXPECT_EQ(picture(surface, kInk), (Rows{".###", ".###", ".###"}));
}

}  // namespace

namespace {

TEST(DcSurface, ABitmapShrunkUnderTheDcIsNeverWrittenOutsideItsPixels) {
    ui::Bitmap surface = whiteSurface(8, 8);
    ui::DC dc(surface);
    surface.reset(2, 2, ui::pixelOf(kWhite));
    dc.fillRect({0, 0, 8, 8}, ui::Brush::solid(kBlack));
    dc.moveTo(0, 7);
    dc.lineTo(8, 7);
    dc.drawFocusRect({0, 0, 8, 8});
    EXPECT_EQ(dc.setPixel(5, 5, kBlack), ui::InvalidColor);
    EXPECT_EQ(picture(surface, kInk), (Rows{".#", "##"}));  // the fill, a focus dot inverted
}

}  // namespace

#include "platform/ui/dc.h"

#include "pixel_fixture.h"

#include <gtest/gtest.h>

namespace {

using ui::test::kBlack;
using ui::test::kWhite;
using ui::test::whiteSurface;

// The bounding box of the pixels that are not white; (0, 0, 0, 0) when there are none.
ui::Rect inkBox(const ui::Bitmap& b) {
    ui::Rect box;
    bool any = false;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            if (ui::colorOf(b.pixel(x, y)) == kWhite) continue;
            box = any ? ui::Rect::bounding(box, {x, y, x + 1, y + 1}) : ui::Rect{x, y, x + 1, y + 1};
            any = true;
        }
    }
    return box;
}

TEST(DcText, OpaqueTextFillsExactlyTheMeasuredCell) {
    ui::Bitmap surface = whiteSurface(120, 40);
    ui::DC dc(surface);
    dc.selectFont(ui::Font::create(-11, ui::fw::Normal, "MS Sans Serif"));
    dc.setBkColor(ui::rgb(0, 0, 128));
    dc.setTextColor(kWhite);
    const ui::Size extent = dc.getTextExtent("Frame 12");
    EXPECT_GT(extent.cx, 20);
    EXPECT_EQ(extent.cy, dc.getTextMetrics().height);
    dc.textOut(5, 7, "Frame 12");
    EXPECT_EQ(inkBox(surface), (ui::Rect{ui::Point{5, 7}, extent}));
}

TEST(DcText, TransparentInkStaysInsideTheCalculatedRectangleAndHasNoGreys) {
    ui::Bitmap surface = whiteSurface(120, 40);
    ui::DC dc(surface);
    dc.setBkMode(ui::Transparent);
    ui::Rect measured{3, 4, 3, 4};
    const int h = dc.drawText("Wg&ly", measured, ui::dt::SingleLine | ui::dt::CalcRect);
    EXPECT_EQ(h, measured.height());
    ui::Rect target{3, 4, 100, 30};
    dc.drawText("Wg&ly", target, ui::dt::SingleLine);
    const ui::Rect ink = inkBox(surface);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_EQ(ui::Rect::intersection(ink, measured), ink);
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const ui::ColorRef c = ui::colorOf(surface.pixel(x, y));
            EXPECT_TRUE(c == kWhite || c == kBlack) << x << "," << y;
        }
    }
}

TEST(DcText, AlignmentPlacesTheLineInTheRectangle) {
    ui::Bitmap surface = whiteSurface(100, 40);
    ui::DC dc(surface);
    const ui::Size e = dc.getTextExtent("Mid");
    struct Case {
        std::uint32_t format;
        ui::Point topLeft;
    };
    const ui::Rect r{10, 5, 90, 35};
    const Case cases[] = {
        {ui::dt::SingleLine, {10, 5}},
        {ui::dt::SingleLine | ui::dt::Right | ui::dt::Bottom, {90 - e.cx, 35 - e.cy}},
        {ui::dt::SingleLine | ui::dt::Center | ui::dt::VCenter,
         {10 + (80 - e.cx) / 2, 5 + (30 - e.cy) / 2}},
    };
    for (const Case& c : cases) {
        surface.fill(ui::pixelOf(kWhite));
        ui::Rect rr = r;
        dc.setBkColor(kBlack);
        dc.drawText("Mid", rr, c.format);
        EXPECT_EQ(inkBox(surface), (ui::Rect{c.topLeft, e})) << c.format;
    }
}

TEST(DcText, PrefixCharactersAreHiddenOrDoubled) {
    ui::Bitmap a = whiteSurface(80, 20), b = whiteSurface(80, 20);
    ui::DC da(a), db(b);
    ui::Rect ra{0, 0, 80, 20}, rb{0, 0, 80, 20};
    da.drawText("R&&D", ra, ui::dt::SingleLine);
    db.drawText("R&D", rb, ui::dt::SingleLine | ui::dt::NoPrefix);
    EXPECT_EQ(a, b);
    ui::Rect measured{0, 0, 0, 0};
    da.drawText("&File", measured, ui::dt::SingleLine | ui::dt::CalcRect);
    EXPECT_EQ(measured.width(), da.getTextExtent("File").cx);
}

TEST(DcText, EndEllipsisCutsTheLineToFit) {
    ui::Bitmap surface = whiteSurface(200, 20);
    ui::DC dc(surface);
    const int full = dc.getTextExtent("A rather long title").cx;
    ui::Rect r{0, 0, full / 2, 20};
    dc.setBkColor(kBlack);
    dc.drawText("A rather long title", r, ui::dt::SingleLine | ui::dt::EndEllipsis);
    const ui::Rect ink = inkBox(surface);
    EXPECT_LE(ink.right, full / 2);
    EXPECT_GT(ink.right, full / 4);
}

}  // namespace

namespace {

// Produced by the layer once and checked by eye: the bundled face at 11 pixels, hinted and
// unantialiased. Any change of these pixels changes every label of the program.
TEST(DcText, ElevenPixelFaceGolden) {
    ui::Bitmap surface = whiteSurface(27, 13);
    ui::DC dc(surface);
    dc.selectFont(ui::Font::create(-11, ui::fw::Normal, "MS Sans Serif"));
    dc.setBkMode(ui::Transparent);
    EXPECT_EQ(dc.getTextExtent("Fig 8"), (ui::Size{27, 13}));
    dc.textOut(0, 0, "Fig 8");
    EXPECT_EQ(ui::test::picture(surface, ui::test::kInk),
              (std::vector<std::string>{
                  "...........................",
                  "...........................",
                  ".#####.#..............###..",
                  ".#...................#...#.",
                  ".#.....#...####......#...#.",
                  ".#####.#..#...#.......###..",
                  ".#.....#..#...#......#...#.",
                  ".#.....#..#...#......#...#.",
                  ".#.....#..#...#......#...#.",
                  ".#.....#...####.......###..",
                  "..............#............",
                  "...........###.............",
                  "...........................",
              }));
}

}  // namespace

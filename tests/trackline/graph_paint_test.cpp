// What the time graph paints behind the rows: the work area lighter, the current frame
// as a pale column with a red line, the displayed frame as a dotted line only while it
// differs from the current one, and the active segment's row highlighted.

#include "trackline_fixture.h"

#include "platform/ui/colour.h"

#include <gtest/gtest.h>

namespace {

using trackline_testing::FakeComposition;
using trackline_testing::TracklineFixture;

ui::ColorRef average(ui::ColorRef a, ui::ColorRef b) {
    return ui::rgb(std::uint8_t((ui::redOf(a) + ui::redOf(b)) / 2), std::uint8_t((ui::greenOf(a) + ui::greenOf(b)) / 2),
                   std::uint8_t((ui::blueOf(a) + ui::blueOf(b)) / 2));
}

struct GraphPaint : TracklineFixture {
    FakeComposition composition{100};
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef light = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);

    // A pixel of the graph (its own coordinates) as the window shows it.
    ui::ColorRef at(int x, int y) {
        const ui::Point p = inGraph(x, y);
        return ui::colorOf(frame.surface().pixel(p.x, p.y));
    }
};

TEST_F(GraphPaint, TheWorkAreaAndTheCurrentFrameBehindTheRows) {
    // Work area [20, 60): columns 95 .. 255; current frame 10: column 55 .. 59.
    composition.work = {20, 60};
    composition.current = 10;
    composition.display = 10;
    control->SetComposition(&composition);
    paint();
    const int y = 60;  // below the rows' top, in no row
    EXPECT_EQ(at(94, y), face);
    EXPECT_EQ(at(95, y), average(light, face));
    EXPECT_EQ(at(254, y), average(light, face));
    EXPECT_EQ(at(255, y), face);
    EXPECT_EQ(at(55, y), ui::rgb(255, 0, 0));
    EXPECT_EQ(at(56, y), ui::rgb(242, 242, 255));
    EXPECT_EQ(at(58, y), ui::rgb(242, 242, 255));
    EXPECT_EQ(at(59, y), face);
    // No dotted line while the displayed frame is the current one.
    EXPECT_EQ(at(135, y), average(light, face));
    EXPECT_EQ(at(135, y + 1), average(light, face));
}

TEST_F(GraphPaint, ADisplayedFrameOtherThanTheCurrentOneIsADottedLine) {
    composition.current = 10;
    control->SetComposition(&composition);
    // The preview shows another frame (an end being dragged): column 135, inside the
    // work area (the whole composition).
    composition.display = 30;
    paint();
    const ui::ColorRef work = average(light, face);
    const ui::ColorRef inverted = work ^ 0xFFFFFFu;
    int changed = 0;
    for (int y = 20; y < 90; ++y) {
        const ui::ColorRef c = at(135, y);
        EXPECT_TRUE(c == work || c == (inverted & 0xFFFFFF)) << y;
        if (c != work) ++changed;
        EXPECT_NE(at(135, y) == work, at(135, y + 1) == work) << "every second pixel, at " << y;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(GraphPaint, TheActiveSegmentsRowIsHighlightedAcrossTheGraph) {
    composition.addSegment(20, {10, 50}).active = true;
    composition.addSegment(60, {55, 70});
    composition.work = {0, 90};  // columns 15 .. 375
    composition.current = 99;    // out of the way
    control->SetComposition(&composition);
    paint();
    const ui::ColorRef c1 = average(light, face);
    const ui::ColorRef c2 = average(face, average(face, shadow));
    const ui::ColorRef c3 = average(c1, face);
    // Right of both bars: on the active row c3 in the work area and c2 beyond it; on the
    // other row the plain work colour and face.
    EXPECT_EQ(at(300, 20 + 6), c3);
    EXPECT_EQ(at(400, 20 + 6), c2);
    EXPECT_EQ(at(300, 34 + 6), c1);
    EXPECT_EQ(at(400, 34 + 6), face);
}

}  // namespace

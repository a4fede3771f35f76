// Drag scripts on the time line's strips, each with the calls it must leave on the
// composition: the previews never reach the composition before the release, which sends
// the one edit of the drag.

#include "strips_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trackline_testing::Log;
using trackline_testing::StripsFixture;

struct Script {
    const char* name;
    My::Span work;              // the composition's work area before the drag
    ui::Point pressAt;          // client coordinates of the control
    std::vector<ui::Point> moves;
    Log duringDrag;             // the log just before the release
    Log afterRelease;           // what the release adds
};

// Thumb line rows 8-20: the brackets from row 11, the grip rows 12-16, the thumb 7-16.
const Script workAreaScripts[] = {
    {"start bracket to frame 20", {10, 60}, {52, 15}, {{72, 15}, {92, 15}}, {}, {"SetWorkArea(20,60)"}},
    {"start bracket past the end stops one frame before it",
     {10, 60}, {52, 15}, {{352, 15}}, {}, {"SetWorkArea(59,60)"}},
    {"start bracket before frame 0 stops there", {10, 60}, {52, 15}, {{12, 15}}, {}, {"SetWorkArea(0,60)"}},
    {"end bracket to frame 35", {10, 60}, {257, 15}, {{157, 15}}, {}, {"SetWorkArea(10,35)"}},
    {"end bracket before the start stops one frame after it",
     {10, 60}, {257, 15}, {{57, 15}}, {}, {"SetWorkArea(10,11)"}},
    {"end bracket past the length stops there", {10, 60}, {257, 15}, {{420, 15}}, {}, {"SetWorkArea(10,100)"}},
    {"grip shifts the whole work area", {10, 60}, {155, 14}, {{175, 14}, {195, 14}}, {}, {"SetWorkArea(20,70)"}},
    {"grip stops where the work area meets the end", {10, 60}, {155, 14}, {{400, 14}}, {}, {"SetWorkArea(50,100)"}},
    {"grip stops at frame 0", {10, 60}, {155, 14}, {{100, 14}}, {}, {"SetWorkArea(0,50)"}},
    {"the thumb scrubs: the displayed frame follows, the current frame is set on release",
     {10, 60}, {15, 12}, {{35, 12}, {55, 12}}, {"SetDisplayFrame(5)", "SetDisplayFrame(10)"}, {"SetCurrentFrame(10)"}},
    {"a press beside the thumb jumps there and drags the thumb", {10, 60}, {95, 19}, {{135, 19}},
     {"SetDisplayFrame(20)", "SetDisplayFrame(30)"}, {"SetCurrentFrame(30)"}},
    {"a press on the ruler jumps there and drags the thumb", {10, 60}, {95, 30}, {{135, 30}},
     {"SetDisplayFrame(20)", "SetDisplayFrame(30)"}, {"SetCurrentFrame(30)"}},
    {"a narrow work area has no grip: a press between its brackets moves the thumb", {10, 12}, {59, 14},
     {{59, 14}}, {"SetDisplayFrame(11)"}, {"SetCurrentFrame(11)"}},
    {"the navigator's thumb scrubs without scrolling", {10, 60}, {15, 4}, {{115, 4}},
     {"SetDisplayFrame(25)"}, {"SetCurrentFrame(25)"}},
};

TEST_F(StripsFixture, DragScriptsPreviewAndHandOverOnceOnRelease) {
    for (const Script& s : workAreaScripts) {
        SCOPED_TRACE(s.name);
        ui::clock::advance(1000);  // no press pairs up with the last one into a double click
        composition.work = s.work;
        composition.current = 0;
        composition.display = 0;
        attach();
        press(s.pressAt);
        for (ui::Point p : s.moves) moveTo(p);
        EXPECT_EQ(composition.log, s.duringDrag);
        release(s.moves.back());
        Log expected = s.duringDrag;
        expected.insert(expected.end(), s.afterRelease.begin(), s.afterRelease.end());
        EXPECT_EQ(composition.log, expected);
        // Nothing more once released: no scrolling left running, no second edit.
        hold(300);
        EXPECT_EQ(composition.log, expected);
        control->SetComposition(nullptr);
    }
}

TEST_F(StripsFixture, NavigatorBracketsZoomAroundTheirFixedEndAndTheBarScrolls) {
    struct Case {
        const char* name;
        bool zoomInFirst;
        ui::Point pressAt;
        ui::Point moveTo;
        int contentWidth, position;  // the horizontal bar afterwards
    };
    // At the fit zoom the visible area is the whole strip, 15 to 415 of the navigator.
    const Case cases[] = {
        // The start moves to frame 25, the end stays at 100: 75 frames in 400 pixels.
        {"start bracket narrows the visible area", false, {12, 4}, {112, 4}, 533, 133},
        // Far right it stops 8 frames before the end (400 / 50): zoom 50, the view at 92.
        {"start bracket stops at zoom 50", false, {12, 4}, {500, 4}, 5000, 4600},
        // The end moves to frame 50, the start stays at 0: zoom 8.
        {"end bracket narrows from the other side", false, {417, 4}, {217, 4}, 800, 0},
        // Past the fixed start it stops at the frames of the largest zoom: 8 frames.
        {"end bracket past the start stops at zoom 50", false, {417, 4}, {-100, 4}, 5000, 0},
        // Zoomed in to 50 frames; the bar moves by 25 frames, then stops at the end.
        {"the bar scrolls by fractions of frames", true, {100, 4}, {200, 4}, 800, 200},
        {"the bar stops at the end", true, {100, 4}, {500, 4}, 800, 400},
        // Outward the zoom stops at the fit: the whole composition again.
        {"end bracket outward stops at the fit", true, {217, 4}, {500, 4}, 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::clock::advance(1000);
        attach();
        if (c.zoomInFirst) control->ZoomIn();
        paint();
        press(c.pressAt);
        moveTo(c.moveTo);
        release(c.moveTo);
        const ui::ScrollInfo info = barInfo(0);
        EXPECT_EQ(info.max, c.contentWidth);
        // A page as large as the content is handed over one larger.
        EXPECT_EQ(info.page, c.contentWidth == 400 ? 401u : 400u);
        EXPECT_EQ(info.pos, c.position);
        // Zooming and scrolling are the control's own view: the composition hears nothing.
        EXPECT_EQ(composition.log, Log{});
        control->SetComposition(nullptr);
    }
}

TEST_F(StripsFixture, ADragNearTheRightEdgeScrollsAndTheThumbFollowsTheContent) {
    holdThumbAtTheRightEdge(0);
    EXPECT_EQ(composition.log, Log{"SetDisplayFrame(51)"});
    hold(800);
    // Eight steps moved the content by 40 pixels, 5 frames: the thumb, still under the
    // pointer, now stands on frame 56, having passed each frame on the way.
    EXPECT_EQ(barInfo(0).pos, 40);
    EXPECT_EQ(composition.log, (Log{"SetDisplayFrame(51)", "SetDisplayFrame(52)", "SetDisplayFrame(53)",
                                    "SetDisplayFrame(54)", "SetDisplayFrame(55)", "SetDisplayFrame(56)"}));
    release({420, 12});
    EXPECT_EQ(composition.log.back(), "SetCurrentFrame(56)");
    // The release ended the scrolling (after the one last step of the end of a drag).
    const int stopped = barInfo(0).pos;
    hold(500);
    EXPECT_EQ(barInfo(0).pos, stopped);
}

TEST_F(StripsFixture, ADragNearTheLeftEdgeScrollsBackAndStopsAtTheStart) {
    attach();
    control->ZoomIn();
    control->ZoomIn();  // 16 pixels a frame
    // Scroll to the middle with the bar, as the user would.
    const auto bars = scrollBars();
    ASSERT_EQ(bars.size(), 2u);
    for (int i = 0; i < 4; ++i) ui::sendMessage(bars[0], ui::msg::HScroll, ui::makeLong(ui::sb::PageRight, 0), 0);
    ui::loop::runPending();
    ASSERT_EQ(barInfo(0).pos, 1200);
    paint();
    composition.log.clear();
    // The end bracket of the work area (0, 100) lies far to the right; drag the start one.
    composition.work = {80, 100};
    composition.listener->OnWorkAreaChanged();
    paint();
    // Frame 80 is at 15 + 16 * 80 - 1200 = 95.
    press({92, 15});
    moveTo({10, 15});  // 5 pixels inside the left margin: 5 pixels a step to the left
    hold(1000);
    EXPECT_EQ(barInfo(0).pos, 1150);
    EXPECT_EQ(composition.log, Log{});
    release({10, 15});
    // The bracket followed the content: it stands 3 pixels right of the pointer, at
    // x 13, frame (13 - 15 + 1150) / 16 = 71.75 of the scrolled view.
    EXPECT_EQ(composition.log, Log{"SetWorkArea(72,100)"});
    EXPECT_EQ(barInfo(0).pos, 1145);  // the one last step of the end of a drag
}

TEST_F(StripsFixture, AutomaticScrollingStopsWhenTheDragLosesTheCapture) {
    holdThumbAtTheRightEdge(200);
    const int moved = barInfo(0).pos;
    EXPECT_GT(moved, 0);
    // Something else takes the capture from the dragged thumb (the toolkit's record).
    frame.setCapturedChild(nullptr);
    hold(500);
    EXPECT_EQ(barInfo(0).pos, moved);
    release({420, 12});
}

TEST_F(StripsFixture, PressesAndDragsOnAnEmptyControlEditNothing) {
    composition.frames = 0;
    composition.work = {0, 0};
    attach();
    struct Drag {
        const char* strip;
        ui::Point from, to;
    };
    for (const Drag& d : {Drag{"ruler", {95, 30}, {200, 30}}, Drag{"thumb line", {95, 15}, {200, 15}},
                          Drag{"navigator", {100, 4}, {200, 4}}}) {
        SCOPED_TRACE(d.strip);
        ui::clock::advance(1000);
        press(d.from);
        moveTo(d.to);
        release(d.to);
        EXPECT_EQ(composition.log, Log{});
    }
    // The press still took the focus.
    EXPECT_TRUE(control->hasFocus());
}

}  // namespace

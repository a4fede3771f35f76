// The time line in the program: the bottom bar's panel hosts the library's control,
// which follows the composition by itself (a new segment gets a row, undo takes it
// away again), and the Trackline menu's commands with their enabling rules.

#include "app_fixture.h"

#include "app/trackline_panel.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "trackline/trackline.h"

#include <cmath>

namespace {

using apptest::AppTest;
using namespace SV;

struct TracklinePanelTest : AppTest {
    Trackline& control() {
        Trackline* t = frame().tracklinePanel.control();
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // The frame's client point of frame f's first column on row `row` of the time
    // graph, moved right by dx (the control opens at the zoom that fits the whole
    // composition, which the mapping reads back here).
    ui::Point rowPoint(int row, int f, int dx) {
        const ui::Rect b = control().bounds();
        const ui::Point o = control().origin();
        const int graphWidth = b.width() - 12;
        const double zoom = double(graphWidth - 30) / comp().GetFrameCount();
        const int x = 15 + int(std::lround(f * zoom)) + dx;
        return {o.x + x, o.y + 37 + 20 + 14 * row + 6};
    }
    ui::ColorRef pixelAt(ui::Point p) {
        frame().invalidateRect(nullptr);
        frame().updateWindow();
        app->RunPending();
        return ui::colorOf(frame().ui::Window::surface().pixel(p.x, p.y));
    }
};

TEST_F(TracklinePanelTest, ThePanelHostsTheControlBelowItsTitle) {
    start();
    EXPECT_EQ(frame().tracklinePanel.getTitle(), "Trackline Control");
    EXPECT_EQ(frame().tracklinePanel.panelSize().cy, 112);
    const ui::Size panel = frame().tracklinePanel.size();
    EXPECT_EQ(control().bounds(), (ui::Rect{0, 12, panel.cx, panel.cy}));
}

TEST_F(TracklinePanelTest, ANewSegmentGetsARowAndUndoTakesItAway) {
    start();
    loadSequence(10);
    comp().GetInterface().CreateSegment(5, false);
    ASSERT_NE(comp().GetActive(), nullptr);
    comp().GetInterface().SetActiveSegment(-1);  // its bar in the plain colours
    // Inside the bar at the key frame (its tracked part, darker), right of the mask button.
    const ui::Point onBar = rowPoint(0, 5, 20);
    const ui::ColorRef idleTracked = ui::rgb(255, 192, 0);
    EXPECT_EQ(pixelAt(onBar), idleTracked);

    command(cmd::EditUndo);
    ASSERT_EQ(comp().GetSegmentCount(), 0);
    // The work area's colour behind where the row was.
    const ui::ColorRef workArea = My::sysColorBlend(ui::ColorBtnHighlight, ui::ColorBtnFace);
    EXPECT_EQ(pixelAt(onBar), workArea);

    command(cmd::EditRedo);
    ASSERT_EQ(comp().GetSegmentCount(), 1);
    comp().GetInterface().SetActiveSegment(-1);
    EXPECT_EQ(pixelAt(onBar), idleTracked);
}

TEST_F(TracklinePanelTest, AClickOnARowMakesItsSegmentActive) {
    start();
    loadSequence(10);
    comp().GetInterface().CreateSegment(5, false);
    comp().GetInterface().CreateSegment(2, false);  // the new one comes first
    comp().GetInterface().SetActiveSegment(-1);
    const ui::Point p = rowPoint(1, 5, 20);
    ui::input::mouseMove(frame().ui::Window::clientToScreen(p));
    ui::input::click(frame().ui::Window::clientToScreen(p));
    app->RunPending();
    EXPECT_EQ(comp().GetActiveSegment(), 1);
    EXPECT_EQ(comp().GetActive()->GetKeyFrame(), 5);
}

TEST_F(TracklinePanelTest, NoCommandWithoutASequence) {
    start();
    for (std::uint32_t id : {cmd::TracklineZoomIn, cmd::TracklineZoomOut, cmd::TracklineFit, cmd::BeginWorkArea,
                             cmd::EndWorkArea, cmd::SetSegmentBack, cmd::SetSegmentFront}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(update(id).enabled);
    }
}

TEST_F(TracklinePanelTest, ZoomCommandsStopAtTheLargestZoomAndAtTheFit) {
    start();
    loadSequence(60);
    // Opened at the fit: zooming out or fitting changes nothing.
    EXPECT_TRUE(update(cmd::TracklineZoomIn).enabled);
    EXPECT_FALSE(update(cmd::TracklineZoomOut).enabled);
    EXPECT_FALSE(update(cmd::TracklineFit).enabled);
    for (int i = 0; i < 8 && update(cmd::TracklineZoomIn).enabled; ++i) command(cmd::TracklineZoomIn);
    EXPECT_TRUE(control().IsMaxZoom());
    EXPECT_FALSE(update(cmd::TracklineZoomIn).enabled);
    EXPECT_TRUE(update(cmd::TracklineZoomOut).enabled);
    EXPECT_TRUE(update(cmd::TracklineFit).enabled);
    command(cmd::TracklineFit);
    EXPECT_TRUE(control().IsMinZoom());
    EXPECT_FALSE(update(cmd::TracklineFit).enabled);
}

TEST_F(TracklinePanelTest, WorkAreaEndsAtTheCurrentFrame) {
    start();
    loadSequence(60);
    struct Case {
        const char* name;
        int current;
        bool beginEnabled;
        bool endEnabled;
        std::uint32_t run;  // 0: none
        My::Span after;
    };
    const Case cases[] = {
        {"on the first frame", 10, false, true, 0, {10, 50}},
        {"on the last frame", 49, true, false, 0, {10, 50}},
        {"just after the area", 50, false, true, cmd::EndWorkArea, {10, 51}},
        {"before the area", 5, true, false, cmd::BeginWorkArea, {5, 50}},
        {"inside, begin", 20, true, true, cmd::BeginWorkArea, {20, 50}},
        {"inside, end", 30, true, true, cmd::EndWorkArea, {10, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comp().GetInterface().SetWorkArea(10, 50);
        comp().GetInterface().SetCurrentFrame(c.current);
        EXPECT_EQ(update(cmd::BeginWorkArea).enabled, c.beginEnabled);
        EXPECT_EQ(update(cmd::EndWorkArea).enabled, c.endEnabled);
        if (c.run) command(c.run);
        EXPECT_EQ(comp().GetWorkArea(), c.after);
    }
    // Each change is one undoable step.
    command(cmd::EditUndo);
    EXPECT_EQ(comp().GetWorkArea(), (My::Span{10, 50}));
}

TEST_F(TracklinePanelTest, SegmentEndsAtTheCurrentFrameKeepTheKeyFrame) {
    start();
    loadSequence(60);
    EXPECT_FALSE(update(cmd::SetSegmentBack).enabled);  // no active segment
    comp().GetInterface().CreateSegment(20, false);
    SVSegment* s = comp().GetActive();
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* name;
        int current;
        bool backEnabled;
        bool frontEnabled;
        std::uint32_t run;
        My::Span after;
    };
    const Case cases[] = {
        {"on the key frame", 20, false, false, 0, {20, 21}},
        {"before it: back", 15, true, false, cmd::SetSegmentBack, {15, 21}},
        {"after it: front", 30, false, true, cmd::SetSegmentFront, {20, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->GetInterface().SetTimeSpan(20, 21);
        comp().GetInterface().SetCurrentFrame(c.current);
        EXPECT_EQ(update(cmd::SetSegmentBack).enabled, c.backEnabled);
        EXPECT_EQ(update(cmd::SetSegmentFront).enabled, c.frontEnabled);
        if (c.run) command(c.run);
        EXPECT_EQ(s->GetTimeSpan(), c.after);
    }
}

TEST_F(TracklinePanelTest, TheKeysReachTheCommands) {
    start();
    loadSequence(60);
    comp().GetInterface().SetWorkArea(10, 50);
    comp().GetInterface().SetCurrentFrame(20);
    frame().ui::Window::setFocus();
    ui::input::typeKey('B');
    app->RunPending();
    EXPECT_EQ(comp().GetWorkArea(), (My::Span{20, 50}));
    ui::input::typeKey(ui::vk::Add);
    app->RunPending();
    EXPECT_FALSE(control().IsMinZoom());
}

}  // namespace

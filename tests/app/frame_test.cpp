// The main frame's layout: the rules of the bar sizes as tables, the panel
// bars' stacking, the real frame's geometry, the splitters and grips driven
// with injected mouse input, and the layout carried over to the next start.

#include "tests/app/app_fixture.h"

#include "app/bar_layout.h"
#include "app/panels.h"
#include "platform/ui/input.h"
#include "sv/model/composition.h"

#include <algorithm>

namespace apptest {
namespace {

using SV::BarLimits;
using SV::BarState;

BarLimits window(int w, int h, ui::Size fit = {1000, 1000}) {
    BarLimits l;
    l.windowExists = true;
    l.available = {0, 0, w, h};
    l.fit = fit;
    return l;
}

TEST(BarLayout, SizesAreCutSnappedAndRaised) {
    struct Case {
        const char* name;
        BarLimits limits;
        int right, bottom;
        bool rightVisible, bottomVisible;
        int wantRight, wantBottom;
    };
    BarLimits noWindow;
    BarLimits preferred = window(1000, 800);
    preferred.rightPreferred = 150;
    preferred.bottomPreferred = 112;
    // 1000 wide, one frame of 700 plus margins and splitter: the snap size is 300.
    const ui::Size fit{700, 500};
    const Case cases[] = {
        {"before the window only the lower bounds", noWindow, 5000, 3, true, true, 5000, 10},
        {"cut to the width less 20", window(1000, 800), 1200, 100, true, true, 980, 100},
        {"a hidden bar is not cut", window(1000, 800), 1200, 100, false, true, 1200, 100},
        {"19 pixels from the snap size snaps", window(1000, 800, fit), 319, 100, true, true, 300, 100},
        {"20 pixels from it does not", window(1000, 800, fit), 320, 100, true, true, 320, 100},
        {"below it too", window(1000, 800, fit), 281, 281, true, true, 300, 300},
        {"raised to 10", window(1000, 800), 3, 0, true, true, 10, 10},
        {"raised to the panels' needs", preferred, 3, 50, true, true, 150, 112},
    };
    for (const Case& c : cases) {
        BarState s;
        SV::ApplyBarLayout(s, c.right, c.bottom, c.rightVisible, c.bottomVisible, c.limits);
        EXPECT_EQ(s.rightBarSize, c.wantRight) << c.name;
        EXPECT_EQ(s.bottomBarSize, c.wantBottom) << c.name;
        EXPECT_EQ(s.rightBarVisible, c.rightVisible) << c.name;
    }
    BarState s;
    EXPECT_TRUE(SV::ApplyBarLayout(s, 200, 200, true, true, window(1000, 800)));
    EXPECT_FALSE(SV::ApplyBarLayout(s, 200, 200, true, true, window(1000, 800)));
}

TEST(BarLayout, AResizeHidesABarThatNoLongerFitsAndBringsOnlyThatOneBack) {
    BarState s;
    s.rightBarSize = 300;
    s.bottomBarSize = 200;
    s.rightBarVisible = s.bottomBarVisible = true;
    SV::AutoHideOnResize(s, {0, 0, 319, 800});
    EXPECT_FALSE(s.rightBarVisible);
    EXPECT_TRUE(s.rightBarAutoHidden);
    EXPECT_TRUE(s.bottomBarVisible);
    SV::AutoHideOnResize(s, {0, 0, 320, 800});
    EXPECT_TRUE(s.rightBarVisible);
    EXPECT_FALSE(s.rightBarAutoHidden);
    // Hidden by the user: stays hidden when the window grows.
    s.bottomBarVisible = false;
    SV::AutoHideOnResize(s, {0, 0, 2000, 2000});
    EXPECT_FALSE(s.bottomBarVisible);
}

// A frame without a window, for the bars' arithmetic.
class FakeFrame : public SV::FrameLayout {
public:
    My::RootContainer root;
    BarState state;
    ui::Rect client{0, 0, 800, 600};
    bool status = true;
    My::Container& frameContainer() override { return root; }
    ui::Rect frameClientRect() const override { return client; }
    bool statusBarShown() const override { return status; }
    BarState& bars() override { return state; }
    const BarState& bars() const override { return state; }
    int toolBarWidth() const override { return 0; }
    void SetBarLayout(int r, int b, bool rv, bool bv) override {
        SV::ApplyBarLayout(state, r, b, rv, bv, BarLimits());
    }
};

TEST(PanelBars, PanelsStackAlongTheirDockSides) {
    FakeFrame f;
    f.state = {200, 150, true, true, false, false};
    SV::RightPanelBar bar(&f);
    SV::PlaceholderPanel a(&f, "A", SV::dock::Top, {100, 88});  // 100 with its title
    SV::PlaceholderPanel b(&f, "B", SV::dock::Top, {120, 388});
    SV::PlaceholderPanel c(&f, "C", SV::dock::Top, {50, 10});
    SV::PlaceholderPanel rest(&f, "Rest", SV::dock::None, {10, 10});
    SV::PlaceholderPanel odd(&f, "Odd", 5, {300, 300});
    EXPECT_EQ(bar.preferredSize(), ui::Size());
    for (SV::Panel* p : {&a, &b, &c, &rest, &odd}) bar.addPanel(*p);
    bar.addPanel(a);  // once only
    EXPECT_EQ(bar.getPanels().size(), 5u);
    // The bar: right 200 pixels, above the status bar, the bottom bar and its splitter.
    EXPECT_EQ(bar.bounds(), ui::Rect(600, 0, 800, 600 - 16 - 150 - 5));
    bar.boundsChanged();
    EXPECT_EQ(a.bounds(), ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(b.bounds(), ui::Rect(0, 100, 200, 429));  // what is left
    // No area left for the rest, whatever their docks.
    EXPECT_TRUE(c.bounds().isEmpty());
    EXPECT_TRUE(rest.bounds().isEmpty());
    EXPECT_TRUE(odd.bounds().isEmpty());
    // The widest and the heights of the top panels; a dock of 5 does not count.
    EXPECT_EQ(bar.preferredSize(), ui::Size(120, 100 + 400 + 22 + 22));
    f.state.rightBarVisible = false;
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.bounds().width(), 200);  // kept while hidden
}

TEST(PanelBars, APanelDockedToNoSideFirstLeavesNothing) {
    FakeFrame f;
    f.state = {200, 150, true, true, false, false};
    SV::BottomPanelBar bar(&f);
    SV::PlaceholderPanel all(&f, "All", SV::dock::None, {100, 100});
    SV::PlaceholderPanel after(&f, "After", SV::dock::Left, {50, 50});
    bar.addPanel(all);
    bar.addPanel(after);
    EXPECT_EQ(bar.bounds(), ui::Rect(0, 600 - 16 - 150, 800, 600 - 16));
    EXPECT_EQ(all.bounds(), ui::Rect(0, 0, 800, 150));
    EXPECT_TRUE(after.bounds().isEmpty());
    after.setDock(SV::dock::Top);
    EXPECT_TRUE(after.bounds().isEmpty());
}

using Frame = AppTest;

TEST_F(Frame, FirstStartShowsBothBarsTheStatusBarAndTheViewBetween) {
    start();
    const ui::Rect c = frame().clientRect();
    ASSERT_GT(c.width(), 600);
    EXPECT_TRUE(frame().statusBarShown());
    EXPECT_EQ(frame().statusBarWindow().rectInParent(), ui::Rect(0, c.bottom - 16, c.right, c.bottom));
    const BarState& b = frame().bars();
    EXPECT_TRUE(b.rightBarVisible);
    EXPECT_TRUE(b.bottomBarVisible);
    // The default 200 is raised to what the right bar's panels need (the
    // display mode panel is wider) from the start, not at the first drag.
    const int right = frame().rightPanelBar.preferredSize().cx;
    ASSERT_GT(right, 200);
    EXPECT_EQ(b.rightBarSize, right);
    EXPECT_EQ(b.bottomBarSize, 200);
    EXPECT_EQ(frame().rightPanelBar.bounds().width(), right);
    const int tool = frame().toolBarWidth();
    EXPECT_EQ(tool, frame().toolsPanel.panelSize().cx);
    EXPECT_EQ(frame().previewView().rectInParent(),
              ui::Rect(tool, 0, c.right - right - 5, c.bottom - 16 - 200 - 5));
    EXPECT_EQ(frame().rightSplitter.bounds(),
              ui::Rect(c.right - right - 5, 0, c.right - right, c.bottom - 16 - 205));
    EXPECT_EQ(frame().bottomSplitter.bounds(), ui::Rect(0, c.bottom - 16 - 205, c.right, c.bottom - 16 - 200));
    EXPECT_EQ(frame().cornerGrip.bounds(),
              ui::Rect(c.right - right - 15, c.bottom - 16 - 215, c.right - right, c.bottom - 16 - 200));
    EXPECT_EQ(frame().rightGrip.bounds().height(), 21);
    EXPECT_EQ(frame().bottomGrip.bounds().width(), 21);
    // The right bar's panels from the top, the property editor taking the rest.
    EXPECT_EQ(frame().afterEffectsPanel.bounds().top, 0);
    EXPECT_EQ(frame().propertyPanel.bounds().bottom, frame().rightPanelBar.bounds().height());
    EXPECT_EQ(frame().statusBarWindow().paneText(0), "Ready");
}

TEST_F(Frame, TheViewMenuTogglesTheBarsAndTheirMarks) {
    start();
    EXPECT_EQ(update(SV::MainFrame::ToggleRightBar).checked, 1);
    command(SV::MainFrame::ToggleRightBar);
    EXPECT_FALSE(frame().bars().rightBarVisible);
    EXPECT_EQ(update(SV::MainFrame::ToggleRightBar).checked, 0);
    const ui::Rect c = frame().clientRect();
    // The splitter stays at the edge, the view ends 5 pixels before it.
    EXPECT_EQ(frame().rightSplitter.bounds().right, c.right);
    EXPECT_EQ(frame().previewView().rectInParent().right, c.right - 5);
    command(SV::MainFrame::ToggleTrackline);
    EXPECT_FALSE(frame().bars().bottomBarVisible);
}

// Presses on a control's local point, moves by (dx, dy) and releases.
void dragOn(const My::Control& control, ui::Point at, int dx, int dy) {
    // Far apart in time, so two presses at one place make no double click.
    ui::clock::advance(2000);
    const ui::Point p = control.clientToScreen(at);
    ui::input::mouseMove(p);
    ui::loop::runPending();
    ui::input::mouseButton(ui::MouseButton::Left, true, p);
    ui::loop::runPending();
    const ui::Point to{p.x + dx, p.y + dy};
    ui::input::mouseMove(to);
    ui::loop::runPending();
    ui::input::mouseButton(ui::MouseButton::Left, false, to);
    ui::loop::runPending();
}

TEST_F(Frame, SplitterAndGripDrags) {
    struct Case {
        const char* name;
        int control;  // 0 right splitter, 1 bottom splitter, 2 right grip, 3 bottom grip, 4 corner
        int dx, dy;
        int right, bottom;
        bool rightVisible, bottomVisible;
    };
    const Case cases[] = {
        {"right splitter 30 to the left widens the bar", 0, -30, 0, 280, 200, true, true},
        {"bottom splitter 40 down lowers the bar", 1, 0, 40, 250, 160, true, true},
        {"right grip moved 2 pixels is a click: hidden", 2, 1, 1, 250, 200, false, true},
        {"right grip moved 3 pixels drags", 2, -2, 1, 252, 200, true, true},
        {"bottom grip moved 2 pixels is a click: hidden", 3, 0, 2, 250, 200, true, false},
        {"corner grip moved 3 pixels drags both", 4, -2, -1, 252, 201, true, true},
        {"corner grip clicked hides both", 4, 0, 0, 250, 200, false, false},
    };
    start();
    // Wider than the right bar's panels need, so the drags are not raised.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame().SetBarLayout(250, 200, true, true);
        const My::Control* controls[] = {&frame().rightSplitter, &frame().bottomSplitter, &frame().rightGrip,
                                         &frame().bottomGrip, &frame().cornerGrip};
        const My::Control& target = *controls[c.control];
        // The corner grip shows only where the splitters cross: the view's
        // window covers the rest of it.
        dragOn(target, c.control == 4 ? ui::Point{12, 12} : ui::Point{2, 2}, c.dx, c.dy);
        EXPECT_EQ(frame().bars().rightBarVisible, c.rightVisible);
        EXPECT_EQ(frame().bars().bottomBarVisible, c.bottomVisible);
        EXPECT_EQ(frame().bars().rightBarSize, c.right);
        EXPECT_EQ(frame().bars().bottomBarSize, c.bottom);
    }
}

TEST_F(Frame, DraggingABarBelowTenHidesItAndItComesBackWithTheDraggedSize) {
    start();
    const ui::Rect c = frame().clientRect();
    // Wider than the right bar's panels need, so nothing raises it.
    frame().SetBarLayout(250, 200, true, true);
    const int first = 250;
    dragOn(frame().rightSplitter, {2, 2}, first - 5, 0);  // to 5 pixels from the edge
    EXPECT_FALSE(frame().bars().rightBarVisible);
    EXPECT_EQ(frame().bars().rightBarSize, first);
    // A hidden bar's splitter sits at the edge; dragging it out shows the bar.
    EXPECT_EQ(frame().rightSplitter.bounds().right, c.right);
    dragOn(frame().rightSplitter, {2, 2}, -250, 0);
    EXPECT_TRUE(frame().bars().rightBarVisible);
    EXPECT_EQ(frame().bars().rightBarSize, 250);
    // A click on the corner with one bar shown hides that one too; again shows both.
    frame().SetBarLayout(250, 200, false, true);
    dragOn(frame().cornerGrip, {12, 12}, 0, 0);
    EXPECT_FALSE(frame().bars().bottomBarVisible);
    dragOn(frame().cornerGrip, {12, 12}, 0, 0);
    EXPECT_TRUE(frame().bars().rightBarVisible);
    EXPECT_TRUE(frame().bars().bottomBarVisible);
}

TEST_F(Frame, TheLayoutWrittenOnCloseIsReadOnTheNextStart) {
    start();
    frame().SetBarLayout(320, 150, true, false);
    frame().statusBarWindow().showWindow(ui::sw::Hide);
    stop();
    start();
    EXPECT_EQ(frame().bars().rightBarSize, 320);
    EXPECT_EQ(frame().bars().bottomBarSize, 150);
    EXPECT_TRUE(frame().bars().rightBarVisible);
    EXPECT_FALSE(frame().bars().bottomBarVisible);
    EXPECT_FALSE(frame().statusBarShown());
}

TEST_F(Frame, DamagedLayoutValuesReadAsTheirDefaults) {
    const SV::Profile p;
    p.writeInt("Layout", "RightBarSize", -40);
    p.writeInt("Layout", "BottomBarSize", 2000000000);
    start();
    EXPECT_EQ(frame().bars().rightBarSize, std::max(200, frame().rightPanelBar.preferredSize().cx));
    EXPECT_EQ(frame().bars().bottomBarSize, 200);
}

TEST_F(Frame, ATooNarrowWindowHidesTheRightBarAndGivesItBack) {
    start();
    frame().ui::FrameWindow::showWindow(ui::sw::Restore);
    frame().moveWindow({0, 0, 230, 700});
    app->RunPending();
    EXPECT_FALSE(frame().bars().rightBarVisible);
    EXPECT_TRUE(frame().bars().rightBarAutoHidden);
    frame().moveWindow({0, 0, 1200, 700});
    app->RunPending();
    EXPECT_TRUE(frame().bars().rightBarVisible);
}

TEST_F(Frame, MessagesOfOtherThreadsRunOnTheFrameAndStopWithIt) {
    start();
    struct Count : SVMessage {
        int* runs;
        explicit Count(int* r) : runs(r) {}
        void Execute() override { ++*runs; }
    };
    int runs = 0;
    app->post_app_message(std::make_unique<Count>(&runs));
    frame().post(ui::msg::App, reinterpret_cast<std::uintptr_t>(new Count(&runs)));
    app->RunPending();
    EXPECT_EQ(runs, 2);
    // Posted now, after the window went: dropped, never queued for later.
    app->appQueue().Post(std::make_unique<Count>(&runs));
    EXPECT_EQ(app->appQueue().Pending(), 1u);
    ui::setMainWindow(nullptr);
    frame().ui::Window::destroyWindow();
    EXPECT_EQ(app->appQueue().Pending(), 0u);
    app->post_app_message(std::make_unique<Count>(&runs));
    EXPECT_EQ(app->appQueue().Pending(), 0u);
    app->RunPending();
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace apptest

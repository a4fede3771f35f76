#include "window_fixture.h"

#include "platform/ui/bitmap.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/scroll_bar.h"

namespace {

using uitest::Log;
using uitest::LogWindow;
using uitest::WindowTest;

constexpr std::uint32_t Child = ui::ws::Child | ui::ws::Visible;

// Messages every test would otherwise repeat.
const std::vector<std::uint32_t> quiet = {ui::msg::SetCursor, ui::msg::NcActivate,
                                          ui::msg::MouseActivate, ui::msg::WindowPosChanging,
                                          ui::msg::WindowPosChanged, ui::msg::NcCalcSize};

TEST_F(WindowTest, CreationAndDestructionSendThePlatformsMessagesInOrder) {
    Log log;
    LogWindow top("top", &log, {ui::msg::SetCursor}), child("child", &log), grand("grand", &log);
    ASSERT_TRUE(top.create("", "Top", ui::ws::OverlappedWindow, {10, 10, 210, 110}, nullptr));
    ASSERT_TRUE(child.create("", "", Child, {0, 0, 50, 40}, &top, 7));
    ASSERT_TRUE(grand.create("", "", Child, {1, 1, 5, 5}, &child));
    EXPECT_EQ(log, (Log{"top:NCCREATE", "top:NCCALCSIZE", "top:CREATE", "top:SIZE", "top:MOVE",
                        "child:NCCREATE", "child:NCCALCSIZE", "child:CREATE", "child:SIZE", "child:MOVE",
                        "child:SHOWWINDOW", "child:POSCHANGING", "child:POSCHANGED",
                        "grand:NCCREATE", "grand:NCCALCSIZE", "grand:CREATE", "grand:SIZE",
                        "grand:MOVE", "grand:SHOWWINDOW", "grand:POSCHANGING", "grand:POSCHANGED"}));
    log.clear();
    top.destroyWindow();
    // WM_DESTROY parent first, WM_NCDESTROY children first.
    EXPECT_EQ(log, (Log{"top:DESTROY", "child:DESTROY", "grand:DESTROY", "grand:NCDESTROY",
                        "child:NCDESTROY", "top:NCDESTROY"}));
    EXPECT_FALSE(child.exists());
    EXPECT_EQ(child.handle(), 0u);
}

TEST_F(WindowTest, ObjectsLiveBeforeAndAfterTheirWindows) {
    LogWindow w("w", nullptr);
    EXPECT_FALSE(w.exists());
    EXPECT_EQ(w.clientRect(), ui::Rect{});
    ASSERT_TRUE(w.create("", "a", 0, {0, 0, 30, 20}, nullptr));
    EXPECT_EQ(w.windowText(), "a");
    EXPECT_EQ(w.surface().size(), (ui::Size{30, 20}));
    w.destroyWindow();
    ASSERT_TRUE(w.create("", "b", 0, {0, 0, 8, 8}, nullptr));
    EXPECT_EQ(w.windowText(), "b");
    w.destroyWindow();
}

TEST_F(WindowTest, FailedCreationLeavesNoWindow) {
    Log log;
    LogWindow w("w", &log);
    w.onMessage = [](ui::Message& m, std::intptr_t& r) {
        if (m.id != ui::msg::Create) return false;
        r = -1;
        return true;
    };
    EXPECT_FALSE(w.create("", "", 0, {0, 0, 10, 10}, nullptr));
    EXPECT_FALSE(w.exists());
    EXPECT_EQ(log.back(), "w:NCDESTROY");
    EXPECT_FALSE(w.create("NoSuchClass", "", 0, {0, 0, 10, 10}, nullptr));
}

TEST_F(WindowTest, MovingSizingAndShowingSendTheSizeInsideTheCall) {
    Log log;
    LogWindow top("top", nullptr), w("w", &log, quiet);
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 300, 200}, nullptr));
    ASSERT_TRUE(w.create("", "", ui::ws::Child, {0, 0, 10, 10}, &top));
    log.clear();
    w.moveWindow({5, 6, 45, 36});
    EXPECT_EQ(log, (Log{"w:MOVE", "w:SIZE"}));
    EXPECT_EQ(w.clientRect(), (ui::Rect{0, 0, 40, 30}));
    log.clear();
    w.moveWindow({7, 6, 47, 36});  // only moved
    EXPECT_EQ(log, (Log{"w:MOVE"}));
    // Through an empty width or height and back: the surface follows (an empty one has no
    // pixels at all).
    for (const ui::Rect& r : {ui::Rect{7, 6, 7, 36}, ui::Rect{7, 6, 47, 6}, ui::Rect{7, 6, 5, 3}, ui::Rect{7, 6, 47, 36}}) {
        w.moveWindow(r);
        const bool empty = r.width() <= 0 || r.height() <= 0;
        EXPECT_EQ(w.surface().width(), empty ? 0 : r.width());
        EXPECT_EQ(w.surface().height(), empty ? 0 : r.height());
    }
    log.clear();
    w.moveWindow({7, 6, 47, 36});
    log.clear();
    w.showWindow(ui::sw::Show);
    EXPECT_EQ(log, (Log{"w:SHOWWINDOW"}));
    EXPECT_TRUE(w.isWindowVisible());
    log.clear();
    top.showWindow(ui::sw::Hide);
    EXPECT_FALSE(w.isWindowVisible());
    w.destroyWindow();
    top.destroyWindow();
}

TEST_F(WindowTest, AScrollBarAppearingOrGoingResizesTheClientSynchronously) {
    Log log;
    LogWindow top("top", nullptr), w("w", &log, quiet);
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 300, 200}, nullptr));
    ASSERT_TRUE(w.create("", "", Child, {0, 0, 100, 80}, &top));
    log.clear();
    ui::ScrollInfo info;
    info.mask = ui::sif::Range | ui::sif::Page;
    info.min = 0;
    info.max = 199;
    info.page = 100;
    w.setScrollInfo(ui::sb::Horz, info);
    EXPECT_EQ(log, (Log{"w:SIZE"}));
    EXPECT_EQ(w.clientRect(), (ui::Rect{0, 0, 100, 64}));
    log.clear();
    info.page = 200;  // everything fits: the bar goes
    w.setScrollInfo(ui::sb::Horz, info);
    EXPECT_EQ(log, (Log{"w:SIZE"}));
    EXPECT_EQ(w.clientRect(), (ui::Rect{0, 0, 100, 80}));
    log.clear();
    info.mask |= ui::sif::DisableNoScroll;  // the bar stays, disabled
    w.setScrollInfo(ui::sb::Vert, info);
    EXPECT_EQ(log, (Log{"w:SIZE"}));
    EXPECT_EQ(w.clientRect(), (ui::Rect{0, 0, 84, 80}));
    w.initializeFlatScrollBars();
    log.clear();
    w.setFlatScrollBarThickness(ui::sb::Both, 12);
    EXPECT_EQ(log, (Log{"w:SIZE"}));
    EXPECT_EQ(w.clientRect(), (ui::Rect{0, 0, 88, 80}));
    top.destroyWindow();
}

// The menu bar lies in the window's own band above the client area, so a maximised frame
// keeps it on the screen; the client grows and shrinks with it, with WM_SIZE inside the call.
TEST_F(WindowTest, AMenuBarTakesABandOfTheWindowAboveTheClient) {
    Log log;
    LogWindow frame("frame", &log, quiet);
    ui::Menu bar;
    bar.appendPopup("&File").appendItem(100, "&Open");
    frame.setMenu(&bar);
    ASSERT_TRUE(frame.create("", "", ui::ws::OverlappedWindow | ui::ws::Maximize | ui::ws::Visible, {}, nullptr));
    const int band = ui::sysMetric(ui::MetricCyMenu);
    const int screenW = ui::sysMetric(ui::MetricCxScreen), screenH = ui::sysMetric(ui::MetricCyScreen);
    EXPECT_EQ(frame.windowRect(), (ui::Rect{0, 0, screenW, screenH}));
    EXPECT_EQ(frame.clientRect(), (ui::Rect{0, 0, screenW, screenH - band}));
    EXPECT_EQ(frame.clientToScreen(ui::Point{0, 0}), (ui::Point{0, band}));
    EXPECT_EQ(frame.surface().height(), screenH - band);
    // A press in the band is the menu's, not the client's.
    ui::input::mouseMove({30, band / 2});
    ui::loop::runPending();
    log.clear();
    ui::input::mouseButton(ui::MouseButton::Left, true, {30, band / 2});
    ui::input::mouseButton(ui::MouseButton::Left, false, {30, band / 2});
    ui::loop::runPending();
    EXPECT_TRUE(only(log, "frame:LBUTTON").empty());
    EXPECT_EQ(ui::windowFromPoint({30, band / 2}), &frame);
    log.clear();
    frame.setMenu(nullptr);
    EXPECT_EQ(log, (Log{"frame:MOVE", "frame:SIZE"}));  // the client origin moves too
    EXPECT_EQ(frame.clientRect(), (ui::Rect{0, 0, screenW, screenH}));
    log.clear();
    frame.setMenu(&bar);
    EXPECT_EQ(log, (Log{"frame:MOVE", "frame:SIZE"}));  // the client origin moves too
    EXPECT_EQ(frame.clientRect().height(), screenH - band);
    frame.destroyWindow();
}

TEST_F(WindowTest, ScrollInfoFollowsThePlatformsArithmetic) {
    struct Case {
        int min, max;
        unsigned page;
        int pos;
        unsigned wantPage;
        int wantPos;
        bool canScroll;
    };
    const Case cases[] = {
        {0, 100, 10, 95, 10, 91, true},      // largest position max - page + 1
        {0, 100, 10, -5, 10, 0, true},
        {0, 100, 0, 100, 0, 100, true},      // no page: the largest is max
        {0, 100, 101, 50, 101, 0, false},    // page of the whole range
        {0, 100, 500, 50, 101, 0, false},    // the page is cut to the range
        {10, 20, 1, 20, 1, 20, true},
        {5, 5, 0, 7, 0, 5, false},
        {0, 2000000000, 1000, 1999999999, 1000, 1999999001, true},  // 32-bit positions
    };
    for (const Case& c : cases) {
        ui::ScrollBarState s;
        ui::ScrollInfo info;
        info.mask = ui::sif::All;
        info.min = c.min;
        info.max = c.max;
        info.page = c.page;
        info.pos = c.pos;
        EXPECT_EQ(s.apply(info), c.wantPos) << c.min << ".." << c.max << " page " << c.page;
        EXPECT_EQ(s.page, c.wantPage);
        EXPECT_EQ(s.canScroll(), c.canScroll);
    }
}

TEST_F(WindowTest, AScrollBarControlIsEnabledExactlyWhenItCanScroll) {
    LogWindow top("top", nullptr);
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 300, 200}, nullptr));
    ui::ScrollBarControl bar;
    ASSERT_TRUE(bar.create(ui::ws::Visible | ui::ws::Disabled, {0, 0, 100, 12}, &top, 0));
    EXPECT_FALSE(bar.isWindowEnabled());
    ui::ScrollInfo info;
    info.mask = 0x1F;
    info.max = 1000;
    info.page = 100;
    info.pos = info.trackPos = 3;
    bar.setScrollInfo(info);
    EXPECT_TRUE(bar.isWindowEnabled());
    info.page = 1001;
    bar.setScrollInfo(info);
    EXPECT_FALSE(bar.isWindowEnabled());
    top.destroyWindow();
}

TEST_F(WindowTest, ThumbTrackingReportsThirtyTwoBitTrackPositionsInSixteenBitNotifications) {
    Log log;
    LogWindow top("top", &log, {ui::msg::SetCursor, ui::msg::MouseMove, ui::msg::LButtonDown,
                                ui::msg::LButtonUp, ui::msg::Paint, ui::msg::EraseBkgnd,
                                ui::msg::NcActivate, ui::msg::Activate, ui::msg::SetFocus,
                                ui::msg::MouseActivate});
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 300, 200}, nullptr));
    ui::ScrollBarControl bar;
    ASSERT_TRUE(bar.create(ui::ws::Visible, {0, 0, 232, 16}, &top, 0));
    ui::ScrollInfo info;
    info.mask = ui::sif::All;
    info.max = 2000000;
    info.page = 0;
    bar.setScrollInfo(info);
    std::vector<int> tracked;
    std::vector<int> codes;
    top.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::HScroll) {
            codes.push_back(ui::loWord(m.wParam));
            ui::ScrollInfo q;
            q.mask = ui::sif::TrackPos;
            bar.getScrollInfo(q);
            tracked.push_back(q.trackPos);
        }
        return false;
    };
    // Arrows 16, thumb 16: the track for the thumb's start is 184 pixels.
    ui::input::mouseButton(ui::MouseButton::Left, true, {20, 8});
    ui::input::mouseMove({112, 8});
    ui::input::mouseMove({400, 8});
    ui::input::mouseButton(ui::MouseButton::Left, false, {400, 8});
    ui::loop::runPending();
    EXPECT_EQ(codes, (std::vector<int>{ui::sb::ThumbTrack, ui::sb::ThumbTrack,
                                       ui::sb::ThumbPosition, ui::sb::EndScroll}));
    EXPECT_EQ(tracked[0], 1000000);
    EXPECT_EQ(tracked[1], 2000000);
    EXPECT_EQ(bar.scrollPos(ui::sb::Ctl), 0) << "the bar never moves itself";
    // A line press notifies once, and again while held, on the repeat timer.
    codes.clear();
    ui::input::mouseButton(ui::MouseButton::Left, true, {3, 8});
    ui::loop::runPending();
    ui::clock::advance(400);
    ui::loop::runPending();
    ui::clock::advance(50);
    ui::loop::runPending();
    ui::input::mouseButton(ui::MouseButton::Left, false, {3, 8});
    ui::loop::runPending();
    EXPECT_EQ(codes, (std::vector<int>{ui::sb::LineLeft, ui::sb::LineLeft, ui::sb::LineLeft,
                                       ui::sb::EndScroll}));
    top.destroyWindow();
}

}  // namespace

#include "window_fixture.h"

#include "platform/ui/cursor.h"

namespace {

using uitest::Log;
using uitest::LogWindow;
using uitest::WindowTest;

constexpr std::uint32_t Child = ui::ws::Child | ui::ws::Visible;

// The mouse and key messages only, with their client points for the mouse.
const std::vector<std::uint32_t> notInput = {
    ui::msg::SetCursor, ui::msg::NcActivate, ui::msg::MouseActivate, ui::msg::WindowPosChanging,
    ui::msg::WindowPosChanged, ui::msg::NcCalcSize, ui::msg::Paint, ui::msg::EraseBkgnd,
    ui::msg::Activate, ui::msg::ShowWindow, ui::msg::NcCreate, ui::msg::Create, ui::msg::Size,
    ui::msg::Move, ui::msg::Destroy, ui::msg::NcDestroy, ui::msg::IdleUpdateCmdUI};

struct Fixture : WindowTest {
    Log log;
    LogWindow top{"top", &log, notInput};
    LogWindow child{"child", &log, notInput};
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(top.create("", "", ui::ws::Visible, {100, 100, 300, 200}, nullptr));
        ASSERT_TRUE(child.create("", "", Child, {50, 20, 100, 60}, &top));
        ui::loop::runPending();
        log.clear();
    }
    void TearDown() override {
        top.destroyWindow();
        WindowTest::TearDown();
    }
};

using Input = Fixture;

TEST_F(Input, NoImplicitCaptureOnAPress) {
    ui::input::mouseButton(ui::MouseButton::Left, true, {110, 110});
    ui::input::mouseMove({160, 130});  // over the child
    ui::input::mouseButton(ui::MouseButton::Left, false, {160, 130});
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:LBUTTONDOWN", "child:MOUSEMOVE", "child:LBUTTONUP"}));
    EXPECT_EQ(ui::Window::capture(), nullptr);
}

TEST_F(Input, CaptureWhenAskedGetsEverythingInItsClientCoordinates) {
    top.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::LButtonDown) top.setCapture();
        if (m.id == ui::msg::LButtonUp) ui::Window::releaseCapture();
        if (m.id == ui::msg::MouseMove) {
            const ui::Point p = ui::pointFromLParam(m.lParam);
            log.push_back("at " + std::to_string(p.x) + "," + std::to_string(p.y));
        }
        return false;
    };
    ui::input::mouseButton(ui::MouseButton::Left, true, {110, 110});
    ui::input::mouseMove({160, 130});
    ui::input::mouseMove({20, 30});  // outside every window
    ui::input::mouseButton(ui::MouseButton::Left, false, {20, 30});
    ui::input::mouseMove({160, 130});
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:LBUTTONDOWN", "top:MOUSEMOVE", "at 60,30", "top:MOUSEMOVE",
                        "at -80,-70", "top:LBUTTONUP", "top:CAPTURECHANGED", "child:MOUSEMOVE"}));
}

TEST_F(Input, FocusChangeSendsKillFocusThenSetFocusInsideTheCall) {
    top.setFocus();
    log.clear();
    ui::Window* inKill = nullptr;
    top.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::KillFocus) inKill = ui::Window::focus();
        return false;
    };
    EXPECT_EQ(child.setFocus(), &top);
    EXPECT_EQ(log, (Log{"top:KILLFOCUS", "child:SETFOCUS"}));
    EXPECT_EQ(inKill, &child);
    EXPECT_EQ(ui::Window::focus(), &child);
    log.clear();
    EXPECT_EQ(child.setFocus(), &child);  // already: nothing sent
    EXPECT_TRUE(log.empty());
    child.enableWindow(false);  // a disabled window cannot keep the focus
    EXPECT_EQ(ui::Window::focus(), nullptr);
    EXPECT_EQ(child.setFocus(), nullptr);
    EXPECT_EQ(ui::Window::focus(), nullptr);
}

TEST_F(Input, DestroyingTheFocusWindowGivesTheFocusToItsParent) {
    child.setFocus();
    log.clear();
    child.destroyWindow();
    EXPECT_EQ(ui::Window::focus(), &top);
    EXPECT_EQ(log, (Log{"child:KILLFOCUS", "top:SETFOCUS"}));
}

TEST_F(Input, ActivationSendsDeactivateThenActivateAndFocusesTheWindow) {
    Log alog;
    LogWindow other("other", &alog, {ui::msg::SetCursor, ui::msg::NcActivate, ui::msg::WindowPosChanging,
                                     ui::msg::WindowPosChanged, ui::msg::NcCalcSize, ui::msg::Paint,
                                     ui::msg::EraseBkgnd, ui::msg::ShowWindow, ui::msg::NcCreate,
                                     ui::msg::Create, ui::msg::Size, ui::msg::Move});
    ASSERT_TRUE(other.create("", "", ui::ws::Visible, {400, 100, 500, 200}, nullptr));
    EXPECT_EQ(ui::Window::activeWindow(), &other);
    EXPECT_EQ(alog, (Log{"other:ACTIVATE", "other:SETFOCUS"}));
    // A press on the inactive window activates it before the press arrives.
    alog.clear();
    log.clear();
    ui::input::mouseButton(ui::MouseButton::Left, true, {110, 110});
    ui::loop::runPending();
    EXPECT_EQ(alog, (Log{"other:ACTIVATE", "other:KILLFOCUS"}));
    EXPECT_EQ(ui::Window::activeWindow(), &top);
    EXPECT_EQ(ui::Window::focus(), &top);
    ui::input::mouseButton(ui::MouseButton::Left, false, {110, 110});
    ui::loop::runPending();
    other.destroyWindow();
}

TEST_F(Input, MouseLeaveIsReportedOnceAlsoWhenMovingOntoAChild) {
    top.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::MouseMove && !top.isTrackingMouseLeave()) top.trackMouseLeave();
        return false;
    };
    ui::input::mouseMove({110, 110});
    ui::input::mouseMove({120, 110});
    ui::input::mouseMove({160, 130});  // onto the child
    ui::input::mouseMove({161, 130});
    ui::input::mouseMove({110, 110});  // back: tracking again
    ui::input::mouseMove({10, 10});    // off every window
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:MOUSEMOVE", "top:MOUSEMOVE", "child:MOUSEMOVE", "top:MOUSELEAVE",
                        "child:MOUSEMOVE", "top:MOUSEMOVE", "top:MOUSELEAVE"}));
}

TEST_F(Input, TrackingWhileOutsideReportsTheLeaveAtOnce) {
    ui::input::mouseMove({10, 10});
    ui::loop::runPending();
    top.trackMouseLeave();
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:MOUSELEAVE"}));
}

TEST_F(Input, SetCursorQueryReachesTheParentFirstThenTheClassCursor) {
    Log order;
    top.onMessage = [&](ui::Message& m, std::intptr_t& r) {
        if (m.id != ui::msg::SetCursor) return false;
        order.push_back("top " + std::to_string(ui::loWord(std::uintptr_t(m.lParam))) + " " +
                        std::to_string(ui::hiWord(std::uintptr_t(m.lParam))));
        r = 0;
        return true;
    };
    ui::setCursor(nullptr);
    ui::input::mouseMove({160, 130});
    ui::loop::runPending();
    EXPECT_EQ(order, (Log{"top 1 512"}));  // HTCLIENT, WM_MOUSEMOVE
    EXPECT_EQ(ui::currentCursor(), ui::loadCursor(ui::StdCursor::Arrow));
}

TEST_F(Input, AParentAskedFirstShowsTheClassCursorOfTheWindowUnderTheMouse) {
    // top's class has the arrow, the edit field's the I-beam: the parent's default
    // processing of its child's query picks the child's cursor, as the platform's does
    ui::Window field;
    ASSERT_TRUE(field.create(ui::EditClassName, "", Child, {0, 70, 60, 90}, &top));
    ui::loop::runPending();
    ui::setCursor(nullptr);
    ui::input::mouseMove({110, 180});
    ui::loop::runPending();
    EXPECT_EQ(ui::currentCursor(), ui::loadCursor(ui::StdCursor::IBeam));
    ui::input::mouseMove({250, 180});  // top's own area
    ui::loop::runPending();
    EXPECT_EQ(ui::currentCursor(), ui::loadCursor(ui::StdCursor::Arrow));
    field.destroyWindow();
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskAndInThePlatformsOrder) {
    ui::WindowClass plain;
    plain.name = "TestNoDoubleClicks";
    ui::registerClass(plain);
    LogWindow single("single", &log, notInput);
    ASSERT_TRUE(single.create("TestNoDoubleClicks", "", Child, {0, 0, 40, 40}, &top));
    log.clear();
    for (ui::Point p : {ui::Point{160, 130}, ui::Point{110, 110}}) {
        ui::input::mouseButton(ui::MouseButton::Left, true, p);
        ui::input::mouseButton(ui::MouseButton::Left, false, p);
        ui::clock::advance(100);
        ui::input::mouseButton(ui::MouseButton::Left, true, p);
        ui::input::mouseButton(ui::MouseButton::Left, false, p);
        ui::loop::runPending();
        ui::clock::advance(1000);
    }
    EXPECT_EQ(log, (Log{"child:LBUTTONDOWN", "child:LBUTTONUP", "child:LBUTTONDBLCLK",
                        "child:LBUTTONUP", "single:LBUTTONDOWN", "single:LBUTTONUP",
                        "single:LBUTTONDOWN", "single:LBUTTONUP"}));
    // Too slow, or too far: two single clicks.
    log.clear();
    ui::input::mouseButton(ui::MouseButton::Left, true, {160, 130});
    ui::input::mouseButton(ui::MouseButton::Left, false, {160, 130});
    ui::clock::advance(501);
    ui::input::mouseButton(ui::MouseButton::Left, true, {160, 130});
    ui::input::mouseButton(ui::MouseButton::Left, false, {160, 130});
    ui::clock::advance(100);
    ui::input::mouseButton(ui::MouseButton::Left, true, {163, 130});
    ui::input::mouseButton(ui::MouseButton::Left, false, {163, 130});
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"child:LBUTTONDOWN", "child:LBUTTONUP", "child:LBUTTONDOWN",
                        "child:LBUTTONUP", "child:LBUTTONDOWN", "child:LBUTTONUP"}));
}

TEST_F(Input, TheCursorPositionIsTheLayersAndUpdatedBeforeEachDispatch) {
    std::vector<ui::Point> seen;
    child.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::MouseMove) seen.push_back(ui::cursorPos());
        return false;
    };
    ui::input::mouseMove({160, 130});
    ui::input::mouseMove({170, 131});
    ui::loop::runPending();
    EXPECT_EQ(seen, (std::vector<ui::Point>{{160, 130}, {170, 131}}));
}

TEST_F(Input, KeysGoToTheFocusWithThePlatformsParameters) {
    child.setFocus();
    std::vector<std::intptr_t> params;
    child.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id >= ui::msg::KeyFirst && m.id <= ui::msg::KeyLast) params.push_back(m.lParam);
        return false;
    };
    log.clear();
    ui::input::key('A', true);
    ui::input::key('A', false, true);  // the display's repeat pair
    ui::input::key('A', true, true);
    ui::input::key('A', false);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"child:KEYDOWN", "child:CHAR", "child:KEYDOWN", "child:CHAR", "child:KEYUP"}));
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0], 0x001E0001);  // repeat 1, scan code of A
    EXPECT_EQ(params[2], 0x401E0001);  // previous state: down
    EXPECT_EQ(std::uint32_t(params[4]), 0xC01E0001u);
}

TEST_F(Input, AltMakesSystemKeysAndKeyStatesFollowTheMessages) {
    child.setFocus();
    std::vector<std::int16_t> during;
    child.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::SysKeyDown && m.wParam == 'X') during.push_back(ui::keyState(ui::vk::Menu));
        return false;
    };
    log.clear();
    ui::input::key(ui::vk::Menu, true);
    ui::input::key('X', true);
    EXPECT_LT(ui::asyncKeyState(ui::vk::Menu), 0) << "the asynchronous state follows the input";
    EXPECT_GE(ui::keyState(ui::vk::Menu), 0) << "the message state follows what is taken";
    ui::input::key('X', false);
    ui::input::key(ui::vk::Menu, false);
    ui::input::key(ui::vk::F10, true);
    ui::input::key(ui::vk::F10, false);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"child:SYSKEYDOWN", "child:SYSKEYDOWN", "child:SYSCHAR", "child:SYSKEYUP",
                        "child:SYSKEYUP", "child:SYSKEYDOWN", "child:SYSKEYUP"}));
    ASSERT_EQ(during.size(), 1u);
    EXPECT_LT(during[0], 0);
    EXPECT_GE(ui::asyncKeyState(ui::vk::Menu), 0);
}

TEST_F(Input, KeypadKeysAreToldApart) {
    EXPECT_NE(ui::scanCodeOf(ui::vk::Add), 0);
    EXPECT_NE(ui::vk::Add, ui::vk::OemPlus);
    child.setFocus();
    std::vector<std::uintptr_t> keys;
    child.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::KeyDown) keys.push_back(m.wParam);
        return false;
    };
    ui::input::key(ui::vk::Add, true);
    ui::input::key(ui::vk::Add, false);
    ui::input::key(ui::vk::Oem6, true);
    ui::input::key(ui::vk::Oem6, false);
    ui::loop::runPending();
    EXPECT_EQ(keys, (std::vector<std::uintptr_t>{ui::vk::Add, ui::vk::Oem6}));
}

TEST_F(Input, ADisabledTopLevelWindowGetsNoInput) {
    top.setFocus();
    log.clear();
    top.enableWindow(false);
    ui::input::mouseButton(ui::MouseButton::Left, true, {110, 110});
    ui::input::mouseButton(ui::MouseButton::Left, false, {110, 110});
    ui::input::key('A', true);
    ui::input::key('A', false);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:CANCELMODE", "top:KILLFOCUS", "top:ENABLE"}));
}

}  // namespace

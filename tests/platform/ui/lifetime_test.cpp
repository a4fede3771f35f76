#include "window_fixture.h"

#include "platform/ui/frame_window.h"
#include "platform/ui/tool_tip.h"

namespace {

using uitest::Log;
using uitest::LogWindow;
using uitest::WindowTest;

constexpr std::uint32_t Child = ui::ws::Child | ui::ws::Visible;

// A child that deletes its own object from inside the handler of one message, after
// arming everything the layer keeps about a window: capture, mouse-leave tracking, focus,
// a timer, a tool and a pending paint.
struct Doomed : LogWindow {
    Doomed(Log* log, std::uint32_t fatal, bool* gone) : LogWindow("doomed", log), fatal_(fatal), gone_(gone) {}
    ~Doomed() override { *gone_ = true; }
    std::intptr_t windowProc(ui::Message& m) override {
        if (armed && m.id == fatal_) {
            delete this;
            return 0;
        }
        return LogWindow::windowProc(m);
    }
    bool armed = false;

private:
    std::uint32_t fatal_;
    bool* gone_;
};

struct Lifetime : WindowTest {
    Log log;
    LogWindow top{"top", &log};
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(top.create("", "", ui::ws::Visible, {100, 100, 300, 200}, nullptr));
        top.setActiveWindow();
        ui::loop::runPending();
    }
    void TearDown() override {
        top.destroyWindow();
        WindowTest::TearDown();
    }
};

// Each case: the message in whose handler the object deletes itself, and how to make it come.
struct DeathCase {
    const char* name;
    std::uint32_t fatal;
    std::function<void(ui::Window&)> trigger;
};

TEST_F(Lifetime, AWindowDeletedInItsOwnHandlerLeavesTheLayerSound) {
    const std::vector<DeathCase> cases = {
        {"press", ui::msg::LButtonDown, [](ui::Window&) { ui::input::mouseButton(ui::MouseButton::Left, true, {160, 130}); }},
        {"move", ui::msg::MouseMove, [](ui::Window&) { ui::input::mouseMove({161, 131}); }},
        {"key", ui::msg::KeyDown, [](ui::Window&) { ui::input::key('A', true); }},
        {"char", ui::msg::Char, [](ui::Window&) { ui::input::key('A', true); }},
        {"timer", ui::msg::Timer, [](ui::Window&) { ui::clock::advance(20); }},
        {"paint", ui::msg::Paint, [](ui::Window& w) { w.invalidate(false); }},
        {"posted", ui::msg::User, [](ui::Window& w) { w.post(ui::msg::User); }},
        {"sent", ui::msg::User, [](ui::Window& w) { w.send(ui::msg::User); }},
        {"leave", ui::msg::MouseLeave, [](ui::Window&) { ui::input::mouseMove({110, 110}); }},
        {"set cursor", ui::msg::SetCursor, [](ui::Window&) { ui::input::mouseMove({162, 132}); }},
        {"kill focus", ui::msg::KillFocus, [this](ui::Window&) { top.setFocus(); }},
        {"destroy", ui::msg::Destroy, [](ui::Window& w) { w.destroyWindow(); }},
        {"nc destroy", ui::msg::NcDestroy, [](ui::Window& w) { w.destroyWindow(); }},
        {"parent's destroy", ui::msg::Destroy, [this](ui::Window&) { top.destroyWindow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool gone = false;
        auto* doomed = new Doomed(&log, c.fatal, &gone);
        ASSERT_TRUE(doomed->create("", "", Child, {50, 20, 100, 60}, &top));
        ui::loop::runPending();
        ui::input::mouseMove({160, 130});
        ui::loop::runPending();
        doomed->setFocus();
        doomed->setCapture();
        doomed->trackMouseLeave();
        doomed->setTimer(1, 10);
        ui::ToolTipControl tips;
        ASSERT_TRUE(tips.create(&top));
        ui::ToolInfo tool;
        tool.flags = ui::ttf::Subclass;
        tool.window = doomed;
        tool.rect = {0, 0, 50, 40};
        tool.text = "tip";
        tips.addTool(tool);
        if (c.fatal != ui::msg::Paint) doomed->validateRect(nullptr);
        if (c.fatal == ui::msg::MouseLeave || c.fatal == ui::msg::SetCursor) ui::Window::releaseCapture();
        const std::uintptr_t handle = doomed->handle();

        doomed->armed = true;
        c.trigger(*doomed);
        ui::loop::runPending();
        EXPECT_TRUE(gone);
        EXPECT_EQ(ui::Window::fromHandle(handle), nullptr);
        // Whatever still arrives for it goes nowhere.
        ui::input::mouseButton(ui::MouseButton::Left, false, {160, 130});
        ui::input::key('A', false);
        ui::input::mouseMove({400, 400});
        ui::clock::advance(100);
        ui::loop::runPending();
        EXPECT_EQ(ui::Window::capture(), nullptr);
        EXPECT_NE(ui::Window::focus(), reinterpret_cast<ui::Window*>(handle));
        tips.destroyWindow();
        if (!top.exists()) {
            ASSERT_TRUE(top.create("", "", ui::ws::Visible, {100, 100, 300, 200}, nullptr));
        }
        top.setActiveWindow();
        ui::loop::runPending();
    }
}

// The framework's self-deleting windows: the object goes in the last call after
// WM_NCDESTROY. Destroying the parent takes such children along, each told once, in the
// platform's order.
TEST_F(Lifetime, SelfDeletingChildrenGoWithTheirParentInThePlatformsOrder) {
    struct SelfDeleting : LogWindow {
        using LogWindow::LogWindow;
        void postNcDestroy() override { delete this; }
    };
    auto* a = new SelfDeleting("a", &log);
    auto* b = new SelfDeleting("b", &log);
    ASSERT_TRUE(a->create("", "", Child, {0, 0, 10, 10}, &top));
    ASSERT_TRUE(b->create("", "", Child, {0, 0, 10, 10}, a));
    log.clear();
    top.destroyWindow();
    EXPECT_EQ(log, (Log{"top:POSCHANGING", "top:POSCHANGED", "top:NCACTIVATE", "top:ACTIVATE", "top:KILLFOCUS",
                        "top:DESTROY", "a:DESTROY", "b:DESTROY", "b:NCDESTROY", "a:NCDESTROY", "top:NCDESTROY"}));
}

// A helper window destroyed by its own timer procedure stops ticking and takes nobody else's
// ticks with it.
TEST_F(Lifetime, ATimerProcedureThatDestroysItsWindowStopsOnlyThatTimer) {
    static int ticks[2];
    ticks[0] = ticks[1] = 0;
    ui::Window helpers[2];
    for (auto& h : helpers) ASSERT_TRUE(h.create("", "", 0, {}, nullptr));
    helpers[0].setTimer(1, 10, [](ui::Window* w, std::uint32_t, std::uintptr_t, std::uint32_t) {
        ++ticks[0];
        w->destroyWindow();
    });
    helpers[1].setTimer(1, 10, [](ui::Window*, std::uint32_t, std::uintptr_t, std::uint32_t) { ++ticks[1]; });
    for (int i = 0; i < 3; ++i) {
        ui::clock::advance(10);
        ui::loop::runPending();
    }
    EXPECT_EQ(ticks[0], 1);
    EXPECT_EQ(ticks[1], 3);
    EXPECT_FALSE(helpers[0].exists());
    helpers[1].destroyWindow();
}

}  // namespace

// The frame's active view is forgotten when the view goes, so routing and focusing the
// frame never reach a view that is no more.
TEST_F(Lifetime, AFrameForgetsItsActiveViewWhenTheViewGoes) {
    constexpr std::uint32_t Cmd = 300;
    ui::FrameWindow frame;
    ASSERT_TRUE(frame.createFrame("", "Frame", ui::ws::OverlappedWindow | ui::ws::Visible, {0, 0, 200, 100}));
    frame.commands().on(Cmd, [&] { log.push_back("frame cmd"); });
    const std::vector<std::function<void(ui::Window*&)>> ends = {
        [](ui::Window*& v) { v->destroyWindow(); },
        [](ui::Window*& v) { delete v; v = nullptr; },
    };
    for (const auto& end : ends) {
        auto* view = new LogWindow("view", &log);
        ASSERT_TRUE(view->create("", "", Child, {0, 0, 50, 50}, &frame));
        view->commands().on(Cmd, [&] { log.push_back("view cmd"); });
        frame.setActiveView(view);
        ui::Window* v = view;
        end(v);
        EXPECT_EQ(frame.activeView(), nullptr);
        log.clear();
        frame.send(ui::msg::Command, Cmd, 0);
        frame.setFocus();
        EXPECT_EQ(log, (Log{"frame cmd"}));
        delete v;
    }
    frame.destroyWindow();
}

// A modal window that deletes itself ends its modal loop; the main window comes back.
TEST_F(Lifetime, AModalLoopEndsWhenItsWindowDeletesItself) {
    ui::setMainWindow(&top);
    bool gone = false;
    auto* dialog = new Doomed(&log, ui::msg::User, &gone);
    ASSERT_TRUE(dialog->create("", "", ui::ws::Popup | ui::ws::Visible, {10, 10, 50, 50}, nullptr));
    dialog->armed = true;
    dialog->post(ui::msg::User);
    EXPECT_EQ(ui::loop::runModalLoop(*dialog), -1);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(top.isWindowEnabled());
    EXPECT_TRUE(ui::isMainWindowEnabled());
    ui::setMainWindow(nullptr);
}

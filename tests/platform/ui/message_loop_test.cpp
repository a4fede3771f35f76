#include "window_fixture.h"

#include <atomic>
#include <thread>

namespace {

using uitest::Log;
using uitest::LogWindow;
using uitest::WindowTest;

const std::vector<std::uint32_t> quiet = {
    ui::msg::SetCursor, ui::msg::NcActivate, ui::msg::MouseActivate, ui::msg::WindowPosChanging,
    ui::msg::WindowPosChanged, ui::msg::NcCalcSize, ui::msg::EraseBkgnd, ui::msg::Activate,
    ui::msg::ShowWindow, ui::msg::NcCreate, ui::msg::Create, ui::msg::Size, ui::msg::Move,
    ui::msg::SetFocus, ui::msg::KillFocus, ui::msg::Destroy, ui::msg::NcDestroy};

struct Loop : WindowTest {
    Log log;
    LogWindow w{"w", &log, quiet};
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(w.create("", "", ui::ws::Visible, {0, 0, 50, 50}, nullptr));
        ui::loop::runPending();
        log.clear();
    }
    void TearDown() override {
        w.destroyWindow();
        WindowTest::TearDown();
    }
};

TEST_F(Loop, TimersTickOnTheClockAndKeepOnePendingTickHoweverLate) {
    w.setTimer(1, 100);
    ui::clock::advance(99);
    ui::loop::runPending();
    EXPECT_TRUE(log.empty());
    ui::clock::advance(1);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:TIMER"}));
    log.clear();
    ui::clock::advance(1000);  // ten periods late: one tick
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:TIMER"}));
    log.clear();
    w.setTimer(1, 50);  // the same id restarts with the new period
    ui::clock::advance(50);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:TIMER"}));
    w.killTimer(1);
    log.clear();
    ui::clock::advance(500);
    ui::loop::runPending();
    EXPECT_TRUE(log.empty());
}

std::vector<std::uintptr_t>* ticks = nullptr;
void onTick(ui::Window* window, std::uint32_t message, std::uintptr_t id, std::uint32_t) {
    if (message == ui::msg::Timer && window) ticks->push_back(id);
}

TEST_F(Loop, TimersOnHiddenHelperWindowsCallTheirProcedures) {
    ui::WindowClass helper;
    helper.name = "TestTimerWindow";
    ui::registerClass(helper);
    EXPECT_FALSE(ui::registerClass(helper));
    ui::Window a, b;
    ASSERT_TRUE(a.create("TestTimerWindow", "TestTimerWindow", 0, {}, nullptr));
    ASSERT_TRUE(b.create("TestTimerWindow", "TestTimerWindow", 0, {}, nullptr));
    std::vector<std::uintptr_t> seen;
    ticks = &seen;
    EXPECT_EQ(a.setTimer(1, 30, onTick), 1u);
    EXPECT_EQ(b.setTimer(1, 20, onTick), 1u);
    ui::clock::advance(30);
    ui::loop::runPending();
    EXPECT_EQ(seen.size(), 2u);
    a.destroyWindow();  // ends its timer
    seen.clear();
    ui::clock::advance(30);
    ui::loop::runPending();
    EXPECT_EQ(seen.size(), 1u);
    b.destroyWindow();
    ticks = nullptr;
}

TEST_F(Loop, MessagesComeSentPostedInputPaintThenTimer) {
    w.setTimer(1, 10);
    ui::clock::advance(10);
    w.invalidate(false);
    ui::input::mouseMove({10, 10});
    w.post(ui::msg::User);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:USER", "w:MOUSEMOVE", "w:PAINT", "w:TIMER"}));
    w.killTimer(1);
}

TEST_F(Loop, IdleRunsAfterInputAndTimerButNotAfterPaintOrAStillMouse) {
    std::vector<long> counts;
    ui::loop::setIdleHandler([&](long count) {
        counts.push_back(count);
        log.push_back("idle " + std::to_string(count));
        return count < 1;
    });
    ui::input::mouseMove({12, 13});
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:MOUSEMOVE", "idle 0", "idle 1"}));
    log.clear();
    ui::input::mouseMove({12, 13});  // the same point
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:MOUSEMOVE"}));
    log.clear();
    w.invalidate(false);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:PAINT"}));
    log.clear();
    w.setTimer(1, 10);
    ui::clock::advance(10);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:TIMER", "idle 0", "idle 1"}));
    w.killTimer(1);
    log.clear();
    ui::loop::runPending();  // settled
    EXPECT_TRUE(log.empty());
}

TEST_F(Loop, DefaultIdleUpdatesTheMainWindowAndItsDescendants) {
    LogWindow child("child", &log, quiet);
    ASSERT_TRUE(child.create("", "", ui::ws::Child | ui::ws::Visible, {0, 0, 5, 5}, &w));
    ui::setMainWindow(&w);
    ui::loop::runPending();
    log.clear();
    ui::input::mouseMove({30, 30});
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:MOUSEMOVE", "w:IDLEUPDATECMDUI", "child:IDLEUPDATECMDUI"}));
    ui::setMainWindow(nullptr);
}

TEST_F(Loop, TheMainWindowsDestructionEndsTheRunLoop) {
    LogWindow main("main", nullptr);
    ASSERT_TRUE(main.create("", "", ui::ws::Visible, {0, 0, 10, 10}, nullptr));
    ui::setMainWindow(&main);
    main.post(ui::msg::Close);
    EXPECT_EQ(ui::loop::run(), 0);
    EXPECT_FALSE(main.exists());
    EXPECT_EQ(ui::mainWindow(), nullptr);
}

TEST_F(Loop, WorkerThreadsPostAndSendToTheUserInterfaceThread) {
    std::atomic<bool> done{false};
    std::intptr_t answer = 0;
    w.onMessage = [&](ui::Message& m, std::intptr_t& r) {
        if (m.id != ui::msg::App) return false;
        r = std::intptr_t(m.wParam) * 2;
        return true;
    };
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) w.post(ui::msg::User, std::uintptr_t(i));
        ui::loop::postTask([&] { log.push_back("task"); });
        answer = ui::sendMessage(&w, ui::msg::App, 21, 0);
        done = true;
    });
    while (!done) ui::loop::dispatchPending();
    worker.join();
    ui::loop::runPending();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(only(log, "w:USER").size(), 3u);
    EXPECT_EQ(only(log, "task").size(), 1u);
}

TEST_F(Loop, AModalLoopDisablesTheMainWindowForEveryThreadToSee) {
    ui::setMainWindow(&w);
    EXPECT_TRUE(ui::isMainWindowEnabled());
    LogWindow dialog("dialog", nullptr);
    ASSERT_TRUE(dialog.create("", "", ui::ws::Visible, {0, 0, 10, 10}, nullptr));
    bool seenDisabled = false;
    dialog.onMessage = [&](ui::Message& m, std::intptr_t&) {
        if (m.id == ui::msg::User) {
            std::thread([&] { seenDisabled = !ui::isMainWindowEnabled(); }).join();
            ui::loop::endModalLoop(dialog, 7);
        }
        return false;
    };
    dialog.post(ui::msg::User);
    EXPECT_EQ(ui::loop::runModalLoop(dialog), 7);
    EXPECT_TRUE(seenDisabled);
    EXPECT_TRUE(ui::isMainWindowEnabled());
    {
        ui::loop::ModalScope scope;
        EXPECT_FALSE(ui::isMainWindowEnabled());
        EXPECT_TRUE(ui::loop::inModalState());
    }
    EXPECT_TRUE(ui::isMainWindowEnabled());
    dialog.destroyWindow();
    ui::setMainWindow(nullptr);
}

TEST_F(Loop, PostedMessagesForDestroyedWindowsAreDropped) {
    LogWindow gone("gone", &log, quiet);
    ASSERT_TRUE(gone.create("", "", 0, {0, 0, 1, 1}, nullptr));
    gone.post(ui::msg::User);
    gone.destroyWindow();
    ui::loop::runPending();
    EXPECT_TRUE(only(log, "gone:USER").empty());
}

}  // namespace

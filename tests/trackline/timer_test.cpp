// The time line's timers tick on hidden windows of their own, through the layer's loop
// under its manual clock; dispatchers hand events to listeners that may leave meanwhile.

#include "myfc/control.h"
#include "platform/ui/message_loop.h"
#include "trackline/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Ticks : My::Timer {
    void onTimer() override { ++count; }
    int count = 0;
};

struct TimerTest : ::testing::Test {
    void SetUp() override {
        ui::clock::useManualClock(true);
        ui::loop::runPending();
    }
    void TearDown() override { ui::clock::useManualClock(false); }
    void wait(std::uint32_t ms) {
        ui::clock::advance(ms);
        ui::loop::runPending();
    }
};

TEST_F(TimerTest, TicksOncePerPeriodOnlyWhileRunning) {
    Ticks timer;
    timer.setPeriod(100);
    wait(250);
    EXPECT_EQ(timer.count, 0);  // stopped after construction
    timer.start();
    timer.start();  // a second start restarts nothing
    wait(100);
    EXPECT_EQ(timer.count, 1);
    wait(100);
    EXPECT_EQ(timer.count, 2);
    timer.setRunning(false);
    timer.stop();
    wait(300);
    EXPECT_EQ(timer.count, 2);
}

TEST_F(TimerTest, ANewPeriodRestartsTheIntervalButTheSameOneDoesNot) {
    Ticks timer;
    timer.setPeriod(100);
    timer.start();
    wait(60);
    timer.setPeriod(100);
    wait(40);
    EXPECT_EQ(timer.count, 1);
    wait(60);
    timer.setPeriod(200);  // restarts: the next tick is 200 ms from now
    wait(100);
    EXPECT_EQ(timer.count, 1);
    wait(100);
    EXPECT_EQ(timer.count, 2);
    EXPECT_TRUE(timer.isRunning());
}

TEST_F(TimerTest, TwoTimersTickIndependently) {
    Ticks fast, slow;
    fast.setPeriod(50);
    slow.setPeriod(200);
    fast.start();
    slow.start();
    for (int i = 0; i < 4; ++i) wait(50);
    EXPECT_EQ(fast.count, 4);
    EXPECT_EQ(slow.count, 1);
}

TEST_F(TimerTest, AStoppedAndDestroyedTimerNeverTicks) {
    auto* timer = new Ticks;
    timer->setPeriod(10);
    timer->start();
    delete timer;  // its hidden window goes with it
    wait(100);     // ASan would see a tick reach the freed timer
}

struct Recorder : My::EventListener {
    Recorder(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void handle(My::Event& event) override {
        log.push_back(name + (My::isA<My::TimerEvent>(event) ? ".timer" : ".other"));
        if (onHandle) onHandle();
    }
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onHandle;
};

TEST(EventDispatcher, AListenerThatLeavesDuringDispatchDoesNotStopTheOthers) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    My::EventDispatcher dispatcher;
    dispatcher.addListener(&a);
    dispatcher.addListener(&b);
    dispatcher.addListener(&c);
    b.onHandle = [&] { dispatcher.removeListener(&b); };
    My::TimerEvent tick;
    dispatcher.dispatch(tick);
    dispatcher.dispatch(tick);
    EXPECT_EQ(log, (std::vector<std::string>{"a.timer", "b.timer", "c.timer", "a.timer", "c.timer"}));
}

TEST(EventDispatcher, RemovingDropsEveryEntryOfTheListenerAndTheDefaultTickDispatches) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b");
    My::Timer timer;
    timer.addListener(&a);
    timer.addListener(&b);
    timer.addListener(&a);
    timer.removeListener(&a);
    timer.onTimer();
    EXPECT_EQ(log, (std::vector<std::string>{"b.timer"}));
}

}  // namespace

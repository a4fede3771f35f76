#include "sv/track/work_thread.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using track_test::Counter;
using track_test::Gate;
using track_test::ReportCapture;

int OwnNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Records the items it serves; a negative item throws; items wait at the
// gate; an item of 100 runs until it is cancelled.
class Recorder : public SV::CWorkThread<int, SV::FifoQueue<int>> {
public:
    Recorder() { Start(true); }
    ~Recorder() override { Stop(); }

    void Add(int item)
    {
        Put([&](SV::FifoQueue<int>& q) { q.Push(item); });
    }
    std::vector<int> Seen()
    {
        std::lock_guard<std::mutex> g(m_);
        return seen_;
    }
    std::vector<bool> CancelledSeen()
    {
        std::lock_guard<std::mutex> g(m_);
        return cancelled_;
    }

    Gate gate;
    Counter started;
    std::atomic<int> nice{0};
    std::atomic<int> in_work{0};
    std::atomic<int> max_in_work{0};

protected:
    void Process(int& item) override
    {
        nice = OwnNice();
        const int now = ++in_work;
        if (now > max_in_work)
            max_in_work = now;
        started.Arrive();
        gate.Wait();
        if (item == 100) {
            while (!Cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        {
            std::lock_guard<std::mutex> g(m_);
            seen_.push_back(item);
            cancelled_.push_back(Cancelled());
        }
        --in_work;
        if (item < 0)
            throw std::runtime_error("bad item " + std::to_string(item));
    }

private:
    std::mutex m_;
    std::vector<int> seen_;
    std::vector<bool> cancelled_;
};

TEST(WorkThread, ServesItemsInOrderOneAtATimeBelowNormalPriority)
{
    const int before = OwnNice();
    Recorder w;
    for (int i = 1; i <= 3; ++i)
        w.Add(i);
    // Busy as soon as something waits, before the thread took it.
    EXPECT_FALSE(w.IsIdle());
    w.gate.Open();
    w.WaitIdle();
    EXPECT_TRUE(w.IsIdle());
    EXPECT_EQ(w.Seen(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(w.max_in_work.load(), 1);
    EXPECT_EQ(w.nice.load(), std::min(19, before + mswin::below_normal_nice_step));
    EXPECT_EQ(OwnNice(), before);
}

TEST(WorkThread, ThrowingItemIsReportedAndTheNextOneRuns)
{
    ReportCapture capture;
    Recorder w;
    w.gate.Open();
    // More failures in a row than the thread's restart limit allows: the
    // worker must survive each of them.
    for (int i = 0; i < 12; ++i)
        w.Add(-1 - i);
    w.Add(5);
    w.WaitIdle();
    ASSERT_EQ(w.Seen().size(), 13u);
    EXPECT_EQ(w.Seen().back(), 5);
    const auto texts = capture.Texts();
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts.front(), "bad item -1");
    EXPECT_EQ(texts.back(), "bad item -12");
}

TEST(WorkThread, IdleNeverShowsWhileAnItemWaits)
{
    Recorder w;
    w.gate.Open();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // A watcher that looks at the idle state and the queue at once.
    std::thread watcher([&] {
        while (!done) {
            w.WithQueue([&](SV::FifoQueue<int>& q) {
                if (w.IsIdle() && !q.Empty())
                    ++wrong;
            });
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        w.Add(1000 + i);
        if (i % 100 == 0)
            w.WaitIdle();
    }
    w.WaitIdle();
    done = true;
    watcher.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(w.Seen().size(), 2000u);
}

TEST(WorkThread, CancelStopsTheCurrentItemOnlyAndIsClearedForTheNext)
{
    Recorder w;
    w.gate.Open();
    w.Add(100);
    w.Add(7);
    ASSERT_TRUE(w.started.WaitFor(1));
    // A predicate that does not match leaves the item running.
    EXPECT_FALSE(w.CancelCurrentIf([](int item) { return item == 7; }));
    EXPECT_TRUE(w.CancelCurrentIf([](int item) { return item == 100; }));
    w.WaitIdle();
    EXPECT_EQ(w.Seen(), (std::vector<int>{100, 7}));
    EXPECT_EQ(w.CancelledSeen(), (std::vector<bool>{true, false}));
    // Nothing in work: nothing to cancel.
    EXPECT_FALSE(w.CancelCurrentIf([](int) { return true; }));
}

TEST(WorkThread, DestroyedMidItemCancelsItAndHandsOutTheRestCancelled)
{
    auto w = std::make_unique<Recorder>();
    w->gate.Open();
    w->Add(100);
    w->Add(1);
    w->Add(2);
    ASSERT_TRUE(w->started.WaitFor(1));
    Recorder* raw = w.get();
    w->Stop();
    EXPECT_TRUE(raw->thread_finished());
    EXPECT_EQ(raw->Seen(), (std::vector<int>{100, 1, 2}));
    EXPECT_EQ(raw->CancelledSeen(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(raw->IsIdle());
    w.reset();  // a second stop is harmless
}

TEST(WorkThread, DestroyedWhileWaitingForWork)
{
    for (int i = 0; i < 20; ++i) {
        Recorder w;
        w.gate.Open();
        if (i % 2)
            w.Add(i);
    }
}

} // namespace

/*
 * Checks the queue that carries messages from worker threads to the thread that drains it, and
 * PostAppMessage, which posts to whichever queue is set. Record writes its number to a log when
 * executed, which shows order, and can count its live instances, which shows that messages are
 * freed.
 */
#include "sv/model/app_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Record : public SVMessage {
public:
    Record(std::vector<int>* log, int value, bool worker = true, std::atomic<int>* alive = nullptr)
        : log_(log), value_(value), worker_(worker), alive_(alive)
    {
        if (alive_)
            ++*alive_;
    }
    ~Record() override
    {
        if (alive_)
            --*alive_;
    }
    // The log has no lock: only the draining thread executes messages.
    void Execute() override { log_->push_back(value_); }
    bool IsWorkerMessage() const override { return worker_; }

private:
    std::vector<int>* log_;
    int value_;
    bool worker_;
    std::atomic<int>* alive_;
};

TEST(MainThreadQueue, RunsEachThreadsMessagesInPostingOrder)
{
    SV::MainThreadQueue q;
    std::vector<int> log;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The number holds both thread and position: 1203 is message 203 of thread 2, as 1203
            // / 500 is 2.
            for (int i = 0; i < kEach; ++i)
                q.Post(std::make_unique<Record>(&log, t * kEach + i));
        });
    std::size_t ran = 0;
    // Drains while the threads are still posting, and ends only when all 2000 messages have run.
    while (ran < kThreads * kEach) {
        q.WaitForMessage(std::chrono::milliseconds(10));
        ran += q.Drain();
    }
    for (auto& th : threads)
        th.join();
    // Starts below the smallest number, so message 0 of thread 0 passes too.
    std::vector<int> last(kThreads, -1);
    for (int v : log) {
        EXPECT_GT(v, last[v / kEach]);
        last[v / kEach] = v;
    }
    EXPECT_EQ(log.size(), std::size_t(kThreads * kEach));
}

TEST(MainThreadQueue, NestedWaitRunsOnlyWorkerMessages)
{
    SV::MainThreadQueue q;
    std::vector<int> log;
    q.Post(std::make_unique<Record>(&log, 1, false));
    q.Post(std::make_unique<Record>(&log, 2, true));
    q.Post(std::make_unique<Record>(&log, 3, false));
    // Message 2 overtakes 1, which stays queued with 3 in posting order.
    EXPECT_EQ(q.DrainWorkerMessages(), 1u);
    EXPECT_EQ(log, std::vector<int>({2}));
    EXPECT_EQ(q.Drain(), 2u);
    EXPECT_EQ(log, std::vector<int>({2, 1, 3}));
}

TEST(MainThreadQueue, PostWithoutAQueueAndDiscardFreeTheMessages)
{
    std::atomic<int> alive{0};
    std::vector<int> log;
    SV::SetAppMessageQueue(nullptr);
    PostAppMessage(new Record(&log, 1, true, &alive));
    EXPECT_EQ(alive, 0);
    {
        SV::MainThreadQueue q;
        SV::SetAppMessageQueue(&q);
        PostAppMessage(new Record(&log, 2, true, &alive));
        PostAppMessage(new Record(&log, 3, true, &alive));
        EXPECT_EQ(alive, 2);
        q.Discard();
        EXPECT_EQ(alive, 0);
        // Left in the queue, so its destructor has to free it. The queue is unset first, before it
        // goes out of scope.
        PostAppMessage(new Record(&log, 4, true, &alive));
        SV::SetAppMessageQueue(nullptr);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(log.empty());
}

} // namespace

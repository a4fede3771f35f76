#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using pool::ThreadPool;

TEST(ThreadPool, ChunksCoverTheRangeOnceInGrainSizedPieces)
{
    for (unsigned threads : {1u, 2u, 5u}) {
        ThreadPool p(threads);
        EXPECT_EQ(p.size(), threads);
        for (std::size_t n : {0u, 1u, 3u, 100u, 1001u}) {
            for (std::size_t grain : {0u, 1u, 7u, 2000u}) {
                std::vector<std::atomic<int>> hits(n);
                std::atomic<int> bad_chunks{0};
                p.ForRanges(n, grain, [&](std::size_t b, std::size_t e) {
                    if (b >= e || e > n || (grain && b % grain != 0) || (grain && e != std::min(n, b + grain)))
                        bad_chunks++;
                    for (std::size_t i = b; i < e; ++i)
                        hits[i]++;
                });
                EXPECT_EQ(bad_chunks.load(), 0) << threads << " threads, n " << n << ", grain " << grain;
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(hits[i].load(), 1) << threads << " threads, n " << n << ", grain " << grain << ", i " << i;
            }
        }
    }
}

TEST(ThreadPool, ManyShortLoopsInARow)
{
    ThreadPool p(4);
    std::atomic<long> total{0};
    for (int r = 0; r < 2000; ++r)
        p.ForEach(7, [&](std::size_t i) { total += long(i); });
    EXPECT_EQ(total.load(), 2000L * 21);
}

TEST(ThreadPool, TheFirstErrorReachesTheCallerAfterAllChunks)
{
    ThreadPool p(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(p.ForEach(16,
                           [&](std::size_t i) {
                               ran++;
                               if (i % 5 == 2)
                                   throw std::runtime_error("band failed");
                           }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 16);
    std::atomic<int> again{0};
    p.ForEach(4, [&](std::size_t) { again++; });
    EXPECT_EQ(again.load(), 4);
}

TEST(ThreadPool, LoopsStartedFromChunksFinish)
{
    ThreadPool p(3);
    std::atomic<int> total{0};
    p.ForEach(6, [&](std::size_t) { p.ForEach(5, [&](std::size_t) { total++; }); });
    EXPECT_EQ(total.load(), 30);
}

TEST(ThreadPool, SeveralCallersShareThePool)
{
    ThreadPool p(4);
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int r = 0; r < 50; ++r)
                p.ForEach(9, [&](std::size_t) { total++; });
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 4 * 50 * 9);
}

// The caller does not wait for workers to arrive: with every worker held by
// another loop, it runs its own loop alone to the end.
TEST(ThreadPool, ACallerFinishesAloneWhileTheWorkersAreBusy)
{
    ThreadPool p(3);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> held{0};
    std::thread other([&] {
        p.ForEach(3, [&](std::size_t) {
            held++;
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
        });
    });
    while (held.load() < 3)
        std::this_thread::yield();
    std::atomic<int> mine{0};
    p.ForEach(50, [&](std::size_t) { mine++; });
    EXPECT_EQ(mine.load(), 50);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    other.join();
}

TEST(ThreadPool, AViewPutsAtMostItsThreadsOnALoop)
{
    ThreadPool base(6);
    for (unsigned limit : {1u, 2u, 3u, 0u}) {
        ThreadPool view(base, limit);
        const unsigned expected = limit == 0 ? 6u : limit;
        EXPECT_EQ(view.size(), expected);
        std::atomic<int> inside{0}, most{0};
        std::mutex m;
        std::vector<std::thread::id> ids;
        view.ForEach(64, [&](std::size_t) {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard<std::mutex> lock(m);
                if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end())
                    ids.push_back(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --inside;
        });
        EXPECT_LE(most.load(), int(expected)) << limit;
        EXPECT_LE(ids.size(), expected) << limit;
        if (expected == 1) {
            EXPECT_EQ(ids, std::vector<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

TEST(ThreadPool, AViewOutlivingItsBaseStillWorks)
{
    auto base = std::make_unique<ThreadPool>(3);
    ThreadPool view(*base, 2);
    base.reset();
    std::atomic<int> total{0};
    view.ForEach(20, [&](std::size_t) { total++; });
    EXPECT_EQ(total.load(), 20);
}

TEST(ThreadPool, WithoutAPoolInOrder)
{
    std::vector<std::size_t> order;
    pool::parallel_for(nullptr, 5, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    ThreadPool one(1);
    order.clear();
    pool::parallel_for(&one, 3, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ThreadPool, TheSharedPoolHasAThreadPerHardwareThread)
{
    EXPECT_EQ(pool::Shared().size(), std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<int> total{0};
    pool::Shared().ForEach(100, [&](std::size_t) { total++; });
    EXPECT_EQ(total.load(), 100);
}

// More callers at once than the pool keeps loop records for: the ones that
// find none run their loops alone, every loop still covering its range once.
TEST(ThreadPool, MoreCallersThanLoopRecordsAllFinish)
{
    ThreadPool p(4);
    std::atomic<int> total{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int c = 0; c < 80; ++c)
        callers.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int r = 0; r < 5; ++r)
                p.ForEach(6, [&](std::size_t) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    total++;
                });
        });
    go = true;
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 80 * 5 * 6);
}

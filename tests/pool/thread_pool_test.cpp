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

// A Jacobi-like sweep: every phase reads the whole result of the phase
// before (its neighbours' values) and of the serial part between them, so
// a chunk that ran early or a phase that overlapped the previous one would
// change the numbers.
TEST(ThreadPool, PhasesSeeTheWholePreviousPhaseAndRunInOrder)
{
    const auto sweep = [](std::size_t n, std::size_t phases, const auto& run) {
        std::vector<std::vector<long>> v(2, std::vector<long>(n));
        for (std::size_t i = 0; i < n; ++i)
            v[0][i] = long(i * 7 % 13);
        std::vector<std::size_t> betweens;
        const std::thread::id caller = std::this_thread::get_id();
        run(n, [&](std::size_t phase, std::size_t b, std::size_t e) {
            const std::vector<long>& from = v[phase % 2];
            std::vector<long>& to = v[(phase + 1) % 2];
            for (std::size_t i = b; i < e; ++i)
                to[i] = from[i] + (i > 0 ? from[i - 1] : 0) * 3 + (i + 1 < n ? from[i + 1] : 0) * 5 + long(phase);
        }, [&](std::size_t phase) {
            // On the calling thread, after every chunk of the phase.
            betweens.push_back(phase + (std::this_thread::get_id() == caller ? 0 : 1000));
            // The serial part between phases sees every chunk's result.
            long sum = 0;
            for (long x : v[(phase + 1) % 2])
                sum += x;
            if (n != 0)
                v[(phase + 1) % 2][0] = sum % 1000;
            return phase + 1 < phases;
        });
        betweens.push_back(99);
        return std::make_pair(v[phases % 2], betweens);
    };
    for (std::size_t n : {0u, 1u, 5u, 64u, 1000u})
        for (std::size_t phases : {1u, 2u, 7u}) {
            const auto expected = sweep(n, phases, [](std::size_t count, const auto& body, const auto& between) {
                for (std::size_t phase = 0;; ++phase) {
                    if (count)
                        body(phase, 0, count);
                    if (!between(phase))
                        return;
                }
            });
            for (unsigned threads : {1u, 2u, 5u})
                for (std::size_t grain : {0u, 1u, 3u}) {
                    ThreadPool p(threads);
                    const auto got = sweep(n, phases, [&](std::size_t count, const auto& body, const auto& between) {
                        p.ForPhases(count, grain, body, between);
                    });
                    EXPECT_EQ(got, expected) << threads << " threads, n " << n << ", " << phases << " phases, grain "
                                             << grain;
                }
        }
}

TEST(ThreadPool, PhasesCoverTheRangeOnceEachOnAView)
{
    ThreadPool base(6);
    for (unsigned limit : {1u, 2u, 4u, 0u}) {
        ThreadPool view(base, limit);
        const std::size_t n = 301, phases = 40;
        std::vector<std::atomic<int>> hits(n);
        std::atomic<int> inside{0}, most{0}, bad{0};
        view.ForPhases(n, 7, [&](std::size_t phase, std::size_t b, std::size_t e) {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            if (b % 7 != 0 || e != std::min(n, b + 7))
                bad++;
            for (std::size_t i = b; i < e; ++i)
                if (hits[i]++ != int(phase))
                    bad++;
            --inside;
        }, [&](std::size_t phase) { return phase + 1 < phases; });
        EXPECT_EQ(bad.load(), 0) << limit;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(hits[i].load(), int(phases)) << limit << ", i " << i;
        EXPECT_LE(most.load(), int(view.size())) << limit;
    }
}

TEST(ThreadPool, AnErrorInAPhaseOrBetweenThemEndsThePhases)
{
    ThreadPool p(4);
    for (bool in_between : {false, true}) {
        std::atomic<int> chunks{0};
        std::vector<std::size_t> betweens;
        EXPECT_THROW(p.ForPhases(
                         40, 1,
                         [&](std::size_t phase, std::size_t b, std::size_t) {
                             chunks++;
                             if (!in_between && phase == 2 && b == 17)
                                 throw std::runtime_error("chunk failed");
                         },
                         [&](std::size_t phase) {
                             betweens.push_back(phase);
                             if (in_between && phase == 2)
                                 throw std::runtime_error("between failed");
                             return true;
                         }),
                     std::runtime_error);
        // Every chunk of the failing phase still ran, nothing after it.
        EXPECT_EQ(chunks.load(), 3 * 40) << in_between;
        EXPECT_EQ(betweens, in_between ? (std::vector<std::size_t>{0, 1, 2}) : (std::vector<std::size_t>{0, 1}));
    }
    std::atomic<int> again{0};
    p.ForEach(4, [&](std::size_t) { again++; });
    EXPECT_EQ(again.load(), 4);
}

// Phases next to other callers' loops and loops started from their chunks.
TEST(ThreadPool, PhasesBesideOtherLoopsAndWithLoopsInside)
{
    ThreadPool p(4);
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&, c] {
            for (int r = 0; r < 20; ++r) {
                if (c == 0)
                    p.ForEach(9, [&](std::size_t) { total++; });
                else
                    p.ForPhases(
                        12, 2,
                        [&](std::size_t, std::size_t b, std::size_t e) {
                            if (c == 2)
                                p.ForEach(e - b, [&](std::size_t) { total++; });
                            else
                                total += long(e - b);
                        },
                        [](std::size_t phase) { return phase < 2; });
            }
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 20L * 9 + 2 * 20L * 3 * 12);
}

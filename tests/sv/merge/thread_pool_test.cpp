// The pool that runs the row bands of a merge.

#include "sv/merge/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(ThreadPool, RunsEveryTaskOnce)
{
    // With no workers, Run can only finish if the calling thread takes tasks itself, which is why
    // the concurrency expected is one more than the workers. A count of 0 must return without
    // calling the task.
    for (unsigned workers : {0u, 1u, 4u}) {
        merge::ThreadPool pool(workers);
        EXPECT_EQ(pool.Concurrency(), workers + 1);
        for (std::size_t count : {0u, 1u, 2u, 7u, 100u}) {
            std::vector<std::atomic<int>> hits(count);
            pool.Run(count, [&](std::size_t i) { hits[i]++; });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(hits[i].load(), 1) << workers << " workers, task " << i << " of " << count;
        }
    }
}

TEST(ThreadPool, JobsStartedFromTasksFinish)
{
    merge::ThreadPool pool(2);
    std::atomic<int> total{0};
    // Six outer tasks outnumber the three threads, so every thread can be inside an inner Run at
    // once; a Run that merely waited for a free worker would hang here.
    pool.Run(6, [&](std::size_t) { pool.Run(5, [&](std::size_t) { total++; }); });
    EXPECT_EQ(total.load(), 30);
}

TEST(ThreadPool, SeveralCallersShareThePool)
{
    merge::ThreadPool pool(3);
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int r = 0; r < 20; ++r)
                pool.Run(9, [&](std::size_t) { total++; });
        });
    // Joined before the total is read: the callers hold references to the pool and the counter.
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 4 * 20 * 9);
}

TEST(ThreadPool, TheFirstErrorReachesTheCallerAfterAllTasks)
{
    merge::ThreadPool pool(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.Run(16,
                          [&](std::size_t i) {
                              // Counted before the throw, so the failing tasks 2, 7 and 12 are
                              // among the 16.
                              ran++;
                              if (i % 5 == 2)
                                  throw std::runtime_error("band failed");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 16);
    // The pool still works.
    std::atomic<int> again{0};
    pool.Run(4, [&](std::size_t) { again++; });
    EXPECT_EQ(again.load(), 4);
}

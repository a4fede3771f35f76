#include "segm/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using segm::ThreadPool;

TEST(ThreadPool, EveryIndexOnceOverManyLoops)
{
    ThreadPool pool(4);
    EXPECT_EQ(pool.size(), 4u);
    for (std::size_t n : {0u, 1u, 3u, 100u, 1000u}) {
        std::vector<std::atomic<int>> hits(n);
        pool.ForEach(n, [&](std::size_t i) { hits[i].fetch_add(1); });
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(hits[i].load(), 1) << n << " " << i;
    }
}

TEST(ThreadPool, FirstExceptionReachesTheCaller)
{
    ThreadPool pool(3);
    EXPECT_THROW(pool.ForEach(50, [](std::size_t i) {
        if (i == 7)
            throw std::runtime_error("seven");
    }),
                 std::runtime_error);
    // The pool still works afterwards.
    std::atomic<int> sum{0};
    pool.ForEach(10, [&](std::size_t i) { sum += int(i); });
    EXPECT_EQ(sum.load(), 45);
}

TEST(ThreadPool, WithoutAPoolInOrder)
{
    std::vector<std::size_t> order;
    segm::parallel_for(nullptr, 5, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    ThreadPool one(1);
    order.clear();
    segm::parallel_for(&one, 3, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

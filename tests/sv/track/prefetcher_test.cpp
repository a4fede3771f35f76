#include "sv/track/prefetcher.h"

#include "sv/track/image_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using track_test::ReportCapture;

TEST(PrefetchQueue, HoldsEachNameOnceAndAtMostEight)
{
    SV::CPrefetchQueue q;
    EXPECT_FALSE(q.Add(""));
    EXPECT_TRUE(q.Add("a"));
    EXPECT_FALSE(q.Add("a"));
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(q.Add(std::string("n").append(std::to_string(i)))); // appended: see merger_test.cpp
    ASSERT_EQ(q.Size(), 8u);
    EXPECT_EQ(q.Names().front(), "a");
    // A ninth name drops the oldest.
    EXPECT_TRUE(q.Add("ninth"));
    EXPECT_EQ(q.Size(), 8u);
    EXPECT_EQ(q.Names().front(), "n1");
    EXPECT_EQ(q.Names().back(), "ninth");
    std::string taken;
    EXPECT_TRUE(q.Take(taken));
    EXPECT_EQ(taken, "n1");
}

TEST(Prefetcher, LoadsIntoTheCacheAndStaysSilentAboutReadErrors)
{
    ReportCapture capture;
    SV::Cache cache([](const std::string& name, SV::ImageBuffer& image) {
        if (name == "bad")
            throw std::runtime_error("cannot read bad");
        image.Resize(4, 4, 4);
    });
    cache.SetQuotaBytes(1 << 20);
    SV::CPrefetcher prefetcher(&cache);
    prefetcher.Request("bad");
    prefetcher.Request("good");
    prefetcher.Request("");  // wakes it, queues nothing
    prefetcher.WaitIdle();
    EXPECT_TRUE(cache.Contains("good"));
    EXPECT_EQ(cache.RefCount("good"), 0u);
    EXPECT_FALSE(cache.Contains("bad"));
    EXPECT_TRUE(capture.Texts().empty());
    EXPECT_TRUE(prefetcher.Waiting().empty());
    // The processing thread meets the same error itself.
    SV::ImageRef ref;
    EXPECT_THROW(ref.Load(cache, "bad"), std::runtime_error);
}

} // namespace

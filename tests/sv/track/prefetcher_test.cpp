#include "sv/track/prefetcher.h"

#include "sv/track/image_cache.h"
#include "sv/track/target_frame.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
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
    // Held by its copy made ahead only, until the job's copies go.
    EXPECT_EQ(cache.RefCount("good"), 1u);
    prefetcher.Converted().Clear();
    EXPECT_EQ(cache.RefCount("good"), 0u);
    EXPECT_FALSE(cache.Contains("bad"));
    EXPECT_TRUE(capture.Texts().empty());
    EXPECT_TRUE(prefetcher.Waiting().empty());
    // The processing thread meets the same error itself.
    SV::ImageRef ref;
    EXPECT_THROW(ref.Load(cache, "bad"), std::runtime_error);
}

// A cache whose images are w x h pixels of bytes made from the name's
// length and the position, so that every file reads alike each time.
SV::Cache::Reader PatternReader(std::uint32_t w, std::uint32_t h)
{
    return [w, h](const std::string& name, SV::ImageBuffer& image) {
        if (name == "bad")
            throw std::runtime_error("cannot read bad");
        image.Resize(w, h, 4);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                image.rows[y][x] = img::Bgra{std::uint8_t(name.size() * 31 + x), std::uint8_t(y * 7 + x),
                                             std::uint8_t(x * y), std::uint8_t(255 - x)};
    };
}

bool SameFloats(const segm::Frame& a, const segm::Frame& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (std::uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.rows[y], b.rows[y], a.RowBytes()) != 0)
            return false;
    return true;
}

segm::Frame Converted(const SV::ImageRef& ref)
{
    segm::Frame f;
    SV::ConvertToFloatImage(f, ref.Image());
    return f;
}

TEST(ConvertedFrames, HandsACopyOnlyToItsOwnImageOnceAndKeepsTheStorage)
{
    SV::Cache cache(PatternReader(6, 5));
    cache.SetQuotaBytes(1 << 20);
    SV::ConvertedFrames store;
    SV::ImageRef a = cache.Get("a"), b = cache.Get("bb");
    segm::Frame copy = Converted(a);
    const unsigned char* copy_block = copy.block;
    store.Put("a", cache.Get("a"), copy, store.Generation());
    EXPECT_TRUE(store.Contains("a"));
    EXPECT_EQ(cache.RefCount("a"), 2u);  // the store holds the image too

    // Another image's frame finds nothing and stays as it was.
    segm::Frame frame = Converted(b);
    const unsigned char* own_block = frame.block;
    EXPECT_FALSE(store.Take("bb", b, frame));
    EXPECT_EQ(frame.block, own_block);
    // Its own takes the copy over; the frame's former storage is kept.
    EXPECT_TRUE(store.Take("a", a, frame));
    EXPECT_EQ(frame.block, copy_block);
    EXPECT_TRUE(SameFloats(frame, Converted(a)));
    EXPECT_EQ(cache.RefCount("a"), 1u);
    EXPECT_FALSE(store.Take("a", a, frame));  // once only
    EXPECT_EQ(store.SpareCount(), 1u);
    EXPECT_EQ(store.Spare().block, own_block);
    EXPECT_EQ(store.SpareCount(), 0u);
    // No storage, no spare: an empty frame.
    EXPECT_TRUE(store.Spare().Empty());
    // Spare storage is capped.
    for (int i = 0; i < 4; ++i) {
        segm::Frame f = Converted(b);
        store.GiveBack(f);
        EXPECT_TRUE(f.Empty() || i >= int(SV::ConvertedFrames::kMaxSpare));
    }
    EXPECT_EQ(store.SpareCount(), SV::ConvertedFrames::kMaxSpare);
}

TEST(ConvertedFrames, TakeWaitsForACopyBeingMadeOfThatFileOnly)
{
    SV::Cache cache(PatternReader(6, 5));
    cache.SetQuotaBytes(1 << 20);
    SV::ConvertedFrames store;
    SV::ImageRef a = cache.Get("a"), b = cache.Get("bb");
    auto making = std::make_unique<SV::ConvertedFrames::Converting>(store, "a");
    // Another file's reader does not wait.
    segm::Frame other;
    EXPECT_FALSE(store.Take("bb", b, other));

    std::atomic<bool> done{false};
    bool taken = false;
    segm::Frame frame;
    std::thread reader([&] {
        taken = store.Take("a", a, frame);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    segm::Frame copy = Converted(a);
    store.Put("a", cache.Get("a"), copy, store.Generation());
    making.reset();
    reader.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(SameFloats(frame, Converted(a)));

    // A copy given up (no Put) lets the reader make its own.
    making = std::make_unique<SV::ConvertedFrames::Converting>(store, "a");
    std::thread late([&] { taken = store.Take("a", a, frame); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    making.reset();
    late.join();
    EXPECT_FALSE(taken);
}

TEST(ConvertedFrames, DropsTheOldestWhenFullAndWhatAClearedJobBegan)
{
    SV::Cache cache(PatternReader(4, 3));
    cache.SetQuotaBytes(1 << 20);
    SV::ConvertedFrames store;
    // One more than the store keeps: "a", "bb", "ccc", ...
    std::vector<std::string> names;
    for (std::size_t i = 0; i <= SV::ConvertedFrames::kMaxReady; ++i)
        names.emplace_back(i + 1, char('a' + i));
    for (const std::string& n : names) {
        SV::ImageRef r = cache.Get(n);
        segm::Frame f = Converted(r);
        store.Put(n, std::move(r), f, store.Generation());
    }
    EXPECT_EQ(store.ReadyCount(), SV::ConvertedFrames::kMaxReady);
    EXPECT_FALSE(store.Contains("a"));
    EXPECT_EQ(cache.RefCount("a"), 0u);
    EXPECT_EQ(store.SpareCount(), 1u);  // the dropped copy's storage

    // A copy begun before Clear is not kept.
    const std::uint64_t before = store.Generation();
    store.Clear();
    EXPECT_EQ(store.ReadyCount(), 0u);
    EXPECT_EQ(store.SpareCount(), 0u);
    for (const std::string& n : names)
        EXPECT_EQ(cache.RefCount(n), 0u) << n;
    SV::ImageRef late = cache.Get("a");
    segm::Frame f = Converted(late);
    store.Put("a", std::move(late), f, before);
    EXPECT_EQ(store.ReadyCount(), 0u);
    EXPECT_EQ(cache.RefCount("a"), 0u);
}

TEST(Prefetcher, ConvertsAheadAndTheFrameOfThatFileTakesTheCopy)
{
    track_test::Counter reads;
    SV::Cache cache([&](const std::string& name, SV::ImageBuffer& image) {
        reads.Arrive();
        PatternReader(9, 7)(name, image);
    });
    cache.SetQuotaBytes(1 << 20);
    SV::CPrefetcher prefetcher(&cache);
    prefetcher.Request("bad");
    prefetcher.Request("good");
    prefetcher.WaitIdle();
    EXPECT_TRUE(prefetcher.Converted().Contains("good"));
    EXPECT_FALSE(prefetcher.Converted().Contains("bad"));

    // A frame loads the copy made ahead: the same values as its own
    // conversion, and one read of the file.
    SV::ImageRef held;
    held.Load(cache, "good");
    segm::Frame frame;
    EXPECT_TRUE(prefetcher.Converted().Take("good", held, frame));
    EXPECT_TRUE(SameFloats(frame, Converted(held)));
    EXPECT_EQ(reads.Value(), 2);
    held.Release();
    EXPECT_EQ(cache.RefCount("good"), 0u);
    // Asked again, it converts again (into storage given back).
    prefetcher.Converted().GiveBack(frame);
    prefetcher.Request("good");
    prefetcher.WaitIdle();
    EXPECT_TRUE(prefetcher.Converted().Contains("good"));
    EXPECT_EQ(prefetcher.Converted().SpareCount(), 0u);
    EXPECT_EQ(reads.Value(), 2);
}

} // namespace

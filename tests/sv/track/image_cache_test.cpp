#include "sv/track/image_cache.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using SV::Cache;
using SV::ImageBuffer;
using SV::ImageRef;
using track_test::Counter;
using track_test::Gate;

// A reader of made-up files: "w x h" images whose width comes from the
// name's length, first pixel tagged with the read's serial number. A name
// can be held at a gate and made to fail.
class FakeReader {
public:
    Cache::Reader Function()
    {
        return [this](const std::string& name, ImageBuffer& image) { Read(name, image); };
    }

    void Read(const std::string& name, ImageBuffer& image)
    {
        int serial;
        Gate* gate = nullptr;
        {
            std::lock_guard<std::mutex> g(m_);
            serial = ++reads_[name];
            auto it = gates_.find(name);
            if (it != gates_.end())
                gate = it->second;
        }
        entered.Arrive();
        if (gate)
            gate->Wait();
        {
            std::lock_guard<std::mutex> g(m_);
            if (failures_[name] > 0) {
                --failures_[name];
                throw std::runtime_error("cannot read " + name);
            }
        }
        image.Resize(std::uint32_t(name.size()), 2, 4);
        image.At(0, 0) = img::Bgra{std::uint8_t(serial), 0, 0, 0};
    }

    void Hold(const std::string& name, Gate* gate)
    {
        std::lock_guard<std::mutex> g(m_);
        gates_[name] = gate;
    }
    void Fail(const std::string& name, int times)
    {
        std::lock_guard<std::mutex> g(m_);
        failures_[name] = times;
    }
    int Reads(const std::string& name)
    {
        std::lock_guard<std::mutex> g(m_);
        return reads_[name];
    }

    Counter entered;

private:
    std::mutex m_;
    std::map<std::string, int> reads_;
    std::map<std::string, Gate*> gates_;
    std::map<std::string, int> failures_;
};

// Bytes of the fake image of that name (rows padded to 4 bytes).
std::int64_t SizeOf(const std::string& name) { return std::int64_t(name.size()) * 4 * 2; }

void WaitForWaiters(Cache& cache, std::size_t n)
{
    for (int i = 0; i < 30000 && cache.GetStats().waiting < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cache.GetStats().waiting, n);
}

TEST(ImageCache, TwoThreadsAskingForOneFileReadItOnce)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(1 << 20);
    Gate gate;
    reader.Hold("frame", &gate);

    ImageRef first, second;
    std::thread a([&] { first.Load(cache, "frame"); });
    ASSERT_TRUE(reader.entered.WaitFor(1));
    EXPECT_TRUE(cache.IsLoading("frame"));
    std::thread b([&] { second.Load(cache, "frame"); });
    WaitForWaiters(cache, 1);
    gate.Open();
    a.join();
    b.join();

    EXPECT_EQ(reader.Reads("frame"), 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(&first.Image(), &second.Image());
    EXPECT_EQ(cache.RefCount("frame"), 2u);
    EXPECT_FALSE(cache.IsLoading("frame"));
    first.Release();
    EXPECT_EQ(cache.RefCount("frame"), 1u);
}

TEST(ImageCache, FailedReadWakesTheWaitersWhoRetry)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(1 << 20);
    Gate gate;
    reader.Hold("bad", &gate);
    reader.Fail("bad", 1);

    std::string error;
    ImageRef waiter1, waiter2;
    std::thread a([&] {
        try {
            ImageRef r;
            r.Load(cache, "bad");
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(reader.entered.WaitFor(1));
    std::thread b([&] { waiter1.Load(cache, "bad"); });
    std::thread c([&] { waiter2.Load(cache, "bad"); });
    WaitForWaiters(cache, 2);
    gate.Open();
    a.join();
    b.join();
    c.join();

    EXPECT_EQ(error, "cannot read bad");
    // One of the waiters read it again; the other found its result.
    EXPECT_EQ(reader.Reads("bad"), 2);
    ASSERT_TRUE(waiter1 && waiter2);
    EXPECT_EQ(&waiter1.Image(), &waiter2.Image());
    EXPECT_EQ(waiter1->At(0, 0).b, 2);
    EXPECT_FALSE(cache.IsLoading("bad"));
}

TEST(ImageCache, ReadErrorLeavesNothingCached)
{
    FakeReader reader;
    Cache cache(reader.Function());
    reader.Fail("x", 1);
    ImageRef r;
    EXPECT_THROW(r.Load(cache, "x"), std::runtime_error);
    EXPECT_FALSE(r);
    EXPECT_FALSE(cache.Contains("x"));
    EXPECT_FALSE(cache.IsLoading("x"));
    EXPECT_EQ(cache.GetStats().budget, 0);
}

TEST(ImageCache, QuotaZeroDropsAnImageWithItsLastReference)
{
    FakeReader reader;
    Cache cache(reader.Function());
    {
        ImageRef a, b;
        a.Load(cache, "one");
        b.Load(cache, "one");
        EXPECT_EQ(cache.GetStats().budget, -SizeOf("one"));
        a.Release();
        EXPECT_TRUE(cache.Contains("one"));
    }
    EXPECT_FALSE(cache.Contains("one"));
    EXPECT_EQ(cache.GetStats().budget, 0);
    ImageRef again;
    again.Load(cache, "one");
    EXPECT_EQ(reader.Reads("one"), 2);
}

TEST(ImageCache, LeastRecentlyUsedOrderAndEviction)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(SizeOf("aaaa") * 3);
    for (const char* name : {"aaaa", "bbbb", "cccc"}) {
        ImageRef r;
        r.Load(cache, name);
    }
    EXPECT_EQ(cache.Order(), (std::vector<std::string>{"cccc", "bbbb", "aaaa"}));
    {
        // A hit at the front moves the entry; one not at the front stays.
        ImageRef r;
        r.Load(cache, "aaaa", true);
        r.Load(cache, "bbbb", false);
    }
    EXPECT_EQ(cache.Order(), (std::vector<std::string>{"aaaa", "cccc", "bbbb"}));
    {
        // A source loaded for a composition goes to the back.
        ImageRef r;
        r.Load(cache, "dddd", false);
        EXPECT_EQ(cache.Order().back(), "dddd");
    }
    // Over the quota when dddd came: dddd was held, so the next from the
    // back went; releasing dddd within the quota keeps it.
    EXPECT_EQ(cache.Order(), (std::vector<std::string>{"aaaa", "cccc", "dddd"}));
    {
        ImageRef held;
        held.Load(cache, "bbbb", false);
        EXPECT_EQ(cache.Order(), (std::vector<std::string>{"aaaa", "cccc", "bbbb"}));
        ImageRef r;
        r.Load(cache, "eeee");
        // bbbb is held, so the next from the back goes.
        EXPECT_EQ(cache.Order(), (std::vector<std::string>{"eeee", "aaaa", "bbbb"}));
    }
    const auto s = cache.GetStats();
    EXPECT_EQ(s.budget, std::int64_t(s.quota) - std::int64_t(s.held_bytes));
}

TEST(ImageCache, TrimKeepsReferencedEntriesAndTheQuota)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(1000);
    ImageRef held;
    held.Load(cache, "held");
    {
        ImageRef r;
        r.Load(cache, "loose");
    }
    cache.Trim();
    EXPECT_TRUE(cache.Contains("held"));
    EXPECT_FALSE(cache.Contains("loose"));
    EXPECT_EQ(cache.GetStats().quota, 1000u);
    EXPECT_EQ(cache.GetStats().budget, 1000 - SizeOf("held"));
}

TEST(ImageCache, QuotaIsSixtyFourBitAndFollowsTheMachine)
{
    FakeReader reader;
    Cache cache(reader.Function());
    const std::uint64_t big = std::uint64_t(6) << 32;  // 24 GiB
    cache.SetQuotaBytes(big);
    EXPECT_EQ(cache.GetStats().quota, big);
    EXPECT_EQ(cache.GetStats().budget, std::int64_t(big));
    const std::uint64_t memory = SV::PhysicalMemory();
    EXPECT_GT(memory, 0u);
    cache.SetQuota(0.5);
    EXPECT_EQ(cache.GetStats().quota, std::uint64_t(double(memory) * 0.5));
    cache.SetQuota(-1.0);
    EXPECT_EQ(cache.GetStats().quota, 0u);
}

TEST(ImageCache, FourThreadsKeepTheBudgetExact)
{
    FakeReader reader;
    Cache cache(reader.Function());
    const std::vector<std::string> names = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "ggggggg", "hhhhhhhh",
                                            "iiiiiiiii", "jjjjjjjjjj", "kkkkkkkkkkk", "llllllllllll"};
    cache.SetQuotaBytes(SizeOf("aaaaaaaaaaaa") * 4);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t + 1);
            std::vector<ImageRef> held(3);
            for (int round = 0; round < 10000; ++round) {
                const std::string& name = names[rng() % names.size()];
                ImageRef& slot = held[rng() % held.size()];
                const bool front = rng() % 4 != 0;
                slot.Load(cache, name, front);
                if (slot->width != name.size())
                    ++mismatches;
                if (rng() % 3 == 0)
                    held[rng() % held.size()].Release();
                if (t == 0 && round % 1000 == 999)
                    cache.Trim();
                if (t == 1 && round % 1500 == 0)
                    cache.SetQuotaBytes(SizeOf("aaaaaaaaaaaa") * (2 + round % 3));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
    auto s = cache.GetStats();
    EXPECT_EQ(s.referenced, 0u);
    EXPECT_EQ(s.budget, std::int64_t(s.quota) - std::int64_t(s.held_bytes));
    EXPECT_GE(s.budget, 0);
    cache.Trim();
    s = cache.GetStats();
    EXPECT_EQ(s.entries, 0u);
    EXPECT_EQ(s.held_bytes, 0u);
    EXPECT_EQ(s.budget, std::int64_t(s.quota));
}

// --- derived images --------------------------------------------------------------

// A derived image: the source "src" with its first pixel's red set to the
// tag, showing mask `mask` at `revision`. Builds are counted; one can be
// held at a gate; it reads the cancel flag after its source.
class TestRequest : public SV::DerivedRequest {
public:
    TestRequest(int tag, std::uint64_t mask, std::uint64_t revision, bool trivial = false)
        : tag_(tag), mask_(mask), revision_(revision), trivial_(trivial) {}

    std::unique_ptr<SV::DerivedRequest> Clone() const override { return std::make_unique<TestRequest>(*this); }
    bool Equals(const SV::DerivedRequest& other) const override
    {
        auto* o = dynamic_cast<const TestRequest*>(&other);
        return o && o->tag_ == tag_ && o->mask_ == mask_ && o->revision_ == revision_ && o->trivial_ == trivial_;
    }
    std::size_t Hash() const override { return std::size_t(tag_) * 31 + mask_ * 7 + revision_; }
    std::string TrivialSource() const override { return trivial_ ? "src" : ""; }
    bool ShowsMask(std::uint64_t id) const override { return id == mask_; }
    bool Build(Cache& cache, const std::atomic<bool>* cancel, ImageBuffer& out) const override
    {
        ++*builds;
        if (gate)
            gate->Wait();
        ImageRef source;
        source.Load(cache, "src", false);
        if (cancel && cancel->load())
            return false;
        out = source.Image();
        out.At(0, 0).r = std::uint8_t(tag_);
        return true;
    }

    std::shared_ptr<std::atomic<int>> builds = std::make_shared<std::atomic<int>>(0);
    Gate* gate = nullptr;

private:
    int tag_;
    std::uint64_t mask_, revision_;
    bool trivial_;
};

TEST(ImageCacheDerived, BuiltOnceForTwoThreadsAndCancelledBuildsLeaveNothing)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(1 << 20);
    TestRequest request(9, 1, 1);
    Gate gate;
    request.gate = &gate;
    ImageRef a, b;
    std::thread ta([&] { a.Load(cache, request, true, nullptr); });
    for (int i = 0; i < 30000 && request.builds->load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread tb([&] { b.Load(cache, request, true, nullptr); });
    WaitForWaiters(cache, 1);
    gate.Open();
    ta.join();
    tb.join();
    EXPECT_EQ(request.builds->load(), 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(&a.Image(), &b.Image());
    EXPECT_EQ(a->At(0, 0).r, 9);
    EXPECT_TRUE(cache.ContainsDerived(request));

    TestRequest other(10, 1, 1);
    std::atomic<bool> cancel{true};
    ImageRef c;
    EXPECT_FALSE(c.Load(cache, other, true, &cancel));
    EXPECT_FALSE(cache.ContainsDerived(other));
}

TEST(ImageCacheDerived, TrivialRequestIsItsSource)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(1 << 20);
    TestRequest trivial(1, 1, 1, true);
    EXPECT_FALSE(cache.ContainsDerived(trivial));
    ImageRef r;
    ASSERT_TRUE(r.Load(cache, trivial, true, nullptr));
    EXPECT_EQ(trivial.builds->load(), 0);
    EXPECT_EQ(cache.RefCount("src"), 1u);
    EXPECT_TRUE(cache.ContainsDerived(trivial));
}

TEST(ImageCacheDerived, ForgottenMaskIsNoLongerFound)
{
    FakeReader reader;
    Cache cache(reader.Function());
    cache.SetQuotaBytes(1 << 20);
    TestRequest held_request(1, 5, 1), loose_request(2, 5, 1), other_mask(3, 6, 1);
    ImageRef held, loose, other;
    held.Load(cache, held_request, true, nullptr);
    loose.Load(cache, loose_request, true, nullptr);
    other.Load(cache, other_mask, true, nullptr);
    loose.Release();
    other.Release();
    const auto before = cache.GetStats();

    cache.ForgetMask(5);
    EXPECT_FALSE(cache.ContainsDerived(loose_request));
    EXPECT_FALSE(cache.ContainsDerived(held_request));
    EXPECT_TRUE(cache.ContainsDerived(other_mask));
    // The held picture stays readable and is built anew for a new asker.
    EXPECT_EQ(held->At(0, 0).r, 1);
    ImageRef fresh;
    fresh.Load(cache, held_request, true, nullptr);
    EXPECT_NE(&fresh.Image(), &held.Image());
    EXPECT_EQ(held_request.builds->load(), 2);
    // Its last reference takes the forgotten entry with it, quota or not.
    const std::size_t entries = cache.GetStats().entries;
    held.Release();
    EXPECT_EQ(cache.GetStats().entries, entries - 1);
    const auto after = cache.GetStats();
    EXPECT_EQ(after.budget, std::int64_t(after.quota) - std::int64_t(after.held_bytes));
    EXPECT_LT(after.held_bytes, before.held_bytes + 1);
}

} // namespace

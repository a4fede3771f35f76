#include "sv/track/merger.h"

#include "derived_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using derived_test::FakeFrame;
using derived_test::FakeFrames;
using derived_test::MaskedRequest;

namespace {

// The back buffer: keeps the last picture and notes the red byte of a pixel
// outside the mask of every picture it took, which tells the frames apart.
class BackBuffer : public SV::PictureSink {
public:
    void TakePicture(SV::ImageRef& ref, const SV::MergeRequest&) override
    {
        std::lock_guard<std::mutex> g(m_);
        shown_.push_back(ref->At(3, 0).r);
        held_.Swap(ref);
    }
    std::vector<int> Shown()
    {
        std::lock_guard<std::mutex> g(m_);
        return shown_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_);
        held_.Release();
    }

private:
    std::mutex m_;
    std::vector<int> shown_;
    SV::ImageRef held_;
};

class CursorLog {
public:
    SV::Merger::CursorSink Sink()
    {
        return [this](bool busy) {
            std::lock_guard<std::mutex> g(m_);
            log_.push_back(busy);
        };
    }
    std::vector<bool> Log()
    {
        std::lock_guard<std::mutex> g(m_);
        return log_;
    }

private:
    std::mutex m_;
    std::vector<bool> log_;
};

class MergerTest : public ::testing::Test {
protected:
    MergerTest() : cache(frames.Reader())
    {
        cache.SetQuotaBytes(1u << 20);
        for (int i = 0; i < 3; ++i)
            frames.Add(Name(i), FakeFrame{4, 3, {0, 0, std::uint8_t(100 + i), 255}});
    }
    ~MergerTest() override { back.Clear(); }
    // Appended: a literal put before a temporary string draws a false
    // -Wrestrict from GCC 12 at -O3.
    static std::string Name(int i) { return std::string("u").append(std::to_string(i)).append(".tga"); }
    static SV::MergeRequest Request(int i) { return MaskedRequest(Name(i)); }
    std::shared_ptr<track_test::Gate> Hold(int i)
    {
        auto gate = std::make_shared<track_test::Gate>();
        frames.Hold(Name(i), gate);
        return gate;
    }

    FakeFrames frames;
    SV::Cache cache;
    BackBuffer back;
    CursorLog cursor;
    track_test::ReportCapture reports;
};

TEST_F(MergerTest, OnlyTheNewestRequestIsShown)
{
    auto gate = Hold(0);
    SV::Merger merger(back, cache, cursor.Sink());
    merger.Put(Request(0));
    ASSERT_TRUE(frames.started.WaitFor(1));
    merger.Put(Request(1)); // cancels the merge in work
    merger.Put(Request(2)); // replaces the waiting request
    EXPECT_TRUE(merger.Cancelled());
    gate->Open();
    merger.WaitIdle();
    EXPECT_EQ(back.Shown(), std::vector<int>{102});
    EXPECT_EQ(frames.Reads(), (std::vector<std::string>{"u0.tga", "u2.tga"}));
    // The cancelled merge leaves the cursor busy for the next one.
    EXPECT_EQ(cursor.Log(), (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(cache.ContainsDerived(Request(0)));
}

TEST_F(MergerTest, TheSameRequestInWorkIsLeftAloneAndACachedOneIsShownAgain)
{
    auto gate = Hold(0);
    SV::Merger merger(back, cache, cursor.Sink());
    merger.Put(Request(0));
    ASSERT_TRUE(frames.started.WaitFor(1));
    merger.Put(Request(0));
    EXPECT_FALSE(merger.Cancelled());
    gate->Open();
    merger.WaitIdle();
    EXPECT_EQ(back.Shown(), std::vector<int>{100});
    EXPECT_EQ(cursor.Log(), (std::vector<bool>{true, false}));

    // Put again once done: the cached picture, without the busy cursor.
    merger.Put(Request(0));
    merger.WaitIdle();
    EXPECT_EQ(back.Shown(), (std::vector<int>{100, 100}));
    EXPECT_EQ(cursor.Log(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(cache.GetStats().builds, 1u);
}

TEST_F(MergerTest, AFailedMergeIsReportedNeverShownAndMergedAgainWhenAskedAgain)
{
    const SV::MergeRequest missing = MaskedRequest("late.tga");
    SV::Merger merger(back, cache, cursor.Sink());
    merger.Put(missing);
    merger.WaitIdle();
    EXPECT_TRUE(back.Shown().empty());
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"could not read file: late.tga"});
    EXPECT_EQ(cursor.Log(), (std::vector<bool>{true, false}));

    frames.Add("late.tga", FakeFrame{4, 3, {0, 0, 42, 255}});
    merger.Put(missing);
    merger.WaitIdle();
    EXPECT_EQ(back.Shown(), std::vector<int>{42});
    EXPECT_EQ(cursor.Log(), (std::vector<bool>{true, false, true, false}));

    // An underlay of the wrong size: reported with its text, cursor normal.
    frames.Add("big.tga", FakeFrame{8, 3});
    merger.Put(MaskedRequest("big.tga"));
    merger.WaitIdle();
    ASSERT_EQ(reports.Texts().size(), 2u);
    EXPECT_EQ(reports.Texts()[1], "Bad size of image big.tga - 8x3, expected - 4x3");
    EXPECT_EQ(cursor.Log().back(), false);
    EXPECT_EQ(back.Shown().size(), 1u);
}

TEST_F(MergerTest, ARequestEqualToADrainedOneIsMergedAgain)
{
    auto gate = Hold(0);
    SV::Merger merger(back, cache, cursor.Sink());
    merger.Put(Request(0));
    ASSERT_TRUE(frames.started.WaitFor(1));
    std::thread drain([&] { merger.Drain(); });
    while (!merger.Cancelled())
        std::this_thread::yield();
    // The cancelled merge is still in work; the same request must not be
    // taken as already under way.
    merger.Put(Request(0));
    gate->Open();
    drain.join();
    merger.WaitIdle();
    EXPECT_EQ(back.Shown(), std::vector<int>{100});
    EXPECT_EQ(cursor.Log().back(), false);
    EXPECT_EQ(cache.GetStats().builds, 2u);
}

TEST_F(MergerTest, DrainAndDestructionWaitForTheMergeInWorkAndShowNothing)
{
    auto gate = Hold(0);
    auto merger = std::make_unique<SV::Merger>(back, cache, cursor.Sink());
    merger->Put(Request(0));
    ASSERT_TRUE(frames.started.WaitFor(1));
    std::thread drain([&] { merger->Drain(); });
    while (!merger->Cancelled())
        std::this_thread::yield();
    gate->Open();
    drain.join();
    EXPECT_TRUE(merger->IsIdle());
    EXPECT_EQ(cursor.Log(), (std::vector<bool>{true, false}));

    auto gate1 = Hold(1);
    merger->Put(Request(1));
    ASSERT_TRUE(frames.started.WaitFor(2));
    SV::Merger* raw = merger.get();
    std::thread open([raw, gate1] {
        while (!raw->Cancelled())
            std::this_thread::yield();
        gate1->Open();
    });
    // The destructor cancels, waits for the merge, then ends the thread.
    merger.reset();
    open.join();
    EXPECT_TRUE(back.Shown().empty());
    EXPECT_EQ(cursor.Log().back(), false);
}

} // namespace

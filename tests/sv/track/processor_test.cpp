#include "tracking_fixture.h"

#include "sv/track/processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using track_test::FrameName;
using track_test::Gate;
using track_test::World;

segm::TrackingParams Fastest() { return track_test::FastestParams(3); }

// SV_DEBUG_DIR set to a fresh folder for the test's lifetime.
class DebugDir {
public:
    DebugDir()
    {
        char tmpl[] = "/tmp/sv_track_debug_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        ::setenv("SV_DEBUG_DIR", dir_.c_str(), 1);
    }
    ~DebugDir()
    {
        ::unsetenv("SV_DEBUG_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The "from A to B" lines of the log, as pairs of frame numbers.
    std::vector<std::pair<int, int>> Steps() const
    {
        std::vector<std::pair<int, int>> steps;
        const std::string log = Read("Sorvane.log");
        const std::string from = "\nfrom /synth/f", to = ".bmp to /synth/f";
        for (std::size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + 1)) {
            const std::size_t a = at + from.size();
            const std::size_t b = log.find(to, a);
            if (b == std::string::npos)
                break;
            steps.emplace_back(std::stoi(log.substr(a, b - a)), std::stoi(log.substr(b + to.size())));
        }
        return steps;
    }

private:
    std::string dir_;
};

TEST(Processor, PostsBackwardThenForwardThenIdleAndStoresEveryFrame)
{
    World w;
    w.MakeFrames(12, 5, synth::TranslationMotion(), 64, 64);
    SVSegment* s = w.AddSegment(5, 0, 12, Fastest(), 16, 16, 48, 48);
    w.Run(s);
    EXPECT_EQ(w.Statuses(s), (std::vector<int>{1, 3, 2, 0}));
    const SVSegmentData data = s->CopyData();
    EXPECT_EQ(data.backward.size(), 5u);
    EXPECT_EQ(data.forward.size(), 7u);
    EXPECT_EQ(s->GetDataSpan(), My::Span(0, 12));
    EXPECT_TRUE(w.shell.boxes.empty());
}

TEST(Processor, PassesWithNothingToDoPostNoStatus)
{
    World w;
    w.MakeFrames(8, 0, synth::TranslationMotion(), 64, 64);
    // Key at the first frame: no backward pass.
    SVSegment* first = w.AddSegment(0, 0, 4, Fastest(), 16, 16, 48, 48);
    w.Run(first);
    EXPECT_EQ(w.Statuses(first), (std::vector<int>{1, 2, 0}));
    // Everything known already: only the end of the job.
    w.processor->Enqueue(first);
    w.Finish();
    EXPECT_EQ(w.Statuses(first), (std::vector<int>{1, 2, 0, 1, 0}));
}

TEST(Processor, ReferencesSitAtThePitchAndThePrefetcherRunsTwoAhead)
{
    DebugDir debug;
    World w;
    w.MakeFrames(17, 8, synth::TranslationMotion(), 48, 48, 0.5);
    {
        SVSegment* forward = w.AddSegment(0, 0, 17, Fastest(), 12, 12, 36, 36);
        w.Run(forward);
        std::vector<std::pair<int, int>> expected;
        for (int n = 1; n <= 16; ++n)
            expected.emplace_back(n <= 7 ? 0 : n <= 14 ? 7 : 14, n);
        EXPECT_EQ(debug.Steps(), expected);
        // The key frame first, then each target once, in order. The key
        // frame and the first three targets are asked for before the key
        // frame is read; every later one while the target two before it is
        // still unread (the cache has read the key frame and the targets
        // before that one, a reference being a tracked target).
        std::vector<std::string> requested = {FrameName(0)};
        std::vector<std::uint64_t> reads = {0};
        for (int n = 1; n <= 16; ++n) {
            requested.push_back(FrameName(n));
            reads.push_back(n <= 3 ? 0u : std::uint64_t(n - 2));
        }
        EXPECT_EQ(w.prefetcher.Requested(), requested);
        EXPECT_EQ(w.prefetcher.ReadsBefore(), reads);
        // One row per tracked frame; "Fastest" never finds anything strange.
        const std::string table = debug.Read("Discrepancy.txt");
        EXPECT_EQ(table.rfind("Frame\tsqr(Discr)\tStrange\n", 0), 0u);
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 17);
        EXPECT_EQ(table.find("\t1\n"), std::string::npos);
    }
    {
        SVSegment* backward = w.AddSegment(16, 0, 17, Fastest(), 12, 12, 36, 36);
        w.Run(backward);
        std::vector<std::pair<int, int>> expected;
        for (int n = 1; n <= 16; ++n)
            expected.emplace_back(16 - (n <= 7 ? 0 : n <= 14 ? 7 : 14), 16 - n);
        EXPECT_EQ(debug.Steps(), expected);
        // The second job's table replaced the first's.
        const std::string table = debug.Read("Discrepancy.txt");
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 17);
        EXPECT_NE(table.find(FrameName(0) + "\t"), std::string::npos);
    }
    {
        // Both directions: the backward pass asks for the forward pass's
        // first targets with its last frames, and that pass, which starts
        // from the key frame prepared already, does not ask again.
        const std::size_t before = w.prefetcher.Requested().size();
        SVSegment* both = w.AddSegment(11, 7, 15, Fastest(), 12, 12, 36, 36);
        w.Run(both);
        const std::vector<std::string> all = w.prefetcher.Requested();
        const std::vector<std::string> requested(all.begin() + std::ptrdiff_t(before), all.end());
        std::vector<std::string> expected;
        for (int f : {11, 10, 9, 8, 7, 12, 13, 14})
            expected.push_back(FrameName(f));
        EXPECT_EQ(requested, expected);
    }
}

TEST(Processor, ResumedJobPicksTheReferenceItWouldHaveUsed)
{
    DebugDir debug;
    World w;
    w.MakeFrames(14, 0, synth::TranslationMotion(), 48, 48, 0.5);
    SVSegment* s = w.AddSegment(0, 0, 10, Fastest(), 12, 12, 36, 36);
    w.Run(s);
    ASSERT_EQ(s->GetDataSpan(), My::Span(0, 10));
    s->SetTimeSpan(0, 14);
    const std::size_t before = w.prefetcher.Requested().size();
    w.Run(s);
    // The reference is read again, asked for before the targets.
    const std::vector<std::string> all = w.prefetcher.Requested();
    const std::vector<std::string> requested(all.begin() + std::ptrdiff_t(before), all.end());
    std::vector<std::string> expected;
    for (int f : {7, 10, 11, 12, 13})
        expected.push_back(FrameName(f));
    EXPECT_EQ(requested, expected);
    const auto steps = debug.Steps();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.front(), std::make_pair(7, 10));
    EXPECT_EQ(steps.back(), std::make_pair(7, 13));
}

TEST(Processor, PitchZeroFromAProjectMakesEveryFrameAReference)
{
    DebugDir debug;
    World w;
    w.MakeFrames(5, 0, synth::TranslationMotion(), 48, 48, 0.5);
    SVSegment* s = w.AddSegment(0, 0, 5, Fastest(), 12, 12, 36, 36);
    segm::TrackingParams p = Fastest();
    p.MaskGenerationPitch = 0;
    s->LoadFields(0, My::Span(0, 5), p);  // stored as it is, unclamped
    w.Run(s);
    EXPECT_EQ(debug.Steps(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
}

TEST(Processor, CancelStopsTheJobWithoutAForwardPass)
{
    World w;
    w.MakeFrames(12, 8, synth::TranslationMotion(), 48, 48);
    Gate gate;
    w.store.Hold(FrameName(3), &gate);
    SVSegment* s = w.AddSegment(8, 0, 12, Fastest(), 12, 12, 36, 36);
    ASSERT_TRUE(s->Process());
    ASSERT_TRUE(w.store.arrived.WaitFor(1));
    s->StopProcessing();
    gate.Open();
    w.Finish();
    EXPECT_EQ(w.Statuses(s), (std::vector<int>{1, 3, 0}));
    const SVSegmentData data = s->CopyData();
    // Frames 7 to 4 were stored before the stop was seen.
    EXPECT_EQ(data.backward.size(), 4u);
    EXPECT_EQ(data.forward.size(), 1u);
    EXPECT_EQ(s->GetDataSpan(), My::Span(4, 9));
}

TEST(Processor, LostObjectIsReportedWithItsFrameNumberAndTheForwardPassFollows)
{
    World w;
    w.MakeFrames(30, 19, synth::TranslationMotion(), 48, 48);
    w.comp->StoreStartFrame(1);
    SVSegment* s = w.AddSegment(19, 10, 26, Fastest(), 12, 12, 36, 36);
    // Offsets 1 to 7 backward are known; the one at 7 (frame 12) carries the
    // mask out of the picture, so that frame cannot become a reference.
    auto data = std::make_shared<SVSegmentData>();
    for (int n = 1; n <= 7; ++n)
        data->backward.push_back(n == 7 ? types::affine::translation(1000, 0) : types::affine());
    s->SetData(data);
    w.Run(s);
    ASSERT_EQ(w.shell.boxes.size(), 1u);
    EXPECT_EQ(w.shell.boxes[0], "Object leaved the scene\n(or tracking process lost it)\nat frame # 13");
    EXPECT_EQ(w.shell.icons[0], SV::MessageIcon::Information);
    EXPECT_EQ(w.Statuses(s), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(s->GetDataSpan(), My::Span(12, 26));
}

TEST(Processor, ReadErrorEndsTheJobReportsOnceAndTheNextSegmentRuns)
{
    World w;
    w.MakeFrames(10, 5, synth::TranslationMotion(), 48, 48);
    w.store.Fail(FrameName(3));
    SVSegment* broken = w.AddSegment(5, 0, 10, Fastest(), 12, 12, 36, 36);
    SVSegment* fine = w.AddSegment(5, 4, 10, Fastest(), 12, 12, 36, 36);
    ASSERT_TRUE(broken->Process());
    ASSERT_TRUE(fine->Process());
    w.Finish();
    EXPECT_EQ(w.Statuses(broken), (std::vector<int>{1, 3, 0}));
    // Shown on the main thread, once.
    EXPECT_EQ(w.shell.boxes, (std::vector<std::string>{"cannot read " + FrameName(3)}));
    EXPECT_EQ(w.shell.icons, (std::vector<SV::MessageIcon>{SV::MessageIcon::Exclamation}));
    EXPECT_EQ(w.Statuses(fine), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(fine->GetDataSpan(), My::Span(4, 10));
}

TEST(Processor, ShutdownWithQueuedSegmentsLeavesThemIdle)
{
    auto w = std::make_unique<World>();
    w->MakeFrames(8, 4, synth::TranslationMotion(), 48, 48);
    Gate gate;
    w->store.Hold(FrameName(3), &gate);
    SVSegment* a = w->AddSegment(4, 0, 8, Fastest(), 12, 12, 36, 36);
    SVSegment* b = w->AddSegment(4, 0, 8, Fastest(), 12, 12, 36, 36);
    ASSERT_TRUE(a->Process());
    ASSERT_TRUE(b->Process());
    ASSERT_TRUE(w->store.arrived.WaitFor(1));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    // Stopping cancels the job in work and hands the waiting one out
    // cancelled: both end with status 0.
    w->processor->Stop();
    opener.join();
    w->messages.Drain();
    EXPECT_EQ(w->Statuses(a).back(), 0);
    EXPECT_EQ(w->Statuses(b), (std::vector<int>{1, 0}));
}

// Every motion model on its own motion: the corners of the mask's box land
// within 0.05 pixel (mean) of where the known motion puts them.
struct ModelCase {
    const char* name;
    segm::TransformClass model;
    synth::Motion motion;
};

class TrackingAccuracy : public ::testing::TestWithParam<ModelCase> {};

TEST_P(TrackingAccuracy, MeanCornerErrorAtMostFiveHundredthsOfAPixel)
{
    const ModelCase& c = GetParam();
    World w(0);
    const int frames = 20, key = 10;
    w.MakeFrames(frames, key, c.motion, 96, 96);
    segm::TrackingParams p = segm::ParamDefaults();
    p.MotionModel = c.model;
    SVSegment* s = w.AddSegment(key, 0, frames, p, 28, 28, 68, 68);
    w.Run(s);
    ASSERT_EQ(s->GetDataSpan(), My::Span(0, frames));
    double sum = 0, worst = 0;
    for (int f = 0; f < frames; ++f) {
        if (f == key)
            continue;
        const double e = synth::CornerError(s->GetTransformAt(f), w.Truth(c.motion, f - key), 28, 28, 67, 67);
        sum += e;
        worst = std::max(worst, e);
    }
    const double mean = sum / (frames - 1);
    EXPECT_LE(mean, 0.05) << c.name << " worst " << worst;
    RecordProperty("mean_corner_error", std::to_string(mean));
}

INSTANTIATE_TEST_SUITE_P(Models, TrackingAccuracy,
                         ::testing::Values(ModelCase{"Translation", segm::Translation, synth::TranslationMotion()},
                                           ModelCase{"Rigid", segm::Rigid, synth::RigidMotion()},
                                           ModelCase{"RigidScale", segm::RigidScale, synth::RigidScaleMotion()},
                                           ModelCase{"Affine", segm::Affine, synth::AffineMotion()}),
                         [](const ::testing::TestParamInfo<ModelCase>& param_info) { return std::string(param_info.param.name); });

// Whole sequences tracked with the frames read and converted ahead by the
// prefetcher, and with every frame converted on the processing thread: the
// transformations, the log and the table are the same bytes on 1, 2 and all
// threads. The mask touches the frame's left and top edges; a pitch of 3
// moves the reference in both directions.
TEST(TrackingThreads, FramesConvertedAheadGiveTheSameSequenceLogAndTable)
{
    struct Run {
        SVSegmentData data;
        std::string log, table;
    };
    const auto track = [](unsigned threads, bool read_ahead) {
        DebugDir debug;
        Run r;
        {
            World w(threads, read_ahead);
            w.MakeFrames(11, 5, synth::AffineMotion(), 64, 48);
            segm::TrackingParams p = segm::ParamDefaults();
            p.MaskGenerationPitch = 3;
            SVSegment* s = w.AddSegment(5, 0, 11, p, 0, 0, 40, 36);
            w.Run(s);
            r.data = s->CopyData();
            if (read_ahead) {
                // The job's copies went with it.
                EXPECT_EQ(w.reading_prefetcher->Converted().ReadyCount(), 0u);
                EXPECT_EQ(w.reading_prefetcher->Converted().SpareCount(), 0u);
            }
        }
        r.log = debug.Read("Sorvane.log");
        r.table = debug.Read("Discrepancy.txt");
        return r;
    };
    const Run want = track(1, false);
    ASSERT_FALSE(want.log.empty());
    for (unsigned threads : {1u, 2u, 0u}) {
        const Run got = track(threads, true);
        EXPECT_TRUE(got.data == want.data) << threads << " threads";
        EXPECT_EQ(got.log, want.log) << threads << " threads";
        EXPECT_EQ(got.table, want.table) << threads << " threads";
    }
}

TEST(TrackingThreads, PoolGivesBitIdenticalTransformations)
{
    std::vector<SVSegmentData> results;
    for (unsigned threads : {1u, 4u}) {
        World w(threads);
        w.MakeFrames(8, 3, synth::AffineMotion(), 64, 64);
        segm::TrackingParams p = segm::ParamDefaults();
        p.MotionEstimation = segm::Intensive;
        SVSegment* s = w.AddSegment(3, 0, 8, p, 16, 16, 48, 48);
        w.Run(s);
        results.push_back(s->CopyData());
    }
    EXPECT_TRUE(results[0] == results[1]);
}

} // namespace

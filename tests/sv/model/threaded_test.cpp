// A real processing thread against the main thread: appends under the
// segment's lock while the main thread drains messages and reads
// transformations; stops and closes with messages still queued.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model_fixture.h"
#include "sv/model/segment_actions.h"

using namespace model_test;
using types::affine;

namespace {

// The tracking driver's loop in small: each queued segment is tracked
// forward, then backward, `count` frames each, unless stopped.
class Worker {
public:
    Worker(SV::BasicProcessingQueue& queue, int count, bool slow)
        : queue_(queue), count_(count), slow_(slow), thread_([this] { run(); })
    {
    }
    ~Worker()
    {
        queue_.Shutdown();
        thread_.join();
    }
    std::atomic<int> appended{0};

private:
    void run()
    {
        while (SVSegment* s = queue_.TakeNext()) {
            // Read once: key frame and mask do not change while queued.
            const int key = s->GetKeyFrame();
            My::Span span(key, key + 1);
            for (int direction : {1, 0}) {
                PostAppMessage(new SegmentStatusMessage(s, direction == 1 ? 2 : 3));
                for (int i = 1; i <= count_ && !queue_.StopRequested(); ++i) {
                    const double d = direction == 1 ? i : -i;
                    s->AppendTransform(direction, span, affine(d, 0.5 * d, 1, 0.001 * d, 0, 1));
                    ++appended;
                    if (slow_)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            PostAppMessage(new SegmentStatusMessage(s, 0));
            queue_.Finish();
        }
    }

    SV::BasicProcessingQueue& queue_;
    int count_;
    bool slow_;
    std::thread thread_;
};

struct Threaded : ::testing::Test {
    SV::MainThreadQueue messages;
    SV::BasicProcessingQueue processor;
    void SetUp() override { SV::SetAppMessageQueue(&messages); }
    void TearDown() override { SV::SetAppMessageQueue(nullptr); }
};

} // namespace

TEST_F(Threaded, AppendsInBothDirectionsWhileTheMainThreadReads)
{
    World w(&processor);
    w.LoadFrames(500);
    SVSegment* s = w.AddSegment(250, 0, 500);
    w.view.play_mode = SV::PreviewView::follow_tracking;
    Worker worker(processor, 200, false);
    ASSERT_TRUE(s->Process());
    double sink = 0;
    int rounds = 0;
    while (s->IsQueued() || messages.Pending() > 0 || !processor.IsIdle()) {
        messages.Drain();
        for (int f = 0; f < 500; f += 37)
            sink += s->GetTransformAt(f).x;
        sink += w.comp->TransformBetween(100, 400).x;
        ++rounds;
        messages.WaitForMessage(std::chrono::milliseconds(1));
    }
    messages.Drain();
    EXPECT_GT(rounds, 0);
    EXPECT_TRUE(std::isfinite(sink));
    EXPECT_EQ(s->GetDataSpan(), My::Span(50, 451));
    EXPECT_EQ(s->GetTransformAt(450), affine(200, 100, 1, 0.2, 0, 1));
    EXPECT_EQ(s->GetTransformAt(50), affine(-200, -100, 1, -0.2, 0, 1));
    EXPECT_FALSE(s->IsQueued());
    // Following the tracking, the time cursor ends where the preview stopped.
    EXPECT_EQ(w.comp->GetCurrentFrame(), w.comp->GetDisplayFrame());
    EXPECT_EQ(w.comp->GetDisplayFrame(), 50);
}

TEST_F(Threaded, DeletingATrackedSegmentStopsItFirst)
{
    World w(&processor);
    w.LoadFrames(5000);
    w.AddSegment(2500, 0, 5000);
    w.comp->SetActiveSegment(0);
    Worker worker(processor, 2000, true);
    ASSERT_TRUE(w.comp->GetActive()->Process());
    while (worker.appended.load() < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(w.comp->ExecuteAction(new DeleteSegmentAction(w.comp.get())));
    EXPECT_TRUE(processor.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(w.comp->GetSegmentCount(), 0);
    // The deleted segment's messages (none should be left) find nothing.
    messages.Drain();
    w.comp->GetUndoQueue().Undo();
    ASSERT_EQ(w.comp->GetSegmentCount(), 1);
    EXPECT_FALSE(w.comp->GetSegment(0)->IsQueued());
    EXPECT_LT(worker.appended.load(), 4000);
}

TEST_F(Threaded, ClosingWithMessagesPendingDropsThem)
{
    World w(&processor);
    w.LoadFrames(600);
    SVSegment* s = w.AddSegment(300, 0, 600);
    SVSegment* t = w.AddSegment(100, 0, 600);
    {
        Worker worker(processor, 200, false);
        ASSERT_TRUE(s->Process());
        ASSERT_TRUE(t->Process());
        // Nothing is drained while the worker runs.
        while (worker.appended.load() < 400)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(messages.Pending(), 100u);
        w.comp->Close();
        EXPECT_TRUE(processor.IsIdle());
    }
    EXPECT_EQ(w.comp->GetSegmentCount(), 0);
    messages.Drain();
    EXPECT_EQ(messages.Pending(), 0u);
    EXPECT_FALSE(w.comp->IsModified());
    // The same with the composition itself gone.
    w.LoadFrames(50);
    SVSegment* u = w.AddSegment(20, 0, 50);
    PostAppMessage(new SegmentDataSpanMessage(u, 10, 30, 29));
    PostAppMessage(new SegmentStatusMessage(u, 0));
    w.comp.reset();
    messages.Drain();
}

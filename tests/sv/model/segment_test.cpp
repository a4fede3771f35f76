/*
 * Exercises a single segment inside a small composition, from its default time span to tracking
 * data, parameters, processing and mask editing. Tracking data is a backward and a forward list of
 * transforms counted outwards from the key frame, and frames beyond it are extrapolated from the
 * outermost stored motions. Expected transforms are worked out point by point with local
 * arithmetic, so the library's own product and inverse are not used to check themselves. Tests
 * that append data need a message queue installed first and drained afterwards, because the
 * segment's data span changes only when the messages run.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "sv/model/segment.h"

using namespace model_test;
using types::affine;

namespace {

// The inverse written out from the formula, independent of the header's.
affine hand_inverse(const affine& t)
{
    // There is no guard for a zero determinant, so pass invertible transforms only. For R it is
    // 0.98 * 0.98 + 0.17 * 0.17 = 0.9893.
    const double det = t.xx * t.yy - t.xy * t.yx;
    return affine((-t.yy * t.x + t.xy * t.y) / det, (t.yx * t.x - t.xx * t.y) / det, t.yy / det, -t.xy / det,
                  -t.yx / det, t.xx / det);
}

struct Pt {
    double x, y;
};

Pt map(const affine& t, Pt p)
{
    return {t.xx * p.x + t.xy * p.y + t.x, t.yx * p.x + t.yy * p.y + t.y};
}

// Applies the chain to points one transform at a time, so no assumption about the order of
// operator* enters. The three points do not lie on one line, and agreement at all of them
// therefore fixes the whole affine map.
void expect_maps(const affine& got, const std::vector<affine>& chain_last_first_applied)
{
    // chain[0] is applied first.
    for (Pt p : {Pt{0, 0}, Pt{10, -3}, Pt{-7, 25}}) {
        Pt want = p;
        for (const affine& t : chain_last_first_applied)
            want = map(t, want);
        const Pt have = map(got, p);
        // The tolerance grows with the coordinate: 1e-9 near zero, about 1e-6 at 1000.
        EXPECT_NEAR(have.x, want.x, 1e-9 * (1 + std::abs(want.x)));
        EXPECT_NEAR(have.y, want.y, 1e-9 * (1 + std::abs(want.y)));
    }
}

// Two motions that do not commute: a rotation with scale, and a shear.
const affine R(1.5, -0.5, 0.98, -0.17, 0.17, 0.98);
const affine H(-2.0, 0.75, 1.0, 0.2, 0.0, 1.05);

} // namespace

TEST(Segment, NewSegmentCoversElevenFramesInsideTheComposition)
{
    World w;
    w.LoadFrames(100);
    SVSegment a(w.comp.get(), 2), b(w.comp.get(), 97), c(w.comp.get(), 45);
    // The default is five frames either side of the key, cut to the composition: key 2 would give
    // [-3, 8) and becomes [0, 8); key 97 would give [92, 103) and ends at 100.
    EXPECT_EQ(a.GetTimeSpan(), My::Span(0, 8));
    EXPECT_EQ(b.GetTimeSpan(), My::Span(92, 100));
    c.SetTimeSpan(50, 40);
    // The span always keeps the key frame: 50 is pulled down to 45 and 40 up to 46, leaving just
    // the key from a reversed request.
    EXPECT_EQ(c.GetTimeSpan(), My::Span(45, 46));
    EXPECT_EQ(a.GetDataSpan(), My::Span(2, 3));
    EXPECT_EQ(a.GetParams(), w.comp->GetDefaultParams());
    EXPECT_EQ(a.GetParams(), segm::ParamDefaults());
}

TEST(Segment, InsideTheDataTheStoredTransformIsReturned)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    // The first list runs backwards from the key, so R is frame 9 and H frame 8; the second runs
    // forwards, with H at 11 and R at 12. The key itself is the identity.
    s.SetData(make_data({R, H}, {H, R}));
    EXPECT_EQ(s.GetDataSpan(), My::Span(8, 13));
    EXPECT_EQ(s.GetTransformAt(9), R);
    EXPECT_EQ(s.GetTransformAt(8), H);
    EXPECT_EQ(s.GetTransformAt(10), affine());
    EXPECT_EQ(s.GetTransformAt(12), R);
}

TEST(Segment, ExtrapolationContinuesTheLastPerFrameMotion)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    const affine f1 = H, f2 = R * H; // frames 11 and 12
    const affine b1 = R, b2 = H * R; // frames 9 and 8
    s.SetData(make_data({b1, b2}, {f1, f2}));

    // After: frame 15 is three steps of f2 after inverse f1 past frame 12.
    const affine inv_f1 = hand_inverse(f1);
    // The three steps, 15 - 12, are applied first and the stored frame 12 last. As the motions do
    // not commute, the other order would move the points elsewhere.
    expect_maps(s.GetTransformAt(15), {inv_f1, f2, inv_f1, f2, inv_f1, f2, f2});
    // Before: frame 5 is three steps of b2 after inverse b1 before frame 8.
    const affine inv_b1 = hand_inverse(b1);
    expect_maps(s.GetTransformAt(5), {inv_b1, b2, inv_b1, b2, inv_b1, b2, b2});
}

TEST(Segment, ExtrapolationFromOneStoredFrameRepeatsIt)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    s.SetData(make_data({R}, {H}));
    // forward = [I, H]: frame 10 + 5 is H to the power 5.
    expect_maps(s.GetTransformAt(15), {H, H, H, H, H});
    // backward = [R]: frame 10 - 4 is R to the power 4.
    expect_maps(s.GetTransformAt(6), {R, R, R, R});
}

TEST(Segment, WithoutDataOutsideTheKeyTheIdentity)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    EXPECT_EQ(s.GetTransformAt(3), affine());
    EXPECT_EQ(s.GetTransformAt(25), affine());
    EXPECT_EQ(s.GetTransformAt(-1000000), affine());
}

TEST(Segment, SingularStepsExtrapolateWithoutInfinities)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    // The linear part is all zero, so its determinant is 0 and inverting it would divide by zero.
    // It sits at frame 11, just before the last stored frame 12.
    const affine collapsed(3, 4, 0, 0, 0, 0);
    s.SetData(make_data({}, {collapsed, R}));
    const affine t = s.GetTransformAt(20);
    for (double v : {t.x, t.y, t.xx, t.xy, t.yx, t.yy})
        EXPECT_TRUE(std::isfinite(v));
    // A collapsed previous frame has no inverse: the step is the last
    // frame's own transformation, so frame 20 is R to the power 9.
    expect_maps(t, std::vector<affine>(9, R));
}

TEST(Segment, AppendTransformMovesTheCallersSpanAndReportsTheFrame)
{
    World w;
    w.LoadFrames(30);
    SV::MainThreadQueue queue;
    SV::SetAppMessageQueue(&queue);
    SVSegment s(w.comp.get(), 10);
    // Nine forward transforms fill frames 11 to 19, so the data span starts as [10, 20).
    s.SetData(make_data(std::vector<affine>(0), std::vector<affine>(9)));
    My::Span span(10, 20);
    // Direction 0 extends the caller's span at the front, 10 to 9; direction 1 below extends it at
    // the back, 20 to 21.
    s.AppendTransform(0, span, R);
    EXPECT_EQ(span, My::Span(9, 20));
    span = My::Span(10, 20);
    s.AppendTransform(1, span, H);
    EXPECT_EQ(span, My::Span(10, 21));
    // Not before the messages run on the main thread.
    EXPECT_EQ(s.GetDataSpan(), My::Span(10, 20));
    w.view.play_mode = SV::PreviewView::follow_tracking;
    queue.Drain();
    EXPECT_EQ(s.GetDataSpan(), My::Span(10, 21));
    // In follow mode the preview moves to the frame just appended, the last one in [10, 21).
    EXPECT_EQ(w.comp->GetDisplayFrame(), 20);
    EXPECT_TRUE(w.comp->IsModified());
    // The queue is local, so the global pointer to it must be cleared before it goes out of scope.
    SV::SetAppMessageQueue(nullptr);
}

TEST(Segment, ProcessRefusesEmptyAndFullMasks)
{
    // Declared before the world so that it outlives it. No thread takes work from it here, so a
    // queued segment stays queued until stopped.
    SV::BasicProcessingQueue processor;
    World w(&processor);
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    img::Bitmap mask(w.comp->GetWidth(), w.comp->GetHeight());
    mask.Fill(false);
    s.SetMask(mask);
    EXPECT_FALSE(s.Process());
    mask.Fill(true);
    s.SetMask(mask);
    EXPECT_FALSE(s.Process());
    ASSERT_EQ(w.shell.boxes.size(), 2u);
    EXPECT_EQ(w.shell.boxes[1].text, "Segment mask is empty.");
    EXPECT_EQ(w.shell.boxes[1].icon, SV::MessageIcon::Exclamation);
    // One cleared pixel is enough: the mask is then neither empty nor full, and processing is
    // accepted.
    mask.Set(0, 0, false);
    s.SetMask(mask);
    EXPECT_TRUE(s.Process());
    EXPECT_EQ(s.GetQueued(), 1);
    EXPECT_FALSE(s.Process()); // already queued
    EXPECT_FALSE(processor.IsIdle());
    s.StopProcessing();
    EXPECT_EQ(s.GetQueued(), 0);
    EXPECT_TRUE(processor.IsIdle());
}

TEST(Segment, ParamsAreClampedAndEqualValuesDoNothing)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    segm::TrackingParams p;
    p.InitialSearchRadius = 250;
    p.IterationLimit = -5;
    p.Lambda = 1.5f;
    s.SetParams(p);
    EXPECT_EQ(s.GetParams().InitialSearchRadius, 100u);
    EXPECT_EQ(s.GetParams().IterationLimit, -1);
    EXPECT_EQ(s.GetParams().Lambda, 1.0f);
    const int refreshes = w.panel.refreshes;
    s.SetParams(p); // clamps to what is stored
    EXPECT_EQ(w.panel.refreshes, refreshes);
}

TEST(Segment, TrimDataKeepsOnlyTheTimeSpan)
{
    World w;
    w.LoadFrames(30);
    SVSegment s(w.comp.get(), 10);
    s.SetData(make_data({R, R, R, R}, {H, H, H, H, H}));
    s.SetTimeSpan(8, 13);
    EXPECT_EQ(s.GetDataSpan(), My::Span(6, 16));
    // Holding the old pointer shows that trimming installs a new data object and does not alter
    // the one a reader may still have.
    SVSegmentDataPtr before = s.GetData();
    s.TrimData();
    EXPECT_EQ(s.GetDataSpan(), My::Span(8, 13));
    EXPECT_EQ(before->GetSpan(10), My::Span(6, 16)); // the old object is untouched
    // Trimming to [8, 13) leaves frames 11 and 12 ahead, but the forward list also stores the
    // key's identity at its head, hence 3. The backward list has no such entry and holds frames 9
    // and 8.
    EXPECT_EQ(s.CopyData().forward.size(), 3u);
    EXPECT_EQ(s.CopyData().backward.size(), 2u);
}

TEST(Segment, AttachChecksMaskSizeAndKeyFrame)
{
    World w;
    w.LoadFrames(30);
    SVSegment s;
    // Loading accepts a key frame and span outside any composition; they are checked or clamped at
    // attachment, when the frame count is known.
    s.LoadFields(40, My::Span(-3, 50), segm::ParamDefaults());
    img::Bitmap mask(64, 48);
    s.SetMask(mask);
    try {
        s.AttachToComposition(w.comp.get());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "segment origin (40) out of the composition");
    }
    SVSegment t;
    t.LoadFields(3, My::Span(-3, 50), segm::ParamDefaults());
    t.SetMask(img::Bitmap(10, 20));
    try {
        t.AttachToComposition(w.comp.get());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "incompatible segment mask dimensions (10, 20)");
    }
    SVSegment u;
    u.LoadFields(3, My::Span(-3, 50), segm::ParamDefaults());
    u.SetMask(mask);
    u.AttachToComposition(w.comp.get());
    // An overlong span is no error, unlike a bad key or mask size: [-3, 50) is cut to the 30
    // frames.
    EXPECT_EQ(u.GetTimeSpan(), My::Span(0, 30));
}

TEST(Segment, MaskEditingIsRefusedWhileQueued)
{
    SV::BasicProcessingQueue processor;
    World w(&processor);
    w.LoadFrames(30);
    SVSegment* s = w.AddSegment(10, 5, 15);
    EventLog log;
    s->SetEventSink(&log);
    s->EditMask();
    EXPECT_TRUE(s->IsEdited());
    ASSERT_TRUE(s->Process()); // ends the editing
    EXPECT_FALSE(s->IsEdited());
    s->EditMask();
    EXPECT_FALSE(s->IsEdited());
    // Compared before processing is stopped, so the list covers events up to the refused edit.
    EXPECT_EQ(log.events, (std::vector<int>{2, 2, 2}));
    s->StopProcessing();
    // The log is destroyed before the world that owns the segment, so the segment must let go of
    // it first.
    s->SetEventSink(nullptr);
}

#include <gtest/gtest.h>

#include "model_fixture.h"

using namespace model_test;
using types::affine;

namespace {

struct Pt {
    double x, y;
};

Pt map(const affine& t, Pt p)
{
    return {t.xx * p.x + t.xy * p.y + t.x, t.yx * p.x + t.yy * p.y + t.y};
}

// Solves t(q) = p for q with Cramer's rule: a second, independent way of
// inverting.
Pt unmap(const affine& t, Pt p)
{
    const double det = t.xx * t.yy - t.xy * t.yx;
    const double px = p.x - t.x, py = p.y - t.y;
    return {(px * t.yy - t.xy * py) / det, (t.xx * py - t.yx * px) / det};
}

void expect_same_point(Pt a, Pt b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9 * (1 + std::abs(b.x)));
    EXPECT_NEAR(a.y, b.y, 1e-9 * (1 + std::abs(b.y)));
}

// A different, non-commuting motion for every frame.
affine motion(int frame, double seed)
{
    const double a = 0.03 * frame + seed;
    return affine(2.0 * frame - seed, 0.5 * frame * seed, std::cos(a) * (1 + 0.01 * frame), -std::sin(a),
                  std::sin(a) + 0.02 * seed, std::cos(a));
}

// Data of a segment keyed at key with its own motion in every frame of
// [first, last).
SVSegmentDataPtr data_over(int key, int first, int last, double seed)
{
    std::vector<affine> bw, fw;
    for (int f = key - 1; f >= first; --f)
        bw.push_back(motion(f, seed));
    for (int f = key + 1; f < last; ++f)
        fw.push_back(motion(f, seed));
    return make_data(bw, fw);
}

struct Overlap : ::testing::Test {
    World w;
    SVSegment* b = nullptr; // index 0 over [4, 10)
    SVSegment* a = nullptr; // index 1 over [0, 6)

    void SetUp() override
    {
        w.LoadFrames(10);
        b = w.AddSegment(7, 4, 10);
        a = w.AddSegment(2, 0, 6);
        a->SetData(data_over(2, 0, 6, 0.3));
        b->SetData(data_over(7, 4, 10, -0.4));
    }
};

} // namespace

TEST(TopPath, OneSegmentGivesItsRunAndTheVisibleSpanAroundTheMatchFrame)
{
    World w;
    w.LoadFrames(10);
    w.AddSegment(3, 2, 6);
    EXPECT_EQ(w.comp->GetTopPath(), (std::vector<int>{-1, -1, 0, 0, 0, 0, -1, -1, -1, -1}));
    EXPECT_EQ(w.comp->GetCuts(), (std::vector<int>{2, 6}));
    ASSERT_TRUE(w.comp->GetOverlay().Load({"/o/still_alpha.png"}, false));
    SVOverlay& o = w.comp->GetOverlay();
    struct Case {
        int match;
        My::Span visible;
    };
    for (Case c : {Case{3, {2, 6}}, Case{7, {0, 0}}, Case{1, {0, 0}}}) {
        o.SetMatchFrame(c.match);
        EXPECT_EQ(o.GetVisibleSpan(), c.visible) << c.match;
        EXPECT_EQ(o.GetTransformCache().size(), static_cast<std::size_t>(c.visible.length()));
    }
}

TEST(TopPath, JointsAndBoundariesDecideTheVisibleSpan)
{
    World w;
    w.LoadFrames(10);
    ASSERT_TRUE(w.comp->GetOverlay().Load({"/o/still_alpha.png"}, false));
    SVOverlay& o = w.comp->GetOverlay();
    SVSegment* b = w.AddSegment(7, 4, 10);
    SVSegment* a = w.AddSegment(2, 0, 6);
    EXPECT_EQ(w.comp->GetCuts(), (std::vector<int>{0, 4, 10}));
    EXPECT_TRUE(w.comp->IsJoint(4));
    o.SetMatchFrame(2);
    EXPECT_EQ(o.GetVisibleSpan(), My::Span(0, 10));

    a->SetTimeSpan(0, 5);
    b->SetTimeSpan(5, 10);
    EXPECT_EQ(w.comp->GetCuts(), (std::vector<int>{0, 5, 10}));
    EXPECT_FALSE(w.comp->IsJoint(5));
    EXPECT_EQ(o.GetVisibleSpan(), My::Span(0, 5));
    o.SetMatchFrame(7);
    EXPECT_EQ(o.GetVisibleSpan(), My::Span(5, 10));
}

TEST_F(Overlap, TransformBetweenHandsOverAtTheFirstFrameOfThePrioritySegment)
{
    // B has the lower index: both are evaluated at frame 4.
    const affine t = w.comp->TransformBetween(2, 8);
    for (Pt p : {Pt{0, 0}, Pt{12, -5}, Pt{-3, 40}}) {
        Pt q = unmap(a->GetTransformAt(2), p); // key frame of A
        q = map(a->GetTransformAt(4), q);      // frame 4
        q = unmap(b->GetTransformAt(4), q);    // key frame of B
        q = map(b->GetTransformAt(8), q);      // frame 8
        expect_same_point(map(t, p), q);
        // Backwards is the inverse.
        expect_same_point(map(w.comp->TransformBetween(8, 2), q), p);
    }
}

TEST_F(Overlap, TransformBetweenOnABoundaryUsesTheLastFrameOfTheEndingSegment)
{
    // A ends exactly where B begins; B (index 0) has priority, so the
    // handover is at 5, with A extrapolated one frame past its data.
    a->SetTimeSpan(0, 5);
    b->SetTimeSpan(5, 10);
    const affine t = w.comp->TransformBetween(1, 9);
    for (Pt p : {Pt{1, 2}, Pt{-8, 3}}) {
        Pt q = unmap(a->GetTransformAt(1), p);
        q = map(a->GetTransformAt(5), q);
        q = unmap(b->GetTransformAt(5), q);
        q = map(b->GetTransformAt(9), q);
        expect_same_point(map(t, p), q);
    }
    // Swapping the priorities moves the handover to frame 4 (A's last).
    {
        SVComp::ActiveSegmentGuard guard(*w.comp);
        std::swap(guard.GetSegmentList()[0], guard.GetSegmentList()[1]);
    }
    const affine u = w.comp->TransformBetween(1, 9);
    for (Pt p : {Pt{1, 2}, Pt{-8, 3}}) {
        Pt q = unmap(a->GetTransformAt(1), p);
        q = map(a->GetTransformAt(4), q);
        q = unmap(b->GetTransformAt(4), q);
        q = map(b->GetTransformAt(9), q);
        expect_same_point(map(u, p), q);
    }
}

TEST_F(Overlap, WithinOneRunItIsThatSegmentsRelativeMotion)
{
    const affine t = w.comp->TransformBetween(1, 3);
    const Pt p{4, 4};
    expect_same_point(map(t, p), map(a->GetTransformAt(3), unmap(a->GetTransformAt(1), p)));
    EXPECT_EQ(w.comp->TransformBetween(6, 6), affine());
}

TEST(TopPath, DegenerateInputsStayInRangeAndFinite)
{
    World w;
    // Empty composition.
    EXPECT_TRUE(w.comp->GetTopPath().empty());
    EXPECT_TRUE(w.comp->GetCuts().empty());
    EXPECT_EQ(w.comp->TransformBetween(0, 5), affine());
    EXPECT_FALSE(w.comp->WorkAreaPending());
    w.LoadFrames(10);
    // Frames without any segment, and frames outside the composition.
    EXPECT_EQ(w.comp->TransformBetween(-50, 500), affine());
    SVSegment* s = w.AddSegment(5, 2, 8);
    s->SetData(make_data({}, {affine(1, 1, 0, 0, 0, 0)})); // collapses frame 6
    const affine t = w.comp->TransformBetween(3, 7);
    const affine u = w.comp->TransformBetween(7, 3);
    for (double v : {t.x, t.y, t.xx, t.xy, t.yx, t.yy, u.x, u.y, u.xx, u.xy, u.yx, u.yy})
        EXPECT_TRUE(std::isfinite(v));
    // A run without a top segment between the frames is stepped over.
    w.AddSegment(1, 0, 1);
    EXPECT_NO_THROW(w.comp->TransformBetween(0, 9));
}

TEST(TopPath, WorkAreaPendingOnlyForQueuedSegmentsWithoutData)
{
    SV::BasicProcessingQueue processor;
    World w(&processor);
    w.LoadFrames(20);
    SVSegment* s = w.AddSegment(10, 5, 15);
    SVSegment* t = w.AddSegment(3, 0, 8);
    EXPECT_FALSE(w.comp->WorkAreaPending());
    ASSERT_TRUE(t->Process());
    // t's frames [0, 5) are t's alone (s covers [5, 15)): pending.
    EXPECT_TRUE(w.comp->WorkAreaPending());
    t->SetData(data_over(3, 0, 8, 0.1));
    EXPECT_FALSE(w.comp->WorkAreaPending());
    t->StopProcessing();
    ASSERT_TRUE(s->Process());
    EXPECT_TRUE(w.comp->WorkAreaPending());
    w.comp->SetWorkArea(16, 20);
    EXPECT_FALSE(w.comp->WorkAreaPending());
    w.comp->StopAllProcessing();
    EXPECT_FALSE(w.comp->AnyQueued());
}

#include "helpers.h"
#include "segm/log.h"
#include "segm/motion_approx.h"
#include "segm/motion_fit.h"
#include "segm/point_fit.h"
#include "segm/segment_stats.h"
#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace segm;

namespace {

// cols x rows segments of 2 x 2 pixels each.
Segmentation blocks(int cols, int rows)
{
    std::vector<std::string> pic(std::size_t(2 * rows), std::string(std::size_t(2 * cols), ' '));
    for (int y = 0; y < 2 * rows; ++y)
        for (int x = 0; x < 2 * cols; ++x)
            pic[std::size_t(y)][std::size_t(x)] = char('0' + (y / 2) * cols + x / 2);
    Segmentation s;
    build_from_key_image(s, segm::test::key_image(pic));
    return s;
}

} // namespace

TEST(MotionFit, UniformDisplacementForEveryModel)
{
    for (int model : {0, 2, 3, 4}) {
        Segmentation s = blocks(4, 3);
        reset_profiles(s, 5, false);
        for (SegmentRecord& r : s.segments) {
            r.bx = 2;
            r.by = -1;
            r.dx = 1;
            r.dy = -1;
        }
        std::ostringstream log;
        LogRedirect redirect(log);
        types::affine t(9, 9, 9, 9, 9, 9);
        EXPECT_TRUE(fit_motion_model(t, s, model));
        EXPECT_NEAR(t.x, 3, 1e-5) << model;
        EXPECT_NEAR(t.y, -2, 1e-5) << model;
        EXPECT_NEAR(t.xx, 1, 1e-6);
        EXPECT_NEAR(t.xy, 0, 1e-6);
        EXPECT_NEAR(t.yx, 0, 1e-6);
        EXPECT_NEAR(t.yy, 1, 1e-6);
        // Single-precision parameters.
        EXPECT_EQ(t.x, double(float(t.x)));
        const char* word = model == 0 ? "affine" : model == 2 ? "translation" : model == 3 ? "rigid" : "rigid+scale";
        std::ostringstream want;
        want << "Matching point sets with " << word << " motion...\n" << t << "\n";
        EXPECT_EQ(log.str(), want.str());
    }
    // Code 1 fits nothing and writes nothing.
    Segmentation s = blocks(4, 3);
    std::ostringstream log;
    LogRedirect redirect(log);
    types::affine t(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(fit_motion_model(t, s, 1));
    EXPECT_EQ(t, types::affine(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(log.str(), "");
}

TEST(MotionFit, CollinearCentroidsLeaveTheTransformation)
{
    Segmentation s;
    build_from_key_image(s, segm::test::key_image({"ABCDEFGHIJKL"}));
    std::ostringstream log;
    LogRedirect redirect(log);
    types::affine t(1, 2, 1, 0, 0, 1);
    EXPECT_FALSE(fit_motion_model(t, s, 0));
    EXPECT_EQ(t, types::affine(1, 2, 1, 0, 0, 1));
}

TEST(MotionFit, RoundingHalfAwayFromZero)
{
    Segmentation s;
    build_from_key_image(s, segm::test::key_image({"A"})); // centroid (0, 0)
    const struct {
        double tx, ty;
        int nx, ny;
    } cases[] = {{0.5, -0.5, 1, -1}, {0.49, -0.49, 0, 0}, {2.5, -2.51, 3, -3}, {1.4999, 0, 1, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(set_base_from_transform(s, types::affine::translation(c.tx, c.ty)));
        EXPECT_EQ(s.segments[0].bx, c.nx) << c.tx;
        EXPECT_EQ(s.segments[0].by, c.ny) << c.ty;
    }
}

TEST(MotionFit, ProjectionClampsToTheWindow)
{
    Segmentation s = blocks(2, 1);
    reset_profiles(s, 3, false);
    s.segments[0].bx = 1;
    s.segments[1].profile.Resize(1, 1, 0.0);
    s.segments[1].ox = s.segments[1].oy = 0;
    ASSERT_TRUE(project_displacements(s, types::affine::translation(100, -2)));
    EXPECT_EQ(s.segments[0].dx, 3); // window edge: columns - 1 - ox
    EXPECT_EQ(s.segments[0].dy, -2);
    EXPECT_EQ(s.segments[1].dx, 0); // a 1 x 1 window
    EXPECT_EQ(s.segments[1].dy, 0);
    ASSERT_TRUE(project_displacements(s, types::affine::translation(-100, -100)));
    EXPECT_EQ(s.segments[0].dx, -3);
    EXPECT_EQ(s.segments[0].dy, -3);
}

TEST(MotionFit, NonFiniteOrAbsurdTransformIsAFailedEstimate)
{
    Segmentation s = blocks(2, 1);
    reset_profiles(s, 3, false);
    s.segments[0].bx = 4;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const types::affine& t : {types::affine::translation(nan, 0), types::affine(0, 0, 1e30, 0, 0, 1),
                                   types::affine::translation(0, std::numeric_limits<double>::infinity())}) {
        EXPECT_FALSE(set_base_from_transform(s, t));
        EXPECT_FALSE(project_displacements(s, t));
        EXPECT_EQ(s.segments[0].bx, 4);
        EXPECT_EQ(s.segments[0].dx, 0);
    }
}

TEST(MotionApprox, FewerThanTenSegmentsGiveTheIdentity)
{
    for (int n : {9, 10}) {
        Segmentation s = blocks(n, 1);
        // Two rows of centroids are needed for an affine fit: stack them.
        if (n == 10)
            s = blocks(5, 2);
        else
            s = blocks(3, 3);
        reset_profiles(s, 2, false);
        for (SegmentRecord& r : s.segments)
            r.profile[2][3] = 1.0; // best at displacement (1, 0)
        std::ostringstream log;
        LogRedirect redirect(log);
        types::affine t(5, 5, 5, 5, 5, 5);
        MotionParams p;
        EXPECT_TRUE(functional_maximization(s, t, p));
        const std::string text = log.str();
        EXPECT_EQ(text.rfind("\nFunctional maximization\n", 0), 0u);
        EXPECT_NE(text.find("motion quality="), std::string::npos);
        if (n == 9) {
            EXPECT_EQ(t, types::affine::identity());
            EXPECT_NE(text.find("Segments count is less than 10, so it was decided not to find motion "
                                "approximation\n"),
                      std::string::npos);
        } else {
            EXPECT_NEAR(t.x, 1, 1e-5);
            EXPECT_NEAR(t.y, 0, 1e-5);
            EXPECT_NEAR(t.xx, 1, 1e-6);
            EXPECT_EQ(text.find("Segments count is less than 10"), std::string::npos);
        }
    }
}

// On a pool the whole maximisation (initial guess, optimisations, fits)
// gives the transformation, displacements and log of the run without one:
// 200 segments with profiles of radius 15, large enough for the steps to be
// shared out.
TEST(MotionApprox, OnThreadsTheSameResultAndLog)
{
    Segmentation base = blocks(20, 10);
    reset_profiles(base, 15, false);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> score(-50, 0);
    for (SegmentRecord& r : base.segments)
        for (std::uint32_t y = 0; y < 31; ++y)
            for (std::uint32_t x = 0; x < 31; ++x)
                r.profile[y][x] = std::floor(score(gen)) - 0.25 * (std::abs(int(x) - 17) + std::abs(int(y) - 14));
    MotionParams p;
    p.refinement_passes = 2;
    struct run {
        types::affine t;
        std::vector<std::int32_t> moves;
        std::string log;
    };
    const auto maximise = [&](ThreadPool* pool) {
        Segmentation s = base;
        std::ostringstream log;
        LogRedirect redirect(log);
        run r;
        EXPECT_TRUE(functional_maximization(s, r.t, p, pool));
        for (const SegmentRecord& seg : s.segments)
            r.moves.insert(r.moves.end(), {seg.bx, seg.by, seg.dx, seg.dy});
        r.log = log.str();
        return r;
    };
    const run want = maximise(nullptr);
    pool::ThreadPool two(2), all(0);
    for (ThreadPool* pool : {&two, &all}) {
        const run got = maximise(pool);
        EXPECT_EQ(std::memcmp(&got.t, &want.t, sizeof want.t), 0) << pool->size();
        EXPECT_EQ(got.moves, want.moves) << pool->size();
        EXPECT_EQ(got.log, want.log) << pool->size();
    }
}

TEST(MotionApprox, NegativeIterationLimitZeroesBases)
{
    Segmentation s = blocks(5, 2);
    reset_profiles(s, 2, false);
    for (SegmentRecord& r : s.segments) {
        r.bx = 3;
        r.by = 1;
        r.dx = 1;
    }
    MotionParams p;
    p.iteration_limit = -1;
    p.refinement_passes = 0;
    std::ostringstream log;
    LogRedirect redirect(log);
    types::affine t;
    EXPECT_TRUE(functional_maximization(s, t, p));
    for (const SegmentRecord& r : s.segments) {
        EXPECT_EQ(r.bx, 0);
        EXPECT_EQ(r.dx, 1);
    }
    EXPECT_NEAR(t.x, 1, 1e-6);
    EXPECT_EQ(log.str().find("F(initial"), std::string::npos);
    EXPECT_NE(log.str().find("motion quality=0"), std::string::npos);
}

TEST(MotionApprox, MergeUnionAndFind)
{
    MergeTable t(4);
    for (int i = 0; i < 4; ++i) {
        t[std::size_t(i)].area = std::uint32_t(i + 1);
        t[std::size_t(i)].cx = i;
    }
    EXPECT_EQ(merge_union(t, 0, 1), 0); // equal ranks: 0 under 1
    EXPECT_EQ(t[1].rank, 1);
    EXPECT_EQ(t[1].area, 3u);
    EXPECT_DOUBLE_EQ(t[1].cx, (1.0 * 2 + 0.0 * 1) / 3);
    EXPECT_EQ(merge_union(t, 1, 2), 1); // higher rank on the left: 2 under 1
    EXPECT_EQ(merge_union(t, 3, 1), 0);
    EXPECT_EQ(merge_find(t, 0), 1);
    EXPECT_EQ(merge_find(t, 2), 1);
    EXPECT_EQ(t[1].area, 10u);
}

TEST(MotionApprox, MergeRebuildsRecordsEvenWithoutMerging)
{
    Segmentation s = blocks(3, 1);
    compute_positions(s);
    s.segments[1].dx = 5;
    merge_small_segments(s, 1);
    ASSERT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.segments[1].dx, 0); // a fresh record
    EXPECT_FALSE(s.positions_valid);
    EXPECT_EQ(s.segments[1].neighbours.size(), 2u);
    EXPECT_EQ(s.segments[1].area, 4u);
}

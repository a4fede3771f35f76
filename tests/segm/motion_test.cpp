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

namespace {
// 200 segments with profiles of radius 15 (seeded scores around a peak at
// (2, -1)), large enough for the steps to be shared out.
Segmentation scored_blocks(unsigned seed)
{
    Segmentation base = blocks(20, 10);
    reset_profiles(base, 15, false);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> score(-50, 0);
    for (SegmentRecord& r : base.segments)
        for (std::uint32_t y = 0; y < 31; ++y)
            for (std::uint32_t x = 0; x < 31; ++x)
                r.profile[y][x] = std::floor(score(gen)) - 0.25 * (std::abs(int(x) - 17) + std::abs(int(y) - 14));
    return base;
}
} // namespace

// On a pool the whole maximisation (initial guess, optimisations, fits)
// gives the transformation, displacements and log of the run without one.
TEST(MotionApprox, OnThreadsTheSameResultAndLog)
{
    const Segmentation base = scored_blocks(5);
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

// The maximisation fits and projects from the cache of the coherent motion
// (compact centroids and displacements): every model, with and without
// the final projection and refinement passes, gives the transformation,
// displacements and log of the same steps taken on the records.
TEST(MotionApprox, FitsFromTheCacheAsFromTheRecords)
{
    const Segmentation base = scored_blocks(9);
    // The maximisation as written over the records.
    const auto on_records = [](Segmentation& s, types::affine& result, const MotionParams& params) {
        std::ostream& log = log_stream();
        const auto quality = [&] { log << "motion quality=" << motion_quality(s) << std::endl; };
        log << "\nFunctional maximization" << std::endl;
        MotionCache c = motion_cache(s);
        initial_approximation(s, c, params.neighbour_weight);
        coherent_motion_optimize(s, c, params);
        quality();
        for (std::int32_t pass = 0; pass < params.refinement_passes; ++pass) {
            fit_motion_model(result, s, params.motion_model);
            if (!project_displacements(s, result))
                return false;
            c.current = false;
            quality();
            coherent_motion_optimize(s, c, params);
            quality();
        }
        fit_motion_model(result, s, params.motion_model);
        if (params.final_projection) {
            if (!project_displacements(s, result))
                return false;
            quality();
        }
        return true;
    };
    pool::ThreadPool three(3);
    for (std::int32_t model : {0, 2, 3, 4})
        for (bool final_projection : {false, true})
            for (std::int32_t passes : {0, 1, 3}) {
                MotionParams p;
                p.motion_model = model;
                p.final_projection = final_projection;
                p.refinement_passes = passes;
                const std::string where = "model " + std::to_string(model) + (final_projection ? ", final" : "") +
                                          ", passes " + std::to_string(passes);
                std::ostringstream want_log;
                Segmentation want = base;
                types::affine want_t(1, 2, 3, 4, 5, 6);
                {
                    LogRedirect redirect(want_log);
                    EXPECT_TRUE(on_records(want, want_t, p)) << where;
                }
                for (ThreadPool* pool : {static_cast<ThreadPool*>(nullptr), &three}) {
                    std::ostringstream log;
                    Segmentation got = base;
                    types::affine t(1, 2, 3, 4, 5, 6);
                    {
                        LogRedirect redirect(log);
                        EXPECT_TRUE(functional_maximization(got, t, p, pool)) << where;
                    }
                    EXPECT_EQ(std::memcmp(&t, &want_t, sizeof t), 0) << where;
                    EXPECT_EQ(log.str(), want_log.str()) << where;
                    for (std::size_t i = 0; i < got.segments.size(); ++i) {
                        ASSERT_EQ(got.segments[i].dx, want.segments[i].dx) << where << ", segment " << i;
                        ASSERT_EQ(got.segments[i].dy, want.segments[i].dy) << where << ", segment " << i;
                    }
                }
            }
}

// A projection into the cache takes the cells the projection of the
// records takes (clamped to each profile, at its edges too); one that fails
// changes neither the cache nor the records.
TEST(MotionApprox, ProjectionIntoTheCacheAsOfTheRecords)
{
    Segmentation s = scored_blocks(3);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        s.segments[i].bx = int(i % 5) - 2;
        s.segments[i].by = int(i % 3) - 1;
    }
    compute_positions(s);
    MotionCache c = motion_cache(s);
    const double turn = 0.2;
    for (const types::affine& t :
         {types::affine::translation(3, -2), types::affine::translation(40, 0),
          types::affine(1.5, -0.5, std::cos(turn), -std::sin(turn), std::sin(turn), std::cos(turn)),
          types::affine(0, 0, 1.3, 0, 0, 0.8)}) {
        Segmentation records = s;
        ASSERT_TRUE(project_displacements(records, t));
        ASSERT_TRUE(project_into_cache(c, t));
        EXPECT_TRUE(c.current);
        EXPECT_EQ(cached_quality(s, c), motion_quality(records));
        Segmentation given = s;
        give_displacements(given, c);
        for (std::size_t i = 0; i < s.segments.size(); ++i) {
            ASSERT_EQ(given.segments[i].dx, records.segments[i].dx) << i;
            ASSERT_EQ(given.segments[i].dy, records.segments[i].dy) << i;
        }
    }
    const auto before = c.position;
    EXPECT_FALSE(project_into_cache(c, types::affine::translation(std::numeric_limits<double>::quiet_NaN(), 0)));
    EXPECT_FALSE(project_into_cache(c, types::affine::translation(0, 2 * kMaxDisplacement)));
    EXPECT_EQ(c.position, before);
}

// A context large enough for the first part (cache, initial guess, first
// optimisation) to run as one loop of phases on a pool: the same
// transformation, displacements, bases and log as on the calling thread,
// with the optimisations and with a negative iteration limit.
TEST(MotionApprox, LargeContextOnThreadsAsOnOne)
{
    const std::uint32_t cols = 24, rows = 16;
    img::ImageBuffer<std::uint32_t> keys(2 * cols, 2 * rows, 4);
    for (std::uint32_t y = 0; y < 2 * rows; ++y)
        for (std::uint32_t x = 0; x < 2 * cols; ++x)
            keys.rows[y][x] = 1 + (y / 2) * cols + x / 2;
    Segmentation base;
    build_from_key_image(base, keys);
    ASSERT_EQ(base.segments.size(), std::size_t(cols * rows));
    reset_profiles(base, 5, false);
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> score(-30, 0);
    for (std::size_t i = 0; i < base.segments.size(); ++i) {
        SegmentRecord& r = base.segments[i];
        r.bx = int(i % 3) - 1;
        r.by = int(i % 2);
        for (std::uint32_t y = 0; y < 11; ++y)
            for (std::uint32_t x = 0; x < 11; ++x)
                r.profile[y][x] = std::floor(score(gen)) - 0.5 * (std::abs(int(x) - 6) + std::abs(int(y) - 4));
    }
    for (const std::int32_t limit : {30, -1}) {
        MotionParams p;
        p.iteration_limit = limit;
        const auto maximise = [&](ThreadPool* pool) {
            Segmentation s = base;
            std::ostringstream log;
            types::affine t;
            {
                LogRedirect redirect(log);
                EXPECT_TRUE(functional_maximization(s, t, p, pool));
            }
            std::string out = log.str();
            out.append(reinterpret_cast<const char*>(&t), sizeof t);
            for (const SegmentRecord& seg : s.segments)
                for (const std::int32_t v : {seg.bx, seg.by, seg.dx, seg.dy})
                    out.append(std::to_string(v)).append(",");
            return out;
        };
        const std::string want = maximise(nullptr);
        EXPECT_NE(want.find(limit < 0 ? "motion quality=" : "F(step 1)"), std::string::npos);
        pool::ThreadPool two(2), all(0);
        for (ThreadPool* pool : {&two, &all})
            EXPECT_EQ(maximise(pool), want) << pool->size() << " threads, limit " << limit;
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

#include "helpers.h"
#include "segm/coherent_motion.h"
#include "segm/log.h"
#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

using namespace segm;
using segm::test::key_image;

namespace {

// Profiles of pseudo-random scores for every segment, radius r.
void random_profiles(Segmentation& s, int r, std::uint32_t seed)
{
    reset_profiles(s, r, false);
    std::uint32_t st = seed;
    for (SegmentRecord& rec : s.segments)
        for (std::uint32_t k = 0; k < rec.profile.count(); ++k) {
            st = st * 1664525u + 1013904223u;
            rec.profile.data()[k] = -double((st >> 16) & 0xFFu);
        }
}

Segmentation grid_of_segments(int cols, int rows)
{
    std::vector<std::string> pic(std::size_t(rows), std::string(std::size_t(cols), ' '));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            pic[std::size_t(y)][std::size_t(x)] = char('0' + y * cols + x);
    Segmentation s;
    build_from_key_image(s, key_image(pic));
    return s;
}

// cols x rows segments of one pixel each, numbered from 1 in row order.
Segmentation large_grid(std::uint32_t cols, std::uint32_t rows)
{
    img::ImageBuffer<std::uint32_t> k(cols, rows, 4);
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < cols; ++x)
            k.rows[y][x] = 1 + y * cols + x;
    Segmentation s;
    build_from_key_image(s, k);
    return s;
}

} // namespace

TEST(CoherentMotion, RandomMaximumTies)
{
    DoubleGrid g(3, 2, -5.0);
    g[1][2] = -1.0;
    CRand rnd;
    EXPECT_EQ(pick_random_maximum(g, rnd), std::make_pair(2, 1));
    g[0][0] = -1.0;
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 50; ++i)
        seen.insert(pick_random_maximum(g, rnd));
    EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{0, 0}, {2, 1}}));
    // The sequence is our own and starts from the same state everywhere.
    CRand a, b;
    EXPECT_EQ(a(), 41);
    EXPECT_EQ(b(), 41);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pick_random_maximum(g, a), pick_random_maximum(g, b));
    // Nothing above the most negative double: the pick stays (0, 0).
    DoubleGrid low(2, 2, -std::numeric_limits<double>::max());
    EXPECT_EQ(pick_random_maximum(low, a), std::make_pair(0, 0));
}

TEST(CoherentMotion, ShiftedProfileAccumulation)
{
    DoubleGrid sum(3, 3, 0.0), nb(3, 3, 0.0);
    for (std::uint32_t k = 0; k < 9; ++k)
        nb.data()[k] = -double(k);
    accumulate_shifted_profile(sum, 0.5, nb, 1, 0, -100);
    // sum[y][x] += 0.5 * nb[y][x - 1] inside, 0.5 * fill outside.
    EXPECT_EQ(sum[0][0], -50.0);
    EXPECT_EQ(sum[0][1], 0.0);
    EXPECT_EQ(sum[2][2], -0.5 * 7);
    accumulate_shifted_profile(sum, 1.0, nb, 0, -3, -1);
    EXPECT_EQ(sum[0][1], -1.0);
}

TEST(CoherentMotion, StepMatchesDirectScores)
{
    Segmentation s = grid_of_segments(4, 3);
    // A merged segment whose parts touched is its own neighbour: it reads
    // its own displacement from the snapshot like any other.
    s.segments[5].neighbours[s.segments[5].key] = 5;
    random_profiles(s, 2, 7);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        s.segments[i].bx = int(i % 3) - 1;
        s.segments[i].by = int(i % 2);
        s.segments[i].dx = int(i % 5) - 2;
        s.segments[i].dy = int(i % 4) - 2;
    }
    Segmentation before = s;
    const float mu = 3.5f;
    coherent_motion_step(s, mu);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        const SegmentRecord& r = before.segments[i];
        const double w = r.neighbours.empty() ? 0.0 : double(mu) / double(r.neighbours.size());
        double best = -std::numeric_limits<double>::max();
        int bx = 0, by = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                long q = 0;
                for (const auto& [k, j] : r.neighbours) {
                    const SegmentRecord& o = before.segments[std::size_t(j)];
                    const int u = r.ox + (o.bx + o.dx - r.bx), v = r.oy + (o.by + o.dy - r.by);
                    q -= (x - u) * (x - u) + (y - v) * (y - v);
                }
                const double score = r.profile[std::uint32_t(y)][std::uint32_t(x)] + w * double(q);
                if (score > best) {
                    best = score;
                    bx = x;
                    by = y;
                }
            }
        EXPECT_EQ(s.segments[i].dx, bx - r.ox) << i;
        EXPECT_EQ(s.segments[i].dy, by - r.oy) << i;
    }
    // The same step on a pool gives the same displacements.
    ThreadPool pool(3);
    coherent_motion_step(before, mu, &pool);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        EXPECT_EQ(before.segments[i].dx, s.segments[i].dx);
        EXPECT_EQ(before.segments[i].dy, s.segments[i].dy);
    }
}

TEST(CoherentMotion, StepsLargeEnoughToShareOutGiveTheSameDisplacements)
{
    // Enough profile cells for the step to be split over the threads.
    Segmentation s = large_grid(64, 48);
    random_profiles(s, 7, 11);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        s.segments[i].dx = int(i % 9) - 4;
        s.segments[i].dy = int(i % 7) - 3;
    }
    Segmentation one = s;
    coherent_motion_step(one, 2.5f);
    for (const unsigned threads : {2u, 3u, 8u}) {
        ThreadPool pool(threads);
        Segmentation many = s;
        coherent_motion_step(many, 2.5f, &pool);
        for (std::size_t i = 0; i < s.segments.size(); ++i) {
            ASSERT_EQ(many.segments[i].dx, one.segments[i].dx) << threads << " threads, segment " << i;
            ASSERT_EQ(many.segments[i].dy, one.segments[i].dy) << threads << " threads, segment " << i;
        }
    }
}

TEST(CoherentMotion, LoneSegmentTakesItsFirstMaximum)
{
    Segmentation s;
    build_from_key_image(s, key_image({"A"}));
    reset_profiles(s, 1, false);
    s.segments[0].profile[2][0] = 0.0;
    s.segments[0].profile.Fill(-1.0);
    s.segments[0].profile[2][0] = 0.0;
    s.segments[0].profile[2][2] = 0.0;
    coherent_motion_step(s, 10.0f);
    EXPECT_EQ(s.segments[0].dx, -1);
    EXPECT_EQ(s.segments[0].dy, 1);
    reset_profiles(s, 0, false);
    coherent_motion_step(s, 10.0f);
    EXPECT_EQ(s.segments[0].dx, 0);
    EXPECT_EQ(s.segments[0].dy, 0);
}

TEST(CoherentMotion, FunctionalAndMu)
{
    Segmentation s;
    build_from_key_image(s, key_image({"AB"}));
    reset_profiles(s, 1, false);
    s.segments[0].profile[1][1] = -2.0;
    s.segments[1].profile[1][2] = -4.0;
    s.segments[1].dx = 1; // D_B - D_A = (1, 0)
    std::ostringstream log;
    LogRedirect redirect(log);
    MotionParams p;
    float mu = 5.0f;
    p.mu_mode = 0;
    // Fc = -6, Fd = -(1) - (1) = -2 (each side with weight 1/1).
    EXPECT_EQ(coherent_motion_functional(s, mu, true, p), -6.0 + 5.0 * -2.0);
    EXPECT_EQ(mu, 5.0f);
    EXPECT_EQ(log.str(), "mu=5\t\tFc=-6\tFd=-2\n");
    p.mu_mode = 1;
    coherent_motion_functional(s, mu, false, p);
    EXPECT_EQ(mu, 5.0f); // only at the first evaluation
    coherent_motion_functional(s, mu, true, p);
    EXPECT_EQ(mu, float(((1.0 - double(0.8f)) * -6.0) / (double(0.8f) * -2.0)));
    p.mu_mode = 2;
    p.lambda = 0.0f;
    coherent_motion_functional(s, mu, false, p);
    EXPECT_EQ(mu, 1e10f);
    p.lambda = 0.5f;
    s.segments[1].dx = 0;
    coherent_motion_functional(s, mu, false, p);
    EXPECT_EQ(mu, 0.0f); // Fd = 0
}

TEST(CoherentMotion, StopRules)
{
    Segmentation s = grid_of_segments(3, 2);
    random_profiles(s, 1, 3);
    MotionParams p;
    {
        p.iteration_limit = 0;
        std::ostringstream log;
        LogRedirect redirect(log);
        coherent_motion_optimize(s, p);
        EXPECT_NE(log.str().find("F(initial approximation) = "), std::string::npos);
        EXPECT_NE(log.str().find("maximum iterations number exceeded.\n"), std::string::npos);
        EXPECT_EQ(log.str().find("F(step"), std::string::npos);
    }
    {
        Segmentation z = grid_of_segments(3, 2);
        reset_profiles(z, 1, false); // every score 0: F = 0 at once
        p.iteration_limit = 30;
        std::ostringstream log;
        LogRedirect redirect(log);
        coherent_motion_optimize(z, p);
        EXPECT_EQ(log.str(), "mu=0\t\tFc=0\tFd=0\nF(initial approximation) = 0\n");
    }
    {
        p.mu_mode = 0;
        p.initial_mu = 0.0f;
        std::ostringstream log;
        LogRedirect redirect(log);
        coherent_motion_optimize(s, p);
        const std::string text = log.str();
        EXPECT_NE(text.find("F(step 0)"), std::string::npos);
        EXPECT_EQ(text.find("F(step 1)"), std::string::npos);
        EXPECT_NE(text.find("functional and mu values were changed too little on previous iteration.\n"),
                  std::string::npos);
    }
}

TEST(CoherentMotion, InitialApproximationUsesNeighbours)
{
    // B's own profile is flat; A's prefers displacement (1, 0) strongly. With
    // equal bases B follows A.
    Segmentation s;
    build_from_key_image(s, key_image({"AB"}));
    reset_profiles(s, 1, false);
    s.segments[0].profile.Fill(-10.0);
    s.segments[0].profile[1][2] = 0.0;
    s.segments[1].profile.Fill(-1.0);
    initial_approximation(s, 1.0f);
    EXPECT_EQ(s.segments[0].dx, 1);
    EXPECT_EQ(s.segments[1].dx, 1);
    EXPECT_EQ(s.segments[1].dy, 0);
    // With B's base one pixel right of A's, the same absolute displacement
    // is B's cell (0, 1).
    s.segments[1].bx = 1;
    initial_approximation(s, 1.0f);
    EXPECT_EQ(s.segments[1].dx, 0);
}

// The vector step against the step as first written (64-bit integers cell
// by cell), on both instruction sets and on 1, 2 and several threads:
// profiles of few distinct scores (ties everywhere), zeros of both signs,
// NaN cells, rows of fewer cells than a vector and of vectors plus a
// remainder, neighbours far away (the integers of the vector step would not
// fit) and a segment without neighbours.
TEST(CoherentMotion, VectorStepPicksTheCellsOfTheScalarStep)
{
    ThreadPool two(2), many(5);
    ThreadPool* pools[] = {nullptr, &two, &many};
    for (int radius : {0, 1, 2, 5, 7})
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            Segmentation s = large_grid(23, 17);
            random_profiles(s, radius, seed);
            std::uint32_t st = seed * 977u;
            for (std::size_t i = 0; i < s.segments.size(); ++i) {
                SegmentRecord& r = s.segments[i];
                for (std::uint32_t k = 0; k < r.profile.count(); ++k) {
                    st = st * 1664525u + 1013904223u;
                    double& cell = r.profile.data()[k];
                    cell = std::floor(cell / 64.0); // few distinct values
                    if ((st >> 8) % 23 == 0)
                        cell = (st >> 4) % 2 ? 0.0 : -0.0;
                    if ((st >> 8) % 97 == 1)
                        cell = std::numeric_limits<double>::quiet_NaN();
                }
                r.bx = int(i % 5) - 2;
                r.dx = int(i % 9) - 4;
                r.dy = int(i % 7) - 3;
                if (i % 53 == 7)
                    r.dx = 3000000; // far beyond the vector step's integers
            }
            s.segments[40].neighbours.clear();
            for (const float mu : {0.0f, 2.5f, 1e6f}) {
                Segmentation want = s;
                use_scalar_coherent_step(true, false);
                coherent_motion_step(want, mu);
                for (bool base : {false, true})
                    for (ThreadPool* pool : pools) {
                        Segmentation got = s;
                        use_scalar_coherent_step(false, base);
                        coherent_motion_step(got, mu, pool);
                        for (std::size_t i = 0; i < s.segments.size(); ++i) {
                            ASSERT_EQ(got.segments[i].dx, want.segments[i].dx)
                                << "radius " << radius << ", seed " << seed << ", mu " << mu << ", segment " << i
                                << (base ? ", base" : ", avx2") << ", " << (pool ? pool->size() : 1u) << " threads";
                            ASSERT_EQ(got.segments[i].dy, want.segments[i].dy) << "segment " << i;
                        }
                    }
                use_scalar_coherent_step(false, false);
            }
        }
}

// The initial approximation shared out against one pass in segment order
// written out here, bit for bit: the displacements and the generator's
// state after the ties, on 1, 2 and several threads and both instruction
// sets. Profiles of few distinct scores (ties everywhere), with NaN cells,
// infinite ones and zeros of both signs in some; weights that keep rows
// out of the sums (and 0, and one below 0, where none are).
TEST(CoherentMotion, InitialApproximationOnThreadsDrawsAsOnePassInOrder)
{
    ThreadPool two(2), many(5);
    ThreadPool* pools[] = {nullptr, &two, &many};
    struct Case {
        int radius;
        std::uint32_t seed;
        float alpha;
        bool odd_cells;
    };
    const Case cases[] = {{1, 4, 0.75f, false}, {1, 5, 0.75f, false}, {3, 4, 0.75f, false}, {3, 5, 0.75f, false},
                          {5, 6, 0.75f, true},  {2, 7, 2.5f, true},   {4, 8, 0.0f, true},   {3, 9, -0.5f, false},
                          {0, 10, 1.0f, false}};
    for (const Case& k : cases) {
        Segmentation s = large_grid(19, 13);
        random_profiles(s, k.radius, k.seed);
        std::uint32_t st = k.seed * 131u;
        for (std::size_t i = 0; i < s.segments.size(); ++i) {
            SegmentRecord& r = s.segments[i];
            for (std::uint32_t c = 0; c < r.profile.count(); ++c) {
                double& cell = r.profile.data()[c];
                cell = std::floor(cell / (i % 3 == 0 ? 128.0 : 16.0));
                st = st * 1664525u + 1013904223u;
                if (!k.odd_cells || i % 4 != 1)
                    continue;
                if ((st >> 8) % 31 == 0)
                    cell = (st >> 4) % 2 ? 0.0 : -0.0;
                if ((st >> 8) % 53 == 1)
                    cell = std::numeric_limits<double>::quiet_NaN();
                if ((st >> 8) % 97 == 2)
                    cell = (st >> 4) % 2 ? std::numeric_limits<double>::infinity()
                                         : -std::numeric_limits<double>::infinity();
            }
            r.bx = int(i % 3) - 1;
            r.by = int(i % 4) - 2;
            if (i % 29 == 3)
                r.bx = 3 * k.radius + 2; // neighbours' profiles wholly outside
        }
        // One pass in order.
        Segmentation want = s;
        {
            const NeighbourArrays nb = flat_neighbours(want);
            std::vector<double> lowest;
            for (const SegmentRecord& r : want.segments) {
                double fill = r.profile.data()[0];
                for (std::uint32_t c = 1; c < r.profile.count(); ++c)
                    if (r.profile.data()[c] < fill)
                        fill = r.profile.data()[c];
                lowest.push_back(fill);
            }
            for (std::size_t i = 0; i < want.segments.size(); ++i) {
                SegmentRecord& r = want.segments[i];
                DoubleGrid work = r.profile;
                for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
                    const SegmentRecord& n = want.segments[std::size_t(nb.index[q])];
                    accumulate_shifted_profile(work, k.alpha, n.profile, (n.bx - n.ox) - (r.bx - r.ox),
                                               (n.by - n.oy) - (r.by - r.oy), lowest[std::size_t(nb.index[q])]);
                }
                const auto [x, y] = pick_random_maximum(work, want.random);
                r.dx = x - r.ox;
                r.dy = y - r.oy;
            }
        }
        if (k.radius > 0) {
            ASSERT_NE(CRand(want.random)(), CRand()()) << "ties drew from the generator";
        }
        for (bool base : {false, true})
            for (ThreadPool* pool : pools) {
                Segmentation got = s;
                use_scalar_coherent_step(false, base);
                initial_approximation(got, k.alpha, pool);
                use_scalar_coherent_step(false, false);
                for (std::size_t i = 0; i < s.segments.size(); ++i) {
                    ASSERT_EQ(got.segments[i].dx, want.segments[i].dx)
                        << "radius " << k.radius << ", seed " << k.seed << ", segment " << i
                        << (base ? ", base" : ", avx2") << ", " << (pool ? pool->size() : 1u) << " threads";
                    ASSERT_EQ(got.segments[i].dy, want.segments[i].dy) << "segment " << i;
                }
                EXPECT_EQ(got.random(), CRand(want.random)()) << (pool ? pool->size() : 1u) << " threads";
            }
    }
}

// The optimisation on the cache (displacements, scores and neighbour terms
// in compact arrays, the records written at the end) against the loop
// written out here over the records: the functional from the records and
// the scalar step, one thread. The same log and displacements on 1, 2 and
// several threads and both instruction sets, for every mode of mu; and the
// cache's quality is the records' motion_quality.
TEST(CoherentMotion, CachedOptimisationMatchesTheLoopOverTheRecords)
{
    ThreadPool two(2), many(5);
    ThreadPool* pools[] = {nullptr, &two, &many};
    Segmentation s = large_grid(37, 23);
    random_profiles(s, 5, 31);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        SegmentRecord& r = s.segments[i];
        for (std::uint32_t c = 0; c < r.profile.count(); ++c)
            r.profile.data()[c] = std::floor(r.profile.data()[c] / 8.0) * 37.0;
        r.bx = int(i % 3) - 1;
        r.dx = int(i % 7) - 3;
        r.dy = int(i % 5) - 2;
    }
    s.segments[17].neighbours.clear();
    for (const std::int32_t mode : {0, 1, 2}) {
        MotionParams p;
        p.mu_mode = mode;
        p.initial_mu = 40.0f;
        p.tolerance = 0.001f;
        std::string want;
        Segmentation done = s;
        {
            std::ostringstream log;
            LogRedirect redirect(log);
            use_scalar_coherent_step(true, false);
            const NeighbourArrays nb = flat_neighbours(done);
            float mu = p.initial_mu;
            double F = coherent_motion_functional(done, nb, mu, true, p);
            log << "F(initial approximation) = " << F << std::endl;
            const char* too_little = "functional and mu values were changed too little on previous iteration.";
            for (std::int32_t n = 0;; ++n) {
                if (n == p.iteration_limit) {
                    log << "maximum iterations number exceeded." << std::endl;
                    break;
                }
                if (F == 0.0)
                    break;
                coherent_motion_step(done, nb, mu);
                const float mu_old = mu;
                const double F_new = coherent_motion_functional(done, nb, mu, false, p);
                log << "F(step " << n << ") = " << F_new << std::endl;
                if (mu <= 0 && mu_old <= 0) {
                    log << too_little << std::endl;
                    break;
                }
                const double dmu =
                    (double(mu) - double(mu_old)) / std::max(std::fabs(double(mu)), std::fabs(double(mu_old)));
                if (dmu >= p.tolerance) {
                    F = F_new;
                    continue;
                }
                if ((F_new - F) / std::fabs(F) < p.tolerance) {
                    log << too_little << std::endl;
                    break;
                }
                F = F_new;
            }
            use_scalar_coherent_step(false, false);
            want = log.str();
        }
        ASSERT_NE(want.find("F(step 1)"), std::string::npos) << "mode " << mode;
        for (bool base : {false, true})
            for (ThreadPool* pool : pools) {
                Segmentation got = s;
                std::ostringstream log;
                MotionCache c = motion_cache(got, pool);
                {
                    LogRedirect redirect(log);
                    use_scalar_coherent_step(false, base);
                    coherent_motion_optimize(got, c, p, pool);
                    use_scalar_coherent_step(false, false);
                }
                const std::string where =
                    "mode " + std::to_string(mode) + (base ? ", base, " : ", avx2, ") +
                    std::to_string(pool ? pool->size() : 1u) + " threads";
                EXPECT_EQ(log.str(), want) << where;
                for (std::size_t i = 0; i < s.segments.size(); ++i) {
                    ASSERT_EQ(got.segments[i].dx, done.segments[i].dx) << where << ", segment " << i;
                    ASSERT_EQ(got.segments[i].dy, done.segments[i].dy) << where << ", segment " << i;
                }
                EXPECT_EQ(cached_quality(got, c), motion_quality(got)) << where;
                // Displacements changed behind the cache's back are taken
                // afresh once it is marked not current.
                got.segments[3].dx = -got.segments[3].dx;
                c.current = false;
                EXPECT_EQ(cached_quality(got, c), motion_quality(got)) << where;
            }
    }
}

// A whole optimisation on threads, and with the neighbour arrays made once
// for several in a row, against one on the calling thread: the same
// displacements and the same log, byte for byte.
TEST(CoherentMotion, OptimisationOnThreadsLogsAndMovesAlike)
{
    ThreadPool two(2), many(5);
    Segmentation s = large_grid(41, 29);
    random_profiles(s, 5, 21);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        s.segments[i].dx = int(i % 7) - 3;
        s.segments[i].dy = int(i % 5) - 2;
    }
    MotionParams p;
    const auto run = [&](ThreadPool* pool, bool arrays_once) {
        Segmentation t = s;
        std::ostringstream log;
        LogRedirect redirect(log);
        if (arrays_once) {
            const NeighbourArrays nb = flat_neighbours(t);
            for (int pass = 0; pass < 2; ++pass)
                coherent_motion_optimize(t, nb, p, pool);
        } else {
            for (int pass = 0; pass < 2; ++pass)
                coherent_motion_optimize(t, p, pool);
        }
        std::string out = log.str();
        for (const SegmentRecord& r : t.segments)
            out.append(std::to_string(r.dx)).append(",").append(std::to_string(r.dy)).append(";");
        return out;
    };
    const std::string want = run(nullptr, false);
    EXPECT_NE(want.find("F(step 1)"), std::string::npos);
    for (ThreadPool* pool : {&two, &many})
        for (bool once : {false, true})
            EXPECT_EQ(run(pool, once), want) << pool->size() << " threads" << (once ? ", arrays once" : "");
}

// A cache filled on a pool (records, then offsets, then what they place)
// holds what one filled on the calling thread holds, a kept one refilled
// for another context too.
TEST(CoherentMotion, CacheFilledOnThreadsAsOnOne)
{
    ThreadPool two(2), many(5);
    Segmentation small = large_grid(9, 7), s = large_grid(37, 23);
    random_profiles(small, 2, 4);
    random_profiles(s, 5, 8);
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        s.segments[i].bx = int(i % 3) - 1;
        s.segments[i].cx = double(i) / 3;
    }
    s.segments[40].neighbours.clear();
    const auto same = [](const MotionCache& a, const MotionCache& b) {
        if (a.profile.size() != b.profile.size())
            return false;
        for (std::size_t i = 0; i < a.profile.size(); ++i)
            if (a.profile[i].cells != b.profile[i].cells || a.profile[i].columns != b.profile[i].columns ||
                a.profile[i].rows != b.profile[i].rows)
                return false;
        return a.nb.first == b.nb.first && a.nb.index == b.nb.index && a.top_first == b.top_first &&
               std::memcmp(a.row_top.data(), b.row_top.data(), a.row_top.size() * sizeof(double)) == 0 &&
               std::memcmp(a.lowest.data(), b.lowest.data(), a.lowest.size() * sizeof(double)) == 0 &&
               a.origin == b.origin && a.centre == b.centre && a.current == b.current;
    };
    const MotionCache want = motion_cache(s);
    for (ThreadPool* pool : {&two, &many}) {
        EXPECT_TRUE(same(motion_cache(s, pool), want)) << pool->size();
        MotionCache kept = motion_cache(small, pool);
        motion_cache(s, kept, pool);
        EXPECT_TRUE(same(kept, want)) << pool->size();
    }
}

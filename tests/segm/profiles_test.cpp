#include "helpers.h"
#include "segm/profiles.h"
#include "segm/segment_stats.h"
#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace segm;
using segm::test::key_image;
using segm::test::noise_frame;

namespace {

double cost_of(int cls, double e, double var)
{
    if (cls == 0)
        return e;
    if (cls == 1)
        return std::min(e * (1.0 / var), 1.0);
    return e / (var + e);
}

// The plain method as written out: every pixel of the label image in row
// order, a bounds test per cell, then the mean; unreached cells take the
// worst reached score.
std::vector<DoubleGrid> brute_profiles(const Segmentation& s, const Frame& ref, const Frame& tgt, int R, int src,
                                       int cls)
{
    const int n = 2 * R + 1;
    std::vector<DoubleGrid> p(s.segments.size(), DoubleGrid(std::uint32_t(n), std::uint32_t(n), 0.0));
    std::vector<IntGrid> c(s.segments.size(), IntGrid(std::uint32_t(n), std::uint32_t(n), 0));
    const int W = int(tgt.width), H = int(tgt.height);
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const int l = s.labels[y][x];
            if (l < 0)
                continue;
            const SegmentRecord& r = s.segments[std::size_t(l)];
            float col[3];
            for (int k = 0; k < 3; ++k)
                col[k] = src == 0 ? ref.rows[y][x].c[k] : r.mean[k];
            const int x0 = int(x) + r.bx - R;
            if (x0 < 0 || x0 >= W)
                continue;
            for (int v = 0; v < n; ++v) {
                const int y0 = int(y) + r.by - R + v;
                if (y0 < 0)
                    continue;
                if (y0 >= H)
                    break;
                for (int u = 0; u < n && x0 + u < W; ++u) {
                    double e = 0;
                    for (int k = 0; k < 3; ++k) {
                        const double d = double(col[k]) - double(tgt.rows[std::uint32_t(y0)][x0 + u].c[k]);
                        e += d * d;
                    }
                    c[std::size_t(l)][std::uint32_t(v)][u] += 1;
                    p[std::size_t(l)][std::uint32_t(v)][u] -= cost_of(cls, e, r.variance);
                }
            }
        }
    for (std::size_t i = 0; i < p.size(); ++i) {
        bool any = false;
        double worst = 0;
        for (std::uint32_t k = 0; k < p[i].count(); ++k)
            if (c[i].data()[k]) {
                p[i].data()[k] /= c[i].data()[k];
                if (!any || p[i].data()[k] < worst)
                    worst = p[i].data()[k];
                any = true;
            }
        for (std::uint32_t k = 0; k < p[i].count(); ++k)
            if (!c[i].data()[k])
                p[i].data()[k] = worst;
    }
    return p;
}

struct Scene {
    Segmentation s;
    Frame ref, tgt;
    Scene()
        : ref(noise_frame(9, 7, 3)), tgt(noise_frame(9, 7, 11))
    {
        build_from_key_image(s, key_image({"AAB......", "AABB.....", "..CC....D", "..CCE...D", ".....EE..",
                                           ".......FF", "G......FF"}));
        s.reference = &ref;
        const int bases[][2] = {{0, 0}, {1, -1}, {-2, 3}, {0, 9}, {-9, 0}, {2, 2}, {0, -1}};
        for (std::size_t i = 0; i < s.segments.size(); ++i) {
            s.segments[i].bx = bases[i][0];
            s.segments[i].by = bases[i][1];
        }
        compute_statistics(s, true, 2.0f);
    }
};

} // namespace

TEST(Profiles, PlainBuildMatchesTheWrittenOutScan)
{
    // Both instruction sets of the vector loops give the bits of the plain
    // scalar scan.
    for (bool base : {false, true})
    for (int cls = 0; cls < 3; ++cls)
        for (int src = 0; src < 2; ++src)
            for (int R : {0, 1, 3}) {
                Scene sc;
                const auto want = brute_profiles(sc.s, sc.ref, sc.tgt, R, src, cls);
                use_base_profile_kernels(base);
                build_profiles(src, cls, sc.s, sc.ref, sc.tgt, R, false);
                use_base_profile_kernels(false);
                for (std::size_t i = 0; i < want.size(); ++i) {
                    EXPECT_EQ(sc.s.segments[i].profile, want[i]) << cls << " " << src << " " << R << " " << i;
                    EXPECT_EQ(sc.s.segments[i].ox, R);
                }
            }
}

TEST(Profiles, WindowEdgesAndUnreachedCells)
{
    // One pixel at (0, 1): its first window column lies left of the frame,
    // so no cell is reached and the profile stays flat.
    Segmentation s;
    build_from_key_image(s, key_image({"...", "A..", "..."}));
    Frame ref = segm::test::flat_frame(3, 3, 10), tgt = segm::test::flat_frame(3, 3, 12);
    s.reference = &ref;
    compute_statistics(s, true, 1.0f);
    build_profiles(0, 0, s, ref, tgt, 1, false);
    for (std::uint32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(s.segments[0].profile.data()[k], 0.0);
        EXPECT_EQ(s.segments[0].profile_counts.data()[k], 0);
    }
    // One pixel at (1, 2): only window rows above the bottom edge count. A
    // cell outside the frame takes the worst score, not the perfect 0.
    Segmentation t;
    build_from_key_image(t, key_image({"...", "...", ".A."}));
    t.reference = &ref;
    tgt.rows[1][0] = img::Pixel4f{{10, 10, 10, 255}}; // a perfect match at displacement (-1, -1)
    compute_statistics(t, true, 1.0f);
    build_profiles(0, 0, t, ref, tgt, 1, false);
    const SegmentRecord& r = t.segments[0];
    EXPECT_EQ(r.profile_counts[0][0], 1);
    EXPECT_EQ(r.profile_counts[1][2], 1);
    EXPECT_EQ(r.profile_counts[2][0], 0);
    EXPECT_EQ(r.profile[0][0], 0.0);
    EXPECT_EQ(r.profile[0][1], -12.0); // three channels of (10 - 12)²
    EXPECT_EQ(r.profile[1][0], -12.0);
    for (std::uint32_t u = 0; u < 3; ++u)
        EXPECT_EQ(r.profile[2][u], -12.0); // unreached: the worst score
}

TEST(Profiles, CostClassBounds)
{
    // e = σ² gives 0.5 in the saturating class; the truncated class stops at 1.
    Segmentation s;
    build_from_key_image(s, key_image({"AA"}));
    Frame ref = segm::test::flat_frame(2, 1, 0), tgt = segm::test::flat_frame(2, 1, 0);
    ref.rows[0][1].c[0] = 2; // mean 1, sample variance 2
    tgt.rows[0][0].c[0] = 1;
    tgt.rows[0][1].c[0] = 1;
    s.reference = &ref;
    compute_statistics(s, true, 1.0f);
    ASSERT_EQ(s.segments[0].variance, 2.0);
    // Mean colour (1, 0, 0) against a target of (1, 0, 0) plus a shift: use
    // the pixels' own colours: e = 1 per pixel.
    build_profiles(0, 2, s, ref, tgt, 0, false);
    EXPECT_DOUBLE_EQ(s.segments[0].profile[0][0], -1.0 / 3.0);
    tgt.rows[0][0].c[0] = 1 + std::sqrt(2.0f);
    build_profiles(1, 2, s, ref, tgt, 0, false);
    EXPECT_NEAR(s.segments[0].profile[0][0], -0.25, 1e-6); // one pixel at 0.5, one at 0
    tgt.rows[0][0].c[0] = 100;
    build_profiles(0, 1, s, ref, tgt, 0, false);
    EXPECT_DOUBLE_EQ(s.segments[0].profile[0][0], -(1.0 + 0.5) / 2);
}

TEST(Profiles, ActiveOnlyAndUnknownTables)
{
    Scene sc;
    sc.s.segments[2].active = true;
    build_profiles(0, 0, sc.s, sc.ref, sc.tgt, 2, true);
    EXPECT_EQ(sc.s.segments[0].profile.columns(), 1u);
    EXPECT_EQ(sc.s.segments[0].profile[0][0], 0.0);
    EXPECT_EQ(sc.s.segments[0].ox, 0);
    EXPECT_EQ(sc.s.segments[2].profile.columns(), 5u);
    // An unknown cost class or method builds nothing.
    const DoubleGrid before = sc.s.segments[2].profile;
    build_profiles(0, 3, sc.s, sc.ref, sc.tgt, 1, false);
    EXPECT_EQ(sc.s.segments[2].profile, before);
    ProfileParams p;
    p.method = 4;
    build_profiles_entry(sc.s, sc.tgt, p, false);
    EXPECT_EQ(sc.s.segments[2].profile, before);
}

namespace {
void check_self_pattern()
{
    Scene sc;
    ProfileParams p;
    p.method = 1;
    p.radius = 2;
    p.self_radius = 1;
    // The two builds, by hand.
    Scene a;
    std::vector<std::pair<int, int>> bases;
    for (SegmentRecord& r : a.s.segments) {
        bases.push_back({r.bx, r.by});
        r.bx = r.by = 0;
    }
    build_profiles(0, 0, a.s, a.ref, a.ref, 1, false);
    std::vector<DoubleGrid> self;
    for (std::size_t i = 0; i < a.s.segments.size(); ++i) {
        self.push_back(a.s.segments[i].profile);
        a.s.segments[i].bx = bases[i].first;
        a.s.segments[i].by = bases[i].second;
    }
    build_profiles(0, 0, a.s, a.ref, a.tgt, 3, false);
    build_profiles_entry(sc.s, sc.tgt, p, false);
    for (std::size_t i = 0; i < sc.s.segments.size(); ++i) {
        const SegmentRecord& r = sc.s.segments[i];
        ASSERT_EQ(r.profile.columns(), 5u);
        EXPECT_EQ(r.ox, 2);
        EXPECT_TRUE(r.profile_counts.empty());
        EXPECT_EQ(r.bx, a.s.segments[i].bx); // bases restored
        for (std::uint32_t v = 0; v < 5; ++v)
            for (std::uint32_t u = 0; u < 5; ++u) {
                double sum = 0;
                for (std::uint32_t y = 0; y < 3; ++y)
                    for (std::uint32_t x = 0; x < 3; ++x)
                        sum += std::fabs(a.s.segments[i].profile[v + y][u + x] - self[i][y][x]);
                EXPECT_EQ(r.profile[v][u], -sum);
            }
    }
}
} // namespace

TEST(Profiles, SelfPatternIsL1DistanceOfPatterns)
{
    // Both instruction sets of the kernels.
    for (bool base : {false, true}) {
        use_base_profile_kernels(base);
        check_self_pattern();
    }
    use_base_profile_kernels(false);
}

TEST(Profiles, ForeignFoldsIntoPartner)
{
    for (int method : {2, 3}) {
        Scene sc;
        // Make the last segment the foreign part of the first.
        SegmentRecord& g = sc.s.segments[6];
        g.foreign = true;
        sc.s.keys.erase(g.key);
        g.key = sc.s.segments[0].key;
        ProfileParams p;
        p.method = method;
        p.radius = 1;
        p.colour_source = 1;
        build_profiles_entry(sc.s, sc.tgt, p, false);
        // The same by hand: self costs at base 0 and radius 0, then the build
        // with the partner's base for the foreign segment.
        Scene h;
        h.s.segments[6].foreign = true;
        h.s.segments[6].key = h.s.segments[0].key;
        std::copy(h.s.segments[0].mean, h.s.segments[0].mean + 3, h.s.segments[6].mean);
        h.s.segments[6].variance = h.s.segments[0].variance;
        std::vector<std::pair<int, int>> bases;
        for (SegmentRecord& r : h.s.segments) {
            bases.push_back({r.bx, r.by});
            r.bx = r.by = 0;
        }
        bases[6] = bases[0];
        build_profiles(1, 0, h.s, h.ref, h.ref, 0, false);
        const double self_g = h.s.segments[6].profile[0][0];
        for (std::size_t i = 0; i < bases.size(); ++i) {
            h.s.segments[i].bx = bases[i].first;
            h.s.segments[i].by = bases[i].second;
        }
        build_profiles(1, 0, h.s, h.ref, h.tgt, 1, false);
        const double ai = h.s.segments[6].area, ap = h.s.segments[0].area;
        const double wi = 2.0 * ai / (ai + ap), wp = 2.0 * ap / (ai + ap);
        for (std::uint32_t k = 0; k < 9; ++k) {
            const double pp = h.s.segments[0].profile.data()[k], pi = h.s.segments[6].profile.data()[k];
            const double want = method == 2 ? wp * pp - wi * std::fabs(pi - self_g) : wp * pp + wi * std::min(self_g - pi, 0.0);
            EXPECT_EQ(sc.s.segments[0].profile.data()[k], want) << method << " " << k;
            EXPECT_EQ(sc.s.segments[6].profile.data()[k], pi);
        }
        EXPECT_EQ(sc.s.segments[6].bx, sc.s.segments[0].bx); // the foreign part sits on its partner's base
        EXPECT_EQ(sc.s.segments[1].profile, h.s.segments[1].profile);
    }
}

TEST(Profiles, PackedTopDownKeepsThePicture)
{
    Frame f = noise_frame(5, 4, 9);
    Frame copy = f;
    f.Resize(5, 4, 64); // padded rows
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            f.rows[y][x] = copy.rows[y][x];
    // Flip the block order while keeping the picture: a bottom-up layout.
    Frame bu(5, 4, 4);
    bu.SetTopDown(false);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            bu.rows[y][x] = copy.rows[y][x];
    make_packed_topdown(f);
    make_packed_topdown(bu);
    for (Frame* g : {&f, &bu}) {
        EXPECT_EQ(g->alignment, 1u);
        EXPECT_EQ(g->topdown, 1u);
        for (std::uint32_t y = 0; y < 4; ++y) {
            EXPECT_EQ(reinterpret_cast<unsigned char*>(g->rows[y]), g->block + y * 5 * 16);
            for (std::uint32_t x = 0; x < 5; ++x)
                EXPECT_EQ(g->rows[y][x], copy.rows[y][x]);
        }
    }
}

TEST(Profiles, ThreadsGiveIdenticalProfiles)
{
    ThreadPool pool(4);
    for (int method = 0; method < 4; ++method) {
        Scene one, many;
        for (Scene* sc : {&one, &many}) {
            sc->s.segments[6].foreign = method >= 2;
            if (method >= 2) {
                sc->s.keys.erase(sc->s.segments[6].key);
                sc->s.segments[6].key = sc->s.segments[0].key;
            }
        }
        ProfileParams p;
        p.method = method;
        p.radius = 3;
        build_profiles_entry(one.s, one.tgt, p, false);
        build_profiles_entry(many.s, many.tgt, p, false, &pool);
        for (std::size_t i = 0; i < one.s.segments.size(); ++i) {
            const DoubleGrid& a = one.s.segments[i].profile;
            const DoubleGrid& b = many.s.segments[i].profile;
            ASSERT_EQ(a.count(), b.count());
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.count() * sizeof(double)), 0) << method << " " << i;
        }
    }
}

// The reference against itself is built once per reference and kept: a
// second target, and then new labels, give the bits of a context built
// afresh for them, for every colour source and cost class.
TEST(Profiles, SelfPatternKeptForTheReferenceOnly)
{
    const Frame second = noise_frame(9, 7, 23);
    const auto other_keys = key_image({"AAAB.....", "AABB.....", "..CC...DD", "..CCC...D", ".....EE..",
                                       "......FFF", "GG.....FF"});
    for (int src = 0; src < 2; ++src)
        for (int cls = 0; cls < 3; ++cls) {
            ProfileParams p;
            p.method = 1;
            p.radius = 2;
            p.self_radius = 1;
            p.colour_source = src;
            p.cost_class = cls;
            const auto same = [&](const Segmentation& a, const Segmentation& b) {
                ASSERT_EQ(a.segments.size(), b.segments.size());
                for (std::size_t i = 0; i < a.segments.size(); ++i) {
                    const DoubleGrid& x = a.segments[i].profile;
                    const DoubleGrid& y = b.segments[i].profile;
                    ASSERT_EQ(x.count(), y.count());
                    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.count() * sizeof(double)), 0)
                        << src << " " << cls << " " << i;
                }
            };
            Scene kept;
            build_profiles_entry(kept.s, kept.tgt, p, false);
            ASSERT_TRUE(kept.s.self_profiles.valid);
            Frame target = second;
            build_profiles_entry(kept.s, target, p, false);
            Scene fresh;
            Frame fresh_target = second;
            build_profiles_entry(fresh.s, fresh_target, p, false);
            same(kept.s, fresh.s);

            // New labels drop what was kept, the runs among it.
            const int bases[][2] = {{1, 0}, {0, -1}, {-1, 2}, {0, 1}, {-2, 0}, {1, 1}, {0, 0}};
            for (Segmentation* s : {&kept.s, &fresh.s}) {
                if (s == &fresh.s)
                    *s = Segmentation();
                build_from_key_image(*s, other_keys);
                s->reference = s == &kept.s ? &kept.ref : &fresh.ref;
                for (std::size_t i = 0; i < s->segments.size(); ++i) {
                    s->segments[i].bx = bases[i][0];
                    s->segments[i].by = bases[i][1];
                }
                compute_statistics(*s, true, 2.0f);
            }
            EXPECT_FALSE(kept.s.self_profiles.valid);
            const SegmentRuns& runs = segment_runs(kept.s);
            const SegmentRuns collected = collect_runs(kept.s);
            EXPECT_EQ(runs.first, collected.first);
            ASSERT_EQ(runs.runs.size(), collected.runs.size());
            for (std::size_t q = 0; q < runs.runs.size(); ++q) {
                EXPECT_EQ(runs.runs[q].y, collected.runs[q].y);
                EXPECT_EQ(runs.runs[q].x_begin, collected.runs[q].x_begin);
                EXPECT_EQ(runs.runs[q].x_end, collected.runs[q].x_end);
            }
            build_profiles_entry(kept.s, target, p, false);
            build_profiles_entry(fresh.s, fresh_target, p, false);
            same(kept.s, fresh.s);
        }
}

// The integer path of the profile build against the general kernel, bit for
// bit: frames of whole numbers, windows inside and across the frame edge,
// frames that are not whole numbers, both instruction sets, 1, 2 and all
// threads.

#include "helpers.h"
#include "pool/thread_pool.h"
#include "segm/profile_exact.h"
#include "segm/profiles.h"
#include "segm/segment_stats.h"
#include "segm/square_segmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace segm;

namespace {

struct Case {
    Segmentation s;
    Frame ref, tgt;
};

// A mask over most of the frame, reaching its left and top edges, cut into
// blocks; every segment gets a base displacement within +-max_base.
std::unique_ptr<Case> make_case(std::uint32_t seed, std::uint32_t w, std::uint32_t h, std::int32_t max_base)
{
    auto c = std::make_unique<Case>();
    c->ref = test::noise_frame(w, h, seed);
    c->tgt = test::noise_frame(w, h, seed * 7 + 1);
    const img::Bitmap mask = test::rect_mask(w, h, 0, 0, w - 9, h - 5);
    segmentation_step(c->s, mask, 8, 0);
    c->s.reference = &c->ref;
    std::mt19937 rng(seed);
    for (SegmentRecord& r : c->s.segments) {
        r.bx = std::int32_t(rng() % std::uint32_t(2 * max_base + 1)) - max_base;
        r.by = std::int32_t(rng() % std::uint32_t(2 * max_base + 1)) - max_base;
    }
    compute_statistics(c->s, true, 2.0f);
    return c;
}

// Profiles and counts of every segment as bytes.
std::string bytes_of(const Segmentation& s)
{
    std::string out;
    for (const SegmentRecord& r : s.segments) {
        out.append(reinterpret_cast<const char*>(r.profile.data()), r.profile.count() * sizeof(double));
        out.append(reinterpret_cast<const char*>(r.profile_counts.data()), r.profile_counts.count() * sizeof(std::int32_t));
        out += char(r.ox);
    }
    return out;
}

std::string build(Case& c, std::int32_t R, bool exact, bool base, ThreadPool* pool, int method = 0)
{
    // A build writes every cell of the grids it keeps from the last one: a
    // cell it missed would show this.
    for (SegmentRecord& r : c.s.segments) {
        r.profile.Fill(std::numeric_limits<double>::quiet_NaN());
        r.profile_counts.Fill(-7);
    }
    use_exact_profiles(exact);
    use_base_exact_kernel(base);
    if (method == 0) {
        build_profiles(0, 0, c.s, c.ref, c.tgt, R, false, pool);
    } else {
        ProfileParams p;
        p.method = method;
        p.radius = R;
        build_profiles_entry(c.s, c.tgt, p, false, pool);
    }
    use_exact_profiles(true);
    use_base_exact_kernel(false);
    return bytes_of(c.s);
}

} // namespace

namespace {

// The integer path with both kernels on 1, 2 and all threads against the
// general kernel on one.
void expect_general_bytes(Case& c, std::int32_t R, std::uint32_t seed)
{
    static ThreadPool two(2), all(0);
    ThreadPool* pools[] = {nullptr, &two, &all};
    const std::string want = build(c, R, false, false, nullptr);
    for (bool base : {false, true})
        for (ThreadPool* p : pools)
            EXPECT_EQ(build(c, R, true, base, p), want) << "seed " << seed << ", R " << R
                                                        << (base ? ", base" : ", avx2") << ", "
                                                        << (p ? p->size() : 1u) << " threads";
}

// One segment where inside(x, y) holds, the rest of the frame unlabelled.
template <class Inside>
void key_segment(Case& c, Inside inside)
{
    img::ImageBuffer<std::uint32_t> keys(c.ref.width, c.ref.height, 4);
    for (std::uint32_t y = 0; y < c.ref.height; ++y)
        for (std::uint32_t x = 0; x < c.ref.width; ++x)
            keys.rows[y][x] = inside(x, y) ? 1u : 0u;
    build_from_key_image(c.s, keys);
    c.s.reference = &c.ref;
    compute_statistics(c.s, true, 2.0f);
}

} // namespace

TEST(ExactProfiles, SameBytesAsTheGeneralKernel)
{
    for (std::uint32_t seed : {1u, 2u, 3u})
        for (std::int32_t R : {0, 2, 7, 17})
            expect_general_bytes(*make_case(seed, 61 + seed * 13, 47 + seed * 5, 6), R, seed);
}

TEST(ExactProfiles, SelfPatternMethodSameBytes)
{
    ThreadPool all(0);
    for (std::uint32_t seed : {4u, 5u}) {
        auto a = make_case(seed, 80, 60, 4);
        auto b = make_case(seed, 80, 60, 4);
        EXPECT_EQ(build(*a, 5, true, false, &all, 1), build(*b, 5, false, false, nullptr, 1)) << seed;
    }
}

// One context built at one radius after another (the first, wide search
// window, the narrow one, the wide one again: grids that grow, shrink and
// grow back in the storage they kept or in one block for all), against a
// context built afresh at each, for the plain and the self-pattern method,
// on 1, 2 and all threads.
TEST(ExactProfiles, RadiusAfterRadiusSameBytesAsAFreshContext)
{
    static ThreadPool two(2), all(0);
    for (int method : {0, 1})
        for (ThreadPool* pool : {static_cast<ThreadPool*>(nullptr), &two, &all}) {
            auto kept = make_case(6, 70, 52, 3);
            for (std::int32_t R : {15, 5, 15, 0, 7}) {
                auto fresh = make_case(6, 70, 52, 3);
                EXPECT_EQ(build(*kept, R, true, false, pool, method), build(*fresh, R, false, false, nullptr, method))
                    << "method " << method << ", R " << R << ", " << (pool ? pool->size() : 1u) << " threads";
            }
        }
}

// Profiles of a whole mask's size (one block of several megabytes for all
// of them): the block a context frees is kept and serves the next context's
// first build with the values the last one left in it, which every build
// writes over before it reads them.
TEST(ExactProfiles, BlockKeptForTheNextContextSameBytes)
{
    static ThreadPool all(0);
    const auto small_blocks = [](std::uint32_t seed) {
        auto c = std::make_unique<Case>();
        c->ref = test::noise_frame(140, 120, seed);
        c->tgt = test::noise_frame(140, 120, seed * 7 + 1);
        segmentation_step(c->s, test::rect_mask(140, 120, 16, 16, 124, 104), 4, 0);
        c->s.reference = &c->ref;
        compute_statistics(c->s, true, 2.0f);
        return c;
    };
    for (std::uint32_t seed : {8u, 9u}) {
        auto first = small_blocks(seed);
        ASSERT_GT(first->s.segments.size() * 31 * 31 * sizeof(double), std::size_t(4) << 20);
        const std::string want = build(*first, 15, false, false, nullptr);
        first.reset();
        for (ThreadPool* pool : {static_cast<ThreadPool*>(nullptr), &all}) {
            // Another frame's profiles left in the block kept.
            auto other = small_blocks(seed + 100);
            build(*other, 15, true, false, pool);
            other.reset();
            auto next = small_blocks(seed);
            EXPECT_EQ(build(*next, 15, true, false, pool), want) << seed;
        }
    }
}

// Frames that are not whole numbers everywhere: a fraction, a value past the
// byte range or a NaN in the target turns the fast path off; one in the
// reference leaves that segment to the general kernel.
TEST(ExactProfiles, ValuesThatAreNotBytesFallBack)
{
    const struct {
        bool in_reference;
        float value;
    } cases[] = {{false, 10.5f}, {false, 256.0f}, {false, -1.0f}, {false, std::nanf("")}, {false, 255.5f},
                 {true, 10.5f},  {true, 300.0f},  {true, -0.5f}, {true, std::nanf("")}, {true, 1e10f}};
    for (const auto& k : cases) {
        auto c = make_case(9, 70, 50, 3);
        Frame& f = k.in_reference ? c->ref : c->tgt;
        f.rows[20][30].c[1] = k.value;
        const std::string want = build(*c, 3, false, false, nullptr);
        // NaN costs compare unequal to themselves but their bytes match.
        for (bool base : {false, true})
            EXPECT_EQ(build(*c, 3, true, base, nullptr), want) << k.in_reference << " " << k.value << " " << base;
    }
}

namespace {

// Segments of any shape: labels from a key image of scattered blobs with
// holes, runs of odd and even lengths starting at odd and even columns,
// columns that stop and start again, single pixels; and a frame wider than a
// run piece whose two long rows are split into pieces and chunks mid-row.
std::unique_ptr<Case> irregular_case(std::uint32_t seed, std::uint32_t w, std::uint32_t h, std::int32_t max_base)
{
    auto c = std::make_unique<Case>();
    c->ref = test::noise_frame(w, h, seed);
    c->tgt = test::noise_frame(w, h, seed * 5 + 3);
    img::ImageBuffer<std::uint32_t> keys(w, h, 4);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t blob = (x / (3 + seed % 4) + 2 * (y / 5)) % 9;
            keys.rows[y][x] = rng() % 7 == 0 ? 0u : blob == 0 ? std::uint32_t(1 + rng() % 3) : blob + 3;
        }
    build_from_key_image(c->s, keys);
    c->s.reference = &c->ref;
    for (SegmentRecord& r : c->s.segments) {
        r.bx = std::int32_t(rng() % std::uint32_t(2 * max_base + 1)) - max_base;
        r.by = std::int32_t(rng() % std::uint32_t(2 * max_base + 1)) - max_base;
    }
    compute_statistics(c->s, true, 2.0f);
    return c;
}

} // namespace

TEST(ExactProfiles, SegmentsOfAnyShapeSameBytes)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
        for (std::int32_t R : {0, 1, 3, 7, 17})
            expect_general_bytes(*irregular_case(seed, 70 + seed * 9, 50 + seed * 3, 4), R, seed);
    // Two rows of 4151 pixels from an odd column: pieces of a run, and the
    // chunk boundary, fall between the two pixels of a pair.
    Case wide;
    wide.ref = test::noise_frame(4200, 12, 7);
    wide.tgt = test::noise_frame(4200, 12, 8);
    key_segment(wide, [](std::uint32_t x, std::uint32_t y) { return (y == 5 || y == 6) && x >= 23 && x < 23 + 4151; });
    expect_general_bytes(wide, 3, 7);
    // A segment of more pixels than one thread builds alone (a square and a
    // row of short pieces): its window rows go to several threads, in pairs
    // and one left over.
    for (std::int32_t R : {1, 6, 17}) {
        Case big;
        big.ref = test::noise_frame(120, 110, 9);
        big.tgt = test::noise_frame(120, 110, 10);
        key_segment(big, [](std::uint32_t x, std::uint32_t y) {
            if (x >= 20 && x < 92 && y >= 20 && y < 88)
                return true;
            return y >= 95 && y < 99 && x % 9 < 4;
        });
        expect_general_bytes(big, R, 9);
    }
}

// The segments laid out against the context's reference are kept from
// target to target and serve only that frame: another reference (the
// context's new one, or a frame passed for one build) is laid out afresh.
TEST(ExactProfiles, LayoutsKeptForTheirReferenceOnly)
{
    auto c = make_case(21, 90, 70, 3);
    const Frame second = test::noise_frame(90, 70, 22);
    Frame other = test::noise_frame(90, 70, 23);
    const auto general = [&](const Frame& reference, const Frame& target) {
        use_exact_profiles(false);
        build_profiles(0, 0, c->s, reference, target, 4, false);
        use_exact_profiles(true);
        return bytes_of(c->s);
    };
    const auto exact = [&](const Frame& reference, const Frame& target) {
        build_profiles(0, 0, c->s, reference, target, 4, false);
        return bytes_of(c->s);
    };
    const std::string first_want = general(c->ref, c->tgt), second_want = general(c->ref, second);
    EXPECT_EQ(exact(c->ref, c->tgt), first_want);
    ASSERT_TRUE(c->s.exact_segments);
    const auto kept = c->s.exact_segments;
    EXPECT_EQ(exact(c->ref, second), second_want);
    EXPECT_EQ(c->s.exact_segments, kept);
    // A frame that is not the context's reference, for this build only.
    EXPECT_EQ(exact(other, c->tgt), general(other, c->tgt));
    EXPECT_EQ(c->s.exact_segments, kept);
    // The context's reference replaced by another frame.
    c->s.reference = &other;
    EXPECT_EQ(exact(other, second), general(other, second));
    ASSERT_TRUE(c->s.exact_segments);
    EXPECT_EQ(c->s.exact_segments->reference, &other);
    invalidate_caches(c->s);
    EXPECT_FALSE(c->s.exact_segments);
}

// A segment of more pixels than an int32 lane can sum at the largest cost.
TEST(ExactProfiles, LargeSegmentAtTheLargestCost)
{
    Case c;
    c.ref = test::flat_frame(160, 160, 255);
    c.tgt = test::flat_frame(160, 160, 0);
    key_segment(c, [](std::uint32_t x, std::uint32_t y) { return x >= 20 && x < 140 && y >= 20 && y < 140; });
    expect_general_bytes(c, 3, 0);
    EXPECT_EQ(c.s.segments[0].profile[0][0], -3.0 * 255 * 255);
}

// The self-pattern method against its two builds done one after the other
// and the distance written out, bit for bit: windows across the frame edge,
// rows of fewer cells than a vector and of a few vectors plus a remainder, a
// reference colour that is not a whole number, 1, 2 and all threads.
TEST(ExactProfiles, SelfPatternMatchesItsTwoBuildsByHand)
{
    ThreadPool two(2), all(0);
    ThreadPool* pools[] = {nullptr, &two, &all};
    for (bool fraction : {false, true})
        for (std::int32_t R : {1, 2, 5, 15}) {
            auto hand = make_case(11, 77, 53, 5);
            if (fraction)
                hand->ref.rows[30][40].c[2] = 99.25f;
            const std::size_t n = hand->s.segments.size();
            std::vector<std::pair<std::int32_t, std::int32_t>> bases;
            for (SegmentRecord& r : hand->s.segments) {
                bases.push_back({r.bx, r.by});
                r.bx = r.by = 0;
            }
            const std::int32_t sr = 2;
            build_profiles(0, 0, hand->s, hand->ref, hand->ref, sr, false);
            std::vector<DoubleGrid> self;
            for (std::size_t i = 0; i < n; ++i) {
                self.push_back(hand->s.segments[i].profile);
                hand->s.segments[i].bx = bases[i].first;
                hand->s.segments[i].by = bases[i].second;
            }
            build_profiles(0, 0, hand->s, hand->ref, hand->tgt, sr + R, false);
            std::string want;
            const std::uint32_t w = std::uint32_t(2 * R + 1), m = std::uint32_t(2 * sr + 1);
            for (std::size_t i = 0; i < n; ++i) {
                DoubleGrid P(w, w, 0.0);
                for (std::uint32_t v = 0; v < w; ++v)
                    for (std::uint32_t u = 0; u < w; ++u) {
                        double sum = 0.0;
                        for (std::uint32_t a = 0; a < m; ++a)
                            for (std::uint32_t b = 0; b < m; ++b)
                                sum += std::fabs(hand->s.segments[i].profile[v + a][u + b] - self[i][a][b]);
                        P[v][u] = -sum;
                    }
                want.append(reinterpret_cast<const char*>(P.data()), P.count() * sizeof(double));
                want += char(R);
            }
            for (bool base : {false, true})
                for (ThreadPool* p : pools) {
                    auto c = make_case(11, 77, 53, 5);
                    if (fraction)
                        c->ref.rows[30][40].c[2] = 99.25f;
                    use_base_profile_kernels(base);
                    use_base_exact_kernel(base);
                    ProfileParams params;
                    params.method = 1;
                    params.radius = R;
                    params.self_radius = sr;
                    build_profiles_entry(c->s, c->tgt, params, false, p);
                    use_base_profile_kernels(false);
                    use_base_exact_kernel(false);
                    std::string got;
                    for (const SegmentRecord& r : c->s.segments) {
                        EXPECT_TRUE(r.profile_counts.empty());
                        got.append(reinterpret_cast<const char*>(r.profile.data()), r.profile.count() * sizeof(double));
                        got += char(r.ox);
                    }
                    EXPECT_EQ(got, want) << "R " << R << (fraction ? ", fraction" : "") << (base ? ", base" : ", avx2")
                                         << ", " << (p ? p->size() : 1u) << " threads";
                }
        }
}

// The runs of a sampler's walk against the walk itself, column by column:
// every run RunLength claims must hold the walk's positions bit for bit, and
// the vector rows' chunk walk (runs, single steps and their stores) must
// write exactly the walk's positions. The starts and steps put the walk on
// binade edges, on both sides of 0, on ties of the single-precision rounding
// (some only after the double sum has rounded), at the ends of the float
// range and on infinities and NaN.

#include "sv/merge/merge_kernel.h"
#include "sv/merge/position_runs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using merge::detail::RunLength;
using merge::detail::Walkable;
using merge::detail::WalkStep;

struct Walk {
    float p;
    double d;
};

std::string Describe(const Walk& w)
{
    char s[96];
    std::snprintf(s, sizeof s, "start %a step %a", double(w.p), w.d);
    return s;
}

bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The walk as the template takes it, n positions from p.
std::vector<float> Positions(Walk w, std::size_t n)
{
    std::vector<float> v(n);
    for (std::size_t k = 0; k < n; ++k) {
        v[k] = w.p;
        w.p = WalkStep(w.p, w.d);
    }
    return v;
}

std::vector<Walk> Walks()
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    std::vector<Walk> w = {
        // Steps of 0 (and -0 from -0, which the walk turns into +0).
        {-0.0f, 0.0}, {-0.0f, -0.0}, {0.0f, -0.0}, {3.25f, 0.0}, {-7.1f, -0.0}, {nan, 0.0}, {inf, 0.0},
        // From infinities and NaN.
        {inf, -1.0}, {-inf, 3.7}, {nan, 0.98},
        // Unit steps from starts with fine and coarse spacing, through 0.
        {0.2f, 1.0}, {10.5f, 1.0}, {-300.3f, 1.0}, {-0.2f, -1.0}, {1e-30f, 1.0}, {8388607.5f, 1.0},
        {16777200.0f, 1.0}, {-16777230.0f, 1.0},
        // Float steps of few and many bits.
        {-40.0f, 0.25}, {3.0f, -0.375}, {0.1f, 1.0000001192092896}, {-5.5f, 0.10000000149011612},
        // Steps of a turned or scaled layer, through 0 and across binades.
        {-40.3f, 1.0177962406065687}, {30.0f, -0.05193009619897205}, {1000.7f, -1.0177962406065687},
        {-0.3f, 0.7}, {0.0f, 1.0 / 3.0}, {-1e-7f, 1e-9}, {0.0f, 6.123233995736766e-17},
        {1.0f, 1e-7}, {1.0f, -1e-7}, {-2.0f, 3.0000001e-8},
        // Ties: the step lies halfway between two multiples of the binade's
        // spacing, so each step rounds by the position's parity.
        {8388609.0f, 0.5}, {8388610.0f, -0.5}, {16777218.0f, 3.0}, {1.0f, 3.0 * 0x1p-24}, {-1.5f, 0x1p-24},
        // Steps that become ties only once the double sum has rounded
        // (0.5 + 2^-40 at a spacing of 1 sums to a double ending in .5).
        {8388609.0f, 0.5 + 0x1p-40}, {8388609.0f, 0.5 - 0x1p-40}, {-8388611.0f, 0.5 + 0x1p-31},
        {1.0f, 0x1p-24 + 0x1p-70}, {1.75f, 0x1p-24 - 0x1p-78},
        // Just off ties, where the double sum stays off them.
        {8388609.0f, 0.5 + 0x1p-20}, {1.0f, 0x1p-24 + 0x1p-40},
        // Onto a power of two from above, by steps that are no multiple of
        // the spacing: below it the floats are twice as dense, so a sum
        // just under it rounds there instead.
        {1.0000002384185791f, -1.3 * 0x1p-23}, {-1.0000002384185791f, 1.3 * 0x1p-23},
        {64.0000305f, -0x1p-17 * 1.7}, {0x1p-20f * 1.0000005f, -0x1p-43 * 1.3},
        // Binade edges and the ends of the float range.
        {1.0f, -0x1p-25}, {2.0f, -0x1p-24}, {0x1p-126f, -0x1p-150}, {tiny, 0x1p-149}, {-tiny, 0x1p-149},
        {big, 1e30}, {-big, -1e34}, {big, -1e31}, {0x1p127f, 0x1p103}, {0x1p-100f, 0x1p-60},
        // Steps near the ends of what is walked by runs.
        {1.0f, 0x1p-899}, {3.0f, -0x1p-899}, {1e10f, 0x1p63}, {-1e19f, 1.5e19},
    };
    // Random starts and steps across magnitudes, a quarter of the steps
    // floats, an eighth of few bits.
    std::mt19937_64 rng(31);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Down onto and across powers of two, by a few spacings and a fraction.
    for (const int e : {-20, 0, 1, 9, 22})
        for (int m = 1; m <= 3; ++m)
            for (const double frac : {0.3, 0.5, 0.7})
                w.push_back({static_cast<float>(std::ldexp(1.0 + m * 0x1p-23, e)), -std::ldexp((1 + frac) * 0x1p-23, e)});
    for (int i = 0; i < 400; ++i) {
        const float p = static_cast<float>((rng() & 1 ? -1 : 1) * std::ldexp(uniform(1, 2), int(rng() % 61) - 30));
        double d = (rng() & 1 ? -1 : 1) * std::ldexp(uniform(1, 2), int(rng() % 53) - 40);
        if (i % 4 == 1)
            d = static_cast<float>(d);
        if (i % 8 == 2)
            d = double(int(rng() % 512) - 256) / 64;
        w.push_back({p, d});
    }
    return w;
}

} // namespace

// From every position the walk reaches over 600 columns, the run RunLength
// finds holds the walk's next positions.
TEST(PositionRuns, EveryRunHoldsTheWalksPositions)
{
    constexpr std::size_t kColumns = 600, kCheck = 700;
    for (const Walk& w : Walks()) {
        if (!Walkable(w.d))
            continue;
        const std::vector<float> seq = Positions(w, kColumns + kCheck);
        for (std::size_t c = 0; c < kColumns; ++c) {
            float delta;
            const std::uint32_t n = RunLength(seq[c], w.d, delta);
            const std::size_t last = std::min<std::size_t>(n, kCheck);
            for (std::size_t k = 1; k <= last; ++k) {
                // A run of step 0 stands still (at -0 too).
                const float q =
                    delta == 0 ? seq[c] : static_cast<float>(double(seq[c]) + double(k) * double(delta));
                ASSERT_TRUE(Same(q, seq[c + k])) << Describe(w) << ": the run from column " << c << " (" << n
                                                 << " steps of " << delta << ") gives " << q << " at step " << k
                                                 << " where the walk is at " << seq[c + k];
            }
        }
    }
}

// The steps RunLength leaves to the chain: the ones whose scaling by the
// binade's spacing would overflow or lose bits.
TEST(PositionRuns, StepsBeyondTheRunsAreLeftToTheChain)
{
    for (const double d : {0x1p64, -1e300, 0x1p-901, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
        EXPECT_FALSE(Walkable(d)) << d;
    for (const double d : {0.0, -0.0, 0x1p-899, 0x1p63, 1.0177962406065687})
        EXPECT_TRUE(Walkable(d)) << d;
}

namespace {

// The vector rows' walk of four rows (starts p[0 ... 3], step d) through
// chunks of the given widths in turn, against the walk of each row, each
// read where the rows read it (rows alike share the first scratch row);
// where a chunk gives up (too many runs), the walk's own positions stand in
// for it, as the chain would write them.
__attribute__((target("avx2"))) std::string WalkInChunks(const float p[4], double d,
                                                         const std::vector<std::uint32_t>& widths, std::size_t total)
{
    std::vector<float> seq[4];
    for (int r = 0; r < 4; ++r)
        seq[r] = Positions({p[r], d}, total + 1);
    std::vector<float> out(4 * merge::vec::kStride, std::numeric_limits<float>::quiet_NaN());
    merge::vec::Coordinate c;
    merge::vec::StartCoordinate(c, d, _mm_loadu_ps(p), out.data());
    std::size_t col = 0;
    for (std::size_t i = 0; col < total; ++i) {
        // The scratch rows keep what the chunk before wrote, as in the rows
        // (a walk that stands still need not write it again).
        const std::uint32_t cols = std::min<std::uint32_t>(widths[i % widths.size()], std::uint32_t(total - col));
        alignas(16) float now[4];
        if (merge::vec::WalkLanes(c, cols)) {
            _mm_store_ps(now, c.p);
            for (int r = 0; r < 4; ++r) {
                const float* row = merge::vec::ScratchRow(c, static_cast<std::uint32_t>(r));
                for (std::uint32_t j = 0; j < cols; ++j)
                    if (!Same(row[j], seq[r][col + j]))
                        return Describe({p[r], d}) + ": column " + std::to_string(col + j) + " of the chunk walk";
                if (!Same(now[r], seq[r][col + cols]))
                    return Describe({p[r], d}) + ": the position after the chunk ending at column " +
                           std::to_string(col + cols);
            }
        } else {
            for (int r = 0; r < 4; ++r)
                now[r] = seq[r][col + cols];
            merge::vec::StartCoordinate(c, d, _mm_load_ps(now), out.data());
        }
        col += cols;
    }
    return "";
}

// RunLanes against RunLength lane by lane (where the walk is within eight
// steps of 0 the lanes step instead).
__attribute__((target("avx2"))) std::string LaneRuns(const float p[4], double d)
{
    std::vector<float> out(4 * merge::vec::kStride);
    merge::vec::Coordinate c;
    merge::vec::StartCoordinate(c, d, _mm_loadu_ps(p), out.data());
    __m128i n;
    __m128 delta;
    merge::vec::RunLanes(c.p, c.k, n, delta);
    alignas(16) std::uint32_t nl[4];
    alignas(16) float dl[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(nl), n);
    _mm_store_ps(dl, delta);
    for (int r = 0; r < 4; ++r) {
        float want;
        const std::uint32_t len = std::fabs(p[r]) < merge::detail::NearZero(d) ? 0 : RunLength(p[r], d, want);
        if (nl[r] != len || (len > 0 && !Same(dl[r], want)))
            return Describe({p[r], d}) + ": " + std::to_string(nl[r]) + " steps of the lanes where RunLength finds " +
                   std::to_string(len);
    }
    return "";
}

} // namespace

// Each walk with three more rows beside it: the same step from starts a
// little and far apart, and from the walk's own later positions; and four
// rows alike, as the x of a translation walks.
TEST(PositionRuns, ChunkWalksWriteTheWalksPositions)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    const std::vector<std::vector<std::uint32_t>> widths = {{256}, {255}, {1}, {1, 7, 256, 3, 255, 8, 9, 16, 17}};
    for (const Walk& w : Walks()) {
        if (!Walkable(w.d))
            continue;
        const std::vector<float> later = Positions(w, 40);
        const float rows[4] = {w.p, later[1], later[37], std::nextafter(w.p, 0.0f)};
        const float alike[4] = {w.p, w.p, w.p, w.p};
        for (const auto& cut : widths) {
            const std::size_t total = cut.size() == 1 && cut[0] == 1 ? 300 : 1100;
            ASSERT_EQ(WalkInChunks(rows, w.d, cut, total), "");
            ASSERT_EQ(WalkInChunks(alike, w.d, cut, total), "") << "rows alike";
        }
    }
}

TEST(PositionRuns, LanesFindTheRunsOfEachRow)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    for (const Walk& w : Walks()) {
        if (!Walkable(w.d) || w.d == 0)
            continue;
        const std::vector<float> seq = Positions(w, 800);
        for (std::size_t c = 0; c + 3 < seq.size(); c += 3)
            ASSERT_EQ(LaneRuns(&seq[c], w.d), "");
    }
}

#include "segm/coherent_motion.h"

#include "segm/log.h"
#include "segm/motion_fit.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace segm {

MotionParams motion_params(const TrackingParams& p)
{
    MotionParams m;
    m.neighbour_weight = p.NeighbourWeight;
    m.iteration_limit = p.IterationLimit;
    m.tolerance = p.Tolerance;
    m.mu_mode = p.MuMode;
    m.initial_mu = p.InitialMu;
    m.lambda = p.Lambda;
    m.motion_model = std::int32_t(p.MotionModel);
    m.refinement_passes = std::int32_t(p.RefinementPasses);
    m.final_projection = p.FinalProjection;
    return m;
}

namespace {
constexpr double kLowest = -std::numeric_limits<double>::max();

std::atomic<bool> g_base_step{false};
std::atomic<bool> g_scalar_step{false};

// The vector loops below keep to the scalar operations lane by lane; only
// inlined helpers take the vectors.
#pragma GCC diagnostic ignored "-Wpsabi"
using v4d = double __attribute__((vector_size(32)));
using v4l = std::int64_t __attribute__((vector_size(32)));

std::int64_t abs_x(const SegmentRecord& r) { return std::int64_t(r.bx) + r.dx; }
std::int64_t abs_y(const SegmentRecord& r) { return std::int64_t(r.by) + r.dy; }
} // namespace

void accumulate_shifted_profile(DoubleGrid& sum, double weight, const DoubleGrid& neighbour, std::int32_t ox,
                                std::int32_t oy, double fill)
{
    const std::int64_t nc = neighbour.columns(), nr = neighbour.rows(), cols = sum.columns();
    const double wfill = weight * fill;
    // Each row in three runs: columns left of the shifted profile, over it
    // and right of it; every cell gets the operations it got cell by cell.
    const std::int64_t left = std::clamp<std::int64_t>(ox, 0, cols);
    const std::int64_t right = std::clamp<std::int64_t>(std::int64_t(ox) + nc, left, cols);
    for (std::uint32_t y = 0; y < sum.rows(); ++y) {
        double* row = sum[y];
        const std::int64_t sy = std::int64_t(y) - oy;
        if (sy < 0 || sy >= nr) {
            for (std::uint32_t x = 0; x < sum.columns(); ++x)
                row[x] += wfill;
            continue;
        }
        const double* nrow = neighbour[std::uint32_t(sy)] - ox;
        for (std::int64_t x = 0; x < left; ++x)
            row[x] += wfill;
        for (std::int64_t x = left; x < right; ++x)
            row[x] += weight * nrow[x];
        for (std::int64_t x = right; x < cols; ++x)
            row[x] += wfill;
    }
}

std::pair<std::int32_t, std::int32_t> pick_random_maximum(const DoubleGrid& g, CRand& random)
{
    std::pair<std::int32_t, std::int32_t> pick{0, 0};
    double best = kLowest;
    std::int64_t k = 0;
    for (std::uint32_t y = 0; y < g.rows(); ++y) {
        const double* row = g[y];
        for (std::uint32_t x = 0; x < g.columns(); ++x) {
            if (row[x] > best) {
                best = row[x];
                k = 1;
                pick = {std::int32_t(x), std::int32_t(y)};
            } else if (row[x] == best) {
                ++k;
                if (std::int64_t(random()) * k <= CRand::kMax)
                    pick = {std::int32_t(x), std::int32_t(y)};
            }
        }
    }
    return pick;
}

NeighbourArrays flat_neighbours(const Segmentation& s, ThreadPool* pool)
{
    NeighbourArrays nb;
    const std::size_t count = s.segments.size();
    nb.first.resize(count + 1);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        nb.first[i] = std::uint32_t(total);
        total += s.segments[i].neighbours.size();
    }
    nb.first[count] = std::uint32_t(total);
    nb.index.resize(total);
    // Walking thousands of small maps is mostly waiting for memory: on the
    // threads, each segment writing its own places.
    pool::parallel_for(pool, count, [&](std::size_t i) {
        std::int32_t* out = nb.index.data() + nb.first[i];
        for (const auto& [key, j] : s.segments[i].neighbours)
            *out++ = j;
    });
    return nb;
}

namespace {
// What `fill = p[0]; if (p[k] < fill) fill = p[k]` over k leaves, four cells
// at a time: the smallest value, NaN never taken (a NaN first stays). Equal
// values have equal bits but for the two zeros, so a smallest zero is the
// first zero met.
[[gnu::always_inline]] inline double lowest_of(const double* p, std::uint32_t n)
{
    double fill = p[0];
    if (n < 8 || fill != fill) {
        for (std::uint32_t k = 1; k < n; ++k)
            if (p[k] < fill)
                fill = p[k];
        return fill;
    }
    v4d lanes = {fill, fill, fill, fill};
    for (std::uint32_t next = 0;; next += 4) {
        const std::uint32_t k = std::min(next, n - 4);
        v4d x;
        std::memcpy(&x, p + k, sizeof x);
        lanes = x < lanes ? x : lanes;
        if (k + 4 >= n)
            break;
    }
    for (int l = 0; l < 4; ++l)
        if (lanes[l] < fill)
            fill = lanes[l];
    if (fill == 0.0)
        for (std::uint32_t k = 0; k < n; ++k)
            if (p[k] == 0.0)
                return p[k];
    return fill;
}

// Every row's largest value, four cells at a time, the last four of a row
// again where needed; NaN never counts as larger, a row of NaN only gives
// -inf.
[[gnu::always_inline]] inline void tops_of(const double* cells, std::uint32_t cols, std::uint32_t rows, double* out)
{
    const double none = -std::numeric_limits<double>::infinity();
    for (std::uint32_t y = 0; y < rows; ++y) {
        const double* row = cells + std::size_t(y) * cols;
        double top = none;
        if (cols < 4) {
            for (std::uint32_t x = 0; x < cols; ++x)
                if (row[x] > top)
                    top = row[x];
        } else {
            v4d lanes = {none, none, none, none};
            for (std::uint32_t next = 0;; next += 4) {
                const std::uint32_t x = std::min(next, cols - 4);
                v4d p;
                std::memcpy(&p, row + x, sizeof p);
                lanes = p > lanes ? p : lanes;
                if (x + 4 >= cols)
                    break;
            }
            for (int l = 0; l < 4; ++l)
                if (lanes[l] > top)
                    top = lanes[l];
        }
        out[y] = top;
    }
}

using Profile = MotionCache::Profile;

// Asks for cells [begin, end) of a profile to be brought into the cache:
// the passes go over thousands of profiles, more than a core's cache holds,
// and would otherwise wait on memory for each.
inline void prefetch_cells(const double* begin, const double* end)
{
    const char* p = reinterpret_cast<const char*>(begin);
    const char* last = reinterpret_cast<const char*>(end) - 1;
    for (; p < last; p += 64)
        __builtin_prefetch(p);
    __builtin_prefetch(last);
}
// Rows [y0, y1] of the profile, clipped to it.
inline void prefetch_rows(const Profile& g, std::int64_t y0, std::int64_t y1)
{
    y0 = std::max<std::int64_t>(y0, 0);
    y1 = std::min<std::int64_t>(y1, std::int64_t(g.rows) - 1);
    if (y0 <= y1 && g.columns != 0)
        prefetch_cells(g.cells + std::size_t(y0) * g.columns, g.cells + std::size_t(y1 + 1) * g.columns);
}

// How many segments ahead the passes ask for profiles.
constexpr std::size_t kAhead = 4;


// One pass over every profile: its lowest value and its rows' largest.
[[gnu::always_inline]] inline void profile_extremes(MotionCache& c, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) {
            const Profile& a = c.profile[i + kAhead];
            if (a.columns != 0 && a.rows != 0)
                prefetch_cells(a.cells, a.cells + std::size_t(a.columns) * a.rows);
        }
        const Profile& g = c.profile[i];
        const std::uint32_t n = g.columns * g.rows;
        if (n != 0)
            c.lowest[i] = lowest_of(g.cells, n);
        tops_of(g.cells, g.columns, g.rows, c.row_top.data() + c.top_first[i]);
    }
}
void profile_extremes_base(MotionCache& c, std::size_t begin, std::size_t end) { profile_extremes(c, begin, end); }
__attribute__((target("avx2"))) void profile_extremes_avx2(MotionCache& c, std::size_t begin, std::size_t end)
{
    profile_extremes(c, begin, end);
}

bool use_avx2()
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 && !g_base_step.load(std::memory_order_relaxed);
}

// The loops below hand out segments in chunks of at least about this much
// work (in profile cells and neighbour links, roughly nanoseconds each):
// a loop too small for more than one chunk runs on the calling thread alone,
// and a larger one on no more threads than it keeps busy, for a worker that
// is preempted while it holds a chunk stalls the whole loop.
constexpr std::size_t kChunkWork = std::size_t(1) << 14;

// Segments per chunk for a loop of `work` units in all.
std::size_t grain_for(std::size_t count, std::size_t work)
{
    return std::max<std::size_t>(
        1, std::size_t(double(count) * double(kChunkWork) / double(std::max<std::size_t>(1, work))));
}

template <class Body>
void for_segment_ranges(ThreadPool* pool, std::size_t count, std::size_t grain, const Body& body)
{
    if (!pool || grain >= count) {
        body(std::size_t(0), count);
        return;
    }
    pool->ForRanges(count, grain, body);
}

// The profile's score at cell (x, y); 0 outside it (a displacement no step
// or projection leaves).
double score_at(const Profile& g, std::int64_t x, std::int64_t y)
{
    if (x < 0 || y < 0 || x >= std::int64_t(g.columns) || y >= std::int64_t(g.rows))
        return 0.0;
    return g.cells[std::size_t(y) * g.columns + std::size_t(x)];
}

// Segment i's displacement into the cache, from its cell (x, y).
void cache_cell(MotionCache& c, std::size_t i, std::int32_t x, std::int32_t y)
{
    c.position[i] = {c.origin[i].first + x, c.origin[i].second + y};
    c.score[i] = score_at(c.profile[i], x, y);
}

// The cache's arrays of one entry per segment sized for s; the neighbour
// arrays given, or (without) their offsets sized.
void size_cache(MotionCache& c, const Segmentation& s, const NeighbourArrays* given)
{
    c.current = false;
    const std::size_t count = s.segments.size();
    if (given)
        c.nb = *given;
    else
        c.nb.first.resize(count + 1);
    c.profile.resize(count);
    c.top_first.resize(count + 1);
    c.lowest.assign(count, 0.0);
    c.origin.resize(count);
    c.position.resize(count);
    c.score.resize(count);
    c.centre.resize(count);
}

// What segments [begin, end) hold of their records but for their
// neighbours: where their profiles lie, their origins and centroids; and
// their neighbour and row counts in place of the offsets.
void take_records(MotionCache& c, const Segmentation& s, bool counts, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        const SegmentRecord& r = s.segments[i];
        c.profile[i] = {r.profile.data(), r.profile.columns(), r.profile.rows()};
        c.origin[i] = {std::int64_t(r.bx) - r.ox, std::int64_t(r.by) - r.oy};
        c.centre[i] = {r.cx, r.cy};
        if (counts)
            c.nb.first[i] = std::uint32_t(r.neighbours.size());
        c.top_first[i] = r.profile.rows();
    }
}

// The counts into offsets (each array ending with the total), and the
// arrays they index sized.
void sum_offsets(MotionCache& c, bool counts)
{
    const std::size_t count = c.profile.size();
    const auto offsets = [&](std::vector<std::uint32_t>& v) {
        std::uint32_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t n = v[i];
            v[i] = total;
            total += n;
        }
        v[count] = total;
        return total;
    };
    if (counts)
        c.nb.index.resize(offsets(c.nb.first));
    c.row_top.resize(offsets(c.top_first));
}

// The rest for segments [begin, end): their neighbours (when not given),
// their profiles' lowest values and rows' largest.
void fill_range(MotionCache& c, const Segmentation& s, bool neighbours, std::size_t begin, std::size_t end)
{
    if (neighbours)
        for (std::size_t i = begin; i < end; ++i) {
            std::int32_t* out = c.nb.index.data() + c.nb.first[i];
            for (const auto& [key, j] : s.segments[i].neighbours)
                *out++ = j;
        }
    (use_avx2() ? profile_extremes_avx2 : profile_extremes_base)(c, begin, end);
}

// Below this many segments the cache is filled on the calling thread.
constexpr std::size_t kSharedFill = 256;

void fill_cache(MotionCache& c, const Segmentation& s, ThreadPool* pool, const NeighbourArrays* given)
{
    const std::size_t count = s.segments.size();
    const bool counts = !given;
    size_cache(c, s, given);
    if (!pool || count < kSharedFill) {
        take_records(c, s, counts, 0, count);
        sum_offsets(c, counts);
        fill_range(c, s, counts, 0, count);
        return;
    }
    // Walking thousands of records, small maps and profiles is mostly
    // waiting for memory: on the threads, each segment writing its own
    // places, in two phases (the sizes, then what their offsets place)
    // with the offsets summed between them.
    const std::size_t chunks = 2 * std::size_t(pool->size());
    pool->ForPhases(
        count, (count + chunks - 1) / chunks,
        [&](std::size_t phase, std::size_t begin, std::size_t end) {
            if (phase == 0)
                take_records(c, s, counts, begin, end);
            else
                fill_range(c, s, counts, begin, end);
        },
        [&](std::size_t phase) {
            if (phase == 0)
                sum_offsets(c, counts);
            return phase == 0;
        });
}

MotionCache make_cache(const Segmentation& s, ThreadPool* pool, const NeighbourArrays* given)
{
    MotionCache c;
    fill_cache(c, s, pool, given);
    return c;
}

// The records' displacements (and bases) of segments [begin, end) into
// the cache.
void take_range(const Segmentation& s, MotionCache& c, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        const SegmentRecord& r = s.segments[i];
        c.origin[i] = {std::int64_t(r.bx) - r.ox, std::int64_t(r.by) - r.oy};
        cache_cell(c, i, r.ox + r.dx, r.oy + r.dy);
    }
}

// The records are read and written on the calling thread by the model fit
// and the projection between the optimisations, so they are taken from
// there and given back there: on the threads the loop would mostly wait for
// the records to come over from the caller's cache and back.
void take_displacements(const Segmentation& s, MotionCache& c)
{
    take_range(s, c, 0, s.segments.size());
    c.current = true;
}


// A neighbour's profile as it lies in a segment's cells: shifted by (ox, oy),
// over columns [left, right) of the segment's rows, fill elsewhere.
struct ShiftedProfile {
    Profile profile;
    const double* tops;
    std::int64_t ox, oy, left, right;
    double fill, wfill;
};

// The cell pick_random_maximum picks in the sum of the segment's profile and
// its neighbours' shifted profiles times w, the sum built one row at a time
// as accumulate_shifted_profile adds cell by cell. Without a generator it
// stops at the first score equal to the best so far (where it would draw)
// and returns false.
//
// With w >= 0 a row whose every score is below the best so far is skipped,
// its sums not made: neither a new best nor a tie can be there. Its bound is
// the row's largest own value plus w times each neighbour's largest value
// over its row there (or the fill), added in the sums' order: rounding is
// monotonic, so no score of the row exceeds it (a NaN score or bound never
// skips anything).
[[gnu::always_inline]] inline bool pick_in_sum(const Profile& own, const double* own_tops, const ShiftedProfile* nbs,
                                               std::size_t count, double w, double* __restrict row,
                                               double* __restrict bound, CRand* random,
                                               std::pair<std::int32_t, std::int32_t>& pick)
{
    pick = {0, 0};
    double best = kLowest;
    std::int64_t k = 0;
    const std::int64_t cols = own.columns, rows = own.rows;
    const bool prune = w >= 0.0;
    if (prune) {
        // Every row's bound at once, neighbour after neighbour: each row
        // still adds them in the sums' order. A neighbour's rows lie over
        // rows [lo, hi) of the segment, its fill over the others (and over
        // all where no column of it does).
        for (std::int64_t y = 0; y < rows; ++y)
            bound[y] = own_tops[y];
        for (std::size_t q = 0; q < count; ++q) {
            const ShiftedProfile& n = nbs[q];
            const double wfill = w * n.fill;
            std::int64_t lo = std::clamp<std::int64_t>(n.oy, 0, rows);
            std::int64_t hi = std::clamp<std::int64_t>(n.oy + std::int64_t(n.profile.rows), lo, rows);
            if (n.left >= n.right)
                lo = hi = rows;
            for (std::int64_t y = 0; y < lo; ++y)
                bound[y] += wfill;
            const double* __restrict tops = n.tops - n.oy;
            if (n.left > 0 || n.right < cols)
                for (std::int64_t y = lo; y < hi; ++y)
                    bound[y] += w * (n.fill > tops[y] ? n.fill : tops[y]);
            else
                for (std::int64_t y = lo; y < hi; ++y)
                    bound[y] += w * tops[y];
            for (std::int64_t y = hi; y < rows; ++y)
                bound[y] += wfill;
        }
    }
    for (std::uint32_t y = 0; y < own.rows; ++y) {
        if (prune && bound[y] < best)
            continue;
        const double* __restrict own_row = own.cells + std::size_t(y) * own.columns;
        for (std::int64_t x = 0; x < cols; ++x)
            row[x] = own_row[x];
        for (std::size_t q = 0; q < count; ++q) {
            const ShiftedProfile& n = nbs[q];
            const std::int64_t sy = std::int64_t(y) - n.oy;
            if (sy < 0 || sy >= std::int64_t(n.profile.rows)) {
                for (std::int64_t x = 0; x < cols; ++x)
                    row[x] += n.wfill;
                continue;
            }
            const double* __restrict nrow = n.profile.cells + std::size_t(sy) * n.profile.columns - n.ox;
            // The neighbour's next row, read for the next row of sums.
            if (sy + 1 < std::int64_t(n.profile.rows))
                prefetch_cells(nrow + n.profile.columns + n.left, nrow + n.profile.columns + n.right);
            for (std::int64_t x = 0; x < n.left; ++x)
                row[x] += n.wfill;
            for (std::int64_t x = n.left; x < n.right; ++x)
                row[x] += w * nrow[x];
            for (std::int64_t x = n.right; x < cols; ++x)
                row[x] += n.wfill;
        }
        // A row whose largest score is below the best so far changes
        // nothing: only the others are walked cell by cell.
        double row_best;
        tops_of(row, std::uint32_t(cols), 1, &row_best);
        if (row_best < best)
            continue;
        for (std::int64_t x = 0; x < cols; ++x) {
            if (row[x] > best) {
                best = row[x];
                k = 1;
                pick = {std::int32_t(x), std::int32_t(y)};
            } else if (row[x] == best) {
                if (!random)
                    return false;
                ++k;
                if (std::int64_t((*random)()) * k <= CRand::kMax)
                    pick = {std::int32_t(x), std::int32_t(y)};
            }
        }
    }
    return true;
}

// Segment i's neighbours' profiles as they lie in its cells.
void shifted_neighbours(const MotionCache& c, std::size_t i, double w, std::vector<ShiftedProfile>& out)
{
    out.clear();
    const std::int64_t cols = c.profile[i].columns;
    for (std::uint32_t q = c.nb.first[i]; q < c.nb.first[i + 1]; ++q) {
        const std::size_t j = std::size_t(c.nb.index[q]);
        const std::int32_t ox = std::int32_t(c.origin[j].first - c.origin[i].first);
        const std::int32_t oy = std::int32_t(c.origin[j].second - c.origin[i].second);
        const std::int64_t left = std::clamp<std::int64_t>(ox, 0, cols);
        const std::int64_t right = std::clamp<std::int64_t>(std::int64_t(ox) + c.profile[j].columns, left, cols);
        out.push_back({c.profile[j], c.row_top.data() + c.top_first[j], ox, oy, left, right, c.lowest[j],
                       w * c.lowest[j]});
    }
}

// Segment i's pick into the cache and its record.
void settle(Segmentation& s, MotionCache& c, std::size_t i, std::pair<std::int32_t, std::int32_t> pick)
{
    SegmentRecord& r = s.segments[i];
    r.dx = pick.first - r.ox;
    r.dy = pick.second - r.oy;
    cache_cell(c, i, pick.first, pick.second);
}

// The initial approximation's picks of segments [begin, end); a segment
// whose pick would draw from the generator is marked in draws instead.
[[gnu::always_inline]] inline void picks_of(Segmentation& s, MotionCache& c, double w, std::size_t begin,
                                                 std::size_t end, unsigned char* draws)
{
    thread_local std::vector<ShiftedProfile> nbs;
    thread_local std::vector<double> row, bound;
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) {
            // The profile of a segment a little ahead, and of its farthest
            // neighbour ahead of it (the first segment to read that one).
            const std::size_t a = i + kAhead;
            std::size_t far = a;
            for (std::uint32_t q = c.nb.first[a]; q < c.nb.first[a + 1]; ++q)
                far = std::max(far, std::size_t(c.nb.index[q]));
            for (const std::size_t j : {a, far}) {
                const Profile& g = c.profile[j];
                if (g.columns != 0 && g.rows != 0 && (j == a || far != a))
                    prefetch_cells(g.cells, g.cells + std::size_t(g.columns) * g.rows);
            }
        }
        shifted_neighbours(c, i, w, nbs);
        row.resize(c.profile[i].columns);
        bound.resize(c.profile[i].rows);
        std::pair<std::int32_t, std::int32_t> pick;
        if (pick_in_sum(c.profile[i], c.row_top.data() + c.top_first[i], nbs.data(), nbs.size(), w, row.data(),
                        bound.data(), nullptr, pick))
            settle(s, c, i, pick);
        else
            draws[i] = 1;
    }
}
void initial_picks_base(Segmentation& s, MotionCache& c, double w, std::size_t begin, std::size_t end,
                        unsigned char* draws)
{
    picks_of(s, c, w, begin, end, draws);
}
__attribute__((target("avx2"))) void initial_picks_avx2(Segmentation& s, MotionCache& c, double w,
                                                        std::size_t begin, std::size_t end, unsigned char* draws)
{
    picks_of(s, c, w, begin, end, draws);
}

} // namespace

MotionCache motion_cache(const Segmentation& s, ThreadPool* pool) { return make_cache(s, pool, nullptr); }

void motion_cache(const Segmentation& s, MotionCache& into, ThreadPool* pool) { fill_cache(into, s, pool, nullptr); }

namespace {
// The scores summed in segment order: Fc, and the motion quality.
double score_sum(const MotionCache& c)
{
    double sum = 0.0;
    for (const double v : c.score)
        sum += v;
    return sum;
}
} // namespace

void give_displacements(Segmentation& s, const MotionCache& c)
{
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        SegmentRecord& r = s.segments[i];
        r.dx = std::int32_t(c.position[i].first - r.bx);
        r.dy = std::int32_t(c.position[i].second - r.by);
    }
}

bool project_into_cache(MotionCache& c, const types::affine& t)
{
    const std::size_t count = c.profile.size();
    thread_local std::vector<std::int32_t> moves;
    moves.resize(2 * count);
    if (!projected_displacements(c.centre.data(), count, t, moves.data()))
        return false;
    // As project_displacements clamps them to the profile: the cell
    // (nx - bx + ox, ny - by + oy) within it, from the cached origins.
    for (std::size_t i = 0; i < count; ++i) {
        const Profile& g = c.profile[i];
        const std::int64_t cols = std::max<std::int64_t>(1, g.columns);
        const std::int64_t rows = std::max<std::int64_t>(1, g.rows);
        const std::int64_t u = std::clamp<std::int64_t>(moves[2 * i] - c.origin[i].first, 0, cols - 1);
        const std::int64_t v = std::clamp<std::int64_t>(moves[2 * i + 1] - c.origin[i].second, 0, rows - 1);
        cache_cell(c, i, std::int32_t(u), std::int32_t(v));
    }
    c.current = true;
    return true;
}

double cached_quality(const Segmentation& s, MotionCache& c)
{
    if (!c.current)
        take_displacements(s, c);
    return score_sum(c);
}

void initial_approximation(Segmentation& s, float alpha, ThreadPool* pool)
{
    MotionCache c = motion_cache(s, pool);
    initial_approximation(s, c, alpha, pool);
}

namespace {
// The initial approximation in parts: the picks of segments [begin, end)
// (a segment whose pick draws from the generator is marked in draws), then
// on one thread the draws in segment order.
void initial_picks(Segmentation& s, MotionCache& c, float alpha, std::size_t begin, std::size_t end,
                   unsigned char* draws)
{
    (use_avx2() ? initial_picks_avx2 : initial_picks_base)(s, c, alpha, begin, end, draws);
}

void initial_ties(Segmentation& s, MotionCache& c, float alpha, const unsigned char* draws)
{
    const double w = alpha;
    std::vector<ShiftedProfile> nbs;
    std::vector<double> row, bound;
    for (std::size_t i = 0; i < s.segments.size(); ++i)
        if (draws[i]) {
            shifted_neighbours(c, i, w, nbs);
            row.resize(c.profile[i].columns);
            bound.resize(c.profile[i].rows);
            std::pair<std::int32_t, std::int32_t> pick;
            pick_in_sum(c.profile[i], c.row_top.data() + c.top_first[i], nbs.data(), nbs.size(), w, row.data(),
                        bound.data(), &s.random, pick);
            settle(s, c, i, pick);
        }
    c.current = true;
}
} // namespace

void initial_approximation(Segmentation& s, MotionCache& c, float alpha, ThreadPool* pool)
{
    const std::size_t count = s.segments.size();
    // The sums read only profiles and bases, so the segments go in any
    // order; only the ties draw from the context's generator, which they do
    // afterwards one segment after the other in index order, as one pass in
    // order would.
    std::vector<unsigned char> draws(count, 0);
    // A segment's sums read rows of its own profile and of its neighbours'.
    const std::size_t rows_each = c.row_top.size() / std::max<std::size_t>(1, count);
    const std::size_t work = 4 * c.row_top.size() + 4 * rows_each * c.nb.index.size();
    for_segment_ranges(pool, count, grain_for(count, work), [&](std::size_t begin, std::size_t end) {
        initial_picks(s, c, alpha, begin, end, draws.data());
    });
    initial_ties(s, c, alpha, draws.data());
}

namespace {
// The functional from its two sums; mu re-estimated as the mode says.
double finish_functional(std::ostream& log, double Fc, double Fd, float& mu, bool first, const MotionParams& params)
{
    if (params.mu_mode == 2 || (params.mu_mode == 1 && first)) {
        if (params.lambda == 0.0f)
            mu = 1e10f;
        else if (Fd == 0.0)
            mu = 0.0f;
        else
            mu = float(((1.0 - double(params.lambda)) * Fc) / (double(params.lambda) * Fd));
    }
    log << "mu=" << mu << "\t\tFc=" << Fc << "\tFd=" << Fd << std::endl;
    return Fd * mu + Fc;
}
} // namespace

double coherent_motion_functional(const Segmentation& s, float& mu, bool first, const MotionParams& params)
{
    return coherent_motion_functional(s, flat_neighbours(s), mu, first, params);
}

double coherent_motion_functional(const Segmentation& s, const NeighbourArrays& nb, float& mu, bool first,
                                  const MotionParams& params)
{
    const std::size_t count = s.segments.size();
    std::vector<std::pair<std::int64_t, std::int64_t>> positions(count);
    double Fc = 0.0, Fd = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const SegmentRecord& r = s.segments[i];
        Fc += r.profile[std::uint32_t(r.oy + r.dy)][std::uint32_t(r.ox + r.dx)];
        positions[i] = {abs_x(r), abs_y(r)};
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = nb.first[i + 1] - nb.first[i];
        if (n == 0)
            continue;
        // Wide integers: displacements far apart must not overflow.
        std::int64_t sq = 0;
        for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
            const auto& o = positions[std::size_t(nb.index[q])];
            const std::int64_t ex = positions[i].first - o.first, ey = positions[i].second - o.second;
            sq += ex * ex + ey * ey;
        }
        Fd += (1.0 / double(n)) * -double(sq);
    }
    return finish_functional(log_stream(), Fc, Fd, mu, first, params);
}

namespace {

// The sums a segment's step needs over its neighbours' positions, in its
// own profile's cells: u = ox + (Dx - bx), Sx = -Σ u, Sxx = -Σ u², the same
// in y.
struct StepSums {
    std::int64_t n = 0, Sx = 0, Sxx = 0, Sy = 0, Syy = 0;
    std::int64_t reach = 0; // the largest |u| or |v|
};

// The step of one segment as first written: Q = -Σ ((u - x)² + (v - y)²)
// kept in 64-bit integers cell by cell. Returns the first cell (row-major)
// of the largest score.
std::pair<std::int32_t, std::int32_t> step_scalar(const Profile& g, const StepSums& t, double w)
{
    double best = kLowest;
    std::int32_t bxc = 0, byc = 0;
    std::int64_t Ry = t.Syy;
    for (std::uint32_t y = 0; y < g.rows; ++y) {
        const double* row = g.cells + std::size_t(y) * g.columns;
        std::int64_t Q = t.Sxx + Ry;
        for (std::uint32_t x = 0; x < g.columns; ++x) {
            const double score = row[x] + w * double(Q);
            if (score > best) {
                best = score;
                bxc = std::int32_t(x);
                byc = std::int32_t(y);
            }
            Q -= t.n + 2 * t.Sx + 2 * t.n * std::int64_t(x);
        }
        Ry -= t.n + 2 * t.Sy + 2 * t.n * std::int64_t(y);
    }
    return {bxc, byc};
}

// The same four cells at a time. Q(x, y) = Q(0, y) - C(x) with C(x) =
// x (n + 2 Sx) + n x (x - 1); every one of them is a whole number below 2^53
// (step_fits), so Q(0, y) - C(x) in doubles is exactly the double of the
// integer Q, and the score gets the scalar operations in the scalar order.
// Each lane keeps its first largest score; the answer is the lowest cell
// among the lanes that hold the overall largest, which is the scalar's
// first maximum. Where the columns are not a multiple of four the last four
// of a row are taken again: a lane meets its cells in increasing order all
// the same.
//
// With row_top (each row's largest profile value, NaN left out) and w >= 0
// a row whose every score is surely below the best of one row is skipped:
// no score there exceeds row_top + w · (its largest Q), rounding being
// monotonic, so none of its cells can be the maximum. That row, the one of
// the largest such bound, is scanned first, on lanes of its own, and the
// others after it in order: the lowest cell holding the largest score of
// both is still the first maximum.
[[gnu::always_inline]] inline std::pair<std::int32_t, std::int32_t>
step_vector(const Profile& g, const StepSums& t, double w, double* column_term, double* row_term,
            const double* row_top)
{
    const std::uint32_t cols = g.columns, rows = g.rows;
    // C(x) and Q(0, y) four at a time in doubles: every product and sum
    // of them is a whole number below 2^53, so exact. The last four of a
    // row (or column) are taken again where needed.
    const double n = double(t.n);
    const v4d lane = {0.0, 1.0, 2.0, 3.0};
    v4d least4 = {0.0, 0.0, 0.0, 0.0}; // the smallest C(x), C(0) being 0
    {
        const double a = double(t.n + 2 * t.Sx);
        for (std::uint32_t next = 0;; next += 4) {
            const std::uint32_t x = std::min(next, cols - 4);
            const v4d xv = double(x) + lane;
            const v4d c = xv * a + n * (xv * (xv - 1.0));
            std::memcpy(column_term + x, &c, sizeof c);
            least4 = c < least4 ? c : least4;
            if (x + 4 >= cols)
                break;
        }
    }
    const double least = std::min(std::min(least4[0], least4[1]), std::min(least4[2], least4[3]));
    const double q00 = double(t.Sxx + t.Syy), b = double(t.n + 2 * t.Sy);
    const auto q0_of = [&](double y) { return (q00 - y * b) - n * (y * (y - 1.0)); };
    // Each row's Q(0, y), and with w >= 0 its bound beside it: no score of
    // the row exceeds its largest profile value plus w times its largest Q.
    const bool prune = w >= 0.0;
    double* bound = row_term + rows;
    std::uint32_t top_row = 0;
    if (rows < 4) {
        for (std::uint32_t y = 0; y < rows; ++y) {
            row_term[y] = q0_of(double(y));
            bound[y] = row_top[y] + w * (row_term[y] - least);
        }
    } else {
        const v4d vleast = {least, least, least, least}, vw = {w, w, w, w};
        for (std::uint32_t next = 0;; next += 4) {
            const std::uint32_t y = std::min(next, rows - 4);
            const v4d yv = double(y) + lane;
            const v4d q = (q00 - yv * b) - n * (yv * (yv - 1.0));
            v4d top;
            std::memcpy(&top, row_top + y, sizeof top);
            const v4d bv = top + vw * (q - vleast);
            std::memcpy(row_term + y, &q, sizeof q);
            std::memcpy(bound + y, &bv, sizeof bv);
            if (y + 4 >= rows)
                break;
        }
    }
    // The row of the largest bound (any row would do: it only sets the bar).
    if (prune)
        for (std::uint32_t y = 1; y < rows; ++y)
            if (bound[y] > bound[top_row])
                top_row = y;
    const v4d vw = {w, w, w, w};
    // One row's scores into best/at.
    const auto scan = [&](std::uint32_t y, v4d& best, v4d& at) {
        const v4d vq0 = {row_term[y], row_term[y], row_term[y], row_term[y]};
        const double* row = g.cells + std::size_t(y) * cols;
        const double first = double(std::uint64_t(y) * cols);
        for (std::uint32_t next = 0;; next += 4) {
            const std::uint32_t x = std::min(next, cols - 4);
            v4d p, c;
            std::memcpy(&p, row + x, sizeof p);
            std::memcpy(&c, column_term + x, sizeof c);
            const v4d score = p + vw * (vq0 - c);
            const v4d index = (first + double(x)) + lane;
            const v4l better = score > best;
            best = better ? score : best;
            at = better ? index : at;
            if (x + 4 >= cols)
                break;
        }
    };
    const v4d none = {kLowest, kLowest, kLowest, kLowest}, nowhere = {-1.0, -1.0, -1.0, -1.0};
    v4d best = none, at = nowhere, best_top = none, at_top = nowhere;
    if (prune) {
        scan(top_row, best_top, at_top);
        double bar = kLowest;
        for (int l = 0; l < 4; ++l)
            if (best_top[l] > bar)
                bar = best_top[l];
        for (std::uint32_t y = 0; y < rows; ++y)
            if (y != top_row && !(bound[y] < bar))
                scan(y, best, at);
    } else {
        for (std::uint32_t y = 0; y < rows; ++y)
            scan(y, best, at);
    }
    double top = best[0];
    for (int l = 0; l < 4; ++l) {
        if (best[l] > top)
            top = best[l];
        if (best_top[l] > top)
            top = best_top[l];
    }
    double pick = -1.0;
    for (int l = 0; l < 4; ++l) {
        if (at[l] >= 0.0 && best[l] == top && (pick < 0.0 || at[l] < pick))
            pick = at[l];
        if (at_top[l] >= 0.0 && best_top[l] == top && (pick < 0.0 || at_top[l] < pick))
            pick = at_top[l];
    }
    if (pick < 0.0)
        return {0, 0};
    const auto k = std::uint32_t(pick);
    return {std::int32_t(k % cols), std::int32_t(k / cols)};
}

// Whether every integer the vector step forms stays below 2^53 in size:
// |Q| <= n ((reach + columns)² + (reach + rows)²).
bool step_fits(const Profile& g, const StepSums& t)
{
    const std::int64_t span = t.reach + std::int64_t(std::max(g.columns, g.rows));
    return g.columns >= 4 && t.n <= (std::int64_t(1) << 10) && span <= (std::int64_t(1) << 20);
}

// What one step and the functional after it need of every segment's
// neighbours at the cached positions: the step's sums, and the segment's
// term of Fd, -(1/n) Σ |D - Dj|² (0 without neighbours, where Fd leaves
// it out).
struct NeighbourTerms {
    std::vector<StepSums> sums;
    std::vector<double> spread;
    // Whether the last step moved the segment: the terms of a segment that
    // stayed with all its neighbours stay as they were.
    std::vector<unsigned char> moved;
};

// The terms of segments [begin, end). Σ |D - Dj|² comes from the sums:
// with the segment's own cell (x, y), Σ (x - u)² = n x² + 2 x Sx - Sxx, the
// same in y, in wrapping 64-bit arithmetic, which gives the integer the
// term by term sum gives wherever that one does not overflow.
void neighbour_terms_of(const MotionCache& c, NeighbourTerms& out, bool all, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        if (!all && !out.moved[i]) {
            bool still = true;
            for (std::uint32_t q = c.nb.first[i]; q < c.nb.first[i + 1] && still; ++q)
                still = !out.moved[std::size_t(c.nb.index[q])];
            if (still)
                continue;
        }
        StepSums t;
        t.n = std::int64_t(c.nb.first[i + 1] - c.nb.first[i]);
        const auto [ox, oy] = c.origin[i];
        for (std::uint32_t q = c.nb.first[i]; q < c.nb.first[i + 1]; ++q) {
            const auto [jx, jy] = c.position[std::size_t(c.nb.index[q])];
            const std::int64_t u = jx - ox, v = jy - oy;
            t.Sx -= u;
            t.Sxx -= u * u;
            t.Sy -= v;
            t.Syy -= v * v;
            t.reach = std::max({t.reach, u < 0 ? -u : u, v < 0 ? -v : v});
        }
        out.sums[i] = t;
        if (t.n == 0) {
            out.spread[i] = 0.0;
            continue;
        }
        const auto n = std::uint64_t(t.n);
        const auto x = std::uint64_t(c.position[i].first - ox), y = std::uint64_t(c.position[i].second - oy);
        const std::uint64_t sq = n * (x * x + y * y) + 2 * (x * std::uint64_t(t.Sx) + y * std::uint64_t(t.Sy)) -
                                 std::uint64_t(t.Sxx) - std::uint64_t(t.Syy);
        out.spread[i] = (1.0 / double(t.n)) * -double(std::int64_t(sq));
    }
}

void size_terms(NeighbourTerms& out, std::size_t count)
{
    out.sums.resize(count);
    out.spread.resize(count);
    out.moved.resize(count);
}

// The functional at the cached displacements: Fc and Fd summed in segment
// order, as coherent_motion_functional sums them.
// The functional with Fc given (score_sum at the cached displacements).
double cached_functional(std::ostream& log, const MotionCache& c, const NeighbourTerms& terms, double Fc,
                         float& mu, bool first, const MotionParams& params)
{
    const std::size_t count = c.score.size();
    double Fd = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (c.nb.first[i + 1] != c.nb.first[i])
            Fd += terms.spread[i];
    return finish_functional(log, Fc, Fd, mu, first, params);
}

// One step of segments [begin, end) from the sums at the cached positions;
// each segment reads only its own sums and writes only its own place.
[[gnu::always_inline]] inline void steps(MotionCache& c, NeighbourTerms& terms, float mu, bool scalar,
                                         std::size_t begin, std::size_t end)
{
    thread_local std::vector<double> column_term, row_term;
    for (std::size_t i = begin; i < end; ++i) {
        // A step mostly reads the rows around the cell it left.
        if (i + kAhead < end) {
            const std::size_t a = i + kAhead;
            const std::int64_t y = c.position[a].second - c.origin[a].second;
            prefetch_rows(c.profile[a], y - 1, y + 1);
        }
        const Profile& g = c.profile[i];
        const StepSums& t = terms.sums[i];
        const double w = t.n == 0 ? 0.0 : double(mu) / double(t.n);
        std::pair<std::int32_t, std::int32_t> cell;
        if (!scalar && step_fits(g, t)) {
            if (column_term.size() < g.columns)
                column_term.resize(g.columns);
            if (row_term.size() < 2 * std::size_t(g.rows))
                row_term.resize(2 * std::size_t(g.rows));
            cell = step_vector(g, t, w, column_term.data(), row_term.data(), c.row_top.data() + c.top_first[i]);
        } else {
            cell = step_scalar(g, t, w);
        }
        const auto before = c.position[i];
        cache_cell(c, i, cell.first, cell.second);
        terms.moved[i] = c.position[i] != before;
    }
}
void steps_base(MotionCache& c, NeighbourTerms& terms, float mu, bool scalar, std::size_t begin,
                std::size_t end)
{
    steps(c, terms, mu, scalar, begin, end);
}
__attribute__((target("avx2"))) void steps_avx2(MotionCache& c, NeighbourTerms& terms, float mu, bool scalar,
                                                std::size_t begin, std::size_t end)
{
    steps(c, terms, mu, scalar, begin, end);
}

using StepKernel = void (*)(MotionCache&, NeighbourTerms&, float, bool, std::size_t, std::size_t);
StepKernel step_kernel() { return use_avx2() ? steps_avx2 : steps_base; }

// Segments per chunk of a step: a step reads a few rows of each profile
// (the others skipped by their bounds) and the bounds of all.
std::size_t step_grain(const MotionCache& c)
{
    const std::size_t count = c.profile.size();
    return grain_for(count, 4 * c.row_top.size() + 16 * count + 4 * c.nb.index.size());
}

// Phases over the segments on the pool (ThreadPool::ForPhases), or one
// after the other on the calling thread.
template <class Body, class Between>
void run_phases(ThreadPool* pool, std::size_t count, std::size_t grain, const Body& body, const Between& between)
{
    if (pool && grain < count) {
        pool->ForPhases(count, grain, body, between);
        return;
    }
    for (std::size_t phase = 0;; ++phase) {
        if (count != 0)
            body(phase, std::size_t(0), count);
        if (!between(phase))
            return;
    }
}

// Segments per chunk of the optimisation's phases: two chunks per thread
// of the pool (a thread's own share of the segments, in every phase, and
// the pool's groups of chunks line up with the shares), or all on the
// calling thread when the steps are too little work for more than one
// chunk.
std::size_t phase_grain(const MotionCache& c, ThreadPool* pool)
{
    const std::size_t count = c.profile.size();
    if (!pool || step_grain(c) >= count)
        return std::max<std::size_t>(count, 1);
    const std::size_t chunks = std::size_t(pool->size()) * 2;
    return std::max<std::size_t>(1, (count + chunks - 1) / chunks);
}

} // namespace

void use_scalar_coherent_step(bool scalar, bool base)
{
    g_scalar_step.store(scalar, std::memory_order_relaxed);
    g_base_step.store(base, std::memory_order_relaxed);
}

void coherent_motion_step(Segmentation& s, float mu, ThreadPool* pool)
{
    coherent_motion_step(s, flat_neighbours(s, pool), mu, pool);
}

void coherent_motion_step(Segmentation& s, const NeighbourArrays& nb, float mu, ThreadPool* pool)
{
    MotionCache c = make_cache(s, pool, &nb);
    take_displacements(s, c);
    NeighbourTerms terms;
    size_terms(terms, c.profile.size());
    const std::size_t count = c.profile.size();
    for_segment_ranges(pool, count, step_grain(c),
                       [&](std::size_t begin, std::size_t end) { neighbour_terms_of(c, terms, true, begin, end); });
    const StepKernel kernel = step_kernel();
    const bool scalar = g_scalar_step.load(std::memory_order_relaxed);
    for_segment_ranges(pool, count, step_grain(c),
                       [&](std::size_t begin, std::size_t end) { kernel(c, terms, mu, scalar, begin, end); });
    give_displacements(s, c);
}

void coherent_motion_optimize(Segmentation& s, const MotionParams& params, ThreadPool* pool)
{
    MotionCache c = motion_cache(s, pool);
    coherent_motion_optimize(s, c, params, pool);
}

void coherent_motion_optimize(Segmentation& s, const NeighbourArrays& nb, const MotionParams& params,
                              ThreadPool* pool)
{
    MotionCache c = make_cache(s, pool, &nb);
    coherent_motion_optimize(s, c, params, pool);
}

namespace {
// coherent_motion_optimize as phases over the segments (ThreadPool::
// ForPhases): start() on one thread, then run() over ranges that cover
// every segment once in each phase, and next() on one thread between
// phases, until it returns false: then the records hold the displacements
// and the cache is current.
class CoherentSteps {
public:
    CoherentSteps(Segmentation& s, MotionCache& c, const MotionParams& params, std::ostream& log, bool give);
    void start();
    void run(std::size_t begin, std::size_t end);
    bool next();

private:
    static NeighbourTerms& kept_terms();
    bool decide();
    Segmentation& s_;
    MotionCache& c_;
    const MotionParams& params_;
    std::ostream& log_;
    NeighbourTerms& terms_;
    StepKernel kernel_;
    bool scalar_;
    bool give_;
    std::size_t phase_ = 0;
    float mu_ = 0.0f;
    double F_ = 0.0, Fc_ = 0.0;
    std::int32_t n_ = 0;
    bool moved_ = false;
};

CoherentSteps::CoherentSteps(Segmentation& s, MotionCache& c, const MotionParams& params, std::ostream& log,
                             bool give)
    : s_(s), c_(c), params_(params), log_(log), terms_(kept_terms()), kernel_(step_kernel()),
      scalar_(g_scalar_step.load(std::memory_order_relaxed)), give_(give)
{
}

NeighbourTerms& CoherentSteps::kept_terms()
{
    // Kept from one optimisation to the next of the thread that makes them;
    // the phases reach them through the reference, not as a thread_local
    // name (which each worker would take for its own).
    thread_local NeighbourTerms kept;
    return kept;
}

void CoherentSteps::start()
{
    size_terms(terms_, c_.profile.size());
    if (!c_.current)
        take_displacements(s_, c_);
    phase_ = 0;
    mu_ = params_.initial_mu;
    F_ = 0.0;
    n_ = 0;
    moved_ = false;
}

// Phase 0 sums every segment's terms (the kept ones may be another
// context's); then steps (odd phases) and the terms of the segments that
// moved or saw a neighbour move (even phases) take turns. The functional
// and the stop rule come between a terms phase and the next step, in the
// order of a loop on one thread.
void CoherentSteps::run(std::size_t begin, std::size_t end)
{
    if (phase_ % 2 == 1) {
        kernel_(c_, terms_, mu_, scalar_, begin, end);
        return;
    }
    // The scores are those of the functional that follows: the thread of
    // the first chunk sums them while the others sum their terms, which
    // leaves only Fd to the serial part.
    if (begin == 0)
        Fc_ = score_sum(c_);
    neighbour_terms_of(c_, terms_, phase_ == 0, begin, end);
}

bool CoherentSteps::next()
{
    const bool more = decide();
    ++phase_;
    // The steps move the cache's displacements; the records get them at
    // the end.
    if (!more && moved_ && give_)
        give_displacements(s_, c_);
    return more;
}

bool CoherentSteps::decide()
{
    // Whether step n_ follows.
    const auto step_follows = [&] {
        if (n_ == params_.iteration_limit) {
            log_ << "maximum iterations number exceeded." << std::endl;
            return false;
        }
        return F_ != 0.0;
    };
    if (phase_ == 0) {
        F_ = cached_functional(log_, c_, terms_, Fc_, mu_, true, params_);
        log_ << "F(initial approximation) = " << F_ << std::endl;
        // A negative limit never matches the counter.
        return params_.iteration_limit >= 0 && step_follows();
    }
    if (phase_ % 2 == 1) {
        moved_ = true;
        return true;
    }
    const char* too_little = "functional and mu values were changed too little on previous iteration.";
    const float mu_old = mu_;
    const double F_new = cached_functional(log_, c_, terms_, Fc_, mu_, false, params_);
    log_ << "F(step " << n_ << ") = " << F_new << std::endl;
    ++n_;
    if (mu_ <= 0 && mu_old <= 0) {
        log_ << too_little << std::endl;
        return false;
    }
    const double dmu =
        (double(mu_) - double(mu_old)) / std::max(std::fabs(double(mu_)), std::fabs(double(mu_old)));
    if (!(dmu >= params_.tolerance) && (F_new - F_) / std::fabs(F_) < params_.tolerance) {
        log_ << too_little << std::endl;
        return false;
    }
    F_ = F_new;
    return step_follows();
}

} // namespace

void coherent_motion_optimize(Segmentation& s, MotionCache& c, const MotionParams& params, ThreadPool* pool,
                              bool give)
{
    CoherentSteps steps(s, c, params, log_stream(), give);
    steps.start();
    run_phases(
        pool, c.profile.size(), phase_grain(c, pool),
        [&](std::size_t, std::size_t begin, std::size_t end) { steps.run(begin, end); },
        [&](std::size_t) { return steps.next(); });
}

void run_motion(Segmentation& s, MotionCache& c, const MotionParams& params, ThreadPool* pool,
                pool::FunctionRef<bool()> next)
{
    const std::size_t count = s.segments.size();
    const auto zero_bases = [&] {
        for (SegmentRecord& r : s.segments)
            r.bx = r.by = 0;
    };
    if (!pool || count < kSharedFill) {
        fill_cache(c, s, pool, nullptr);
        if (params.iteration_limit < 0) {
            zero_bases();
        } else {
            initial_approximation(s, c, params.neighbour_weight, pool);
            coherent_motion_optimize(s, c, params, pool, false);
        }
        while (next())
            coherent_motion_optimize(s, c, params, pool, false);
        return;
    }
    // The cache's two phases, the picks, then the optimisations' phases,
    // all on one loop; the offsets, the draws, the functional and what
    // comes between the optimisations between phases on this thread.
    size_cache(c, s, nullptr);
    enum class Stage { records, fill, picks, steps };
    Stage stage = Stage::records;
    std::vector<unsigned char> draws;
    CoherentSteps steps(s, c, params, log_stream(), false);
    const auto picks = use_avx2() ? initial_picks_avx2 : initial_picks_base;
    const double w = params.neighbour_weight;
    const std::size_t chunks = 2 * std::size_t(pool->size());
    pool->ForPhases(
        count, (count + chunks - 1) / chunks,
        [&](std::size_t, std::size_t begin, std::size_t end) {
            switch (stage) {
            case Stage::records:
                take_records(c, s, true, begin, end);
                break;
            case Stage::fill:
                fill_range(c, s, true, begin, end);
                break;
            case Stage::picks:
                picks(s, c, w, begin, end, draws.data());
                break;
            case Stage::steps:
                steps.run(begin, end);
                break;
            }
        },
        [&](std::size_t) {
            switch (stage) {
            case Stage::records:
                sum_offsets(c, true);
                stage = Stage::fill;
                return true;
            case Stage::fill:
                if (params.iteration_limit < 0) {
                    zero_bases();
                    if (!next())
                        return false;
                    steps.start();
                    stage = Stage::steps;
                    return true;
                }
                draws.assign(count, 0);
                stage = Stage::picks;
                return true;
            case Stage::picks:
                initial_ties(s, c, params.neighbour_weight, draws.data());
                steps.start();
                stage = Stage::steps;
                return true;
            case Stage::steps:
                if (steps.next())
                    return true;
                if (!next())
                    return false;
                steps.start();
                return true;
            }
            return false;
        });
}

} // namespace segm

#include "segm/coherent_motion.h"

#include "segm/log.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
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

// A step scans every segment's profile once, a few hundred cells each, and
// the optimisation runs many steps in a row: each chunk of a step gets at
// least this many profile cells and neighbour links (some tens of
// microseconds), so that a small step runs on the calling thread alone and a
// large one on no more threads than it keeps busy. A worker that is
// preempted while it holds a chunk stalls the whole step.
constexpr std::size_t kStepChunkWork = std::size_t(1) << 16;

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
double lowest_base(const double* p, std::uint32_t n) { return lowest_of(p, n); }
__attribute__((target("avx2"))) double lowest_avx2(const double* p, std::uint32_t n) { return lowest_of(p, n); }

// The cell pick_random_maximum picks when it draws no random number; false
// when it would draw one (a score equal to the best so far).
bool pick_without_draws(const DoubleGrid& g, std::pair<std::int32_t, std::int32_t>& pick)
{
    pick = {0, 0};
    double best = kLowest;
    for (std::uint32_t y = 0; y < g.rows(); ++y) {
        const double* row = g[y];
        for (std::uint32_t x = 0; x < g.columns(); ++x) {
            if (row[x] > best) {
                best = row[x];
                pick = {std::int32_t(x), std::int32_t(y)};
            } else if (row[x] == best) {
                return false;
            }
        }
    }
    return true;
}
} // namespace

void initial_approximation(Segmentation& s, float alpha, ThreadPool* pool)
{
    const NeighbourArrays nb = flat_neighbours(s, pool);
    const std::size_t count = s.segments.size();
    // Each profile's lowest value, what a neighbour's shifted profile shows
    // outside itself; taken once per segment, not once per neighbour.
    std::vector<double> lowest(count);
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    const auto lowest_of = has_avx2 && !g_base_step.load(std::memory_order_relaxed) ? lowest_avx2 : lowest_base;
    pool::parallel_for(pool, count, [&](std::size_t i) {
        const DoubleGrid& g = s.segments[i].profile;
        if (g.count() != 0)
            lowest[i] = lowest_of(g.data(), g.count());
    });
    // Segment i's own profile plus its neighbours', shifted to its cells.
    const auto sum_of = [&](std::size_t i, DoubleGrid& work) {
        const SegmentRecord& r = s.segments[i];
        work = r.profile;
        for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
            const std::size_t j = std::size_t(nb.index[q]);
            const SegmentRecord& n = s.segments[j];
            const std::int32_t ox = (n.bx - n.ox) - (r.bx - r.ox);
            const std::int32_t oy = (n.by - n.oy) - (r.by - r.oy);
            accumulate_shifted_profile(work, alpha, n.profile, ox, oy, lowest[j]);
        }
    };
    // The sums read only profiles and bases, so the segments go in any
    // order; only the ties draw from the context's generator, which they do
    // afterwards one segment after the other in index order, as one pass in
    // order would.
    std::vector<std::pair<std::int32_t, std::int32_t>> picks(count);
    std::vector<unsigned char> draws(count, 0);
    pool::parallel_for(pool, count, [&](std::size_t i) {
        thread_local DoubleGrid work;
        sum_of(i, work);
        draws[i] = !pick_without_draws(work, picks[i]);
    });
    DoubleGrid work;
    for (std::size_t i = 0; i < count; ++i)
        if (draws[i]) {
            sum_of(i, work);
            picks[i] = pick_random_maximum(work, s.random);
        }
    for (std::size_t i = 0; i < count; ++i) {
        SegmentRecord& r = s.segments[i];
        r.dx = picks[i].first - r.ox;
        r.dy = picks[i].second - r.oy;
    }
}

double coherent_motion_functional(const Segmentation& s, float& mu, bool first, const MotionParams& params)
{
    return coherent_motion_functional(s, flat_neighbours(s), mu, first, params);
}

double coherent_motion_functional(const Segmentation& s, const NeighbourArrays& nb, float& mu, bool first,
                                  const MotionParams& params)
{
    // Some tens of microseconds in all: not worth the threads, which a busy
    // machine may hold up far longer. The neighbours' positions are read
    // from a compact copy, not from their records all over memory.
    const std::size_t count = s.segments.size();
    thread_local std::vector<std::pair<std::int64_t, std::int64_t>> positions;
    positions.resize(count);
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
    if (params.mu_mode == 2 || (params.mu_mode == 1 && first)) {
        if (params.lambda == 0.0f)
            mu = 1e10f;
        else if (Fd == 0.0)
            mu = 0.0f;
        else
            mu = float(((1.0 - double(params.lambda)) * Fc) / (double(params.lambda) * Fd));
    }
    log_stream() << "mu=" << mu << "\t\tFc=" << Fc << "\tFd=" << Fd << std::endl;
    return Fd * mu + Fc;
}

void coherent_motion_step(Segmentation& s, float mu, ThreadPool* pool)
{
    coherent_motion_step(s, flat_neighbours(s, pool), mu, pool);
}

namespace {

// The sums a segment's step needs over its neighbours' snapshot positions,
// in its own profile's cells: u = ox + (Dx - bx), Sx = -Σ u, Sxx = -Σ u²,
// the same in y.
struct StepSums {
    std::int64_t n = 0, Sx = 0, Sxx = 0, Sy = 0, Syy = 0;
    std::int64_t reach = 0; // the largest |u| or |v|
};

// The step of one segment as first written: Q = -Σ ((u - x)² + (v - y)²)
// kept in 64-bit integers cell by cell. Returns the first cell (row-major)
// of the largest score.
std::pair<std::int32_t, std::int32_t> step_scalar(const SegmentRecord& r, const StepSums& t, double w)
{
    double best = kLowest;
    std::int32_t bxc = 0, byc = 0;
    std::int64_t Ry = t.Syy;
    for (std::uint32_t y = 0; y < r.profile.rows(); ++y) {
        const double* row = r.profile[y];
        std::int64_t Q = t.Sxx + Ry;
        for (std::uint32_t x = 0; x < r.profile.columns(); ++x) {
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
// monotonic, so none of its cells can be the maximum.
[[gnu::always_inline]] inline std::pair<std::int32_t, std::int32_t>
step_vector(const SegmentRecord& r, const StepSums& t, double w, double* column_term, const double* row_top)
{
    const std::uint32_t cols = r.profile.columns(), rows = r.profile.rows();
    std::int64_t least = 0; // the smallest C(x)
    for (std::uint32_t x = 0; x < cols; ++x) {
        const std::int64_t xi = x;
        const std::int64_t c = xi * (t.n + 2 * t.Sx) + t.n * xi * (xi - 1);
        column_term[x] = double(c);
        least = x == 0 ? c : std::min(least, c);
    }
    const auto q0_of = [&](std::int64_t yi) { return t.Sxx + t.Syy - yi * (t.n + 2 * t.Sy) - t.n * yi * (yi - 1); };
    const v4d vw = {w, w, w, w};
    // One row's scores into best/at.
    const auto scan = [&](std::uint32_t y, v4d& best, v4d& at) {
        const double q0 = double(q0_of(y));
        const v4d vq0 = {q0, q0, q0, q0};
        const double* row = r.profile[y];
        const double first = double(std::uint64_t(y) * cols);
        for (std::uint32_t next = 0;; next += 4) {
            const std::uint32_t x = std::min(next, cols - 4);
            v4d p, c;
            std::memcpy(&p, row + x, sizeof p);
            std::memcpy(&c, column_term + x, sizeof c);
            const v4d score = p + vw * (vq0 - c);
            const double cell = first + double(x);
            const v4d index = {cell, cell + 1.0, cell + 2.0, cell + 3.0};
            const v4l better = score > best;
            best = better ? score : best;
            at = better ? index : at;
            if (x + 4 >= cols)
                break;
        }
    };
    const v4d none = {kLowest, kLowest, kLowest, kLowest}, nowhere = {-1.0, -1.0, -1.0, -1.0};
    // The row that may score highest gives the bar the others must reach.
    double bar = kLowest;
    thread_local std::vector<double> bound;
    const bool prune = row_top && w >= 0.0;
    if (prune) {
        bound.resize(rows);
        std::uint32_t top_row = 0;
        for (std::uint32_t y = 0; y < rows; ++y) {
            bound[y] = row_top[y] + w * double(q0_of(y) - least);
            if (bound[y] > bound[top_row])
                top_row = y;
        }
        v4d best = none, at = nowhere;
        scan(top_row, best, at);
        for (int l = 0; l < 4; ++l)
            if (best[l] > bar)
                bar = best[l];
    }
    v4d best = none, at = nowhere;
    for (std::uint32_t y = 0; y < rows; ++y)
        if (!(prune && bound[y] < bar))
            scan(y, best, at);
    double top = best[0];
    for (int l = 1; l < 4; ++l)
        if (best[l] > top)
            top = best[l];
    double pick = -1.0;
    for (int l = 0; l < 4; ++l)
        if (at[l] >= 0.0 && best[l] == top && (pick < 0.0 || at[l] < pick))
            pick = at[l];
    if (pick < 0.0)
        return {0, 0};
    const auto k = std::uint64_t(pick);
    return {std::int32_t(k % cols), std::int32_t(k / cols)};
}

std::pair<std::int32_t, std::int32_t> step_vector_base(const SegmentRecord& r, const StepSums& t, double w,
                                                       double* column_term, const double* row_top)
{
    return step_vector(r, t, w, column_term, row_top);
}
__attribute__((target("avx2"))) std::pair<std::int32_t, std::int32_t>
step_vector_avx2(const SegmentRecord& r, const StepSums& t, double w, double* column_term, const double* row_top)
{
    return step_vector(r, t, w, column_term, row_top);
}

// Every row's largest profile value of every segment (NaN left out, -inf
// for a row of NaN only), at tops.first[i] for segment i: what the steps
// skip rows by. The profiles do not change over an optimisation, so the
// first step takes them, each segment right before its own step, while its
// profile comes into the cache anyway.
struct RowTops {
    std::vector<std::size_t> first;
    std::vector<double> value;
    bool filled = false;
};

// Four cells at a time, the last four of a row again where needed; NaN
// never counts as larger.
[[gnu::always_inline]] inline void tops_of(const DoubleGrid& g, double* out)
{
    const std::uint32_t cols = g.columns();
    const double none = -std::numeric_limits<double>::infinity();
    for (std::uint32_t y = 0; y < g.rows(); ++y) {
        const double* row = g[y];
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
void tops_base(const DoubleGrid& g, double* out) { tops_of(g, out); }
__attribute__((target("avx2"))) void tops_avx2(const DoubleGrid& g, double* out) { tops_of(g, out); }

// Places for every segment's row maxima, none taken yet.
void lay_out_tops(const Segmentation& s, RowTops& tops)
{
    tops.first.resize(s.segments.size() + 1);
    std::size_t total = 0;
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        tops.first[i] = total;
        total += s.segments[i].profile.rows();
    }
    tops.first[s.segments.size()] = total;
    tops.value.resize(total);
    tops.filled = false;
}

void step_with(Segmentation& s, const NeighbourArrays& nb, float mu, ThreadPool* pool, RowTops* tops);


// Whether every integer the vector step forms stays below 2^53 in size:
// |Q| <= n ((reach + columns)² + (reach + rows)²).
bool step_fits(const SegmentRecord& r, const StepSums& t)
{
    const std::int64_t span = t.reach + std::int64_t(std::max(r.profile.columns(), r.profile.rows()));
    return r.profile.columns() >= 4 && t.n <= (std::int64_t(1) << 10) && span <= (std::int64_t(1) << 20);
}

} // namespace

void use_scalar_coherent_step(bool scalar, bool base)
{
    g_scalar_step.store(scalar, std::memory_order_relaxed);
    g_base_step.store(base, std::memory_order_relaxed);
}

void coherent_motion_step(Segmentation& s, const NeighbourArrays& nb, float mu, ThreadPool* pool)
{
    RowTops tops;
    lay_out_tops(s, tops);
    step_with(s, nb, mu, pool, &tops);
}

namespace {

void step_with(Segmentation& s, const NeighbourArrays& nb, float mu, ThreadPool* pool, RowTops* tops)
{
    const std::size_t count = s.segments.size();
    thread_local std::vector<std::pair<std::int64_t, std::int64_t>> D;
    D.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        D[i] = {abs_x(s.segments[i]), abs_y(s.segments[i])};
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    const bool scalar = g_scalar_step.load(std::memory_order_relaxed);
    const bool base = g_base_step.load(std::memory_order_relaxed);
    const auto vector_step = has_avx2 && !base ? step_vector_avx2 : step_vector_base;
    const auto tops_kernel = has_avx2 && !base ? tops_avx2 : tops_base;
    const bool fill = tops && !tops->filled;
    const auto& snapshot = D;
    // Each segment reads only the snapshot and writes only itself.
    const auto step = [&](std::size_t i) {
        SegmentRecord& r = s.segments[i];
        StepSums t;
        t.n = std::int64_t(nb.first[i + 1] - nb.first[i]);
        for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
            const std::size_t j = std::size_t(nb.index[q]);
            const std::int64_t u = r.ox + (snapshot[j].first - r.bx);
            const std::int64_t v = r.oy + (snapshot[j].second - r.by);
            t.Sx -= u;
            t.Sxx -= u * u;
            t.Sy -= v;
            t.Syy -= v * v;
            t.reach = std::max({t.reach, u < 0 ? -u : u, v < 0 ? -v : v});
        }
        const double w = t.n == 0 ? 0.0 : double(mu) / double(t.n);
        if (fill)
            tops_kernel(r.profile, tops->value.data() + tops->first[i]);
        std::pair<std::int32_t, std::int32_t> cell;
        if (!scalar && step_fits(r, t)) {
            thread_local std::vector<double> column_term;
            column_term.resize(r.profile.columns());
            cell = vector_step(r, t, w, column_term.data(), tops ? tops->value.data() + tops->first[i] : nullptr);
        } else {
            cell = step_scalar(r, t, w);
        }
        r.dx = cell.first - r.ox;
        r.dy = cell.second - r.oy;
    };
    if (!pool) {
        for (std::size_t i = 0; i < count; ++i)
            step(i);
        if (tops)
            tops->filled = true;
        return;
    }
    std::size_t work = 0;
    for (std::size_t i = 0; i < count; ++i)
        work += std::size_t(s.segments[i].profile.rows()) * s.segments[i].profile.columns() +
                (nb.first[i + 1] - nb.first[i]) + 1;
    const std::size_t grain = std::max<std::size_t>(1, count * kStepChunkWork / std::max<std::size_t>(1, work));
    pool->ForRanges(count, grain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            step(i);
    });
    if (tops)
        tops->filled = true;
}

} // namespace

void coherent_motion_optimize(Segmentation& s, const MotionParams& params, ThreadPool* pool)
{
    coherent_motion_optimize(s, flat_neighbours(s, pool), params, pool);
}

void coherent_motion_optimize(Segmentation& s, const NeighbourArrays& nb, const MotionParams& params,
                              ThreadPool* pool)
{
    std::ostream& log = log_stream();
    float mu = params.initial_mu;
    double F = coherent_motion_functional(s, nb, mu, true, params);
    log << "F(initial approximation) = " << F << std::endl;
    // A negative limit never matches the counter below.
    if (params.iteration_limit < 0)
        return;
    thread_local RowTops tops;
    lay_out_tops(s, tops);
    const char* too_little = "functional and mu values were changed too little on previous iteration.";
    for (std::int32_t n = 0;; ++n) {
        if (n == params.iteration_limit) {
            log << "maximum iterations number exceeded." << std::endl;
            return;
        }
        if (F == 0.0)
            return;
        step_with(s, nb, mu, pool, &tops);
        const float mu_old = mu;
        const double F_new = coherent_motion_functional(s, nb, mu, false, params);
        log << "F(step " << n << ") = " << F_new << std::endl;
        if (mu <= 0 && mu_old <= 0) {
            log << too_little << std::endl;
            return;
        }
        const double dmu = (double(mu) - double(mu_old)) /
                           std::max(std::fabs(double(mu)), std::fabs(double(mu_old)));
        if (dmu >= params.tolerance) {
            F = F_new;
            continue;
        }
        if ((F_new - F) / std::fabs(F) < params.tolerance) {
            log << too_little << std::endl;
            return;
        }
        F = F_new;
    }
}

} // namespace segm

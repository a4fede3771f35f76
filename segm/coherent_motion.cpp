#include "segm/coherent_motion.h"

#include "segm/log.h"
#include "pool/thread_pool.h"

#include <algorithm>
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
    const std::int64_t nc = neighbour.columns(), nr = neighbour.rows();
    const double wfill = weight * fill;
    for (std::uint32_t y = 0; y < sum.rows(); ++y) {
        double* row = sum[y];
        const std::int64_t sy = std::int64_t(y) - oy;
        if (sy < 0 || sy >= nr) {
            for (std::uint32_t x = 0; x < sum.columns(); ++x)
                row[x] += wfill;
            continue;
        }
        const double* nrow = neighbour[std::uint32_t(sy)];
        for (std::uint32_t x = 0; x < sum.columns(); ++x) {
            const std::int64_t sx = std::int64_t(x) - ox;
            row[x] += (sx >= 0 && sx < nc) ? weight * nrow[sx] : wfill;
        }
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

NeighbourArrays flat_neighbours(const Segmentation& s)
{
    NeighbourArrays nb;
    const std::size_t count = s.segments.size();
    nb.first.resize(count + 1);
    std::size_t total = 0;
    for (const SegmentRecord& r : s.segments)
        total += r.neighbours.size();
    nb.index.reserve(total);
    for (std::size_t i = 0; i < count; ++i) {
        nb.first[i] = std::uint32_t(nb.index.size());
        for (const auto& [key, j] : s.segments[i].neighbours)
            nb.index.push_back(j);
    }
    nb.first[count] = std::uint32_t(nb.index.size());
    return nb;
}

void initial_approximation(Segmentation& s, float alpha)
{
    const NeighbourArrays nb = flat_neighbours(s);
    // Each profile's lowest value, what a neighbour's shifted profile shows
    // outside itself; taken once per segment, not once per neighbour.
    std::vector<double> lowest(s.segments.size());
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        const DoubleGrid& g = s.segments[i].profile;
        if (g.count() == 0)
            continue;
        const double* p = g.data();
        double fill = p[0];
        for (std::uint32_t k = 1; k < g.count(); ++k)
            if (p[k] < fill)
                fill = p[k];
        lowest[i] = fill;
    }
    DoubleGrid work;
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        SegmentRecord& r = s.segments[i];
        work = r.profile;
        for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
            const std::size_t j = std::size_t(nb.index[q]);
            const SegmentRecord& n = s.segments[j];
            const std::int32_t ox = (n.bx - n.ox) - (r.bx - r.ox);
            const std::int32_t oy = (n.by - n.oy) - (r.by - r.oy);
            accumulate_shifted_profile(work, alpha, n.profile, ox, oy, lowest[j]);
        }
        const auto [x, y] = pick_random_maximum(work, s.random);
        r.dx = x - r.ox;
        r.dy = y - r.oy;
    }
}

double coherent_motion_functional(const Segmentation& s, float& mu, bool first, const MotionParams& params)
{
    return coherent_motion_functional(s, flat_neighbours(s), mu, first, params);
}

double coherent_motion_functional(const Segmentation& s, const NeighbourArrays& nb, float& mu, bool first,
                                  const MotionParams& params)
{
    double Fc = 0.0, Fd = 0.0;
    for (const SegmentRecord& r : s.segments)
        Fc += r.profile[std::uint32_t(r.oy + r.dy)][std::uint32_t(r.ox + r.dx)];
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        const SegmentRecord& r = s.segments[i];
        const std::size_t n = nb.first[i + 1] - nb.first[i];
        if (n == 0)
            continue;
        // Wide integers: displacements far apart must not overflow.
        std::int64_t sq = 0;
        for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
            const SegmentRecord& o = s.segments[std::size_t(nb.index[q])];
            const std::int64_t ex = abs_x(r) - abs_x(o), ey = abs_y(r) - abs_y(o);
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
    coherent_motion_step(s, flat_neighbours(s), mu, pool);
}

void coherent_motion_step(Segmentation& s, const NeighbourArrays& nb, float mu, ThreadPool* pool)
{
    const std::size_t count = s.segments.size();
    std::vector<std::pair<std::int64_t, std::int64_t>> D(count);
    for (std::size_t i = 0; i < count; ++i)
        D[i] = {abs_x(s.segments[i]), abs_y(s.segments[i])};
    // Each segment reads only the snapshot and writes only itself.
    const auto step = [&](std::size_t i) {
        SegmentRecord& r = s.segments[i];
        const std::int64_t n = std::int64_t(nb.first[i + 1] - nb.first[i]);
        std::int64_t Sx = 0, Sxx = 0, Sy = 0, Syy = 0;
        for (std::uint32_t q = nb.first[i]; q < nb.first[i + 1]; ++q) {
            const std::size_t j = std::size_t(nb.index[q]);
            const std::int64_t u = r.ox + (D[j].first - r.bx);
            const std::int64_t v = r.oy + (D[j].second - r.by);
            Sx -= u;
            Sxx -= u * u;
            Sy -= v;
            Syy -= v * v;
        }
        const double w = n == 0 ? 0.0 : double(mu) / double(n);
        double best = kLowest;
        std::int32_t bxc = 0, byc = 0;
        std::int64_t Ry = Syy;
        for (std::uint32_t y = 0; y < r.profile.rows(); ++y) {
            const double* row = r.profile[y];
            std::int64_t Q = Sxx + Ry;
            for (std::uint32_t x = 0; x < r.profile.columns(); ++x) {
                const double score = row[x] + w * double(Q);
                if (score > best) {
                    best = score;
                    bxc = std::int32_t(x);
                    byc = std::int32_t(y);
                }
                Q -= n + 2 * Sx + 2 * n * std::int64_t(x);
            }
            Ry -= n + 2 * Sy + 2 * n * std::int64_t(y);
        }
        r.dx = bxc - r.ox;
        r.dy = byc - r.oy;
    };
    if (!pool) {
        for (std::size_t i = 0; i < count; ++i)
            step(i);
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
}

void coherent_motion_optimize(Segmentation& s, const MotionParams& params, ThreadPool* pool)
{
    std::ostream& log = log_stream();
    const NeighbourArrays nb = flat_neighbours(s);
    float mu = params.initial_mu;
    double F = coherent_motion_functional(s, nb, mu, true, params);
    log << "F(initial approximation) = " << F << std::endl;
    // A negative limit never matches the counter below.
    if (params.iteration_limit < 0)
        return;
    const char* too_little = "functional and mu values were changed too little on previous iteration.";
    for (std::int32_t n = 0;; ++n) {
        if (n == params.iteration_limit) {
            log << "maximum iterations number exceeded." << std::endl;
            return;
        }
        if (F == 0.0)
            return;
        coherent_motion_step(s, nb, mu, pool);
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

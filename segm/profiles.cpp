#include "segm/profiles.h"

#include "segm/profile_exact.h"
#include "segm/segment_stats.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <initializer_list>
#include <vector>

namespace segm {

ProfileParams profile_params(const TrackingParams& p, std::int32_t radius)
{
    ProfileParams r;
    r.colour_source = p.ProfileColourSource;
    r.cost_class = p.ProfileCostClass;
    r.method = p.ProfileMethod;
    r.radius = radius;
    r.self_radius = std::int32_t(p.SelfPatternRadius);
    r.extra = std::int32_t(p.ProfileExtra);
    r.variance_scale = p.VarianceScale;
    r.foreign_weight = p.ForeignWeight;
    return r;
}

void make_packed_topdown(Frame& f)
{
    if (f.alignment > 1)
        f.Resize(f.width, f.height, 1);
    if (!f.topdown) {
        f.SetTopDown(true);
        const std::size_t bytes = f.RowBytes();
        std::vector<unsigned char> tmp(bytes);
        for (std::uint32_t i = 0, j = f.height ? f.height - 1 : 0; i < j; ++i, --j) {
            unsigned char* a = reinterpret_cast<unsigned char*>(f.rows[i]);
            unsigned char* b = reinterpret_cast<unsigned char*>(f.rows[j]);
            std::memcpy(tmp.data(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, tmp.data(), bytes);
        }
    }
}

namespace {

// The part of the target a build can reach, one float plane per colour
// channel, so the window loops read contiguous floats.
struct PlanarRegion {
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> plane[3];

    const float* at(int c, std::int32_t x, std::int32_t y) const
    {
        return plane[c].data() + std::size_t(y - y0) * std::size_t(w) + std::size_t(x - x0);
    }
};

bool builds(const SegmentRecord& r, bool active_only) { return !active_only || r.active; }

// The inclusive box of a segment's pixels; none when it has no pixels.
struct PixelBox {
    bool any = false;
    std::int64_t lx = 0, ly = 0, hx = 0, hy = 0;
};

PixelBox pixel_box(const PixelRun* b, const PixelRun* e)
{
    PixelBox p;
    if (b == e)
        return p;
    p.any = true;
    p.lx = std::numeric_limits<std::int64_t>::max();
    p.hx = -1;
    for (const PixelRun* q = b; q != e; ++q) {
        p.lx = std::min<std::int64_t>(p.lx, q->x_begin);
        p.hx = std::max<std::int64_t>(p.hx, q->x_end - 1);
    }
    p.ly = b->y;
    p.hy = (e - 1)->y;
    return p;
}

// A segment's base displacement as a build places it.
struct Base {
    std::int32_t bx = 0, by = 0;
};

// The window box of a segment of pixel box p at base b (clipped to the W x H
// target): false when the segment has no pixels.
bool window_box(const Base& b, const PixelBox& p, std::int64_t rr, std::int64_t W, std::int64_t H, std::int64_t box[4])
{
    if (!p.any)
        return false;
    box[0] = std::max<std::int64_t>(0, p.lx + b.bx - rr);
    box[1] = std::max<std::int64_t>(0, p.ly + b.by - rr);
    box[2] = std::min<std::int64_t>(W - 1, p.hx + b.bx + rr);
    box[3] = std::min<std::int64_t>(H - 1, p.hy + b.by + rr);
    return true;
}

// Whether the window of radius R of a segment of pixel box p at base b lies
// inside the W x H target.
bool window_inside(const Base& b, const PixelBox& p, std::int64_t R, std::int64_t W, std::int64_t H)
{
    return p.lx + b.bx - R >= 0 && p.hx + b.bx + R <= W - 1 && p.ly + b.by - R >= 0 && p.hy + b.by + R <= H - 1;
}

// Makes the inclusive box into hold box too.
void unite(std::int64_t into[4], const std::int64_t box[4])
{
    into[0] = std::min(into[0], box[0]);
    into[1] = std::min(into[1], box[1]);
    into[2] = std::max(into[2], box[2]);
    into[3] = std::max(into[3], box[3]);
}

// Fills p with the target over the inclusive box, storage kept from the last
// build of the calling thread.
void fill_planar(PlanarRegion& p, const Frame& target, std::int64_t lx, std::int64_t ly, std::int64_t hx,
                 std::int64_t hy, ThreadPool* pool)
{
    if (hx < lx || hy < ly) {
        p.w = p.h = 0;
        return;
    }
    p.x0 = std::int32_t(lx);
    p.y0 = std::int32_t(ly);
    p.w = std::int32_t(hx - lx + 1);
    p.h = std::int32_t(hy - ly + 1);
    for (auto& plane : p.plane)
        plane.resize(std::size_t(p.w) * std::size_t(p.h));
    const auto rows = [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            const img::Pixel4f* src = target.rows[std::uint32_t(std::int64_t(y) + p.y0)] + p.x0;
            float* d0 = p.plane[0].data() + y * std::size_t(p.w);
            float* d1 = p.plane[1].data() + y * std::size_t(p.w);
            float* d2 = p.plane[2].data() + y * std::size_t(p.w);
            for (std::int32_t x = 0; x < p.w; ++x) {
                d0[x] = src[x].c[0];
                d1[x] = src[x].c[1];
                d2[x] = src[x].c[2];
            }
        }
    };
    if (pool)
        pool->ForRanges(std::size_t(p.h), 16, rows);
    else
        rows(0, std::size_t(p.h));
}

// Four cells at a time with the compiler's vector types: every lane does the
// scalar operations in the scalar order (no fused or reassociated
// arithmetic), so the vector loop gives the same bits as a plain one, on
// every instruction set the kernel is compiled for.
// Only inlined helpers take or return them (checked by the always_inline
// attributes), so the note on the calling convention of such vectors does
// not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using v4d = double __attribute__((vector_size(32)));
using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));

// The vectors never cross a call that is not inlined.
[[gnu::always_inline]] inline v4d splat(double v) { return v4d{v, v, v, v}; }

struct SquaredCost {
    double operator()(double e) const { return e; }
    [[gnu::always_inline]] v4d operator()(const v4d& e) const { return e; }
};
struct TruncatedCost {
    double inv;
    double operator()(double e) const { return std::min(e * inv, 1.0); }
    [[gnu::always_inline]] v4d operator()(const v4d& e) const
    {
        const v4d x = e * splat(inv), one = splat(1.0);
        return one < x ? one : x; // std::min(x, 1.0) lane by lane
    }
};
struct SaturatingCost {
    double var;
    double operator()(double e) const { return e / (var + e); }
    [[gnu::always_inline]] v4d operator()(const v4d& e) const { return e / (splat(var) + e); }
};

// One window row of one pixel: cells [0, n) against target floats t0..t2.
template <class Cost>
[[gnu::always_inline]] inline void accumulate_row(double* prow, std::int32_t* crow, const float* t0, const float* t1, const float* t2,
                           std::int32_t n, double c0, double c1, double c2, Cost cost)
{
    std::int32_t u = 0;
    const v4d vc0 = splat(c0), vc1 = splat(c1), vc2 = splat(c2);
    for (; u + 4 <= n; u += 4) {
        v4f f0, f1, f2;
        std::memcpy(&f0, t0 + u, sizeof f0);
        std::memcpy(&f1, t1 + u, sizeof f1);
        std::memcpy(&f2, t2 + u, sizeof f2);
        const v4d d0 = vc0 - __builtin_convertvector(f0, v4d);
        const v4d d1 = vc1 - __builtin_convertvector(f1, v4d);
        const v4d d2 = vc2 - __builtin_convertvector(f2, v4d);
        const v4d e = d0 * d0 + d1 * d1 + d2 * d2;
        v4d p;
        v4i c;
        std::memcpy(&p, prow + u, sizeof p);
        std::memcpy(&c, crow + u, sizeof c);
        p -= cost(e);
        c += 1;
        std::memcpy(prow + u, &p, sizeof p);
        std::memcpy(crow + u, &c, sizeof c);
    }
    for (; u < n; ++u) {
        const double d0 = c0 - double(t0[u]);
        const double d1 = c1 - double(t1[u]);
        const double d2 = c2 - double(t2[u]);
        const double e = d0 * d0 + d1 * d1 + d2 * d2;
        crow[u] += 1;
        prow[u] -= cost(e);
    }
}

// The window loops of one segment at base displacement (bx, by) into profile
// and counts ((2R + 1)² cells each, row after row). Every cell sums its pixels in row-major order, as a
// scan of the whole label image would.
template <class Cost>
[[gnu::always_inline]] inline void accumulate_segment(const SegmentRecord& r, std::int32_t bx, std::int32_t by,
                                                      const PixelRun* begin, const PixelRun* end,
                                                      std::int32_t colour_source,
                                                      const Frame& reference, const Frame& target,
                                                      const PlanarRegion& tp, std::int32_t R, double* profile,
                                                      std::int32_t* counts, Cost cost)
{
    const std::int32_t W = std::int32_t(target.width), H = std::int32_t(target.height);
    const std::int32_t n = 2 * R + 1;
    for (const PixelRun* run = begin; run != end; ++run) {
        const img::Pixel4f* ref_row = reference.rows[std::uint32_t(run->y)];
        for (std::int32_t x = run->x_begin; x < run->x_end; ++x) {
            float c[3];
            if (colour_source == 0) {
                c[0] = ref_row[x].c[0];
                c[1] = ref_row[x].c[1];
                c[2] = ref_row[x].c[2];
            } else {
                c[0] = r.mean[0];
                c[1] = r.mean[1];
                c[2] = r.mean[2];
            }
            const double c0 = c[0], c1 = c[1], c2 = c[2];
            const std::int32_t x0 = x + bx - R;
            if (x0 < 0 || x0 >= W)
                continue;
            const std::int32_t ulen = std::min(n, W - x0);
            for (std::int32_t v = 0; v < n; ++v) {
                const std::int32_t y0 = run->y + by - R + v;
                if (y0 < 0)
                    continue;
                if (y0 >= H)
                    break;
                accumulate_row(profile + std::size_t(v) * std::size_t(n), counts + std::size_t(v) * std::size_t(n),
                               tp.at(0, x0, y0), tp.at(1, x0, y0), tp.at(2, x0, y0), ulen, c0, c1, c2, cost);
            }
        }
    }
}

// The kernel compiled twice, for AVX2 and for the base instruction set, and
// chosen at run time (not through an ifunc: its resolver would run before
// the sanitizers' runtime is up). Both give the same results.
#define SEGM_KERNELS(suffix, attributes)                                                                      \
    attributes void accumulate_squared##suffix(const SegmentRecord& r, std::int32_t bx, std::int32_t by,      \
                                               const PixelRun* b, const PixelRun* e, std::int32_t src,        \
                                               const Frame& ref, const Frame& tgt, const PlanarRegion& tp,    \
                                               std::int32_t R, double* p, std::int32_t* c)                    \
    {                                                                                                         \
        accumulate_segment(r, bx, by, b, e, src, ref, tgt, tp, R, p, c, SquaredCost{});                       \
    }                                                                                                         \
    attributes void accumulate_truncated##suffix(const SegmentRecord& r, std::int32_t bx, std::int32_t by,    \
                                                 const PixelRun* b, const PixelRun* e, std::int32_t src,      \
                                                 const Frame& ref, const Frame& tgt, const PlanarRegion& tp,  \
                                                 std::int32_t R, double* p, std::int32_t* c)                  \
    {                                                                                                         \
        accumulate_segment(r, bx, by, b, e, src, ref, tgt, tp, R, p, c, TruncatedCost{1.0 / r.variance});     \
    }                                                                                                         \
    attributes void accumulate_saturating##suffix(const SegmentRecord& r, std::int32_t bx, std::int32_t by,   \
                                                  const PixelRun* b, const PixelRun* e, std::int32_t src,     \
                                                  const Frame& ref, const Frame& tgt, const PlanarRegion& tp, \
                                                  std::int32_t R, double* p, std::int32_t* c)                 \
    {                                                                                                         \
        accumulate_segment(r, bx, by, b, e, src, ref, tgt, tp, R, p, c, SaturatingCost{r.variance});          \
    }

SEGM_KERNELS(_base, )
SEGM_KERNELS(_avx2, __attribute__((target("avx2"))))
#undef SEGM_KERNELS

using Kernel = void (*)(const SegmentRecord&, std::int32_t, std::int32_t, const PixelRun*, const PixelRun*,
                        std::int32_t, const Frame&, const Frame&, const PlanarRegion&, std::int32_t, double*,
                        std::int32_t*);

std::atomic<bool> g_base_kernels{false};

Kernel kernel_for(std::int32_t cost_class)
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    const bool avx2 = has_avx2 && !g_base_kernels.load(std::memory_order_relaxed);
    switch (cost_class) {
    case 0:
        return avx2 ? accumulate_squared_avx2 : accumulate_squared_base;
    case 1:
        return avx2 ? accumulate_truncated_avx2 : accumulate_truncated_base;
    default:
        return avx2 ? accumulate_saturating_avx2 : accumulate_saturating_base;
    }
}

// P[v][u] = -Σ over a, b of |B[v + a][u + b] - A[a][b]| for the w x w cells
// of P (row stride w; A has stride m, B stride bs), four cells u at a time;
// each lane sums its own cell in the order a, then b, as the scalar loop
// does. Where w is not a multiple of four the last four cells of a row are
// taken again: a cell written twice gets the same bits every time.
//
// The groups of four cells of every row (v, u) are taken NB at a time, so
// that the additions of one cell wait on each other but not those of the
// others, and every A[a][b] is read once for all of them.
template <int NB>
[[gnu::always_inline]] inline void pattern_groups(double* P, std::uint32_t w, const double* A, std::uint32_t m,
                                                  const double* B, std::uint32_t bs, const std::uint32_t* vs,
                                                  const std::uint32_t* us)
{
    using v4l = std::int64_t __attribute__((vector_size(32)));
    const v4l magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    const double* at[NB];
    v4d sum[NB];
    for (int k = 0; k < NB; ++k) {
        at[k] = B + std::size_t(vs[k]) * bs + us[k];
        sum[k] = splat(0.0);
    }
    for (std::uint32_t a = 0; a < m; ++a) {
        const double* arow = A + std::size_t(a) * m;
        const std::size_t line = std::size_t(a) * bs;
        for (std::uint32_t b = 0; b < m; ++b) {
            const v4d av = splat(arow[b]);
            for (int k = 0; k < NB; ++k) {
                v4d x;
                std::memcpy(&x, at[k] + line + b, sizeof x);
                x -= av;
                sum[k] += reinterpret_cast<v4d>(reinterpret_cast<v4l>(x) & magnitude); // fabs
            }
        }
    }
    for (int k = 0; k < NB; ++k) {
        const v4d neg = -sum[k];
        std::memcpy(P + std::size_t(vs[k]) * w + us[k], &neg, sizeof neg);
    }
}

[[gnu::always_inline]] inline void pattern_distance(double* P, std::uint32_t w, const double* A, std::uint32_t m,
                                                    const double* B, std::uint32_t bs)
{
    if (w < 4) {
        for (std::uint32_t v = 0; v < w; ++v)
            for (std::uint32_t u = 0; u < w; ++u) {
                double sum = 0.0;
                for (std::uint32_t a = 0; a < m; ++a) {
                    const double* brow = B + std::size_t(v + a) * bs + u;
                    const double* arow = A + std::size_t(a) * m;
                    for (std::uint32_t b = 0; b < m; ++b)
                        sum += std::fabs(brow[b] - arow[b]);
                }
                P[std::size_t(v) * w + u] = -sum;
            }
        return;
    }
    // Every group (row v, first cell u), in batches of at most eight of
    // about equal size.
    const std::uint32_t groups = (w + 3) / 4, tasks = w * groups;
    const std::uint32_t batches = (tasks + 7) / 8;
    std::uint32_t vs[8], us[8], task = 0;
    for (std::uint32_t q = 0; q < batches; ++q) {
        const std::uint32_t nb = (tasks - task) / (batches - q);
        for (std::uint32_t k = 0; k < nb; ++k, ++task) {
            vs[k] = task / groups;
            us[k] = std::min(task % groups * 4, w - 4);
        }
        switch (nb) {
        case 8:
            pattern_groups<8>(P, w, A, m, B, bs, vs, us);
            break;
        case 7:
            pattern_groups<7>(P, w, A, m, B, bs, vs, us);
            break;
        case 6:
            pattern_groups<6>(P, w, A, m, B, bs, vs, us);
            break;
        case 5:
            pattern_groups<5>(P, w, A, m, B, bs, vs, us);
            break;
        case 4:
            pattern_groups<4>(P, w, A, m, B, bs, vs, us);
            break;
        case 3:
            pattern_groups<3>(P, w, A, m, B, bs, vs, us);
            break;
        case 2:
            pattern_groups<2>(P, w, A, m, B, bs, vs, us);
            break;
        default:
            pattern_groups<1>(P, w, A, m, B, bs, vs, us);
            break;
        }
    }
}

void pattern_distance_base(double* P, std::uint32_t w, const double* A, std::uint32_t m, const double* B,
                           std::uint32_t bs)
{
    pattern_distance(P, w, A, m, B, bs);
}
__attribute__((target("avx2"))) void pattern_distance_avx2(double* P, std::uint32_t w, const double* A,
                                                           std::uint32_t m, const double* B, std::uint32_t bs)
{
    pattern_distance(P, w, A, m, B, bs);
}

using PatternKernel = void (*)(double*, std::uint32_t, const double*, std::uint32_t, const double*, std::uint32_t);

PatternKernel pattern_kernel()
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 && !g_base_kernels.load(std::memory_order_relaxed) ? pattern_distance_avx2
                                                                       : pattern_distance_base;
}

// Every reached cell becomes its mean; the others the worst of those.
void normalize_cells(double* p, const std::int32_t* c, std::size_t n)
{
    bool any = false;
    double worst = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (c[k] == 0)
            continue;
        p[k] /= c[k];
        if (!any || p[k] < worst)
            worst = p[k];
        any = true;
    }
    for (std::size_t k = 0; k < n; ++k)
        if (c[k] == 0)
            p[k] = worst;
}

void normalize_one(SegmentRecord& r) { normalize_cells(r.profile.data(), r.profile_counts.data(), r.profile.count()); }

// body(i) for every segment i < n, on the pool if any, in chunks of a few
// segments: a thread that is held up leaves little of a loop behind it.
void for_segments(ThreadPool* pool, std::size_t n, pool::FunctionRef<void(std::size_t)> body)
{
    if (!pool) {
        for (std::size_t i = 0; i < n; ++i)
            body(i);
        return;
    }
    pool->ForRanges(n, 8, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            body(i);
    });
}

// Storage a thread keeps from one build to the next: the target's regions
// (on the thread that starts a build: one set for each of the two builds
// the self-pattern method prepares side by side) and one segment's window
// (on every thread that works on one), so that a build allocates nothing
// once the sizes have been seen.
struct Scratch {
    ExactRegion exact;
    PlanarRegion planar, fallback;
    std::vector<unsigned char> inside;
    std::vector<PixelBox> boxes;
    std::vector<double> profile;
    std::vector<std::int32_t> counts;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

Scratch& self_scratch()
{
    thread_local Scratch s;
    return s;
}

// One build of radius R against the target: which kernel each segment
// takes and the parts of the target they read, shared by the threads. Made
// in two steps: the constructor decides which segments may take the integer
// path (on the calling thread), prepare fills the regions and lays the
// segments out (on the pool), which two plans may do side by side.
class Plan {
public:
    // zero_base: every segment at base displacement 0 rather than its own
    // (the reference against itself).
    Plan(Segmentation& s, const SegmentRuns& runs, const Frame& reference, const Frame& target,
         std::int32_t colour_source, std::int32_t cost_class, std::int32_t R, bool active_only, Scratch& own,
         bool zero_base = false)
        : s_(s), runs_(runs), reference_(reference), target_(target), colour_source_(colour_source), R_(R),
          active_only_(active_only), zero_base_(zero_base), kernel_(kernel_for(cost_class)), own_(own)
    {
        const std::size_t n = s.segments.size();
        const std::int64_t W = target.width, H = target.height;
        std::vector<unsigned char>& inside = own_.inside;
        inside.assign(n, 0);
        std::vector<PixelBox>& boxes = own_.boxes;
        boxes.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            boxes[i] = pixel_box(runs_of(i).first, runs_of(i).second);
        // The integer path: squared cost on each pixel's own colour, for the
        // segments whose windows stay inside the target.
        exact_ = colour_source == 0 && cost_class == 0 && exact_profiles_enabled();
        for (std::size_t i = 0; i < n && exact_; ++i) {
            const SegmentRecord& r = s.segments[i];
            if (!builds(r, active_only) || !boxes[i].any || !window_inside(base(i), boxes[i], R, W, H))
                continue;
            std::int64_t box[4];
            window_box(base(i), boxes[i], R, W, H, box);
            inside[i] = 1;
            unite(ex_, box);
        }
        exact_ = exact_ && ex_[2] >= ex_[0];
    }

    // Before prepare (which may turn the integer path off): whether the
    // integer path may serve the build, which then needs the segments'
    // layouts (layouts_for).
    bool wants_layouts() const { return exact_; }

    // The regions of the target the build reads, on the pool if any (which
    // then also serves the segments of many pixels, row by row).
    void prepare(ThreadPool* pool)
    {
        pool_ = pool;
        if (exact_)
            exact_ = exact_region(target_, std::int32_t(ex_[0]), std::int32_t(ex_[1]), std::int32_t(ex_[2] + 1),
                                  std::int32_t(ex_[3] + 1), own_.exact, pool);
        const std::size_t n = s_.segments.size();
        if (!exact_)
            own_.inside.assign(n, 0);
        // The general kernel's region over the other segments.
        const std::int64_t W = target_.width, H = target_.height;
        std::int64_t gx[4] = {W, H, -1, -1};
        for (std::size_t i = 0; i < n; ++i) {
            const SegmentRecord& r = s_.segments[i];
            std::int64_t box[4];
            if (own_.inside[i] || !builds(r, active_only_) || !window_box(base(i), own_.boxes[i], reach(r), W, H, box))
                continue;
            unite(gx, box);
        }
        fill_planar(own_.planar, target_, gx[0], gx[1], gx[2], gx[3], pool);
    }

    // After prepare: the layouts of the segments against the reference
    // (layouts_for), when the integer path serves the build.
    void use_layouts(std::shared_ptr<const ExactSegments> layouts)
    {
        if (exact_)
            layouts_ = std::move(layouts);
    }

    // Segment i's profile, normalised, into profile and its counts into
    // counts, (2R + 1)² cells each.
    void segment_profile(std::size_t i, double* profile, std::int32_t* counts)
    {
        const SegmentRecord& r = s_.segments[i];
        const Base at = base(i);
        const auto [b, e] = runs_of(i);
        const std::size_t cells = std::size_t(2 * R_ + 1) * std::size_t(2 * R_ + 1);
        const PlanarRegion* region = &own_.planar;
        if (own_.inside[i]) {
            std::int32_t count = 0;
            if (exact_profile(at.bx, at.by, b, e, reference_, *layouts_, i, own_.exact, R_, profile, count, pool_)) {
                std::fill(counts, counts + cells, count);
                return;
            }
            // A reference colour that is not a whole number: the general
            // kernel over a region that holds every segment's window.
            std::call_once(fallback_once_, [&] {
                const std::int64_t W = target_.width, H = target_.height;
                std::int64_t gx[4] = {W, H, -1, -1};
                for (std::size_t k = 0; k < s_.segments.size(); ++k) {
                    std::int64_t box[4];
                    if (!builds(s_.segments[k], active_only_) ||
                        !window_box(base(k), own_.boxes[k], reach(s_.segments[k]), W, H, box))
                        continue;
                    unite(gx, box);
                }
                fill_planar(own_.fallback, target_, gx[0], gx[1], gx[2], gx[3], nullptr);
            });
            region = &own_.fallback;
        }
        std::fill(profile, profile + cells, 0.0);
        std::fill(counts, counts + cells, 0);
        kernel_(r, at.bx, at.by, b, e, colour_source_, reference_, target_, *region, R_, profile, counts);
        normalize_cells(profile, counts, cells);
    }

private:
    std::pair<const PixelRun*, const PixelRun*> runs_of(std::size_t i) const
    {
        return {runs_.runs.data() + runs_.first[i], runs_.runs.data() + runs_.first[i + 1]};
    }
    Base base(std::size_t i) const
    {
        return zero_base_ ? Base{} : Base{s_.segments[i].bx, s_.segments[i].by};
    }
    std::int64_t reach(const SegmentRecord& r) const { return (active_only_ && !r.active) ? 0 : R_; }

    const Segmentation& s_;
    const SegmentRuns& runs_;
    const Frame& reference_;
    const Frame& target_;
    std::int32_t colour_source_, R_;
    bool active_only_, zero_base_;
    Kernel kernel_;
    Scratch& own_;
    ThreadPool* pool_ = nullptr;
    bool exact_ = false;
    std::int64_t ex_[4] = {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), -1,
                           -1};
    std::shared_ptr<const ExactSegments> layouts_;
    std::once_flag fallback_once_;
};

// The segments laid out against reference for the integer path: the ones
// against the context's own reference are kept for the next target, those
// against another frame serve one build only.
std::shared_ptr<const ExactSegments> layouts_for(Segmentation& s, const SegmentRuns& runs, const Frame& reference,
                                                 ThreadPool* pool)
{
    if (&reference != s.reference)
        return make_exact_segments(s, runs, reference, pool);
    if (!s.exact_segments || s.exact_segments->reference != &reference ||
        s.exact_segments->segments.size() != s.segments.size())
        s.exact_segments = make_exact_segments(s, runs, reference, pool);
    return s.exact_segments;
}

// Storage for the grids of one build whose own cannot hold their cells: one
// block for all of them (the first build against a reference, or the first
// at a wider window), instead of one allocation per segment.
template <class T>
class GridSlots {
public:
    // Slots for the grid of every segment with cells(i) > 0 that holds
    // fewer than that; at most cells(i) cells each.
    template <class Cells>
    GridSlots(Segmentation& s, Grid<T> SegmentRecord::*grid, Cells cells) : slot_(s.segments.size(), kNone)
    {
        std::size_t slots = 0, largest = 0;
        for (std::size_t i = 0; i < s.segments.size(); ++i) {
            const std::size_t c = cells(i);
            if (c != 0 && (s.segments[i].*grid).capacity() < c) {
                slot_[i] = std::uint32_t(slots++);
                largest = std::max(largest, c);
            }
        }
        if (slots != 0)
            block_ = GridBlock::Make<T>(slots, largest);
    }
    // The block's pages faulted in side by side on the pool, a huge page
    // (2 MB) per item: left to the threads that write the grids, every
    // thread would wait on the fault of the one page they all start in.
    void fault_in(ThreadPool* pool) const
    {
        if (!pool || !block_ || block_->reused() || block_->bytes() < kPage)
            return;
        unsigned char* bytes = static_cast<unsigned char*>(block_->slot(0));
        const std::size_t size = block_->bytes();
        pool->ForRanges((size + kPage - 1) / kPage, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t at = b * kPage; at < std::min(e * kPage, size); at += 4096)
                bytes[at] = 0;
        });
    }
    // g (segment i's) made n x n, its values unspecified.
    void shape(Grid<T>& g, std::size_t i, std::uint32_t n) const
    {
        if (slot_[i] == kNone)
            g.Reshape(n, n);
        else
            g.Reshape(n, n, block_, slot_[i]);
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::size_t kPage = std::size_t(2) << 20;
    std::vector<std::uint32_t> slot_;
    std::shared_ptr<GridBlock> block_;
};

// The jobs one after the other, or side by side on the pool (each may run
// loops of its own on it).
void side_by_side(ThreadPool* pool, std::initializer_list<pool::FunctionRef<void()>> jobs)
{
    if (!pool) {
        for (const auto& job : jobs)
            job();
        return;
    }
    const auto* first = jobs.begin();
    pool->ForRanges(jobs.size(), 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            first[k]();
    });
}

} // namespace

void use_base_profile_kernels(bool base) { g_base_kernels.store(base, std::memory_order_relaxed); }

void normalize_profiles(Segmentation& s, ThreadPool* pool)
{
    pool::parallel_for(pool, s.segments.size(), [&](std::size_t i) { normalize_one(s.segments[i]); });
}

void build_profiles(std::int32_t colour_source, std::int32_t cost_class, Segmentation& s, const Frame& reference,
                    const Frame& target, std::int32_t radius, bool active_only, ThreadPool* pool)
{
    if (cost_class < 0 || cost_class > 2)
        return;
    const SegmentRuns& runs = segment_runs(s);
    Plan plan(s, runs, reference, target, colour_source, cost_class, radius, active_only, scratch());
    plan.prepare(pool);
    if (plan.wants_layouts())
        plan.use_layouts(layouts_for(s, runs, reference, pool));
    const auto cells = [&](std::size_t i) {
        const std::size_t n = std::size_t(2 * radius + 1);
        return builds(s.segments[i], active_only) ? n * n : 0;
    };
    const GridSlots<double> profiles(s, &SegmentRecord::profile, cells);
    const GridSlots<std::int32_t> counts(s, &SegmentRecord::profile_counts, cells);
    profiles.fault_in(pool);
    counts.fault_in(pool);
    for_segments(pool, s.segments.size(), [&](std::size_t i) {
        SegmentRecord& r = s.segments[i];
        const std::int32_t rr = (active_only && !r.active) ? 0 : radius;
        const std::uint32_t n = std::uint32_t(2 * rr + 1);
        r.ox = r.oy = rr;
        if (builds(r, active_only)) {
            // Every cell is written.
            profiles.shape(r.profile, i, n);
            counts.shape(r.profile_counts, i, n);
            plan.segment_profile(i, r.profile.data(), r.profile_counts.data());
        } else {
            r.profile.Resize(n, n, 0.0);
            r.profile_counts.Resize(n, n, 0);
        }
    });
}

namespace {

// The self-pattern method; with statistics, the segments' colour statistics
// are computed first, side by side with the build's preparation (which does
// not read them).
void self_pattern(Segmentation& s, Frame& target, const ProfileParams& params, ThreadPool* pool, bool statistics)
{
    const Frame& ref = *s.reference;
    const std::int32_t sr = params.self_radius, R = params.radius;
    const std::size_t n = s.segments.size();
    const SegmentRuns& runs = segment_runs(s);
    // The reference against itself (every segment at base 0) is the same
    // for every target: built once per reference, with the first target's
    // build, in the same loop.
    SelfProfiles& cache = s.self_profiles;
    const bool kept = cache.valid && cache.reference == &ref && cache.radius == sr &&
                      cache.colour_source == params.colour_source && cache.cost_class == params.cost_class &&
                      cache.variance_scale == params.variance_scale && cache.grids.size() == n;
    std::optional<Plan> self_plan;
    std::vector<DoubleGrid> fresh;
    std::shared_ptr<GridBlock> fresh_block;
    const std::uint32_t m = std::uint32_t(2 * sr + 1), w = std::uint32_t(2 * R + 1);
    if (!kept) {
        cache.valid = false;
        self_plan.emplace(s, runs, ref, ref, params.colour_source, params.cost_class, sr, false, self_scratch(), true);
        fresh.resize(n);
        fresh_block = GridBlock::Make<double>(n, std::size_t(m) * m);
    }
    // Each segment's profile against the target over the wider window stays
    // in the thread's scratch: only the distance of the patterns is kept.
    Plan plan(s, runs, ref, target, params.colour_source, params.cost_class, sr + R, false, scratch());
    const GridSlots<double> profiles(s, &SegmentRecord::profile, [&](std::size_t) { return std::size_t(w) * w; });
    std::shared_ptr<const ExactSegments> layouts;
    const bool need_layouts = plan.wants_layouts() || (self_plan && self_plan->wants_layouts());
    side_by_side(pool, {[&] {
                            if (need_layouts)
                                layouts = layouts_for(s, runs, ref, pool);
                        },
                        [&] { plan.prepare(pool); },
                        [&] {
                            if (self_plan)
                                self_plan->prepare(pool);
                        },
                        [&] { profiles.fault_in(pool); },
                        [&] {
                            if (statistics)
                                compute_statistics(s, true, params.variance_scale, pool);
                        }});
    plan.use_layouts(layouts);
    if (self_plan)
        self_plan->use_layouts(layouts);
    std::vector<DoubleGrid>& self = kept ? cache.grids : fresh;
    const std::uint32_t wide = std::uint32_t(2 * (sr + R) + 1);
    const PatternKernel pattern = pattern_kernel();
    for_segments(pool, n, [&](std::size_t i) {
        SegmentRecord& r = s.segments[i];
        Scratch& t = scratch();
        if (self_plan) {
            t.counts.resize(std::size_t(m) * m);
            self[i].Reshape(m, m, fresh_block, i); // every cell is written
            self_plan->segment_profile(i, self[i].data(), t.counts.data());
        }
        t.profile.resize(std::size_t(wide) * wide);
        t.counts.resize(std::size_t(wide) * wide);
        plan.segment_profile(i, t.profile.data(), t.counts.data());
        profiles.shape(r.profile, i, w); // every cell is written
        pattern(r.profile.data(), w, self[i].data(), m, t.profile.data(), wide);
        r.profile_counts.Clear();
        r.ox = r.oy = R;
    });
    if (!kept)
        cache = SelfProfiles{true, &ref, sr, params.colour_source, params.cost_class, params.variance_scale,
                             std::move(fresh)};
}

} // namespace

void build_profiles_self_pattern(Segmentation& s, Frame& target, const ProfileParams& params, ThreadPool* pool)
{
    self_pattern(s, target, params, pool, false);
}

void build_profiles_foreign(Segmentation& s, Frame& target, const ProfileParams& params, ThreadPool* pool)
{
    const Frame& ref = *s.reference;
    const std::int32_t R = params.radius;
    const std::size_t n = s.segments.size();
    std::vector<std::int32_t> partner(n, -1);
    std::vector<std::pair<std::int32_t, std::int32_t>> bases(n);
    for (std::size_t i = 0; i < n; ++i) {
        SegmentRecord& r = s.segments[i];
        if (r.foreign) {
            const std::int32_t p = s.keys.at(r.key);
            const SegmentRecord& pr = s.segments[std::size_t(p)];
            partner[i] = p;
            std::copy(pr.mean, pr.mean + 3, r.mean);
            r.variance = pr.variance;
            bases[i] = {pr.bx, pr.by};
        } else {
            bases[i] = {r.bx, r.by};
        }
    }
    for (SegmentRecord& r : s.segments)
        r.bx = r.by = 0;
    build_profiles(1, params.cost_class, s, ref, ref, 0, false, pool);
    std::vector<double> self_cost(n);
    for (std::size_t i = 0; i < n; ++i) {
        self_cost[i] = s.segments[i].profile[0][0];
        s.segments[i].bx = bases[i].first;
        s.segments[i].by = bases[i].second;
    }
    if (params.colour_source == 1) {
        build_profiles(1, params.cost_class, s, ref, target, R, false, pool);
    } else {
        Frame substitute(ref.width, ref.height, 1);
        for (std::uint32_t y = 0; y < ref.height; ++y) {
            const std::int32_t* lrow = s.labels[y];
            for (std::uint32_t x = 0; x < ref.width; ++x) {
                const std::int32_t l = lrow[x];
                if (l >= 0 && s.segments[std::size_t(l)].foreign) {
                    const float* m = s.segments[std::size_t(l)].mean;
                    substitute.rows[y][x] = img::Pixel4f{{m[0], m[1], m[2], 0.0f}};
                } else {
                    substitute.rows[y][x] = ref.rows[y][x];
                }
            }
        }
        build_profiles(params.colour_source, params.cost_class, s, substitute, target, R, false, pool);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (partner[i] < 0)
            continue;
        SegmentRecord& fi = s.segments[i];
        SegmentRecord& pp = s.segments[std::size_t(partner[i])];
        double wi, wp;
        if (params.foreign_weight >= 0) {
            wi = params.foreign_weight;
            wp = 1.0;
        } else {
            const double sum = double(fi.area) + double(pp.area);
            wi = 2.0 * fi.area / sum;
            wp = 2.0 * pp.area / sum;
        }
        double* P = pp.profile.data();
        const double* Pi = fi.profile.data();
        const double sc = self_cost[i];
        const std::uint32_t cells = pp.profile.count();
        if (params.method == 2) {
            for (std::uint32_t k = 0; k < cells; ++k)
                P[k] = wp * P[k] - wi * std::fabs(Pi[k] - sc);
        } else {
            for (std::uint32_t k = 0; k < cells; ++k)
                P[k] = wp * P[k] + wi * std::min(sc - Pi[k], 0.0);
        }
    }
}

void build_profiles_entry(Segmentation& s, Frame& target, const ProfileParams& params, bool active_only,
                          ThreadPool* pool)
{
    make_packed_topdown(*s.reference);
    make_packed_topdown(target);
    if (params.method == 1) {
        if (params.cost_class >= 0 && params.cost_class <= 2)
            self_pattern(s, target, params, pool, true);
        else
            compute_statistics(s, true, params.variance_scale, pool);
        return;
    }
    compute_statistics(s, true, params.variance_scale, pool);
    switch (params.method) {
    case 0:
        build_profiles(params.colour_source, params.cost_class, s, *s.reference, target, params.radius, active_only,
                       pool);
        break;
    case 2:
    case 3:
        if (params.cost_class >= 0 && params.cost_class <= 2)
            build_profiles_foreign(s, target, params, pool);
        break;
    default:
        break;
    }
}

} // namespace segm

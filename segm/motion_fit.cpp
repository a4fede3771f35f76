#include "segm/motion_fit.h"

#include "segm/log.h"
#include "segm/point_fit.h"
#include "segm/segment_stats.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace segm {

namespace {

void announce(const char* word)
{
    log_stream() << "Matching point sets with " << word << " motion...\n";
}

void report(const types::affine& t)
{
    std::ostream& log = log_stream();
    log << t << std::endl; // endl also flushes
}

template <class F>
void for_each_pair(Segmentation& s, F&& f)
{
    compute_positions(s);
    for (const SegmentRecord& r : s.segments) {
        const double p[2] = {r.cx, r.cy};
        const double e[2] = {double(std::int64_t(r.bx) + r.dx), double(std::int64_t(r.by) + r.dy)};
        const double q[2] = {p[0] + e[0], p[1] + e[1]};
        f(p, q);
    }
}

} // namespace

bool match_affine(types::affine& result, Segmentation& s)
{
    announce("affine");
    affine_moments m;
    for_each_pair(s, [&](const double* p, const double* q) { add_affine_pair(m, p, q, 1.0); });
    float f[6];
    const bool ok = fit_affine(m, f);
    if (ok)
        result = types::affine(f[4], f[5], f[0], f[1], f[2], f[3]);
    report(result);
    return ok;
}

bool match_translation(types::affine& result, Segmentation& s)
{
    announce("translation");
    double sx = 0, sy = 0, w = 0;
    for_each_pair(s, [&](const double* p, const double* q) {
        sx += q[0] - p[0];
        sy += q[1] - p[1];
        w += 1.0;
    });
    const bool ok = w > 0;
    if (ok)
        result = types::affine(float(sx / w), float(sy / w), 1, 0, 0, 1);
    report(result);
    return ok;
}

namespace {
// The rigid fit reads only the first seven sums; the eighth costs nothing.
similarity_moments similarity_sums(Segmentation& s)
{
    similarity_moments m;
    for_each_pair(s, [&](const double* p, const double* q) { add_similarity_pair(m, p, q, 1.0); });
    return m;
}
} // namespace

bool match_rigid(types::affine& result, Segmentation& s)
{
    announce("rigid");
    const similarity_moments m = similarity_sums(s);
    float f[5];
    const bool ok = fit_rigid(m, f);
    if (ok)
        result = types::affine(f[3], f[4], f[1], -double(f[2]), f[2], f[1]);
    report(result);
    return ok;
}

bool match_rigid_scale(types::affine& result, Segmentation& s)
{
    announce("rigid+scale");
    const similarity_moments m = similarity_sums(s);
    float f[4];
    const bool ok = fit_similarity(m, f);
    if (ok)
        result = types::affine(f[2], f[3], f[0], -double(f[1]), f[1], f[0]);
    report(result);
    return ok;
}

bool fit_motion_model(types::affine& result, Segmentation& s, std::int32_t model)
{
    switch (model) {
    case 0:
        return match_affine(result, s);
    case 2:
        return match_translation(result, s);
    case 3:
        return match_rigid(result, s);
    case 4:
        return match_rigid_scale(result, s);
    default:
        return false;
    }
}

bool for_each_projected_displacement(Segmentation& s,
                                     const std::function<void(SegmentRecord&, std::int32_t, std::int32_t)>& set,
                                     const types::affine& t)
{
    compute_positions(s);
    std::vector<std::int32_t> n(2 * s.segments.size());
    auto round_away = [](double e) { return e >= 0 ? std::int32_t(e + 0.5) : std::int32_t(e - 0.5); };
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        const SegmentRecord& r = s.segments[i];
        double px, py;
        t.apply(r.cx, r.cy, px, py);
        const double ex = px - r.cx, ey = py - r.cy;
        // A NaN fails both comparisons.
        if (!(std::fabs(ex) <= kMaxDisplacement) || !(std::fabs(ey) <= kMaxDisplacement))
            return false;
        n[2 * i] = round_away(ex);
        n[2 * i + 1] = round_away(ey);
    }
    for (std::size_t i = 0; i < s.segments.size(); ++i)
        set(s.segments[i], n[2 * i], n[2 * i + 1]);
    return true;
}

bool set_base_from_transform(Segmentation& s, const types::affine& t)
{
    return for_each_projected_displacement(
        s,
        [](SegmentRecord& r, std::int32_t nx, std::int32_t ny) {
            r.bx = nx;
            r.by = ny;
        },
        t);
}

bool project_displacements(Segmentation& s, const types::affine& t)
{
    return for_each_projected_displacement(
        s,
        [](SegmentRecord& r, std::int32_t nx, std::int32_t ny) {
            const std::int64_t cols = std::max<std::int64_t>(1, r.profile.columns());
            const std::int64_t rows = std::max<std::int64_t>(1, r.profile.rows());
            const std::int64_t u = std::clamp<std::int64_t>(std::int64_t(nx) - r.bx + r.ox, 0, cols - 1);
            const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(ny) - r.by + r.oy, 0, rows - 1);
            r.dx = std::int32_t(u - r.ox);
            r.dy = std::int32_t(v - r.oy);
        },
        t);
}

} // namespace segm

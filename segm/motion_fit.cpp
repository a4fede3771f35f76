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

// Calls f(p, q) with every segment's centroid p and p + its absolute
// displacement, from the records.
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

// The same pairs from compact arrays.
template <class F>
void for_each_pair(const PointPairs& pairs, F&& f)
{
    for (std::size_t i = 0; i < pairs.count; ++i) {
        const double p[2] = {pairs.centre[i].first, pairs.centre[i].second};
        const double e[2] = {double(pairs.displacement[i].first), double(pairs.displacement[i].second)};
        const double q[2] = {p[0] + e[0], p[1] + e[1]};
        f(p, q);
    }
}

template <class Pairs>
bool affine_fit(types::affine& result, Pairs& pairs)
{
    announce("affine");
    affine_moments m;
    for_each_pair(pairs, [&](const double* p, const double* q) { add_affine_pair(m, p, q, 1.0); });
    float f[6];
    const bool ok = fit_affine(m, f);
    if (ok)
        result = types::affine(f[4], f[5], f[0], f[1], f[2], f[3]);
    report(result);
    return ok;
}

template <class Pairs>
bool translation_fit(types::affine& result, Pairs& pairs)
{
    announce("translation");
    double sx = 0, sy = 0, w = 0;
    for_each_pair(pairs, [&](const double* p, const double* q) {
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

// The rigid fit reads only the first seven sums; the eighth costs nothing.
template <class Pairs>
similarity_moments similarity_sums(Pairs& pairs)
{
    similarity_moments m;
    for_each_pair(pairs, [&](const double* p, const double* q) { add_similarity_pair(m, p, q, 1.0); });
    return m;
}

template <class Pairs>
bool rigid_fit(types::affine& result, Pairs& pairs)
{
    announce("rigid");
    const similarity_moments m = similarity_sums(pairs);
    float f[5];
    const bool ok = fit_rigid(m, f);
    if (ok)
        result = types::affine(f[3], f[4], f[1], -double(f[2]), f[2], f[1]);
    report(result);
    return ok;
}

template <class Pairs>
bool rigid_scale_fit(types::affine& result, Pairs& pairs)
{
    announce("rigid+scale");
    const similarity_moments m = similarity_sums(pairs);
    float f[4];
    const bool ok = fit_similarity(m, f);
    if (ok)
        result = types::affine(f[2], f[3], f[0], -double(f[1]), f[1], f[0]);
    report(result);
    return ok;
}

template <class Pairs>
bool model_fit(types::affine& result, Pairs& pairs, std::int32_t model)
{
    switch (model) {
    case 0:
        return affine_fit(result, pairs);
    case 2:
        return translation_fit(result, pairs);
    case 3:
        return rigid_fit(result, pairs);
    case 4:
        return rigid_scale_fit(result, pairs);
    default:
        return false;
    }
}

} // namespace

bool match_affine(types::affine& result, Segmentation& s) { return affine_fit(result, s); }
bool match_translation(types::affine& result, Segmentation& s) { return translation_fit(result, s); }
bool match_rigid(types::affine& result, Segmentation& s) { return rigid_fit(result, s); }
bool match_rigid_scale(types::affine& result, Segmentation& s) { return rigid_scale_fit(result, s); }

bool fit_motion_model(types::affine& result, Segmentation& s, std::int32_t model)
{
    return model_fit(result, s, model);
}

bool fit_motion_model(types::affine& result, const PointPairs& pairs, std::int32_t model)
{
    return model_fit(result, pairs, model);
}

namespace {
// Every segment's rounded displacement under t into out, the centroid of
// segment i being centre(i); false at the first that fails.
template <class Centre>
bool project_all(std::size_t count, const Centre& centre, const types::affine& t, std::int32_t* out)
{
    auto round_away = [](double e) { return e >= 0 ? std::int32_t(e + 0.5) : std::int32_t(e - 0.5); };
    for (std::size_t i = 0; i < count; ++i) {
        const auto [cx, cy] = centre(i);
        double px, py;
        t.apply(cx, cy, px, py);
        const double ex = px - cx, ey = py - cy;
        // A NaN fails both comparisons.
        if (!(std::fabs(ex) <= kMaxDisplacement) || !(std::fabs(ey) <= kMaxDisplacement))
            return false;
        out[2 * i] = round_away(ex);
        out[2 * i + 1] = round_away(ey);
    }
    return true;
}
} // namespace

bool projected_displacements(const std::pair<double, double>* centre, std::size_t count, const types::affine& t,
                             std::int32_t* out)
{
    return project_all(count, [&](std::size_t i) { return centre[i]; }, t, out);
}

bool for_each_projected_displacement(Segmentation& s,
                                     const std::function<void(SegmentRecord&, std::int32_t, std::int32_t)>& set,
                                     const types::affine& t)
{
    compute_positions(s);
    const std::size_t count = s.segments.size();
    std::vector<std::int32_t> n(2 * count);
    const auto centre = [&](std::size_t i) { return std::pair<double, double>(s.segments[i].cx, s.segments[i].cy); };
    if (!project_all(count, centre, t, n.data()))
        return false;
    for (std::size_t i = 0; i < count; ++i)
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

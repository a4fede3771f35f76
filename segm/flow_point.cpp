#include "segm/flow_point.h"

#include "segm/flow_solver_pass.h"

#include <cmath>

namespace segm {

namespace {

// The correspondence of an inlier entry at (x, y): q = P − u · δ · inv, in
// single precision.
inline void corresponding_point(const gradient_entry& e, float x, float y, float delta, double p[2], double q[2])
{
    const float n = delta * e.inv;
    p[0] = x;
    p[1] = y;
    q[0] = float(x - e.ux * n);
    q[1] = float(y - e.uy * n);
}

struct translation_sums {
    double s[3];
};

} // namespace

double translation_point_solver::accumulate(const flow_samples& samples, const flow_targets& targets,
                                            ThreadPool* pool)
{
    translation_sums total{};
    const double sum = robust_pass(samples, targets, pool, total,
                                   [](translation_sums& s, const gradient_entry& e, float x, float y, float delta,
                                      bool outlier) {
                                       if (outlier)
                                           return;
                                       double p[2], q[2];
                                       corresponding_point(e, x, y, delta, p, q);
                                       const double w = e.w;
                                       s.s[0] += w * (q[0] - p[0]);
                                       s.s[1] += w * (q[1] - p[1]);
                                       s.s[2] += w;
                                   });
    for (int i = 0; i < 3; ++i)
        sums[i] = total.s[i];
    return sum;
}

bool translation_point_solver::solve(mswin::timing_tree*)
{
    if (!(sums[2] > 0))
        return not_found();
    return found(float(sums[0] / sums[2]), float(sums[1] / sums[2]), 1, 0, 0, 1);
}

double similarity_point_solver::accumulate(const flow_samples& samples, const flow_targets& targets,
                                      ThreadPool* pool)
{
    moments = similarity_moments{};
    return robust_pass(samples, targets, pool, moments,
                       [](similarity_moments& m, const gradient_entry& e, float x, float y, float delta,
                          bool outlier) {
                           if (outlier)
                               return;
                           double p[2], q[2];
                           corresponding_point(e, x, y, delta, p, q);
                           add_similarity_pair(m, p, q, e.w);
                       });
}

bool rigid_point_solver::solve(mswin::timing_tree*)
{
    float v[5];
    if (!fit_rigid(moments, v))
        return not_found();
    return found(v[3], v[4], v[1], -v[2], v[2], v[1]);
}

bool rigid_scale_point_solver::solve(mswin::timing_tree*)
{
    float v[4];
    if (!fit_similarity(moments, v))
        return not_found();
    return found(v[2], v[3], v[0], -v[1], v[1], v[0]);
}

double affine_point_solver::accumulate(const flow_samples& samples, const flow_targets& targets,
                                       ThreadPool* pool)
{
    moments = affine_moments{};
    return robust_pass(samples, targets, pool, moments,
                       [](affine_moments& m, const gradient_entry& e, float x, float y, float delta, bool outlier) {
                           if (outlier)
                               return;
                           double p[2], q[2];
                           corresponding_point(e, x, y, delta, p, q);
                           add_affine_pair(m, p, q, e.w);
                       });
}

bool affine_point_solver::solve(mswin::timing_tree*)
{
    float v[6];
    if (!fit_affine(moments, v))
        return not_found();
    return found(v[4], v[5], v[0], v[1], v[2], v[3]);
}

} // namespace segm

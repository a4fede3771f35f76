#pragma once
// Point-flow solvers: the refiner's optional second solvers. Every colour
// channel of every inlier sample becomes a point correspondence, from its
// reference position P to the position q reached by moving it against its
// normal flow, q = P − u · δ · inv, with the entry's weight; the motion model
// is fitted to all correspondences by weighted least squares (point_fit.h),
// afresh at every evaluation. Outliers take no part.

#include "segm/flow_solver.h"
#include "segm/point_fit.h"

namespace segm {

class translation_point_solver : public gradient_solver {
public:
    const char* name() const override { return "translation"; }
    double accumulate(const flow_samples& samples, const flow_targets& targets,
                      ThreadPool* pool) override;
    bool solve(mswin::timing_tree* timing) override;

    double sums[3] = {}; // Σ w (qx − x), Σ w (qy − y), Σ w
};

// The similarity moments of the correspondences, shared by the rigid and
// the rigid-and-scale solvers (the rigid fit reads the first seven).
class similarity_point_solver : public gradient_solver {
public:
    double accumulate(const flow_samples& samples, const flow_targets& targets,
                      ThreadPool* pool) override;

    similarity_moments moments;
};

class rigid_point_solver : public similarity_point_solver {
public:
    const char* name() const override { return "rigid"; }
    bool solve(mswin::timing_tree* timing) override;
};

class rigid_scale_point_solver : public similarity_point_solver {
public:
    const char* name() const override { return "rigid+scale"; }
    bool solve(mswin::timing_tree* timing) override;
};

class affine_point_solver : public gradient_solver {
public:
    const char* name() const override { return "affine"; }
    double accumulate(const flow_samples& samples, const flow_targets& targets,
                      ThreadPool* pool) override;
    bool solve(mswin::timing_tree* timing) override;

    affine_moments moments;
};

} // namespace segm

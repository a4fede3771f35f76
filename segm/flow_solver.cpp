#include "segm/flow_solver.h"

#include "segm/flow_normal.h"
#include "segm/flow_point.h"
#include "segm/log.h"
#include "segm/point_fit.h"

#include <cmath>
#include <ostream>

namespace segm {

void flow_solver_base::amend(types::affine& t) const
{
    const types::affine& D = amendment_;
    const double a = t.xx, b = t.xy, c = t.yx, d = t.yy;
    t.x = t.x + a * D.x + b * D.y;
    t.y = t.y + c * D.x + d * D.y;
    t.xx = a * D.xx + b * D.yx;
    t.xy = a * D.xy + b * D.yy;
    t.yx = c * D.xx + d * D.yx;
    t.yy = c * D.xy + d * D.yy;
}

bool flow_solver_base::found(float tx, float ty, float a, float b, float c, float d)
{
    amendment_ = types::affine(tx, ty, a, b, c, d);
    log_stream() << "found amendment:\n" << amendment_ << "\n";
    return true;
}

bool flow_solver_base::not_found()
{
    amendment_ = types::affine::identity();
    log_stream() << "found no amendment (the equations are singular)\n";
    return false;
}

void flow_solver_base::adjust_portion(std::size_t outliers, std::size_t count)
{
    std::ostream& log = log_stream();
    const double r = count ? double(outliers) / double(count) : 0.0;
    log << "(ignored pixels " << outliers << " / " << count;
    const std::streamsize precision = log.precision(3);
    log << ", " << 100 * r << "%";
    log.precision(precision);
    if (r > 0.1) {
        portion_ *= 2;
        log << ", portion decreased";
    } else if (r < 0.02 && portion_ > 1.5f) {
        portion_ *= 0.5f;
        log << ", portion increased";
    }
    log << ") ";
}

void gradient_solver::resize_entries(std::size_t n)
{
    entries_.clear();
    entries_.resize(3 * n);
}

bool gradient_solver::sample_next_pass(const Frame& target, const types::affine& t, mswin::timing_tree* timing)
{
    reading_ = reading{&target, t, timing};
    return true;
}

void gradient_solver::set_entries(std::size_t first, std::uint32_t, std::uint32_t, const flow_sample&,
                                  const float gx[4], const float gy[4])
{
    for (int k = 0; k < 3; ++k)
        entries_[first + std::size_t(k)] = make_gradient_entry(gx[2 - k], gy[2 - k]);
}

gradient_entry make_gradient_entry(float gx, float gy)
{
    const double g2 = double(gx) * gx + double(gy) * gy;
    if (g2 <= 0.0001)
        return gradient_entry{};
    const double inv = std::sqrt(1 / g2);
    gradient_entry e{};
    e.w = float(kFlowWeight * g2);
    e.inv = float(inv);
    e.ux = float(gx * inv);
    e.uy = float(gy * inv);
    return e;
}

std::unique_ptr<flow_solver> make_normal_solver(TransformClass model)
{
    switch (model) {
    case Affine: return std::make_unique<affine_solver>();
    case Translation: return std::make_unique<translation_solver>();
    case Rigid: return std::make_unique<rigid_solver>();
    case RigidScale: return std::make_unique<rigid_scale_solver>();
    }
    return nullptr;
}

std::unique_ptr<flow_solver> make_point_solver(TransformClass model)
{
    switch (model) {
    case Affine: return std::make_unique<affine_point_solver>();
    case Translation: return std::make_unique<translation_point_solver>();
    case Rigid: return std::make_unique<rigid_point_solver>();
    case RigidScale: return std::make_unique<rigid_scale_point_solver>();
    }
    return nullptr;
}

bool has_flow_solver(std::int32_t model)
{
    return model == Affine || model == Translation || model == Rigid || model == RigidScale;
}

} // namespace segm

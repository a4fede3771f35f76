#include "connect/effect_applicators.h"

#include <cmath>

namespace {

// The effect's parameter number of each phase.
const int transform_parameters[6] = {2, 4, 5, 6, 7, 8};

// Corner n (upper left, upper right, lower left, lower right) of a w by h
// frame, carried by m.
PointKey corner(const types::basic_affine<double>& m, int n, double w, double h, int frame)
{
    switch (n) {
    case 0: return {m.x, m.y, frame};
    case 1: return {m.x + m.xx * w, m.y + m.yx * w, frame};
    case 2: return {m.x + m.xy * h, m.y + m.yy * h, frame};
    default: return {m.x + m.xx * w + m.xy * h, m.y + m.yx * w + m.yy * h, frame};
    }
}

} // namespace

VerticalSkew DecomposeVerticalSkew(const types::basic_affine<double>& m)
{
    const double a = m.xx, b = m.xy, c = m.yx, d = m.yy;
    const double det = a * d - b * c;
    const double k = (a * b + c * d) / det;
    const double sx = std::sqrt((a * a + c * c) / (k * k + 1.0));
    const double sy = std::sqrt(b * b + d * d);
    return {std::atan2(-b, d), k, sx, sy};
}

UniformScale DecomposeUniformScale(const types::basic_affine<double>& m)
{
    return DecomposeUniformScale(m, m.xx + m.xy - m.yx - m.yy < 0);
}

UniformScale DecomposeUniformScale(const types::basic_affine<double>& m, bool negative_side)
{
    const double a = m.xx, b = m.xy, c = m.yx, d = m.yy;
    const double det = a * d - b * c;
    const double f = a * a + b * b + c * c + d * d;
    const double s = std::sqrt(det);
    const double t = f / det - 2.0;
    double q = 0;
    if (t > 0) {
        q = std::sqrt(t);
        if (!negative_side)
            q = -q;
    }
    const double x = 2 * (b - c) + q * (a + d);
    const double y = 2 * (a + d) + q * (c - b);
    const double phi = std::atan2(-x, y);
    const double u = x * (b + c) + y * (a - d);
    const double v = y * (b + c) - x * (a - d);
    const double psi = negative_side ? 0.5 * std::atan2(u, v) : 0.5 * std::atan2(-u, -v);
    return {s, psi, q, phi};
}

// Transform effect

void TransformEffectApplicator::CheckFrame(const types::basic_affine<double>& m, int frame) const
{
    CheckPointFinite(m.apply_x(CentreX(), CentreY()), m.apply_y(CentreX(), CentreY()), frame);
    const double det = m.determinant();
    if (!(det > 0))
        Fail(frame, "its transformation is " + std::string(det < 0 ? "mirrored" : "singular") + " (determinant " +
                        NumberText(det) + "), which the \"Transform\" effect cannot represent");
    bool finite;
    if (uniform) {
        const UniformScale u = DecomposeUniformScale(m);
        finite = std::isfinite(u.s) && std::isfinite(u.psi) && std::isfinite(u.q) && std::isfinite(u.phi);
    } else {
        const VerticalSkew v = DecomposeVerticalSkew(m);
        finite = std::isfinite(v.theta) && std::isfinite(v.k) && std::isfinite(v.sx) && std::isfinite(v.sy);
    }
    if (!finite)
        Fail(frame, "its scale or skew is not finite (determinant " + NumberText(det) + ")");
}

void TransformEffectApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    ApplicatorBase::Apply(new_storage);
    const int count = FrameCount();
    for (auto* v : {&scale_heights, &scale_widths})
        v->clear(), v->reserve(count);
    positions.clear();
    positions.reserve(count);
    rotations.clear();
    rotations.reserve(count);
    skews.clear();
    skews.reserve(count);
    const double px = CentreX(), py = CentreY();
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const auto m = EffectiveTransform(f);
        positions.push_back({m.apply_x(px, py), m.apply_y(px, py), f});
    }
    storage->SetEffectName("Transform");
    BeginPhase(0);
}

void VerticalSkewApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    TransformEffectApplicator::Apply(new_storage);
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const VerticalSkew v = DecomposeVerticalSkew(EffectiveTransform(f));
        rotations.push_back({v.theta, f});
        scale_heights.push_back({v.sy, f});
        scale_widths.push_back({v.sx, f});
        skews.push_back({v.k, 0, f});
    }
    // The axis follows the rotation, so it is unwrapped with it.
    unwrap_angles(rotations, 2 * pi);
    for (std::size_t i = 0; i < skews.size(); ++i)
        skews[i].axis = -rotations[i].angle;
    Finish();
}

namespace {

constexpr double half_turn = 3.141592653589793;

// The difference of two angles brought within half a period.
double angle_gap(double a, double b, double period)
{
    return std::remainder(a - b, period);
}

// How far one uniform-scale decomposition lies from another, in the
// parameters the host interpolates.
double parameter_gap(const UniformScale& u, const UniformScale& previous)
{
    const double rotation = angle_gap(u.phi, previous.phi, 2 * half_turn);
    const double axis = angle_gap(u.psi, previous.psi, half_turn);
    const double skew = std::atan(u.q) - std::atan(previous.q);
    return rotation * rotation + axis * axis + skew * skew;
}

} // namespace

void UniformScaleApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    TransformEffectApplicator::Apply(new_storage);
    UniformScale previous{};
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const auto m = EffectiveTransform(f);
        // Every matrix has two exact decompositions, one with each sign of
        // the skew; the rule of the first frame would switch between them
        // as the motion turns, and the host would interpolate through a
        // false skew and a sudden turn. Each later frame takes the one
        // nearer the frame before.
        UniformScale u = DecomposeUniformScale(m);
        if (f != storage->first_frame) {
            const UniformScale other = DecomposeUniformScale(m, !(m.xx + m.xy - m.yx - m.yy < 0));
            if (parameter_gap(other, previous) < parameter_gap(u, previous))
                u = other;
        }
        previous = u;
        rotations.push_back({u.phi, f});
        scale_heights.push_back({u.s, f});
        skews.push_back({u.q, u.psi, f});
    }
    unwrap_angles(rotations, 2 * pi);
    unwrap_axes(skews, pi);
    Finish();
}

void TransformEffectApplicator::Finish()
{
    const double w = uniform ? 0.25 : 0.2;
    const double eps = transformations->export_inaccuracy;
    const double sw = storage->source_width, sh = storage->source_height;
    const double d = std::hypot(sw, sh);
    ThinPoints(positions, static_cast<float>(w * eps));
    ThinAngles(rotations, static_cast<float>(eps * w * sqrt2 / d));
    ThinValues(scale_heights, static_cast<float>(eps * 2 * w / (uniform ? d : sh)));
    if (!uniform)
        ThinValues(scale_widths, static_cast<float>(eps * 2 * w / sw));
    ThinSkews(skews, static_cast<float>(eps * 2 * w / d));
    rotation_cursor = scale_height_cursor = scale_width_cursor = skew_cursor = position_cursor = 0;
}

void TransformEffectApplicator::BeginPhase(int n)
{
    phase = n;
    if (n == 4)
        skew_cursor = 0; // the skew keys serve again, for the axis
    const int p = transform_parameters[n];
    if (p == 4 && !uniform) {
        // The vertical-skew form scales width and height apart: the uniform
        // scale is set to 0 once so that only they act.
        storage->BeginEffectProperty(3);
        storage->WriteRow1(storage->first_frame, 0.0);
    }
    storage->BeginEffectProperty(p);
}

int TransformEffectApplicator::KeyframeCount() const
{
    return static_cast<int>(positions.size() + rotations.size() + scale_heights.size() +
                            (uniform ? 0 : scale_widths.size()) + 2 * skews.size());
}

template <class Key, class Write>
bool TransformEffectApplicator::PhaseRow(const std::vector<Key>& keys, std::size_t& cursor, Write write, int next)
{
    if (cursor >= keys.size())
        return false;
    write(keys[cursor++]);
    if (cursor != keys.size())
        return true;
    if (next < 0)
        return false;
    BeginPhase(next);
    return true;
}

bool TransformEffectApplicator::Step()
{
    const auto percent = [this](const ValueKey& k) { storage->WriteRow1(k.frame, 100.0 * k.value); };
    switch (phase) {
    case 0:
        return PhaseRow(positions, position_cursor, [this](const PointKey& k) { storage->WriteRow2(k.frame, k.x, k.y); },
                        1);
    case 1: return PhaseRow(scale_heights, scale_height_cursor, percent, uniform ? 3 : 2);
    case 2: return PhaseRow(scale_widths, scale_width_cursor, percent, 3);
    case 3:
        return PhaseRow(skews, skew_cursor, [this](const SkewKey& k) {
            storage->WriteRow1(k.frame, degrees_per_radian * std::atan(k.skew));
        }, 4);
    case 4:
        return PhaseRow(skews, skew_cursor, [this](const SkewKey& k) {
            storage->WriteRow1(k.frame, degrees_per_radian * k.axis);
        }, 5);
    case 5:
        return PhaseRow(rotations, rotation_cursor, [this](const AngleKey& k) {
            storage->WriteRow1(k.frame, degrees_per_radian * k.angle);
        }, -1);
    default:
        return false;
    }
}

// Corner Pin

void CornerPinApplicator::CheckFrame(const types::basic_affine<double>& m, int frame) const
{
    const double w = storage->source_width, h = storage->source_height;
    for (int n = 0; n < 4; ++n) {
        const PointKey k = corner(m, n, w, h, frame);
        CheckPointFinite(k.x, k.y, frame);
    }
}

void CornerPinApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    ApplicatorBase::Apply(new_storage);
    const double w = storage->source_width, h = storage->source_height;
    for (auto& c : corners) {
        c.clear();
        c.reserve(FrameCount());
    }
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const auto m = EffectiveTransform(f);
        for (int n = 0; n < 4; ++n)
            corners[n].push_back(corner(m, n, w, h, f));
    }
    for (auto& c : corners)
        ThinPoints(c, transformations->export_inaccuracy);
    storage->SetEffectName("Corner Pin");
    BeginCorner(1);
}

void CornerPinApplicator::BeginCorner(int n)
{
    phase = n;
    storage->BeginEffectProperty(n);
    cursor = 0;
    end = corners[n - 1].size();
}

int CornerPinApplicator::KeyframeCount() const
{
    return static_cast<int>(corners[0].size() + corners[1].size() + corners[2].size() + corners[3].size());
}

bool CornerPinApplicator::Step()
{
    if (phase < 1 || phase > 4 || cursor >= end)
        return false;
    const PointKey& k = corners[phase - 1][cursor++];
    storage->WriteRow2(k.frame, k.x, k.y);
    if (cursor != end)
        return true;
    if (phase == 4)
        return false;
    BeginCorner(phase + 1);
    return true;
}

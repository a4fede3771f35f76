#include "connect/applicator.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "connect/effect_applicators.h"
#include "connect/layer_applicators.h"
#include "mswin/exception.h"

namespace {

bool all_finite(const types::basic_affine<double>& m)
{
    return std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.xx) && std::isfinite(m.xy) &&
           std::isfinite(m.yx) && std::isfinite(m.yy);
}

// The corner test: the frame's corners, relative to its centre, moved by the
// deviation matrix [[e11, e12], [e21, e22]] stay strictly within the tolerance.
bool corners_within(double e11, double e12, double e21, double e22, double hw, double hh, double tol2)
{
    const double px = e11 * hw + e12 * hh, py = e21 * hw + e22 * hh;
    const double qx = e11 * hw - e12 * hh, qy = e21 * hw - e22 * hh;
    return px * px + py * py < tol2 && qx * qx + qy * qy < tol2;
}

bool translation_fits(const types::basic_affine<double>& m, double hw, double hh, double tol2)
{
    return corners_within(m.xx - 1, m.xy, m.yx, m.yy - 1, hw, hh, tol2);
}

bool rigid_fits(const types::basic_affine<double>& m, double hw, double hh, double tol2)
{
    // The rotation that the Rigid applicator exports.
    const double theta = rigid_angle(m);
    const double c = std::cos(theta), s = std::sin(theta);
    return corners_within(m.xx - c, m.xy + s, m.yx - s, m.yy - c, hw, hh, tol2);
}

bool rigid_scale_fits(const types::basic_affine<double>& m, double hw, double hh, double tol2)
{
    const double p = (m.xx - m.yy) / 2, q = (m.xy + m.yx) / 2;
    return corners_within(p, q, q, -p, hw, hh, tol2);
}

template <class Test>
bool every_affine(const Transformations& record, Test test)
{
    if (!record.transforms)
        return true;
    for (const auto& m : *record.transforms)
        if (!test(m))
            return false;
    return true;
}

} // namespace

ApplicatorBase::~ApplicatorBase()
{
    delete storage;
}

void ApplicatorBase::SetTransformations(const Transformations* record)
{
    transformations = record;
}

void ApplicatorBase::Apply(SV::KeyframeStorage* new_storage)
{
    if (storage != new_storage)
        delete storage;
    storage = new_storage;
    phase = -1;
    if (!storage)
        throw xtd::exception(std::string("no keyframe storage to export ") + ModelName() + " keyframes into");
    if (!transformations)
        throw xtd::exception(std::string("no transformations to export as ") + ModelName() + " keyframes");
    if (storage->end_frame <= storage->first_frame)
        throw xtd::exception("nothing to export: the frame range is empty (frames " +
                             std::to_string(storage->first_frame) + " up to " +
                             std::to_string(storage->end_frame) + ")");
    const int first = transformations->first;
    const int count = transformations->size();
    if (storage->first_frame < first || storage->end_frame - first > count)
        throw xtd::exception("cannot export frames " + std::to_string(storage->first_frame) + " to " +
                             std::to_string(storage->end_frame - 1) + ": the transformations cover " +
                             (count ? "frames " + std::to_string(first) + " to " + std::to_string(first + count - 1)
                                    : std::string("no frame")));
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const auto& t = (*transformations->transforms)[f - first];
        if (!all_finite(t))
            Fail(f, "its transformation holds a number that is not finite");
        if (transformations->task == TT_Compensation && !(t.determinant() != 0))
            Fail(f, "its transformation is singular and has no inverse for \"Motion Compensation\"");
        const auto m = EffectiveTransform(f);
        if (!all_finite(m))
            Fail(f, "its effective transformation is not finite");
        CheckFrame(m, f);
    }
}

void ApplicatorBase::Fail(int frame, const std::string& why) const
{
    throw xtd::exception("cannot export frame " + std::to_string(frame) + " as " + ModelName() + ": " + why);
}

std::string ApplicatorBase::NumberText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

void ApplicatorBase::CheckPointFinite(double x, double y, int frame) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        Fail(frame, "its transformed position is not finite");
}

types::basic_affine<double> ApplicatorBase::EffectiveTransform(int frame) const
{
    const auto& t = (*transformations->transforms)[frame - transformations->first];
    types::basic_affine<double> m;
    if (transformations->task == TT_Compensation) {
        const double det = t.xx * t.yy - t.xy * t.yx;
        m.x = (t.xy * t.y - t.yy * t.x) / det;
        m.y = (t.yx * t.x - t.xx * t.y) / det;
        m.xx = t.yy / det;
        m.xy = -t.xy / det;
        m.yx = -t.yx / det;
        m.yy = t.xx / det;
    } else {
        const auto& i = transformations->initial_transform;
        m.xx = t.xx * i.xx + t.xy * i.yx;
        m.xy = t.xx * i.xy + t.xy * i.yy;
        m.yx = t.yx * i.xx + t.yy * i.yx;
        m.yy = t.yx * i.xy + t.yy * i.yy;
        m.x = t.xx * i.x + t.xy * i.y + t.x;
        m.y = t.yx * i.x + t.yy * i.y + t.y;
    }
    return m;
}

TransformApplicator* applicator_for_model(ExportModel model)
{
    switch (model) {
    case EM_Translation: return new TranslationApplicator;
    case EM_Rigid: return new RigidApplicator;
    case EM_RigidScale: return new RigidScaleApplicator;
    case EM_Affine1: return new VerticalSkewApplicator;
    case EM_Affine2: return new UniformScaleApplicator;
    case EM_Affine3: return new MixedTransformApplicator;
    case EM_CornerPin: return new CornerPinApplicator;
    default: return nullptr;
    }
}

ExportModel choose_export_model(const Transformations& record, int width, int height)
{
    const double eps = record.export_inaccuracy;
    const double eps2 = eps * eps;
    const double tol2 = eps2 >= 0.0001 ? eps2 : 0.0001;
    const double hw = 0.5 * width, hh = 0.5 * height;
    if (every_affine(record, [&](const auto& m) { return translation_fits(m, hw, hh, tol2); }))
        return EM_Translation;
    if (every_affine(record, [&](const auto& m) { return rigid_fits(m, hw, hh, tol2); }))
        return EM_Rigid;
    if (every_affine(record, [&](const auto& m) { return rigid_scale_fits(m, hw, hh, tol2); }))
        return EM_RigidScale;
    return EM_Affine3;
}

TransformApplicator* applicator_factory(const Transformations& record, int width, int height)
{
    const ExportModel model =
        record.export_model == EM_Auto ? choose_export_model(record, width, height) : record.export_model;
    TransformApplicator* applicator = applicator_for_model(model);
    if (!applicator)
        throw xtd::exception("no applicator for export model " + std::to_string(static_cast<int>(model)));
    return applicator;
}

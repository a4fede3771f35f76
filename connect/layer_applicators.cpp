#include "connect/layer_applicators.h"

#include <algorithm>
#include <cmath>

double rigid_angle(const types::basic_affine<double>& m)
{
    return std::atan2(m.yx - m.xy, m.xx + m.yy);
}

double rigid_scale(const types::basic_affine<double>& m)
{
    return 0.5 * std::hypot(m.xy - m.yx, m.xx + m.yy);
}

MixedDecomposition decompose_mixed(const types::basic_affine<double>& m)
{
    const double bd2 = m.xy * m.xy + m.yy * m.yy;
    const double sy = std::sqrt(bd2);
    return {std::atan2(-m.xy, m.yy), (m.xx * m.yy - m.xy * m.yx) / sy, sy, (m.xx * m.xy + m.yx * m.yy) / bd2};
}

// Translation

void TranslationApplicator::CheckFrame(const types::basic_affine<double>& m, int frame) const
{
    CheckPointFinite(m.apply_x(CentreX(), CentreY()), m.apply_y(CentreX(), CentreY()), frame);
}

void TranslationApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    ApplicatorBase::Apply(new_storage);
    positions.clear();
    positions.reserve(FrameCount());
    const double px = CentreX(), py = CentreY();
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const auto m = EffectiveTransform(f);
        positions.push_back({m.apply_x(px, py), m.apply_y(px, py), f});
    }
    ThinPoints(positions, weight * transformations->export_inaccuracy);
    phase = 0;
    storage->BeginLayerProperty(1);
    position_cursor = 0;
}

int TranslationApplicator::KeyframeCount() const
{
    return static_cast<int>(positions.size());
}

bool TranslationApplicator::PositionStep()
{
    return StepKeys(positions, position_cursor, [this](const PointKey& k) { storage->WriteRow2(k.frame, k.x, k.y); });
}

bool TranslationApplicator::Step()
{
    return phase == 0 && PositionStep();
}

// Rigid

void RigidApplicator::FinishRotations()
{
    unwrap_angles(rotations, 2 * pi);
    const double d = std::hypot(static_cast<double>(storage->source_width), static_cast<double>(storage->source_height));
    const double eps = transformations->export_inaccuracy;
    ThinAngles(rotations, static_cast<float>(eps * (weight * sqrt2 / d)));
    rotation_cursor = 0;
}

void RigidApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    TranslationApplicator::Apply(new_storage);
    rotations.clear();
    rotations.reserve(FrameCount());
    for (int f = storage->first_frame; f < storage->end_frame; ++f)
        rotations.push_back({rigid_angle(EffectiveTransform(f)), f});
    FinishRotations();
}

int RigidApplicator::KeyframeCount() const
{
    return TranslationApplicator::KeyframeCount() + static_cast<int>(rotations.size());
}

bool RigidApplicator::RotationStep()
{
    return StepKeys(rotations, rotation_cursor,
                    [this](const AngleKey& k) { storage->WriteRow1(k.frame, degrees_per_radian * k.angle); });
}

bool RigidApplicator::Step()
{
    switch (phase) {
    case 0:
        if (PositionStep())
            return true;
        if (HasScale()) {
            phase = 1;
            storage->BeginLayerProperty(2);
        } else {
            phase = 2;
            storage->BeginLayerProperty(3);
            rotation_cursor = 0;
        }
        return true;
    case 1:
        if (!StepScale()) {
            phase = 2;
            storage->BeginLayerProperty(3);
            rotation_cursor = 0;
        }
        return true;
    case 2:
        return RotationStep();
    default:
        return false;
    }
}

// Rigid && Scale

void RigidScaleApplicator::CheckFrame(const types::basic_affine<double>& m, int frame) const
{
    TranslationApplicator::CheckFrame(m, frame);
    if (!std::isfinite(rigid_scale(m)))
        Fail(frame, "its scale is not finite");
}

void RigidScaleApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    RigidApplicator::Apply(new_storage);
    scales.clear();
    scales.reserve(FrameCount());
    for (int f = storage->first_frame; f < storage->end_frame; ++f)
        scales.push_back({rigid_scale(EffectiveTransform(f)), f});
    const double d = std::hypot(static_cast<double>(storage->source_width), static_cast<double>(storage->source_height));
    const double eps = transformations->export_inaccuracy;
    ThinValues(scales, static_cast<float>(eps * (weight * 2.0 / d)));
    scale_cursor = 0;
}

int RigidScaleApplicator::KeyframeCount() const
{
    return RigidApplicator::KeyframeCount() + static_cast<int>(scales.size());
}

bool RigidScaleApplicator::StepScale()
{
    return StepKeys(scales, scale_cursor, [this](const ValueKey& k) {
        const double v = 100.0 * k.value;
        storage->WriteRow2(k.frame, v, v);
    });
}

// Affine (Mixed Transform)

void MixedTransformApplicator::CheckFrame(const types::basic_affine<double>& m, int frame) const
{
    TranslationApplicator::CheckFrame(m, frame);
    if (!(m.xy * m.xy + m.yy * m.yy > 0))
        Fail(frame, "its transformation is singular: it flattens the frame's vertical axis to a point");
    const MixedDecomposition md = decompose_mixed(m);
    if (!std::isfinite(md.theta) || !std::isfinite(md.sx) || !std::isfinite(md.sy) || !std::isfinite(md.h))
        Fail(frame, "its scale or skew is not finite");
}

void MixedTransformApplicator::Apply(SV::KeyframeStorage* new_storage)
{
    TranslationApplicator::Apply(new_storage);
    const int count = FrameCount();
    rotations.clear();
    rotations.reserve(count);
    scale_pairs.clear();
    scale_pairs.reserve(count);
    skews.clear();
    skews.reserve(count);
    for (int f = storage->first_frame; f < storage->end_frame; ++f) {
        const MixedDecomposition md = decompose_mixed(EffectiveTransform(f));
        rotations.push_back({md.theta, f});
        scale_pairs.push_back({md.sx, md.sy, f});
        skews.push_back({md.h, f});
    }
    FinishRotations();
    const double w = storage->source_width, h = storage->source_height;
    const double eps = transformations->export_inaccuracy;
    ThinPoints(scale_pairs, static_cast<float>(eps * (weight * 2.0 / std::max(w, h))));
    ThinValues(skews, static_cast<float>(eps * (weight * 2.0 / w)));
    scale_pair_cursor = 0;
    skew_cursor = 0;
}

int MixedTransformApplicator::KeyframeCount() const
{
    return RigidApplicator::KeyframeCount() + static_cast<int>(scale_pairs.size() + skews.size());
}

bool MixedTransformApplicator::StepScale()
{
    return StepKeys(scale_pairs, scale_pair_cursor,
                    [this](const PointKey& k) { storage->WriteRow2(k.frame, 100.0 * k.x, 100.0 * k.y); });
}

bool MixedTransformApplicator::Step()
{
    if (phase >= 0 && phase <= 2) {
        if (RigidApplicator::Step())
            return true;
        phase = 3;
        storage->SetEffectName("Transform");
        storage->BeginEffectProperty(6);
        skew_cursor = 0;
        return true;
    }
    return phase == 3 && StepKeys(skews, skew_cursor, [this](const ValueKey& k) {
               storage->WriteRow1(k.frame, degrees_per_radian * std::atan(k.value));
           });
}

#pragma once
// Applicators that write the layer's own Position, Scale and Rotation (and,
// for the mixed model, the Skew of a "Transform" effect).

#include <cstddef>
#include <vector>

#include "connect/applicator.h"
#include "connect/thinning.h"

// The similarity nearest to a linear part in the least-squares sense of its
// four entries: its angle (radians) and its scale.
double rigid_angle(const types::basic_affine<double>& m);
double rigid_scale(const types::basic_affine<double>& m);

// m's linear part = R(theta) diag(sx, sy) [[1, 0], [h, 1]]; sx is negative
// for a mirrored matrix. Needs m.xy and m.yy not both 0.
struct MixedDecomposition {
    double theta, sx, sy, h;
};
MixedDecomposition decompose_mixed(const types::basic_affine<double>& m);

// "Translation": Position only.
class TranslationApplicator : public ApplicatorBase {
public:
    TranslationApplicator() { weight = 1.0f; }
    void Apply(SV::KeyframeStorage* storage) override;
    int KeyframeCount() const override;
    bool Step() override;

protected:
    const char* ModelName() const override { return "Translation"; }
    void CheckFrame(const types::basic_affine<double>& m, int frame) const override;
    bool PositionStep();

    // The share of the export inaccuracy that each property may use.
    float weight;
    std::vector<PointKey> positions;
    std::size_t position_cursor = 0;
};

// "Rigid": Position and Rotation.
class RigidApplicator : public TranslationApplicator {
public:
    RigidApplicator() { weight = 0.5f; }
    void Apply(SV::KeyframeStorage* storage) override;
    int KeyframeCount() const override;
    bool Step() override;
    virtual bool HasScale() const { return false; }
    virtual bool StepScale() { return false; }

protected:
    const char* ModelName() const override { return "Rigid"; }
    // Fills the rotations from their angles: unwraps and thins them.
    void FinishRotations();
    bool RotationStep();

    std::vector<AngleKey> rotations;
    std::size_t rotation_cursor = 0;
};

// "Rigid && Scale": Position, Scale (equal X and Y percentages), Rotation.
class RigidScaleApplicator : public RigidApplicator {
public:
    RigidScaleApplicator() { weight = 1.0f / 3.0f; }
    void Apply(SV::KeyframeStorage* storage) override;
    int KeyframeCount() const override;
    bool HasScale() const override { return true; }
    bool StepScale() override;

protected:
    const char* ModelName() const override { return "Rigid && Scale"; }
    void CheckFrame(const types::basic_affine<double>& m, int frame) const override;

    std::vector<ValueKey> scales;
    std::size_t scale_cursor = 0;
};

// "Affine (Mixed Transform)": Position, Scale (X and Y apart), Rotation, then
// the "Transform" effect's Skew.
class MixedTransformApplicator : public RigidApplicator {
public:
    MixedTransformApplicator() { weight = 0.25f; }
    void Apply(SV::KeyframeStorage* storage) override;
    int KeyframeCount() const override;
    bool Step() override;
    bool HasScale() const override { return true; }
    bool StepScale() override;

protected:
    const char* ModelName() const override { return "Affine (Mixed Transform)"; }
    void CheckFrame(const types::basic_affine<double>& m, int frame) const override;

    std::vector<PointKey> scale_pairs; // x the width factor, y the height factor
    std::size_t scale_pair_cursor = 0;
    std::vector<ValueKey> skews; // shear factor
    std::size_t skew_cursor = 0;
};

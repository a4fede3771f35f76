#pragma once
// Applicators that write the full affine motion through an effect: the
// "Transform" effect (vertical skew or uniform scale form) and "Corner Pin".

#include <cstddef>
#include <vector>

#include "connect/applicator.h"
#include "connect/thinning.h"

// For a positive determinant, exactly:
// linear part = R(theta) [[1, 0], [k, 1]] diag(sx, sy).
struct VerticalSkew {
    double theta, k, sx, sy;
};
VerticalSkew DecomposeVerticalSkew(const types::basic_affine<double>& m);

// For a positive determinant, exactly:
// linear part = s R(-psi) [[1, 0], [q, 1]] R(psi) R(phi).
struct UniformScale {
    double s, psi, q, phi;
};
// Two decompositions are exact, one with each sign of q; this one picks by
// the sign of a + b - c - d, the other form takes the side (true: the side
// of a negative sum).
UniformScale DecomposeUniformScale(const types::basic_affine<double>& m);
UniformScale DecomposeUniformScale(const types::basic_affine<double>& m, bool negative_side);

// The "Transform" effect's Position, Scale Height (and Scale Width), Skew,
// Skew Axis and Rotation. Needs a positive determinant in every frame.
class TransformEffectApplicator : public ApplicatorBase {
public:
    void Apply(SV::KeyframeStorage* storage) override;
    int KeyframeCount() const override;
    bool Step() override;

protected:
    explicit TransformEffectApplicator(bool uniform_scale) : uniform(uniform_scale) {}
    void CheckFrame(const types::basic_affine<double>& m, int frame) const override;
    // Thins every list and places the cursors; the end of both Applys.
    void Finish();
    void BeginPhase(int n);
    // Writes the row of the key under the cursor; after the last key begins
    // phase next (none when negative). Whether Step has more to do.
    template <class Key, class Write>
    bool PhaseRow(const std::vector<Key>& keys, std::size_t& cursor, Write write, int next);

    bool uniform;
    std::vector<AngleKey> rotations;
    std::vector<ValueKey> scale_heights; // the uniform scale in uniform mode
    std::vector<ValueKey> scale_widths;  // empty in uniform mode
    std::vector<SkewKey> skews;
    std::vector<PointKey> positions;
    std::size_t rotation_cursor = 0, scale_height_cursor = 0, scale_width_cursor = 0, skew_cursor = 0,
                position_cursor = 0;
};

// "Affine (Vertical Skew)".
class VerticalSkewApplicator : public TransformEffectApplicator {
public:
    VerticalSkewApplicator() : TransformEffectApplicator(false) {}
    void Apply(SV::KeyframeStorage* storage) override;

protected:
    const char* ModelName() const override { return "Affine (Vertical Skew)"; }
};

// "Affine (Uniform Scale)".
class UniformScaleApplicator : public TransformEffectApplicator {
public:
    UniformScaleApplicator() : TransformEffectApplicator(true) {}
    void Apply(SV::KeyframeStorage* storage) override;

protected:
    const char* ModelName() const override { return "Affine (Uniform Scale)"; }
};

// "Affine Corner Pin": the four corners of the source frame, each its own
// track: 1 Upper Left, 2 Upper Right, 3 Lower Left, 4 Lower Right.
class CornerPinApplicator : public ApplicatorBase {
public:
    void Apply(SV::KeyframeStorage* storage) override;
    int KeyframeCount() const override;
    bool Step() override;

protected:
    const char* ModelName() const override { return "Affine Corner Pin"; }
    void CheckFrame(const types::basic_affine<double>& m, int frame) const override;
    void BeginCorner(int n);

    std::vector<PointKey> corners[4];
    std::size_t cursor = 0, end = 0;
};

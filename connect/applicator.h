#pragma once
// Applicators turn a Transformations record into keyframes, one property after
// the other, written into a keyframe storage. One class per export model; the
// factory picks it, and for "Auto" picks the simplest model that follows the
// motion within the export inaccuracy.
//
// Protocol: applicator_factory, SetTransformations, Apply (which takes the
// storage over), Step once and then while it returned true, delete (which
// deletes the storage). Apply fails with an xtd::exception, before anything is
// written, when the frame range is empty, lies outside the record's frames, or
// holds a transformation that the model cannot represent.

#include <cstddef>
#include <string>
#include <vector>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/keyframe_storage.h"
#include "connect/transformations.h"

class TransformApplicator {
public:
    virtual ~TransformApplicator() = default;
    // Kept, not owned; must outlive the use of the applicator.
    virtual void SetTransformations(const Transformations* transformations) = 0;
    // Owns the storage from now on.
    virtual void Apply(SV::KeyframeStorage* storage) = 0;
    // The number of rows the Step calls will write, over all properties.
    virtual int KeyframeCount() const = 0;
    // Writes the next row or begins the next property; false when done.
    virtual bool Step() = 0;

protected:
    TransformApplicator() = default;
    TransformApplicator(const TransformApplicator&) = delete;
    TransformApplicator& operator=(const TransformApplicator&) = delete;
};

class ApplicatorBase : public TransformApplicator {
public:
    ~ApplicatorBase() override;
    void SetTransformations(const Transformations* record) override;
    // Deletes a storage held before, keeps the new one, and checks every frame
    // of its range before a derived Apply computes and writes anything.
    void Apply(SV::KeyframeStorage* new_storage) override;

protected:
    ApplicatorBase() = default;

    // The name of the model in messages.
    virtual const char* ModelName() const = 0;
    // Throws (through Fail) when the model cannot represent m.
    virtual void CheckFrame(const types::basic_affine<double>& m, int frame) const = 0;
    [[noreturn]] void Fail(int frame, const std::string& why) const;

    // The transformation that frame f's keys describe: the inverse of the
    // frame's affine for "Motion Compensation", the affine after the initial
    // transform otherwise.
    types::basic_affine<double> EffectiveTransform(int frame) const;
    // The centre of the source frame, the layer's anchor.
    double CentreX() const { return 0.5 * storage->source_width; }
    double CentreY() const { return 0.5 * storage->source_height; }
    int FrameCount() const { return storage->end_frame - storage->first_frame; }
    void CheckPointFinite(double x, double y, int frame) const;
    static std::string NumberText(double v);

    // Writes the key under the cursor with write(key) and advances; returns
    // whether keys are left. Past the end it writes nothing and returns false.
    template <class Key, class Write>
    static bool StepKeys(const std::vector<Key>& keys, std::size_t& cursor, Write write)
    {
        if (cursor >= keys.size())
            return false;
        write(keys[cursor++]);
        return cursor != keys.size();
    }

    static constexpr double degrees_per_radian = 57.29577951308232;
    static constexpr double sqrt2 = 1.414213562373095;
    static constexpr double pi = 3.141592653589793;

    // -1 until an Apply has completed, so that Step after a failed Apply
    // writes nothing.
    int phase = -1;
    const Transformations* transformations = nullptr;
    SV::KeyframeStorage* storage = nullptr;
};

// The applicator of an explicit model (1 to 7), new and owned by the caller;
// null for any other value, "Auto" included.
TransformApplicator* applicator_for_model(ExportModel model);

// The model that "Auto" picks for the record's affines within its export
// inaccuracy (never below 0.01 pixel) on a width by height frame: Translation,
// Rigid, Rigid && Scale or, failing those, Affine (Mixed Transform).
ExportModel choose_export_model(const Transformations& record, int width, int height);

// The applicator of the record's model, or of the one "Auto" picks.
TransformApplicator* applicator_factory(const Transformations& record, int width, int height);

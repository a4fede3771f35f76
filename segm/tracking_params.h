#pragma once
// The tracking parameter record every segment carries: seven user settings and
// the fixed tuning values of the motion estimation, with the value ranges a
// segment enforces when the record is stored into it, and the language of the
// property help texts.

#include <cstdint>

namespace segm {

// Motion model codes; the fits and solvers exist for exactly these.
enum TransformClass : std::int32_t {
    Affine = 0,
    Translation = 2,
    Rigid = 3,
    RigidScale = 4,
};

// Which candidate transformations a tracking step computes and compares.
enum MotionEstimation : std::int32_t {
    Fastest = 0,
    Fast = 1,
    Normal = 2,
    Intensive = 3,
};

struct TrackingParams {
    unsigned int MaskGenerationPitch = 7;
    int ProfileColourSource = 0;
    int ProfileCostClass = 0;
    int ProfileMethod = 1;
    unsigned int InitialSearchRadius = 15;
    unsigned int SelfPatternRadius = 2;
    float ProfileExtra = 10.0f;
    float VarianceScale = 2.0f;
    float ForeignWeight = -1.0f;
    unsigned int ImageBlockSize = 8;
    unsigned int ForeignRingWidth = 10;
    bool OriginalMaskInAllFrames = false;
    bool UsePrediction = true;
    unsigned int MaxAcceleration = 5;
    float NeighbourWeight = 1.0f;
    int IterationLimit = 30;
    float Tolerance = 0.01f;
    int MuMode = 2;
    float InitialMu = 1000.0f;
    float Lambda = 0.8f;
    TransformClass MotionModel = Affine;
    unsigned int RefinementPasses = 3;
    bool FinalProjection = false;
    // Qualified: the field takes the name of its type.
    ::segm::MotionEstimation MotionEstimation = ::segm::Normal;
    int OpticFlowIterations = 15;

    // Every field compared exactly (floats too), so a change that clamping
    // undid compares equal.
    friend bool operator==(const TrackingParams&, const TrackingParams&) = default;
};

// The record with every field at its default.
inline TrackingParams ParamDefaults() { return TrackingParams{}; }

// The ranges a segment applies to a record before storing it. A float that
// is not a number fails "0 <= value" and becomes 0; enumeration values
// outside their tables pass unchanged.
TrackingParams ApplyParamRanges(TrackingParams r);

// Language of the property help texts: 0 English (at start), 1 Russian.
int GetHintLanguage();
void SetHintLanguage(int language);

} // namespace segm

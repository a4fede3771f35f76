#pragma once
// The keyframe storage of the plug-in: each property an applicator begins
// becomes a stream of one layer (or of an effect applied to it), each row a
// keyframe at its exact composition time.

#include <optional>

#include "connect/keyframe_storage.h"
#include "plugin/ae_suites.h"

// The installed effect of that exact name; the null key when none.
aegp::InstalledEffectKey FindInstalledEffect(const EffectSuite& effects, const char* name);

class LayerKeyframeStorage : public SV::KeyframeStorage {
public:
    // frame_duration is the composition's frame length; keys at frame f lie
    // at f frame lengths of composition time, exactly.
    LayerKeyframeStorage(aegp::LayerH layer, const LayerSuite& layers, aegp::Time frame_duration,
                         int first, int count);
    ~LayerKeyframeStorage() override;

    void BeginLayerProperty(int stream) override;
    void SetEffectName(const char* name) override;
    void BeginEffectProperty(int parameter) override;
    void WriteRow2(int frame, double x, double y) override;
    void WriteRow1(int frame, double value) override;

    bool bulk() const { return bulk_.has_value(); }

private:
    void begin_stream(aegp::StreamRefH stream);
    void end_bulk();
    void dispose_stream();
    void write(int frame, const double* values, int n);

    aegp::LayerH layer_;
    aegp::Time frame_duration_;
    StreamSuite streams_;
    std::optional<Suite<aegp::KeyframeSuite2>> bulk_;
    std::optional<Suite<aegp::KeyframeSuite1>> single_;
    EffectSuite effects_;
    aegp::StreamRefH stream_ = nullptr;
    aegp::AddKeyframesInfoH adding_ = nullptr;
    aegp::EffectRefH effect_ = nullptr;
    // The default of the third component of the stream's values.
    double third_ = 0;
    std::optional<UndoGroup> undo_;
};

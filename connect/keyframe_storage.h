#pragma once
// The sink into which an applicator writes keyframes, and the writer of the
// "Adobe After Effects 5.0 Keyframe Data" text that goes to the clipboard or a
// text file.

#include <ostream>
#include <string>

namespace SV {

// One property is opened at a time (a layer property, or a parameter of a
// named effect); rows of one frame and one or two values follow. The numbers
// are those of the host: layer stream 1 Position, 2 Scale, 3 Rotation; effect
// parameters from 1 in the effect's own order.
class KeyframeStorage {
public:
    int source_width = 0;
    int source_height = 0;
    int first_frame = 0;
    int end_frame = 0; // one past the last frame to write

    virtual ~KeyframeStorage() = default;
    virtual void BeginLayerProperty(int stream) = 0;
    virtual void SetEffectName(const char* name) = 0;
    virtual void BeginEffectProperty(int parameter) = 0;
    virtual void WriteRow2(int frame, double first, double second) = 0;
    virtual void WriteRow1(int frame, double value) { (void)frame, (void)value; }

protected:
    KeyframeStorage() = default;
    KeyframeStorage(const KeyframeStorage&) = delete;
    KeyframeStorage& operator=(const KeyframeStorage&) = delete;
};

} // namespace SV

// Writes the keyframe text: the header on construction, one section per
// property, the trailer on destruction. Numbers go out with the stream's
// default formatting (six significant digits). The stream's state is not
// looked at: a caller that wants write failures set its exception mask.
class AE5KeyframeData : public SV::KeyframeStorage {
public:
    AE5KeyframeData(std::ostream& output, int first_frame, int frame_count, double units_per_second,
                    int source_width, int source_height, float pixel_aspect_ratio);
    ~AE5KeyframeData() override;

    void BeginLayerProperty(int stream) override;
    void SetEffectName(const char* name) override;
    void BeginEffectProperty(int parameter) override;
    void WriteRow2(int frame, double first, double second) override;
    void WriteRow1(int frame, double value) override;

private:
    std::ostream& output_;
    std::string effect_name_;
    int values_per_row_ = 0;
};

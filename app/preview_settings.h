#pragma once
// The preview's display and playback settings as the profile keeps them:
// section "DisplayStyle" (layer switches, colours as 0x00RRGGBB, opacities in
// thousandths, interpolation) and section "Time" (play timer delay, auto
// follow, loop). Values read back are checked: an opacity outside 0..1000 or
// an interpolation other than 0 or 1 gives the default, a delay outside
// 10..1000 ms the default 100.

#include "app/profile.h"
#include "imglib/image.h"

#include <cstdint>

namespace SV {

struct DisplayStyle {
    bool showUnderlay = true;
    bool showOverlay = true;
    bool showMask = true;
    bool inverseMask = false;
    img::Bgra background{0, 0, 0, 0};  // blue, green, red, 0
    float overlayOpacity = 1.0f;
    img::Bgra maskColour{255, 0, 0, 0};
    float maskOpacity = 0.5f;
    int interpolation = 1;  // 0 nearest neighbour, 1 bilinear
};

struct PlaybackSettings {
    int playTimerDelay = 100;  // milliseconds
    bool autoFollow = false;
    bool loop = true;
};

// 0x00RRGGBB and back (blue in the low byte, alpha 0).
img::Bgra BgraFromRgbValue(std::uint32_t value);
std::uint32_t RgbValueFromBgra(img::Bgra colour);
// The system colour of the application workspace as blue, green, red, 0.
img::Bgra WorkspaceColour();

DisplayStyle LoadDisplayStyle(const Profile& profile);
void SaveDisplayStyle(const Profile& profile, const DisplayStyle& style);
PlaybackSettings LoadPlaybackSettings(const Profile& profile);
void SavePlaybackSettings(const Profile& profile, const PlaybackSettings& settings);

}  // namespace SV

#include "app/preview_settings.h"

#include "platform/ui/colour.h"

#include <cmath>

namespace SV {

namespace {

const char* const DisplaySection = "DisplayStyle";
const char* const TimeSection = "Time";

float opacity(const Profile& p, const char* entry, int defaultValue) {
    return float(p.getInt(DisplaySection, entry, defaultValue, 0, 1000)) * 0.001f;
}

// Thousandths, rounded half away from zero.
int thousandths(float value) { return int(std::lround(double(value) * 1000.0)); }

}  // namespace

img::Bgra BgraFromRgbValue(std::uint32_t v) {
    return {std::uint8_t(v & 0xFF), std::uint8_t((v >> 8) & 0xFF), std::uint8_t((v >> 16) & 0xFF), 0};
}

std::uint32_t RgbValueFromBgra(img::Bgra c) {
    return std::uint32_t(c.b) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.r) << 16);
}

img::Bgra WorkspaceColour() {
    const ui::ColorRef c = ui::sysColor(ui::ColorAppWorkspace);  // 0x00BBGGRR
    return {std::uint8_t((c >> 16) & 0xFF), std::uint8_t((c >> 8) & 0xFF), std::uint8_t(c & 0xFF), 0};
}

DisplayStyle LoadDisplayStyle(const Profile& p) {
    DisplayStyle s;
    s.showUnderlay = p.getInt(DisplaySection, "Underlay", 1) != 0;
    s.showOverlay = p.getInt(DisplaySection, "Overlay", 1) != 0;
    s.showMask = p.getInt(DisplaySection, "Mask", 1) != 0;
    s.inverseMask = p.getInt(DisplaySection, "InverseMask", 0) != 0;
    const auto background = p.find(DisplaySection, "Background");
    s.background = background ? BgraFromRgbValue(*background) : WorkspaceColour();
    s.overlayOpacity = opacity(p, "OverlayOpacity", 1000);
    s.maskColour = BgraFromRgbValue(p.find(DisplaySection, "MaskColor").value_or(0x0000FF));
    s.maskOpacity = opacity(p, "MaskOpacity", 500);
    s.interpolation = p.getInt(DisplaySection, "Interpolation", 1, 0, 1);
    return s;
}

void SaveDisplayStyle(const Profile& p, const DisplayStyle& s) {
    p.writeInt(DisplaySection, "Underlay", s.showUnderlay ? 1 : 0);
    p.writeInt(DisplaySection, "Overlay", s.showOverlay ? 1 : 0);
    p.writeInt(DisplaySection, "Mask", s.showMask ? 1 : 0);
    p.writeInt(DisplaySection, "InverseMask", s.inverseMask ? 1 : 0);
    p.writeInt(DisplaySection, "Background", int(RgbValueFromBgra(s.background)));
    p.writeInt(DisplaySection, "OverlayOpacity", thousandths(s.overlayOpacity));
    p.writeInt(DisplaySection, "MaskColor", int(RgbValueFromBgra(s.maskColour)));
    p.writeInt(DisplaySection, "MaskOpacity", thousandths(s.maskOpacity));
    p.writeInt(DisplaySection, "Interpolation", s.interpolation);
}

PlaybackSettings LoadPlaybackSettings(const Profile& p) {
    PlaybackSettings s;
    s.playTimerDelay = p.getInt(TimeSection, "PlayTimerDelay", 100, 10, 1000);
    s.autoFollow = p.getInt(TimeSection, "AutoFollow", 0) != 0;
    s.loop = p.getInt(TimeSection, "Loop", 1) != 0;
    return s;
}

void SavePlaybackSettings(const Profile& p, const PlaybackSettings& s) {
    p.writeInt(TimeSection, "PlayTimerDelay", s.playTimerDelay);
    p.writeInt(TimeSection, "AutoFollow", s.autoFollow ? 1 : 0);
    p.writeInt(TimeSection, "Loop", s.loop ? 1 : 0);
}

}  // namespace SV

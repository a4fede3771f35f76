#pragma once
// Colour references as the window system has them: 0x00BBGGRR, red in the low byte.
// System colours are fixed values of the classic scheme (button face 192 gray, shadow 128,
// highlight white, ...), so that every picture the program draws is the same on every
// desktop; system metrics likewise (scroll-bar sizes and the like). The platform's
// set-system-colours call changes them for the rest of the process, as a user's change of
// scheme does; the program never calls it, tests do to draw in another scheme.

#include <cstdint>

namespace ui {

using ColorRef = std::uint32_t;

constexpr ColorRef rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}
constexpr std::uint8_t redOf(ColorRef c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t greenOf(ColorRef c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t blueOf(ColorRef c) { return std::uint8_t((c >> 16) & 0xFF); }

// System colour indexes, with the platform's numbers.
enum SysColor : int {
    ColorScrollBar = 0,
    ColorBackground = 1,
    ColorActiveCaption = 2,
    ColorInactiveCaption = 3,
    ColorMenu = 4,
    ColorWindow = 5,
    ColorWindowFrame = 6,
    ColorMenuText = 7,
    ColorWindowText = 8,
    ColorCaptionText = 9,
    ColorActiveBorder = 10,
    ColorInactiveBorder = 11,
    ColorAppWorkspace = 12,
    ColorHighlight = 13,
    ColorHighlightText = 14,
    ColorBtnFace = 15,
    ColorBtnShadow = 16,
    ColorGrayText = 17,
    ColorBtnText = 18,
    ColorInactiveCaptionText = 19,
    ColorBtnHighlight = 20,
    Color3dDkShadow = 21,
    Color3dLight = 22,
    ColorInfoText = 23,
    ColorInfoBk = 24,
    ColorHotLight = 26,
};

// The current value of a system colour (the classic scheme's unless changed); black for an
// unknown index.
ColorRef sysColor(int index);
// The platform's SetSysColors: from now on sysColor answers values[i] for indexes[i].
// Unknown indexes are ignored. Safe from any thread.
void setSysColors(int count, const int* indexes, const ColorRef* values);

// System metric indexes, with the platform's numbers.
enum SysMetric : int {
    MetricCxScreen = 0,
    MetricCyScreen = 1,
    MetricCxVScroll = 2,
    MetricCyHScroll = 3,
    MetricCyCaption = 4,
    MetricCxBorder = 5,
    MetricCyBorder = 6,
    MetricCyVThumb = 9,
    MetricCxHThumb = 10,
    MetricCxIcon = 11,
    MetricCyIcon = 12,
    MetricCxCursor = 13,
    MetricCyCursor = 14,
    MetricCyMenu = 15,
    MetricCyVScroll = 20,
    MetricCxHScroll = 21,
    MetricCxDoubleClk = 36,
    MetricCyDoubleClk = 37,
    MetricCxEdge = 45,
    MetricCyEdge = 46,
    MetricCxDrag = 68,
    MetricCyDrag = 69,
};

// Fixed values (scroll bars 16 pixels, borders 1, edges 2, ...); 0 for an unknown index.
int sysMetric(int index);

}  // namespace ui

#include "platform/ui/colour.h"

#include <array>
#include <atomic>

namespace ui {

namespace {

constexpr int ColourCount = ColorHotLight + 1;
constexpr ColorRef Classic = 0xFFFFFFFFu;  // no change: the classic value

// Changed colours; read by any thread that draws.
struct Changed {
    std::array<std::atomic<ColorRef>, ColourCount> colours;
    Changed() {
        for (auto& c : colours) c.store(Classic, std::memory_order_relaxed);
    }
};
std::array<std::atomic<ColorRef>, ColourCount>& changed() {
    static Changed table;
    return table.colours;
}

ColorRef classicColor(int index) {
    switch (index) {
    case ColorScrollBar: return rgb(192, 192, 192);
    case ColorBackground: return rgb(0, 128, 128);
    case ColorActiveCaption: return rgb(0, 0, 128);
    case ColorInactiveCaption: return rgb(128, 128, 128);
    case ColorMenu: return rgb(192, 192, 192);
    case ColorWindow: return rgb(255, 255, 255);
    case ColorWindowFrame: return rgb(0, 0, 0);
    case ColorMenuText: return rgb(0, 0, 0);
    case ColorWindowText: return rgb(0, 0, 0);
    case ColorCaptionText: return rgb(255, 255, 255);
    case ColorActiveBorder: return rgb(192, 192, 192);
    case ColorInactiveBorder: return rgb(192, 192, 192);
    case ColorAppWorkspace: return rgb(128, 128, 128);
    case ColorHighlight: return rgb(0, 0, 128);
    case ColorHighlightText: return rgb(255, 255, 255);
    case ColorBtnFace: return rgb(192, 192, 192);
    case ColorBtnShadow: return rgb(128, 128, 128);
    case ColorGrayText: return rgb(128, 128, 128);
    case ColorBtnText: return rgb(0, 0, 0);
    case ColorInactiveCaptionText: return rgb(192, 192, 192);
    case ColorBtnHighlight: return rgb(255, 255, 255);
    case Color3dDkShadow: return rgb(0, 0, 0);
    case Color3dLight: return rgb(223, 223, 223);
    case ColorInfoText: return rgb(0, 0, 0);
    case ColorInfoBk: return rgb(255, 255, 225);
    case ColorHotLight: return rgb(0, 0, 255);
    default: return 0;
    }
}

}  // namespace

ColorRef sysColor(int index) {
    if (index >= 0 && index < ColourCount) {
        const ColorRef c = changed()[std::size_t(index)].load(std::memory_order_relaxed);
        if (c != Classic) return c;
    }
    return classicColor(index);
}

void setSysColors(int count, const int* indexes, const ColorRef* values) {
    for (int i = 0; i < count; ++i)
        if (indexes[i] >= 0 && indexes[i] < ColourCount)
            changed()[std::size_t(indexes[i])].store(values[i] & 0x00FFFFFFu, std::memory_order_relaxed);
}

int sysMetric(int index) {
    switch (index) {
    case MetricCxScreen: return 1920;
    case MetricCyScreen: return 1080;
    case MetricCxVScroll: case MetricCyHScroll: return 16;
    case MetricCyVScroll: case MetricCxHScroll: return 16;
    case MetricCyVThumb: case MetricCxHThumb: return 16;
    case MetricCyCaption: return 18;
    case MetricCxBorder: case MetricCyBorder: return 1;
    case MetricCxEdge: case MetricCyEdge: return 2;
    case MetricCxIcon: case MetricCyIcon: return 32;
    case MetricCxCursor: case MetricCyCursor: return 32;
    case MetricCyMenu: return 19;
    case MetricCxDoubleClk: case MetricCyDoubleClk: return 4;
    case MetricCxDrag: case MetricCyDrag: return 4;
    default: return 0;
    }
}

}  // namespace ui

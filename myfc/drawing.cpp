#include "myfc/drawing.h"

#include "mswin/version.h"
#include "myfc/dc_state.h"
#include "platform/ui/dc.h"

#include <utility>

namespace My {

ui::ColorRef blend(ui::ColorRef a, ui::ColorRef b) {
    auto half = [](unsigned x, unsigned y) { return std::uint8_t((x + y) / 2); };
    return ui::rgb(half(ui::redOf(a), ui::redOf(b)), half(ui::greenOf(a), ui::greenOf(b)),
                   half(ui::blueOf(a), ui::blueOf(b)));
}

ui::ColorRef sysColorBlend(int indexA, int indexB) {
    return blend(ui::sysColor(indexA), ui::sysColor(indexB));
}

namespace {

// The new low edge along one axis: 1 at the low edge, 2 at the high edge, 3 centred.
std::int32_t alignAxis(std::uint32_t mode, std::int32_t frameLow, std::int32_t frameHigh,
                       std::int32_t low, std::int32_t high) {
    switch (mode) {
    case 1: return frameLow;
    case 2: return frameHigh - (high - low);
    case 3: return low + (frameLow + frameHigh - low - high) / 2;
    default: return low;
    }
}

std::int32_t placeAxis(std::uint32_t mode, std::int32_t anchor, std::int32_t low, std::int32_t extent) {
    switch (mode) {
    case 1: return anchor;
    case 2: return anchor - extent;
    case 3: return anchor - extent / 2;
    default: return low;
    }
}

}  // namespace

ui::Rect alignRect(const ui::Rect& frame, const ui::Rect& rect, std::uint32_t alignment) {
    const std::int32_t left =
        alignAxis(alignment & align::HorizontalMask, frame.left, frame.right, rect.left, rect.right);
    const std::int32_t top = alignAxis((alignment & align::VerticalMask) >> 4, frame.top, frame.bottom,
                                       rect.top, rect.bottom);
    return ui::Rect(ui::Point(left, top), rect.size());
}

ui::Rect placeRect(const ui::Rect& rect, ui::Point anchor, std::uint32_t alignment) {
    const std::int32_t left = placeAxis(alignment & align::HorizontalMask, anchor.x, rect.left, rect.width());
    const std::int32_t top =
        placeAxis((alignment & align::VerticalMask) >> 4, anchor.y, rect.top, rect.height());
    return ui::Rect(ui::Point(left, top), rect.size());
}

void draw3dFrame(ui::DC& dc, const ui::Rect& r, ui::ColorRef topLeft, ui::ColorRef bottomRight) {
    DCStateSaver saver(dc);
    dc.selectPen(ui::Pen::solid(1, topLeft));
    dc.moveTo(r.left, r.bottom - 1);
    dc.lineTo(r.left, r.top);
    dc.lineTo(r.right - 1, r.top);
    dc.selectPen(ui::Pen::solid(1, bottomRight));
    dc.moveTo(r.right - 1, r.top + 1);
    dc.lineTo(r.right - 1, r.bottom - 1);
    dc.lineTo(r.left, r.bottom - 1);
    dc.selectPen(ui::Pen::solid(1, blend(topLeft, bottomRight)));
    dc.moveTo(r.left, r.bottom - 1);
    dc.lineTo(r.left, r.bottom);
    dc.moveTo(r.right - 1, r.top);
    dc.lineTo(r.right - 1, r.top + 1);
}

void dottedHLine(ui::DC& dc, std::int32_t y, std::int32_t x1, std::int32_t x2, ui::ColorRef color) {
    if (x1 > x2) std::swap(x1, x2);
    if (mswin::winver_query()) {
        DCStateSaver saver(dc);
        dc.selectPen(ui::Pen::alternate(color));
        dc.selectBrush(ui::Brush::solid(color));
        dc.moveTo(x1, y);
        dc.lineTo(x2, y);
    } else {
        for (std::int32_t x = x1; x < x2; x += 2) dc.setPixel(x, y, color);
    }
}

}  // namespace My

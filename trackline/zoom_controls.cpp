#include "trackline/zoom_controls.h"

#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "trackline/svtrackline.h"

#include <algorithm>
#include <cmath>

ZoomIn::ZoomIn(SVTrackline& owner) : SmallButton("ZoomIn", "ZoomInMask"), owner(owner) { owner.add(*this); }
void ZoomIn::click() { owner.ZoomIn(); }

ZoomOut::ZoomOut(SVTrackline& owner) : SmallButton("ZoomOut", "ZoomOutMask"), owner(owner) { owner.add(*this); }
void ZoomOut::click() { owner.ZoomOut(); }

namespace trackline {

SmallSlider::SmallSlider() { thumb.load("SliderThumb", "SliderThumbMask"); }

void SmallSlider::valueChanged(double) {}

void SmallSlider::setValue(double v) {
    v = std::min(std::max(v, 0.0), 1.0);  // NaN stays and is refused below
    if (!(v >= 0.0) || v == current) return;
    current = v;
    valueChanged(v);
    invalidate();
}

std::int32_t SmallSlider::getTrackLength() const { return size().cx - 2 * (marginX + 1); }

void SmallSlider::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::Rect all{0, 0, s.cx, s.cy};
    dc.fillSolidRect(all, ui::sysColor(ui::ColorBtnFace));
    dc.draw3dRect(all, ui::sysColor(ui::ColorBtnHighlight), ui::sysColor(ui::ColorBtnShadow));
    dc.fillSolidRect(ui::Rect{marginX, marginY - 1, s.cx - marginX, marginY}, ui::sysColor(ui::ColorBtnShadow));
    dc.fillSolidRect(ui::Rect{marginX, marginY, s.cx - marginX, marginY + 1}, ui::rgb(0, 0, 0));
    const int length = std::max(getTrackLength(), 0);
    thumb.draw(dc, {getTrackStart() + int(length * current) - thumb.getWidth() / 2, marginY + 1});
}

void SmallSlider::onLeftDown(std::uint32_t flags, ui::Point& point) {
    const int length = getTrackLength();
    if (length > 0) setValue(double(point.x - getTrackStart()) / length);
    My::Widget::onLeftDown(flags, point);
}

bool SmallSlider::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    const int length = getTrackLength();
    dragPressX = pressAt.x;
    dragThumbPos = int(length * current);
    return length > 0;
}

void SmallSlider::drag(std::uint32_t, ui::Point& point) {
    const int length = getTrackLength();
    if (length > 0) setValue(double(dragThumbPos + point.x - dragPressX) / length);
    invalidate();
    update();
}

}  // namespace trackline

ZoomSlider::ZoomSlider(SVTrackline& owner) : owner(owner) { owner.add(*this); }

void ZoomSlider::valueChanged(double v) {
    if (following) return;
    const double low = owner.fitZoom(), high = owner.maxZoom();
    if (owner.isEmpty() || high <= low) return;
    owner.setZoom(low * std::pow(high / low, v));
}

void ZoomSlider::syncFromZoom() {
    const double low = owner.fitZoom(), high = owner.maxZoom();
    if (high <= low) return;
    following = true;
    setValue(std::log(owner.zoom() / low) / std::log(high / low));
    following = false;
}

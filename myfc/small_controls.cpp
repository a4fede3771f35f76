#include "myfc/small_controls.h"

#include "myfc/button.h"
#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"

#include <algorithm>
#include <cmath>

namespace {

void raisedFace(ui::DC& dc, const ui::Rect& r, bool sunken) {
    const ui::ColorRef highlight = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    dc.fillRect(r, ui::Brush::sysColor(ui::ColorBtnFace));
    if (sunken)
        dc.draw3dRect(r, shadow, highlight);
    else
        dc.draw3dRect(r, highlight, shadow);
}

}  // namespace

// ---- SmallButton -------------------------------------------------------------------

SmallButton::SmallButton(const char* bitmapName, const char* maskName) { glyph.load(bitmapName, maskName); }

void SmallButton::click() {}

void SmallButton::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const bool sunken = isSunken();
    raisedFace(dc, ui::Rect(ui::Point(), s), sunken);
    ui::Point at((s.cx - glyph.getWidth()) / 2, (s.cy - glyph.getHeight()) / 2);
    if (sunken) at += ui::Point(1, 1);
    glyph.draw(dc, at);
}

void SmallButton::onLeftDown(std::uint32_t flags, ui::Point& point) {
    Widget::onLeftDown(flags, point);
    pressed = true;
    setCapture();
    invalidate();
}

void SmallButton::onMouseMove(std::uint32_t flags, ui::Point& point) {
    Widget::onMouseMove(flags, point);
    const bool inside = ui::Rect(ui::Point(), size()).contains(point);
    if (inside == hover) return;
    hover = inside;
    invalidate();
}

void SmallButton::onLeftUp(std::uint32_t flags, ui::Point& point) {
    Widget::onLeftUp(flags, point);
    if (hover && pressed && !watch.survives([this] { click(); })) return;
    pressed = false;
    releaseCapture();
    invalidate();
}

void SmallButton::onLeftDoubleClick(std::uint32_t flags, ui::Point& point) {
    My::clickAgain(*this, flags, point, &Control::onLeftDown, &Control::onLeftUp);
}

// ---- SmallSlider -------------------------------------------------------------------

SmallSlider::SmallSlider() { thumb.load("SliderThumb", "SliderThumbMask"); }

void SmallSlider::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::Rect whole(ui::Point(), s);
    My::DCStateSaver saver(dc);
    raisedFace(dc, whole, false);

    ui::Rect track = whole;
    track.deflate(marginX, marginY);
    track.bottom = track.top + thumb.getHeight();
    // Centred both ways, which moves it only vertically: the insets are the same.
    track = My::alignRect(whole, track, 0x33);

    dc.selectPen(ui::Pen::solid(1, ui::sysColor(ui::ColorBtnShadow)));
    dc.moveTo(track.left, track.top - 1);
    dc.lineTo(track.right, track.top - 1);
    dc.selectPen(ui::Pen::solid(1, ui::rgb(0, 0, 0)));
    dc.moveTo(track.left, track.top);
    dc.lineTo(track.right, track.top);

    track.deflate(1, 1);
    trackStart = track.left;
    trackLength = track.right - track.left;

    const double v = std::clamp(value(), 0.0, 1.0);
    const ui::Point at(track.left - thumb.getWidth() / 2 + std::int32_t(std::trunc(trackLength * v)), track.top);
    thumb.draw(dc, at);
}

void SmallSlider::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (trackLength > 0) setValue(double(point.x - trackStart) / double(trackLength));
    Widget::onLeftDown(flags, point);
}

bool SmallSlider::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    if (trackLength <= 0) return false;
    dragPressX = pressAt.x;
    dragThumbPos = std::int32_t(std::trunc(trackLength * value()));
    return true;
}

void SmallSlider::drag(std::uint32_t, ui::Point& point) {
    if (trackLength <= 0) return;
    const double v = std::clamp(double(dragThumbPos - dragPressX + point.x) / double(trackLength), 0.0, 1.0);
    setValue(v);
    invalidate();
    update();
}

#include "trackline/thumb_line.h"

#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "trackline/svtrackline.h"
#include "trackline/toolkit_additions.h"

#include <algorithm>

using trackline::glyphAt;
using trackline::glyphCentredOn;

ThumbLine::ThumbLine(SVTrackline& owner)
    : owner(owner), leftBracket(*this, owner), rightBracket(*this, owner), grip(*this, owner),
      thumb(*this, owner) {
    add(leftBracket);
    add(rightBracket);
    add(grip);
    add(thumb);
    thumbPicture.load("Thumb", "ThumbMask");
    startPicture.load("WALeft", "WALeftMask");
    endPicture.load("WARight", "WARightMask");
    gripPicture.load("WAThumb");
}

ThumbLine::~ThumbLine() {
    remove(thumb);
    remove(grip);
    remove(rightBracket);
    remove(leftBracket);
}

ui::Rect ThumbLine::bounds() const {
    const ui::Size s = owner.size();
    return {0, 8, s.cx - SVTrackline::BarSize, 21};
}

int ThumbLine::xOf(double frame) const { return owner.xOf(frame, size().cx); }
double ThumbLine::frameAt(int x) const { return owner.frameAt(x, size().cx); }

void ThumbLine::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::ColorRef mixLight = My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnHighlight);
    const ui::ColorRef mixShadow = My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnShadow);
    const bool empty = owner.isEmpty();
    const int length = owner.span().last;
    const int x0 = empty ? SVTrackline::Margin : xOf(0);
    const int x1 = empty ? s.cx - SVTrackline::Margin : xOf(length);
    const ui::ColorRef rows[] = {ui::rgb(0, 0, 0), ui::sysColor(ui::ColorBtnHighlight), mixShadow,
                                 ui::rgb(0, 0, 0)};
    for (int y = 0; y < 4; ++y) dc.fillSolidRect(ui::Rect{x0, y, x1, y + 1}, rows[y]);
    if (empty) return;

    const ui::Rect strip{0, 0, s.cx, s.cy};
    dc.fillSolidRect(ui::Rect::intersection(ui::Rect{xOf(0), 4, xOf(length), s.cy}, strip),
                     ui::sysColor(ui::ColorBtnHighlight));
    {
        My::ClipGuard clip(dc, dc.toDevice(ui::Rect{0, 3, s.cx, s.cy}));
        const My::Span work = owner.workArea();
        const int left = xOf(work.first), right = xOf(work.last);
        dc.fillSolidRect(ui::Rect{left, 4, right, s.cy}, mixLight);
        dc.fillSolidRect(ui::Rect{left, 3, right, 4}, ui::rgb(0, 0, 0));
        if ((work.first != 0 || work.last != length) && gripPicture.getWidth() + 4 < right - left)
            gripPicture.draw(dc, {(left + right) / 2 - gripPicture.getWidth() / 2, 4});
        startPicture.draw(dc, {left - startPicture.getWidth(), 3});
        endPicture.draw(dc, {right, 3});
    }
    const int x = xOf(owner.displayedFrame());
    thumbPicture.draw(dc, {x - thumbPicture.getWidth() / 2, -1});
}

void ThumbLine::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (!owner.isEmpty()) owner.setDisplayedFrame(SVTrackline::round(frameAt(point.x)));
    My::Container::onLeftDown(flags, point);
    trackline::pressThumb(thumb, flags, point);
}

void ThumbLine::onLeftUp(std::uint32_t flags, ui::Point& point) {
    if (!owner.isEmpty()) owner.setCurrentFrame(owner.composedDisplayedFrame());
    My::Container::onLeftUp(flags, point);
}

// ---- The children ----------------------------------------------------------------------

bool ThumbLine::Control::isVisible() const { return !owner.isEmpty(); }

namespace {

void endWorkAreaDrag(SVTrackline& owner) {
    owner.commitWorkArea();
    owner.autoScrollStep(false);
    owner.setHorizontalAutoScroll(0);
}

}  // namespace

ui::Rect ThumbLine::LeftBracket::bounds() const {
    const My::Glyph& g = strip.startPicture;
    return glyphAt(g, strip.xOf(owner.workArea().first) - g.getWidth(), 3);
}

void ThumbLine::LeftBracket::grab() { grabX = strip.xOf(owner.workArea().first); }

void ThumbLine::LeftBracket::drag(std::uint32_t, ui::Point& point) {
    const My::Span work = owner.workArea();
    const int x = pointerX(point);
    int f = SVTrackline::round(strip.frameAt(dragged(point)));
    f = std::min(f, work.last - 1);
    f = std::max(f, 0);
    owner.previewWorkArea(f, work.last);
    owner.update();
    owner.dragAutoScroll(x, strip.size().cx);
}

void ThumbLine::LeftBracket::endDrag(std::uint32_t, ui::Point&) { endWorkAreaDrag(owner); }

ui::Rect ThumbLine::RightBracket::bounds() const {
    return glyphAt(strip.endPicture, strip.xOf(owner.workArea().last), 3);
}

void ThumbLine::RightBracket::grab() { grabX = strip.xOf(owner.workArea().last); }

void ThumbLine::RightBracket::drag(std::uint32_t, ui::Point& point) {
    const My::Span work = owner.workArea();
    const int x = pointerX(point);
    int f = SVTrackline::round(strip.frameAt(dragged(point)));
    f = std::max(f, work.first + 1);
    f = std::min(f, owner.span().last);
    owner.previewWorkArea(work.first, f);
    owner.update();
    owner.dragAutoScroll(x, strip.size().cx);
}

void ThumbLine::RightBracket::endDrag(std::uint32_t, ui::Point&) { endWorkAreaDrag(owner); }

ui::Rect ThumbLine::Grip::bounds() const {
    const My::Span work = owner.workArea();
    const My::Glyph& g = strip.gripPicture;
    const int middle = strip.xOf((work.first + work.last) * 0.5);
    return glyphCentredOn(g, middle, 4);
}

bool ThumbLine::Grip::isVisible() const {
    if (!Control::isVisible()) return false;
    const My::Span work = owner.workArea();
    return strip.gripPicture.getWidth() + 4 < strip.xOf(work.last) - strip.xOf(work.first);
}

void ThumbLine::Grip::grab() {
    grabX = strip.xOf(owner.workArea().first);
    widthFrames = owner.workArea().length();
}

void ThumbLine::Grip::drag(std::uint32_t, ui::Point& point) {
    const int a = std::clamp(dragged(point), strip.xOf(0),
                             std::max(strip.xOf(0), strip.xOf(owner.span().last - widthFrames)));
    const int f = SVTrackline::round(strip.frameAt(a));
    owner.previewWorkArea(f, f + widthFrames);
    // The rule follows the grip, not the pointer, once the grip stops at an end.
    owner.dragAutoScroll(a - grabX + pressX, strip.size().cx);
}

void ThumbLine::Grip::endDrag(std::uint32_t, ui::Point&) { endWorkAreaDrag(owner); }

ui::Rect ThumbLine::Thumb::bounds() const {
    return glyphCentredOn(strip.thumbPicture, strip.xOf(owner.displayedFrame()), -1);
}

void ThumbLine::Thumb::grab() { grabX = strip.xOf(owner.displayedFrame()); }

void ThumbLine::Thumb::drag(std::uint32_t, ui::Point& point) {
    const int x = pointerX(point);
    owner.setDisplayedFrame(SVTrackline::round(strip.frameAt(dragged(point))));
    owner.dragAutoScroll(x, strip.size().cx);
}

void ThumbLine::Thumb::endDrag(std::uint32_t, ui::Point&) {
    owner.autoScrollStep(false);
    owner.setHorizontalAutoScroll(0);
    owner.setCurrentFrame(owner.displayedFrame());
}

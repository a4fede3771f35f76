#include "trackline/navigator.h"

#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "trackline/svtrackline.h"
#include "trackline/toolkit_additions.h"

#include <algorithm>

using trackline::glyphAt;
using trackline::glyphCentredOn;

Navigator::Navigator(SVTrackline& owner)
    : owner(owner), leftBracket(*this, owner), rightBracket(*this, owner), bar(*this, owner),
      thumb(*this, owner) {
    add(leftBracket);
    add(rightBracket);
    add(bar);
    add(thumb);
    thumbPicture.load("NAVTHUMB", "NAVTHUMBMASK");
    workStartPicture.load("NAVWALEFT", "NAVWALEFTMASK");
    workEndPicture.load("NAVWARIGHT", "NAVWARIGHTMASK");
    visibleStartPicture.load("NAVVISIBLELEFT", "NAVVISIBLELEFTMASK");
    visibleEndPicture.load("NAVVISIBLERIGHT", "NAVVISIBLERIGHTMASK");
}

Navigator::~Navigator() {
    remove(thumb);
    remove(bar);
    remove(rightBracket);
    remove(leftBracket);
}

ui::Rect Navigator::bounds() const {
    const ui::Size s = owner.size();
    return {0, 0, s.cx - SVTrackline::BarSize, 8};
}

int Navigator::navX(double frame) const {
    const double length = owner.lengthFrames();
    if (length == 0.0) return 0;
    const int usable = size().cx - 2 * SVTrackline::Margin;
    return SVTrackline::Margin + SVTrackline::round(usable * frame / length);
}

double Navigator::navFrame(int x) const {
    const int usable = size().cx - 2 * SVTrackline::Margin;
    if (usable <= 0) return 0.0;
    return double(x - SVTrackline::Margin) * owner.lengthFrames() / usable;
}

void Navigator::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::ColorRef mixShadow = My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnShadow);
    const ui::ColorRef mixLight = My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnHighlight);
    dc.fillSolidRect(ui::Rect{SVTrackline::Margin, 0, s.cx - SVTrackline::Margin, s.cy}, mixShadow);
    if (owner.isEmpty()) return;

    const double scroll = owner.scrollFrames(), visible = owner.visibleFrames();
    const int visibleLeft = navX(scroll), visibleRight = navX(scroll + visible);
    dc.fillSolidRect(ui::Rect{visibleLeft, 0, visibleRight, s.cy}, ui::sysColor(ui::ColorBtnHighlight));
    const My::Span work = owner.workArea();
    const int workLeft = navX(work.first), workRight = navX(work.last);
    dc.fillSolidRect(ui::Rect{workLeft, 4, workRight, s.cy}, mixLight);
    dc.fillSolidRect(ui::Rect{workLeft, 4, workRight, 5}, ui::rgb(0, 0, 0));
    workStartPicture.draw(dc, {workLeft - workStartPicture.getWidth(), 4});
    workEndPicture.draw(dc, {workRight, 4});
    visibleStartPicture.draw(dc, {visibleLeft - visibleStartPicture.getWidth(), 0});
    visibleEndPicture.draw(dc, {visibleRight, 0});
    thumbPicture.draw(dc, {navX(owner.displayedFrame()) - thumbPicture.getWidth() / 2, 0});
}

// ---- The children ----------------------------------------------------------------------

ui::Rect Navigator::LeftBracket::bounds() const {
    const My::Glyph& g = strip.visibleStartPicture;
    return glyphAt(g, strip.navX(owner.scrollFrames()) - g.getWidth(), 0);
}

void Navigator::LeftBracket::grab() {
    grabX = strip.navX(owner.scrollFrames());
    fixedEnd = owner.scrollFrames() + owner.visibleFrames();
    minX = SVTrackline::Margin;
    maxX = strip.navX(fixedEnd - owner.viewWidth() * 0.02);
}

void Navigator::LeftBracket::drag(std::uint32_t, ui::Point& point) {
    const int b = std::min(std::max(dragged(point), minX), maxX);
    const double d = strip.navFrame(b);
    owner.setZoom(d < fixedEnd ? owner.viewWidth() / (fixedEnd - d) : SVTrackline::MaxZoom);
    owner.setScroll(fixedEnd - owner.visibleFrames());
    owner.update();
}

ui::Rect Navigator::RightBracket::bounds() const {
    return glyphAt(strip.visibleEndPicture,
                   strip.navX(owner.scrollFrames() + owner.visibleFrames()), 0);
}

void Navigator::RightBracket::grab() {
    grabX = strip.navX(owner.scrollFrames() + owner.visibleFrames());
    fixedEnd = owner.scrollFrames();
    minX = strip.navX(owner.scrollFrames() + owner.viewWidth() * 0.02);
    maxX = strip.size().cx - SVTrackline::Margin;
}

void Navigator::RightBracket::drag(std::uint32_t, ui::Point& point) {
    const int b = std::min(std::max(dragged(point), minX), maxX);
    const double d = strip.navFrame(b) - fixedEnd;
    owner.setZoom(d > 0.0 ? owner.viewWidth() / d : SVTrackline::MaxZoom);
    owner.setScroll(fixedEnd);
    owner.update();
}

ui::Rect Navigator::Bar::bounds() const {
    if (owner.isEmpty()) return {};
    return {strip.navX(owner.scrollFrames()), 0,
            strip.navX(owner.scrollFrames() + owner.visibleFrames()), 8};
}

void Navigator::Bar::grab() { grabX = strip.navX(owner.scrollFrames()); }

void Navigator::Bar::drag(std::uint32_t, ui::Point& point) { owner.setScroll(strip.navFrame(dragged(point))); }

ui::Rect Navigator::Thumb::bounds() const {
    return glyphCentredOn(strip.thumbPicture, strip.navX(owner.displayedFrame()), 0);
}

void Navigator::Thumb::grab() { grabX = strip.navX(owner.displayedFrame()); }

void Navigator::Thumb::drag(std::uint32_t, ui::Point& point) {
    owner.setDisplayedFrame(SVTrackline::round(strip.navFrame(dragged(point))));
}

void Navigator::Thumb::endDrag(std::uint32_t, ui::Point&) { owner.setCurrentFrame(owner.displayedFrame()); }

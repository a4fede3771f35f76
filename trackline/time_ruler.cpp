#include "trackline/time_ruler.h"

#include "myfc/dc_state.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "trackline/svtrackline.h"
#include "trackline/thumb_line.h"
#include "trackline/toolkit_additions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TimeRuler::TimeRuler(SVTrackline& owner, const ThumbLine& thumbLine)
    : owner(owner), thumbLine(thumbLine), thumb(*this, owner),
      labelFont(ui::Font::create(-10, ui::fw::Normal, "TinyFont")) {
    add(thumb);
}

TimeRuler::~TimeRuler() { remove(thumb); }

ui::Rect TimeRuler::bounds() const {
    const ui::Size s = owner.size();
    return {0, 21, s.cx - SVTrackline::BarSize, 37};
}

int TimeRuler::xOf(double frame) const { return owner.xOf(frame, size().cx); }
double TimeRuler::frameAt(int x) const { return owner.frameAt(x, size().cx); }

std::string TimeRuler::label(int frame) const {
    const long long number = (long long)frame + (owner.composition() ? owner.composition()->GetStartFrame() : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lldf", number);
    return text;
}

void TimeRuler::updateLabelStep() {
    if (owner.isEmpty()) {
        labelStep = 1;
        return;
    }
    // Measured on a memory context with the ruler's font: the same widths as on the
    // window's, and there is no need for the ruler to have a window yet.
    ui::DC dc;
    dc.selectFont(labelFont);
    labelStep = 1;
    for (int round = 0; round < 5; ++round) {
        int width = 45;
        const int base = int(std::ceil(owner.scrollFrames())) / labelStep;
        for (int j = 0; j < 5; ++j)
            width = std::max(width, dc.getTextExtent(label(labelStep * (base + j))).cx + 4);
        const double ratio = std::fabs(width / owner.zoom());
        const double p = std::pow(10.0, std::ceil(std::log10(ratio)));
        double candidate;
        if (p <= 1.0)
            candidate = 1.0;
        else if (ratio < 0.2 * p)
            candidate = 0.2 * p;
        else if (ratio < 0.5 * p)
            candidate = 0.5 * p;
        else
            candidate = p;
        if (candidate == labelStep) break;
        labelStep = int(candidate);
    }
    invalidate();
}

void TimeRuler::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    dc.fillSolidRect(ui::Rect{0, 0, s.cx, s.cy}, ui::sysColor(ui::ColorBtnFace));
    dc.fillSolidRect(ui::Rect{0, 0, s.cx, 1}, ui::sysColor(ui::ColorBtnHighlight));
    if (owner.isEmpty()) return;

    My::ClipGuard clip(dc, dc.toDevice(ui::Rect{0, 1, s.cx, s.cy}));
    const int shown = owner.composedDisplayedFrame();
    dc.fillSolidRect(ui::Rect{xOf(shown), 0, xOf(shown + 1), s.cy}, ui::rgb(242, 242, 255));
    dc.selectPen(ui::Pen::solid(1, ui::rgb(0, 0, 0)));
    dc.setTextColor(ui::rgb(0, 0, 0));
    dc.setBkMode(ui::Transparent);
    dc.selectFont(labelFont);
    if (labelStep <= 0) return;
    const int length = owner.span().last;
    const int first = std::max(0, int(std::floor(frameAt(0) / labelStep)) * labelStep);
    const int last = std::min(length, int(std::ceil(frameAt(s.cx) / labelStep)) * labelStep);
    for (int f = first; f <= last; f += labelStep) {
        const int x = xOf(f);
        dc.moveTo(x, 1);
        dc.lineTo(x, 4);
        const std::string text = label(f);
        dc.textOut(x - dc.getTextExtent(text).cx / 2, 4, text);
    }
}

void TimeRuler::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (!owner.isEmpty()) owner.setDisplayedFrame(SVTrackline::round(frameAt(point.x)));
    My::Container::onLeftDown(flags, point);
    trackline::pressThumb(thumb, flags, point);
}

void TimeRuler::onLeftUp(std::uint32_t flags, ui::Point& point) {
    if (!owner.isEmpty()) owner.setCurrentFrame(owner.displayedFrame());
    My::Container::onLeftUp(flags, point);
}

ui::Rect TimeRuler::Thumb::bounds() const {
    return trackline::glyphCentredOn(strip.thumbLine.thumbGlyph(), strip.xOf(owner.displayedFrame()), -1);
}

void TimeRuler::Thumb::grab() { grabX = strip.xOf(owner.displayedFrame()); }

void TimeRuler::Thumb::drag(std::uint32_t, ui::Point& point) {
    const int x = pointerX(point);
    owner.setDisplayedFrame(SVTrackline::round(strip.frameAt(dragged(point))));
    owner.dragAutoScroll(x, strip.size().cx);
}

void TimeRuler::Thumb::endDrag(std::uint32_t, ui::Point&) {
    owner.autoScrollStep(false);
    owner.setHorizontalAutoScroll(0);
    owner.setCurrentFrame(owner.displayedFrame());
}

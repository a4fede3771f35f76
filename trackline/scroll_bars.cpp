#include "trackline/scroll_bars.h"

#include "trackline/svtrackline.h"

void ScrollBar::setScrollInfo(const ui::ScrollInfo& record) {
    info = record;
    apply();
}

void ScrollBar::apply() {
    if (!exists()) return;
    ui::ScrollBarControl::setScrollInfo(info, true);
    // Enabled exactly when the page is smaller than the range, whatever the record's
    // mask: a bar created disabled must come alive once there is something to scroll.
    const long long range = (long long)info.max - info.min + 1;
    enableWindow(range > 0 && (long long)info.page < range);
}

bool ScrollBar::createWindow() {
    style |= ui::ws::Disabled;
    if (!ui::Window::create(className, "", style, ui::Rect{}, My::Control::window(), 0)) return false;
    apply();
    return true;
}

void ScrollBar::handle(My::Event& event) {
    // A control added to a host whose window already exists never sees the creation:
    // its bars are made when it is first painted there instead.
    if (auto* bounds = My::eventCast<My::WindowBoundsEvent>(event))
        if (bounds->painting && !exists() && My::Control::window()) onWindowCreate();
    My::Window<ui::ScrollBarControl>::handle(event);
}

bool ScrollBar::offsetFor(int code, int current, int line, int page, int end, int& offset) const {
    switch (code) {
    case ui::sb::LineUp: offset = current - line; return true;
    case ui::sb::LineDown: offset = current + line; return true;
    case ui::sb::PageUp: offset = current - page; return true;
    case ui::sb::PageDown: offset = current + page; return true;
    case ui::sb::ThumbPosition:
    case ui::sb::ThumbTrack: {
        ui::ScrollInfo track;
        track.mask = ui::sif::TrackPos;
        if (!getScrollInfo(track)) return false;
        offset = track.trackPos;
        return true;
    }
    case ui::sb::Top: offset = 0; return true;
    case ui::sb::Bottom: offset = end; return true;
    case ui::sb::EndScroll: offset = current; return true;
    default: return false;
    }
}

HorzScrollBar::HorzScrollBar(SVTrackline& owner) : owner(owner) {
    style = ui::ws::Child | ui::ws::Visible;
    owner.add(*this);
}

ui::Rect HorzScrollBar::bounds() const {
    const ui::Size s = owner.size();
    return {110, s.cy - SVTrackline::BarSize, s.cx - SVTrackline::BarSize, s.cy};
}

std::intptr_t HorzScrollBar::windowProc(ui::Message& m) {
    if (m.id != ui::msg::HScroll) return ScrollBar::windowProc(m);
    int offset = 0;
    if (offsetFor(ui::loWord(std::uintptr_t(m.wParam)), owner.scrollPixels(), 50, owner.viewWidth(),
                  owner.contentWidth() - owner.viewWidth(), offset))
        owner.scrollToPixel(offset);
    return 0;
}

VertScrollBar::VertScrollBar(SVTrackline& owner) : owner(owner) {
    style = ui::ws::Child | ui::ws::Visible | ui::sbs::Vert;
    owner.add(*this);
}

ui::Rect VertScrollBar::bounds() const {
    const ui::Size s = owner.size();
    return {s.cx - SVTrackline::BarSize, 55, s.cx, s.cy - SVTrackline::BarSize};
}

std::intptr_t VertScrollBar::windowProc(ui::Message& m) {
    if (m.id != ui::msg::VScroll) return ScrollBar::windowProc(m);
    int offset = 0;
    if (offsetFor(ui::loWord(std::uintptr_t(m.wParam)), owner.verticalScroll(), SVTrackline::RowHeight,
                  owner.viewHeight(), owner.contentHeight() - owner.viewHeight(), offset))
        owner.setVerticalScroll(offset);
    return 0;
}

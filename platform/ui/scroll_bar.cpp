#include "platform/ui/scroll_bar.h"

#include "platform/ui/colour.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/timer_internal.h"
#include "platform/ui/window_internal.h"

#include <algorithm>

namespace ui {

// ---- Arithmetic ----------------------------------------------------------------------------

std::int32_t ScrollBarState::largestPosition() const {
    const std::int32_t p = std::int32_t(std::max<std::uint32_t>(page, 1) - 1);
    return std::max(min, max - p);
}

bool ScrollBarState::canScroll() const { return min < max - std::int32_t(std::max<std::uint32_t>(page, 1) - 1); }

std::int32_t ScrollBarState::apply(const ScrollInfo& info) {
    if (info.mask & sif::Range) {
        min = info.min;
        max = info.max;
    }
    if (info.mask & sif::Page) page = info.page;
    if (info.mask & sif::Pos) pos = info.pos;
    // The page never exceeds the range; the position stays between min and the largest one.
    const std::int64_t range = std::int64_t(max) - std::int64_t(min) + 1;
    if (range <= 0) page = 0;
    else if (std::int64_t(page) > range) page = std::uint32_t(range);
    pos = std::clamp(pos, min, largestPosition());
    if (!tracking) trackPos = pos;
    return pos;
}

void ScrollBarState::fill(ScrollInfo& info) const {
    if (info.mask & sif::Range) {
        info.min = min;
        info.max = max;
    }
    if (info.mask & sif::Page) info.page = page;
    if (info.mask & sif::Pos) info.pos = pos;
    if (info.mask & sif::TrackPos) info.trackPos = tracking ? trackPos : pos;
}

ScrollBarLayout scrollBarLayout(const ScrollBarState& s, int length, int thickness) {
    ScrollBarLayout l;
    l.length = length;
    l.arrow = std::min(thickness, length / 2);
    const int track = length - 2 * l.arrow;
    if (!s.enabled || !s.canScroll() || track <= 0) return l;
    const std::int64_t range = std::int64_t(s.max) - s.min + 1;
    int thumb = s.page ? int(std::int64_t(track) * s.page / range) : thickness;
    thumb = std::max(thumb, 8);
    if (thumb >= track) return l;
    const std::int64_t span = std::int64_t(s.largestPosition()) - s.min;
    const std::int64_t at = (s.tracking ? s.trackPos : s.pos) - s.min;
    l.thumbLength = thumb;
    l.thumbStart = l.arrow + int(span > 0 ? (std::int64_t(track - thumb) * at / span) : 0);
    return l;
}

std::int32_t positionFromThumb(const ScrollBarState& s, const ScrollBarLayout& l, int thumbStart) {
    const int track = l.length - 2 * l.arrow - l.thumbLength;
    if (track <= 0) return s.min;
    const int offset = std::clamp(thumbStart - l.arrow, 0, track);
    const std::int64_t span = std::int64_t(s.largestPosition()) - s.min;
    return s.min + std::int32_t((span * offset + track / 2) / track);
}

namespace detail {

namespace {

enum Part { None = 0, ArrowStart, PageStart, Thumb, PageEnd, ArrowEnd };

bool isVertical(const Window& w, int bar) {
    if (bar == sb::Ctl) return (w.style() & sbs::Vert) != 0;
    return bar == sb::Vert;
}

// The bar's rectangle in window coordinates.
Rect barRect(const Window& w, int bar) {
    if (bar == sb::Ctl) return Rect(0, 0, w.rectInParent().width(), w.rectInParent().height());
    return windowBarRect(w, bar);
}

int thicknessOf(const Window& w, int bar, const Rect& r) {
    if (bar == sb::Ctl) return isVertical(w, bar) ? r.width() : r.height();
    return w.data().barThickness(bar);
}

ScrollBarLayout layoutOf(const Window& w, int bar) {
    const Rect r = barRect(w, bar);
    const bool v = isVertical(w, bar);
    ScrollBarState s = w.data().bars[bar];
    if (bar == sb::Ctl) s.enabled = w.isWindowEnabled();
    return scrollBarLayout(s, v ? r.height() : r.width(), thicknessOf(w, bar, r));
}

int partAt(const Window& w, int bar, Point p) {
    const Rect r = barRect(w, bar);
    if (!r.contains(p)) return None;
    const ScrollBarLayout l = layoutOf(w, bar);
    const int along = isVertical(w, bar) ? p.y - r.top : p.x - r.left;
    if (along < l.arrow) return ArrowStart;
    if (along >= l.length - l.arrow) return ArrowEnd;
    if (!l.thumbLength) return None;
    if (along < l.thumbStart) return PageStart;
    if (along < l.thumbStart + l.thumbLength) return Thumb;
    return PageEnd;
}

void notify(Window& w, int bar, int code, int pos) {
    const std::uintptr_t wp = makeLong(std::uint16_t(code), std::uint16_t(pos));
    const std::uint32_t id = isVertical(w, bar) ? msg::VScroll : msg::HScroll;
    if (bar == sb::Ctl) {
        if (Window* p = w.parent()) sendMessage(p, id, wp, std::intptr_t(w.handle()));
    } else {
        sendMessage(&w, id, wp, 0);
    }
}

int codeOf(int part) {
    switch (part) {
    case ArrowStart: return sb::LineUp;
    case PageStart: return sb::PageUp;
    case PageEnd: return sb::PageDown;
    case ArrowEnd: return sb::LineDown;
    default: return -1;
    }
}

void repeatProc(Window* w, std::uint32_t, std::uintptr_t, std::uint32_t) {
    if (w) scrollBarTimer(*w);
}

void refresh(Window& w, int bar) {
    if (bar == sb::Ctl) w.invalidate(false);
    if (Window* top = w.topLevelParent()) hostUpdate(*top);
}

Pixel px(int colour) { return pixelOf(sysColor(colour)); }

void fillRect(Bitmap& b, const Rect& r0, Pixel p) {
    const Rect r = Rect::intersection(r0, b.rect());
    for (int y = r.top; y < r.bottom; ++y) std::fill(b.row(y) + r.left, b.row(y) + r.right, p);
}

// A raised button face: light top-left, dark shadow bottom-right, as classic controls are.
void raised(Bitmap& b, const Rect& r) {
    fillRect(b, r, px(ColorBtnFace));
    if (r.width() < 2 || r.height() < 2) return;
    fillRect(b, {r.left, r.top, r.right - 1, r.top + 1}, px(Color3dLight));
    fillRect(b, {r.left, r.top, r.left + 1, r.bottom - 1}, px(Color3dLight));
    fillRect(b, {r.left, r.bottom - 1, r.right, r.bottom}, px(Color3dDkShadow));
    fillRect(b, {r.right - 1, r.top, r.right, r.bottom}, px(Color3dDkShadow));
    if (r.width() < 4 || r.height() < 4) return;
    fillRect(b, {r.left + 1, r.top + 1, r.right - 2, r.top + 2}, px(ColorBtnHighlight));
    fillRect(b, {r.left + 1, r.top + 1, r.left + 2, r.bottom - 2}, px(ColorBtnHighlight));
    fillRect(b, {r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, px(ColorBtnShadow));
    fillRect(b, {r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, px(ColorBtnShadow));
}

// A small triangle pointing along the bar: dir 0 up, 1 down, 2 left, 3 right.
void arrowGlyph(Bitmap& b, const Rect& r, int dir, bool enabled) {
    const Pixel ink = enabled ? px(ColorBtnText) : px(ColorGrayText);
    const Point c = r.centerPoint();
    const int n = std::max(1, std::min(r.width(), r.height()) / 4);
    for (int i = 0; i < n; ++i) {
        const int half = i;
        switch (dir) {
        case 0: fillRect(b, {c.x - half, c.y - n / 2 + i, c.x + half + 1, c.y - n / 2 + i + 1}, ink); break;
        case 1: fillRect(b, {c.x - half, c.y + n / 2 - i, c.x + half + 1, c.y + n / 2 - i + 1}, ink); break;
        case 2: fillRect(b, {c.x - n / 2 + i, c.y - half, c.x - n / 2 + i + 1, c.y + half + 1}, ink); break;
        default: fillRect(b, {c.x + n / 2 - i, c.y - half, c.x + n / 2 - i + 1, c.y + half + 1}, ink); break;
        }
    }
}

}  // namespace

Rect windowBarRect(const Window& w, int bar) {
    const auto& d = w.data();
    const int h = d.barThickness(sb::Horz), v = d.barThickness(sb::Vert);
    Rect inner(0, 0, d.rect.width(), d.rect.height());
    int inset = 0;
    if (d.parent && (d.style & ws::Border)) inset += 1;
    if (d.exStyle & wsx::ClientEdge) inset += 2;
    inner.top += d.menuBarHeight();
    inner.deflate(inset, inset);
    const bool hs = (d.style & ws::HScroll) != 0, vs = (d.style & ws::VScroll) != 0;
    if (bar == sb::Horz && hs)
        return {inner.left, inner.bottom - h, inner.right - (vs ? v : 0), inner.bottom};
    if (bar == sb::Vert && vs)
        return {inner.right - v, inner.top, inner.right, inner.bottom - (hs ? h : 0)};
    return {};
}

void drawScrollBar(Bitmap& target, const Rect& rect, const ScrollBarState& state, bool vertical,
                   int pressedPart) {
    if (rect.isEmpty()) return;
    const int length = vertical ? rect.height() : rect.width();
    const int thick = vertical ? rect.width() : rect.height();
    const ScrollBarLayout l = scrollBarLayout(state, length, thick);
    // The track: the classic half-tone of face and highlight.
    const Rect tr = Rect::intersection(rect, target.rect());
    for (int y = tr.top; y < tr.bottom; ++y)
        for (int x = tr.left; x < tr.right; ++x)
            target.row(y)[x] = ((x + y) & 1) ? px(ColorBtnHighlight) : px(ColorBtnFace);
    auto along = [&](int a, int b) {
        return vertical ? Rect(rect.left, rect.top + a, rect.right, rect.top + b)
                        : Rect(rect.left + a, rect.top, rect.left + b, rect.bottom);
    };
    const bool canScroll = state.enabled && state.canScroll();
    const Rect a1 = along(0, l.arrow), a2 = along(length - l.arrow, length);
    raised(target, a1);
    raised(target, a2);
    arrowGlyph(target, a1, vertical ? 0 : 2, canScroll && pressedPart != ArrowStart);
    arrowGlyph(target, a2, vertical ? 1 : 3, canScroll && pressedPart != ArrowEnd);
    if (l.thumbLength) raised(target, along(l.thumbStart, l.thumbStart + l.thumbLength));
}

void scrollBarPress(Window& w, int bar, Point p) {
    auto& d = w.data();
    if (bar != sb::Ctl && !d.bars[bar].enabled) return;
    const int part = partAt(w, bar, p);
    if (part == None) return;
    d.scrollTracking = bar;
    d.scrollPart = part;
    const Rect r = barRect(w, bar);
    const ScrollBarLayout l = layoutOf(w, bar);
    if (part == Thumb) {
        const int along = isVertical(w, bar) ? p.y - r.top : p.x - r.left;
        d.scrollGrab = along - l.thumbStart;
        d.bars[bar].tracking = true;
        d.bars[bar].trackPos = d.bars[bar].pos;
        refresh(w, bar);
        return;
    }
    const WindowWatch watch(&w);
    notify(w, bar, codeOf(part), 0);
    if (!watch.exists()) return;
    d.scrollTimer = true;
    w.setTimer(ScrollRepeatTimer, 400, repeatProc);
    refresh(w, bar);
}

void scrollBarMove(Window& w, Point p) {
    auto& d = w.data();
    const int bar = d.scrollTracking;
    if (bar < 0 || d.scrollPart != Thumb) return;
    const Rect r = barRect(w, bar);
    const ScrollBarLayout l = layoutOf(w, bar);
    const int along = isVertical(w, bar) ? p.y - r.top : p.x - r.left;
    const std::int32_t next = positionFromThumb(d.bars[bar], l, along - d.scrollGrab);
    if (next == d.bars[bar].trackPos) return;
    d.bars[bar].trackPos = next;
    const WindowWatch watch(&w);
    notify(w, bar, sb::ThumbTrack, next);
    if (watch.exists()) refresh(w, bar);
}

void scrollBarRelease(Window& w, Point) {
    auto& d = w.data();
    const int bar = d.scrollTracking;
    if (bar < 0) return;
    const int part = d.scrollPart;
    d.scrollTracking = -1;
    d.scrollPart = None;
    if (d.scrollTimer) {
        d.scrollTimer = false;
        w.killTimer(ScrollRepeatTimer);
    }
    const WindowWatch watch(&w);
    if (part == Thumb) {
        const std::int32_t at = d.bars[bar].trackPos;
        notify(w, bar, sb::ThumbPosition, at);
        if (!watch.exists()) return;
        d.bars[bar].tracking = false;
    }
    notify(w, bar, sb::EndScroll, 0);
    if (watch.exists()) refresh(w, bar);
}

void scrollBarTimer(Window& w) {
    auto& d = w.data();
    const int bar = d.scrollTracking;
    if (bar < 0 || !d.scrollTimer) return;
    w.setTimer(ScrollRepeatTimer, 50, repeatProc);
    const Point p = state().cursor - w.windowRect().topLeft();
    if (partAt(w, bar, p) != d.scrollPart) return;
    notify(w, bar, codeOf(d.scrollPart), 0);
}

std::intptr_t scrollBarControlProc(Window& w, Message& m) {
    switch (m.id) {
    case msg::LButtonDown:
    case msg::LButtonDblClk:
        scrollBarPress(w, sb::Ctl, pointFromLParam(m.lParam));
        return 0;
    case msg::Paint: {
        PaintStruct ps;
        w.beginPaint(ps);
        ScrollBarState s = w.data().bars[sb::Ctl];
        s.enabled = w.isWindowEnabled();
        drawScrollBar(w.surface(), w.clientRect(), s, isVertical(w, sb::Ctl),
                      w.data().scrollTracking == sb::Ctl ? w.data().scrollPart : 0);
        w.endPaint(ps);
        return 0;
    }
    case msg::Enable:
        w.invalidate(false);
        return 0;
    case msg::EraseBkgnd:
        return 1;
    default:
        return defWindowProc(w, m);
    }
}

}  // namespace detail

// ---- The window's scroll functions --------------------------------------------------------

int Window::setScrollInfo(int bar, const ScrollInfo& info, bool redraw) {
    if (bar < sb::Horz || bar > sb::Ctl) return 0;
    auto& d = *data_;
    ScrollBarState& s = d.bars[bar];
    const int pos = s.apply(info);
    if (!exists()) return pos;
    const bool shapeChanged = (info.mask & (sif::Range | sif::Page | sif::DisableNoScroll)) != 0;
    if (shapeChanged) {
        const bool can = s.canScroll();
        if (bar == sb::Ctl) {
            // A control is enabled exactly when it can scroll.
            if (!can && (info.mask & sif::DisableNoScroll)) enableWindow(false);
            else if (can && info.mask != sif::Page) enableWindow(true);
        } else {
            const std::uint32_t bit = bar == sb::Horz ? ws::HScroll : ws::VScroll;
            if (!can) {
                if (info.mask & sif::DisableNoScroll) {
                    s.enabled = false;
                    if (!(d.style & bit)) showScrollBar(bar, true);
                } else if (d.style & bit) {
                    showScrollBar(bar, false);
                }
            } else if (info.mask != sif::Page) {
                s.enabled = true;
                if (!(d.style & bit)) showScrollBar(bar, true);
            }
        }
    }
    if (redraw && exists()) detail::refresh(*this, bar);
    return pos;
}

bool Window::getScrollInfo(int bar, ScrollInfo& info) const {
    if (bar < sb::Horz || bar > sb::Ctl) return false;
    if (!(info.mask & sif::All)) return false;
    data_->bars[bar].fill(info);
    return true;
}

int Window::setScrollPos(int bar, int pos, bool redraw) {
    if (bar < sb::Horz || bar > sb::Ctl) return 0;
    const int old = data_->bars[bar].pos;
    ScrollInfo info;
    info.mask = sif::Pos;
    info.pos = pos;
    setScrollInfo(bar, info, redraw);
    return old;
}

int Window::scrollPos(int bar) const {
    if (bar < sb::Horz || bar > sb::Ctl) return 0;
    return data_->bars[bar].pos;
}

void Window::setScrollRange(int bar, int minPos, int maxPos, bool redraw) {
    ScrollInfo info;
    info.mask = sif::Range;
    info.min = minPos;
    info.max = maxPos;
    setScrollInfo(bar, info, redraw);
}

bool Window::showScrollBar(int bar, bool show) {
    if (bar == sb::Ctl) return showWindow(show ? sw::Show : sw::Hide), true;
    std::uint32_t bits = 0;
    if (bar == sb::Horz || bar == sb::Both) bits |= ws::HScroll;
    if (bar == sb::Vert || bar == sb::Both) bits |= ws::VScroll;
    auto& d = *data_;
    const std::uint32_t next = show ? (d.style | bits) : (d.style & ~bits);
    if (next == d.style) return true;
    d.style = next;
    if (exists()) detail::frameChanged(*this);
    return true;
}

bool Window::enableScrollBar(int bar, bool enable) {
    if (bar == sb::Ctl) return enableWindow(enable), true;
    if (bar == sb::Horz || bar == sb::Both) data_->bars[sb::Horz].enabled = enable;
    if (bar == sb::Vert || bar == sb::Both) data_->bars[sb::Vert].enabled = enable;
    if (exists()) detail::refresh(*this, bar);
    return true;
}

bool Window::initializeFlatScrollBars() {
    if (data_->flatBars) return false;
    data_->flatBars = true;
    data_->flatThickness[0] = sysMetric(MetricCyHScroll);
    data_->flatThickness[1] = sysMetric(MetricCxVScroll);
    return true;
}

void Window::uninitializeFlatScrollBars() {
    if (!data_->flatBars) return;
    data_->flatBars = false;
    if (exists() && (data_->style & (ws::HScroll | ws::VScroll))) detail::frameChanged(*this);
}

bool Window::setFlatScrollBarThickness(int bar, int thickness) {
    if (!data_->flatBars || thickness < 0) return false;
    bool changed = false;
    auto set = [&](int i) {
        if (data_->flatThickness[i] != thickness) changed = true;
        data_->flatThickness[i] = thickness;
    };
    if (bar == sb::Horz || bar == sb::Both) set(0);
    if (bar == sb::Vert || bar == sb::Both) set(1);
    if (changed && exists() && (data_->style & (ws::HScroll | ws::VScroll))) detail::frameChanged(*this);
    return true;
}

bool Window::hasFlatScrollBars() const { return data_->flatBars; }

bool ScrollBarControl::create(std::uint32_t style, const Rect& rect, Window* parent, std::uint32_t id) {
    return Window::create(ScrollBarClassName, "", style | ws::Child, rect, parent, id);
}

}  // namespace ui

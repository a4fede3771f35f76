#include "platform/ui/bitmap.h"
#include "platform/ui/colour.h"
#include "platform/ui/window.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

void fill(Bitmap& b, const Rect& r0, const Rect& clip, Pixel p) {
    const Rect r = Rect::intersection(Rect::intersection(r0, clip), b.rect());
    for (int y = r.top; y < r.bottom; ++y) std::fill(b.row(y) + r.left, b.row(y) + r.right, p);
}

// The platform's sunken client edge: shadow and dark shadow outside, highlight and light
// inside.
void clientEdge(Bitmap& b, const Rect& r, const Rect& clip) {
    const Pixel shadow = pixelOf(sysColor(ColorBtnShadow)), dark = pixelOf(sysColor(Color3dDkShadow));
    const Pixel light = pixelOf(sysColor(Color3dLight)), high = pixelOf(sysColor(ColorBtnHighlight));
    fill(b, {r.left, r.top, r.right, r.top + 1}, clip, shadow);
    fill(b, {r.left, r.top, r.left + 1, r.bottom}, clip, shadow);
    fill(b, {r.left, r.bottom - 1, r.right, r.bottom}, clip, high);
    fill(b, {r.right - 1, r.top, r.right, r.bottom}, clip, high);
    fill(b, {r.left + 1, r.top + 1, r.right - 1, r.top + 2}, clip, dark);
    fill(b, {r.left + 1, r.top + 1, r.left + 2, r.bottom - 1}, clip, dark);
    fill(b, {r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, clip, light);
    fill(b, {r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, clip, light);
}

// Draws w with its window rectangle's top-left at origin in target, clipped to clip.
void draw(const Window& w, Bitmap& target, Point origin, const Rect& clip) {
    const auto& d = w.data();
    const Rect whole = Rect(origin, d.rect.size());
    const Rect visible = Rect::intersection(whole, clip);
    if (visible.isEmpty()) return;
    // The menu bar's band; on a display Qt's menu bar is shown over it.
    if (const int mh = d.menuBarHeight())
        fill(target, {whole.left, whole.top, whole.right, whole.top + mh}, clip, pixelOf(sysColor(ColorMenu)));
    int inset = 0;
    if (d.parent && (d.style & ws::Border)) {
        const Pixel frame = pixelOf(sysColor(ColorWindowFrame));
        fill(target, {whole.left, whole.top, whole.right, whole.top + 1}, clip, frame);
        fill(target, {whole.left, whole.bottom - 1, whole.right, whole.bottom}, clip, frame);
        fill(target, {whole.left, whole.top, whole.left + 1, whole.bottom}, clip, frame);
        fill(target, {whole.right - 1, whole.top, whole.right, whole.bottom}, clip, frame);
        inset = 1;
    }
    if (d.exStyle & wsx::ClientEdge) {
        Rect e = whole;
        e.deflate(inset, inset);
        clientEdge(target, e, clip);
    }
    for (int bar : {sb::Horz, sb::Vert}) {
        const Rect r = detail::windowBarRect(w, bar);
        if (r.isEmpty()) continue;
        Bitmap part(r.width(), r.height());
        detail::drawScrollBar(part, part.rect(), d.bars[bar], bar == sb::Vert,
                              d.scrollTracking == bar ? d.scrollPart : 0);
        const Rect at = r.offsetted(origin);
        const Rect shown = Rect::intersection(at, clip);
        for (int y = shown.top; y < shown.bottom; ++y)
            std::memcpy(target.row(y) + shown.left, part.row(y - at.top) + (shown.left - at.left),
                        std::size_t(shown.width()) * sizeof(Pixel));
    }
    if ((d.style & ws::HScroll) && (d.style & ws::VScroll)) {
        const Rect h = detail::windowBarRect(w, sb::Horz), v = detail::windowBarRect(w, sb::Vert);
        fill(target, Rect(h.right, v.bottom, v.right, h.bottom).offsetted(origin), clip,
             pixelOf(sysColor(ColorBtnFace)));
    }
    const Rect ci = d.clientInWindow();
    const Point co = origin + ci.topLeft();
    const Rect clientClip = Rect::intersection(Rect(co, ci.size()), clip);
    const Bitmap& s = d.surface;
    const Rect shown = Rect::intersection(clientClip, Rect(co, s.size()));
    for (int y = shown.top; y < shown.bottom; ++y)
        std::memcpy(target.row(y) + shown.left, s.row(y - co.y) + (shown.left - co.x),
                    std::size_t(shown.width()) * sizeof(Pixel));
    for (auto it = d.children.rbegin(); it != d.children.rend(); ++it) {
        const Window& c = **it;
        if (!(c.style() & ws::Visible)) continue;
        draw(c, target, co + c.rectInParent().topLeft(), clientClip);
    }
}

}  // namespace

Bitmap renderWindow(const Window& window) {
    if (!window.exists()) return Bitmap();
    const Rect r = window.rectInParent();
    Bitmap out(r.width(), r.height());
    draw(window, out, {0, 0}, out.rect());
    return out;
}

}  // namespace ui

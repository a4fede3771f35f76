#include "platform/ui/dc.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int32_t floorMod(std::int32_t a, std::int32_t b) {
    const std::int32_t m = a % b;
    return m < 0 ? m + b : m;
}

Rect normalized(Rect r) { return r.normalize(); }

// Row spans of a shape, [left, right) on row top (rects of height 1) or whole rects.
using Spans = std::vector<Rect>;

void addSpan(Spans& spans, std::int32_t y, std::int32_t x0, std::int32_t x1) {
    if (x1 > x0) spans.emplace_back(x0, y, x1, y + 1);
}

// The pixels of a coverage map over `box` as row spans, each pixel once.
Spans spansOf(const std::vector<std::uint8_t>& cover, const Rect& box) {
    Spans spans;
    const std::int32_t w = box.width();
    for (std::int32_t y = 0; y < box.height(); ++y) {
        const std::uint8_t* row = cover.data() + std::size_t(y) * std::size_t(w);
        std::int32_t x = 0;
        while (x < w) {
            while (x < w && !row[x]) ++x;
            const std::int32_t start = x;
            while (x < w && row[x]) ++x;
            addSpan(spans, box.top + y, box.left + start, box.left + x);
        }
    }
    return spans;
}

// The inclusive column interval of an ellipse's row, for the ellipse inscribed in `box`:
// pixel (x, y) belongs when its centre lies inside. first > last when the row is empty.
struct RowInterval {
    std::int32_t first = 0;
    std::int32_t last = -1;
    bool empty() const { return last < first; }
};

__extension__ typedef __int128 Wide;

class EllipseRows {
public:
    explicit EllipseRows(const Rect& box) : box_(box) {}
    RowInterval row(std::int32_t y) const {
        RowInterval out{box_.left, box_.left - 1};
        if (box_.isEmpty() || y < box_.top || y >= box_.bottom) return out;
        const Wide w = box_.width(), h = box_.height();
        const Wide yy = 2 * Wide(y - box_.top) + 1 - h;
        const Wide limit = w * w * h * h - yy * yy * w * w;
        auto inside = [&](std::int64_t x) {
            const Wide xx = 2 * Wide(x - box_.left) + 1 - w;
            return xx * xx * h * h <= limit;
        };
        // Columns are symmetric about the centre and inside toward it: find the first one.
        std::int64_t lo = box_.left, hi = box_.left + (std::int64_t(box_.width()) - 1) / 2;
        if (!inside(hi)) return out;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (inside(mid)) hi = mid;
            else lo = mid + 1;
        }
        out.first = std::int32_t(lo);
        out.last = std::int32_t(std::int64_t(box_.left) + box_.right - 1 - lo);
        return out;
    }
    // Inside pixels whose four neighbours are inside too.
    RowInterval interior(std::int32_t y) const {
        const RowInterval r = row(y), up = row(y - 1), down = row(y + 1);
        if (r.empty() || up.empty() || down.empty()) return {0, -1};
        return {std::max({r.first + 1, up.first, down.first}),
                std::min({r.last - 1, up.last, down.last})};
    }

private:
    Rect box_;
};

// Spans of `outer` less `hole` on one row (both inclusive intervals).
void addDifference(Spans& spans, std::int32_t y, RowInterval outer, RowInterval hole) {
    if (outer.empty()) return;
    if (hole.empty() || hole.last < outer.first || hole.first > outer.last) {
        addSpan(spans, y, outer.first, outer.last + 1);
        return;
    }
    addSpan(spans, y, outer.first, hole.first);
    addSpan(spans, y, hole.last + 1, outer.last + 1);
}

int penWidth(const Pen& pen) { return std::max(pen.width, 1); }

constexpr Pixel kColourBits = 0x00FFFFFFu;

}  // namespace

DC::DC() { updateVisible(); }

DC::DC(Bitmap& target) : target_(&target) { updateVisible(); }

DC::DC(Bitmap& target, const Region& systemClip)
    : target_(&target), hasSystemClip_(true), systemClip_(systemClip) {
    updateVisible();
}

DC::~DC() = default;

void DC::updateVisible() {
    visible_ = target_ ? Region(target_->rect()) : Region();
    if (hasSystemClip_) visible_.combine(visible_, systemClip_, RegionOp::And);
    if (state_.hasClip) visible_.combine(visible_, state_.clip, RegionOp::And);
}

Bitmap* DC::selectBitmap(Bitmap* bitmap) {
    Bitmap* old = target_;
    target_ = bitmap;
    updateVisible();
    return old;
}

Pen DC::selectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush DC::selectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
Font DC::selectFont(const Font& font) { return std::exchange(state_.font, font); }

int DC::saveDC() {
    saved_.push_back(state_);
    return int(saved_.size());
}

bool DC::restoreDC(int saved) {
    if (saved_.empty() || saved == 0) return false;
    std::size_t level = std::size_t(saved);
    if (saved < 0) {
        if (std::size_t(-std::int64_t(saved)) > saved_.size()) return false;
        level = saved_.size() + 1 - std::size_t(-std::int64_t(saved));
    }
    if (level > saved_.size()) return false;
    state_ = saved_[level - 1];
    saved_.resize(level - 1);
    updateVisible();
    return true;
}

Point DC::setWindowOrg(Point origin) { return std::exchange(state_.windowOrg, origin); }

Point DC::offsetWindowOrg(std::int32_t dx, std::int32_t dy) {
    const Point old = state_.windowOrg;
    state_.windowOrg += Point{dx, dy};
    return old;
}

Point DC::setBrushOrg(Point origin) { return std::exchange(state_.brushOrg, origin); }

RegionKind DC::selectClipRgn(const Region* region) {
    if (!region) {
        state_.hasClip = false;
        state_.clip = Region();
    } else {
        state_.hasClip = true;
        state_.clip = *region;
    }
    updateVisible();
    return visible_.kind();
}

RegionKind DC::extSelectClipRgn(const Region* region, RegionOp op) {
    if (op == RegionOp::Copy || !region) {
        if (op != RegionOp::Copy && !region) return RegionError;
        return selectClipRgn(region);
    }
    // Without a clip of its own the DC's clip counts as its whole surface.
    Region current = state_.hasClip ? state_.clip
                                    : Region(target_ ? target_->rect() : Rect{});
    current.combine(current, *region, op);
    return selectClipRgn(&current);
}

RegionKind DC::intersectClipRect(const Rect& logical) {
    const Region r(toDevice(logical));
    return extSelectClipRgn(&r, RegionOp::And);
}

RegionKind DC::excludeClipRect(const Rect& logical) {
    const Region r(toDevice(normalized(logical)));
    return extSelectClipRgn(&r, RegionOp::Diff);
}

RegionKind DC::offsetClipRgn(std::int32_t dx, std::int32_t dy) {
    if (state_.hasClip) state_.clip.offset(dx, dy);
    updateVisible();
    return visible_.kind();
}

bool DC::getClipRgn(Region& out) const {
    if (!state_.hasClip) return false;
    out = state_.clip;
    return true;
}

RegionKind DC::getClipBox(Rect& logical) const {
    logical = visible_.box().offsetted(state_.windowOrg);
    return visible_.kind();
}

bool DC::ptVisible(Point logical) const { return visible_.contains(toDevice(logical)); }

bool DC::rectVisible(const Rect& logical) const {
    return visible_.intersects(toDevice(normalized(logical)));
}

ColorRef DC::setTextColor(ColorRef c) { return std::exchange(state_.textColor, c); }
ColorRef DC::setBkColor(ColorRef c) { return std::exchange(state_.bkColor, c); }

int DC::setBkMode(int mode) {
    if (mode != Transparent && mode != Opaque) return 0;
    return std::exchange(state_.bkMode, mode);
}

int DC::setROP2(int mode) {
    if (mode < r2::Black || mode > r2::White) return 0;
    return std::exchange(state_.rop2, mode);
}

int DC::setStretchBltMode(int mode) {
    if (mode < BlackOnWhite || mode > Halftone) return 0;
    return std::exchange(state_.stretchMode, mode);
}

template <class F>
void DC::forEachSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, F&& f) {
    // The bitmap's own bounds are checked again: it may have been resized under the DC.
    if (!target_ || x1 <= x0 || y < 0 || y >= target_->height()) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, target_->width());
    for (const Rect& r : visible_.rects()) {
        if (y < r.top) break;  // bands are sorted by top
        if (y >= r.bottom) continue;
        const std::int32_t a = std::max(x0, r.left), b = std::min(x1, r.right);
        if (a < b) f(target_->row(y), a, b);
    }
}

void DC::forEachVisibleSpan(const Rect& device, const SpanFn& f) {
    const Rect area = Rect::intersection(device, visible_.box());
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        forEachSpan(y, area.left, area.right,
                    [&](Pixel* row, std::int32_t a, std::int32_t b) { f(row, y, a, b); });
    }
}

Pixel DC::brushPixel(const Brush& brush, std::int32_t x, std::int32_t y) const {
    if (brush.style == BrushStyle::Pattern && brush.pattern) {
        const Bitmap& tile = *brush.pattern;
        const Pixel p = tile.row(floorMod(y - state_.brushOrg.y, tile.height()))
            [floorMod(x - state_.brushOrg.x, tile.width())];
        if (!brush.monochrome) return p;
        return pixelOf((p & kColourBits) == 0 ? state_.textColor : state_.bkColor);
    }
    return pixelOf(brush.color);
}

void DC::fillDeviceRect(const Rect& device, const Brush& brush, Rop2Fn fn) {
    if (brush.isNull()) return;
    const Rect area = Rect::intersection(device, visible_.box());
    if (area.isEmpty()) return;
    const bool solid = brush.style != BrushStyle::Pattern || !brush.pattern;
    const Pixel colour = pixelOf(brush.color);
    if (solid && fn == rop2Function(r2::CopyPen)) {
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            forEachSpan(y, area.left, area.right, [&](Pixel* row, std::int32_t a, std::int32_t b) {
                std::fill(row + a, row + b, colour);
            });
        }
        return;
    }
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        forEachSpan(y, area.left, area.right, [&](Pixel* row, std::int32_t a, std::int32_t b) {
            for (std::int32_t x = a; x < b; ++x) {
                row[x] = fn(solid ? colour : brushPixel(brush, x, y), row[x]);
            }
        });
    }
}

void DC::penSpans(const std::vector<Rect>& deviceSpans) {
    const Rop2Fn fn = rop2Function(state_.rop2);
    const Pixel colour = pixelOf(state_.pen.color);
    for (const Rect& s : deviceSpans) {
        for (std::int32_t y = s.top; y < s.bottom; ++y) {
            forEachSpan(y, s.left, s.right, [&](Pixel* row, std::int32_t a, std::int32_t b) {
                for (std::int32_t x = a; x < b; ++x) row[x] = fn(colour, row[x]);
            });
        }
    }
}

Point DC::moveTo(Point p) { return std::exchange(state_.position, p); }

void DC::drawLineDevice(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    const std::int64_t dx = bx - ax, dy = by - ay;
    const std::int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0 || state_.pen.isNull() || visible_.isEmpty()) return;
    const bool alternate = state_.pen.style == PenStyle::Alternate;
    const int w = alternate ? 1 : penWidth(state_.pen);
    const std::int32_t lo = -(w / 2), hi = lo + w;
    // Only the steps whose major coordinate can touch the visible box are walked.
    Rect reach = visible_.box();
    reach.inflate(w, w);
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t start = xMajor ? ax : ay;
    const std::int64_t step = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t near = xMajor ? reach.left : reach.top;
    const std::int64_t far = xMajor ? reach.right : reach.bottom;
    std::int64_t first = 0, last = n;  // steps [first, last)
    if (step > 0) {
        first = std::max<std::int64_t>(first, near - start);
        last = std::min<std::int64_t>(last, far - start);
    } else {
        first = std::max<std::int64_t>(first, start - far + 1);
        last = std::min<std::int64_t>(last, start - near + 1);
    }
    // Pixel i of n (the end point, i = n, is left out): the major axis steps by one, the
    // minor one is the exact position rounded, a half toward the smaller coordinate (the
    // platform's diamond rule: of two pixels the line passes midway between, the upper one,
    // or the left one for a steep line), so a line covers the same pixels both ways.
    std::vector<Point> points;
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < last; ++i) {
        if (alternate && (i & 1)) continue;
        const std::int64_t px = ax - floorDiv(n - 2 * i * dx, 2 * n);
        const std::int64_t py = ay - floorDiv(n - 2 * i * dy, 2 * n);
        if (px < reach.left || px >= reach.right || py < reach.top || py >= reach.bottom) continue;
        points.push_back({std::int32_t(px), std::int32_t(py)});
    }
    if (points.empty()) return;
    Spans spans;
    if (w == 1) {
        for (Point p : points) addSpan(spans, p.y, p.x, p.x + 1);
    } else {
        // A square of the pen's width around each pixel, every covered pixel taken once.
        Rect box{points.front(), Size{1, 1}};
        for (Point p : points) box = Rect::bounding(box, Rect{p, Size{1, 1}});
        box = Rect{box.left + lo, box.top + lo, box.right - 1 + hi, box.bottom - 1 + hi};
        std::vector<std::uint8_t> cover(std::size_t(box.width()) * std::size_t(box.height()), 0);
        for (Point p : points) {
            for (std::int32_t y = p.y + lo; y < p.y + hi; ++y) {
                std::uint8_t* row = cover.data() + std::size_t(y - box.top) * std::size_t(box.width());
                std::fill(row + (p.x + lo - box.left), row + (p.x + hi - box.left), std::uint8_t(1));
            }
        }
        spans = spansOf(cover, box);
    }
    penSpans(spans);
}

bool DC::lineTo(Point p) {
    const Point o = state_.windowOrg;
    drawLineDevice(std::int64_t(state_.position.x) - o.x, std::int64_t(state_.position.y) - o.y,
                   std::int64_t(p.x) - o.x, std::int64_t(p.y) - o.y);
    state_.position = p;
    return true;
}

bool DC::polyline(const std::vector<Point>& points) {
    if (points.size() < 2) return false;
    const Point saved = state_.position;
    state_.position = points.front();
    for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i]);
    state_.position = saved;
    return true;
}

bool DC::rectangle(const Rect& logical) {
    const Rect box = toDevice(normalized(logical));
    if (state_.pen.isNull()) {
        // Without a pen the platform fills one pixel less on the right and the bottom.
        fillDeviceRect({box.left, box.top, box.right - 1, box.bottom - 1}, state_.brush,
                       rop2Function(state_.rop2));
        return true;
    }
    if (box.isEmpty()) return true;
    const int w = std::min({penWidth(state_.pen), (box.width() + 1) / 2, (box.height() + 1) / 2});
    Rect inner = box;
    inner.deflate(w, w);
    Spans pen;
    const Rect rows = Rect::intersection(box, visible_.box());
    for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
        if (y < inner.top || y >= inner.bottom || inner.isEmpty()) {
            addSpan(pen, y, std::max(box.left, rows.left), std::min(box.right, rows.right));
        } else {
            addSpan(pen, y, box.left, inner.left);
            addSpan(pen, y, inner.right, box.right);
        }
    }
    penSpans(pen);
    if (!inner.isEmpty()) fillDeviceRect(inner, state_.brush, rop2Function(state_.rop2));
    return true;
}

bool DC::ellipse(const Rect& logical) {
    Rect box = toDevice(normalized(logical));
    const Rop2Fn fn = rop2Function(state_.rop2);
    Rect fillBox = box;
    Spans pen;
    if (state_.pen.isNull()) {
        fillBox = {box.left, box.top, box.right - 1, box.bottom - 1};
    } else {
        const int w = penWidth(state_.pen);
        fillBox.deflate(w - 1, w - 1);
        const EllipseRows outer(box), hole(fillBox);
        const Rect rows = Rect::intersection(box, visible_.box());
        for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
            addDifference(pen, y, outer.row(y),
                          fillBox.isEmpty() ? RowInterval{0, -1} : hole.interior(y));
        }
        penSpans(pen);
    }
    if (fillBox.isEmpty() || state_.brush.isNull()) return true;
    const EllipseRows inside(fillBox);
    const Rect rows = Rect::intersection(fillBox, visible_.box());
    for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
        const RowInterval r = state_.pen.isNull() ? inside.row(y) : inside.interior(y);
        if (!r.empty()) fillDeviceRect({r.first, y, r.last + 1, y + 1}, state_.brush, fn);
    }
    return true;
}

ColorRef DC::setPixel(Point p, ColorRef c) {
    const Point d = toDevice(p);
    if (!target_ || !visible_.contains(d) || !target_->rect().contains(d)) return InvalidColor;
    target_->row(d.y)[d.x] = pixelOf(c);
    return c & kColourBits;
}

ColorRef DC::getPixel(Point p) const {
    const Point d = toDevice(p);
    if (!target_ || !visible_.contains(d) || !target_->rect().contains(d)) return InvalidColor;
    return colorOf(target_->row(d.y)[d.x]);
}

void DC::fillRect(const Rect& r, const Brush& brush) {
    fillDeviceRect(toDevice(r), brush, rop2Function(r2::CopyPen));
}

void DC::fillSolidRect(const Rect& r, ColorRef c) {
    setBkColor(c);
    fillDeviceRect(toDevice(normalized(r)), Brush::solid(c), rop2Function(r2::CopyPen));
}

void DC::frameRect(const Rect& r, const Brush& brush) {
    if (r.isEmpty()) return;
    const Rect d = toDevice(r);
    const Rop2Fn copy = rop2Function(r2::CopyPen);
    fillDeviceRect({d.left, d.top, d.right, d.top + 1}, brush, copy);
    if (d.height() > 1) fillDeviceRect({d.left, d.bottom - 1, d.right, d.bottom}, brush, copy);
    fillDeviceRect({d.left, d.top + 1, d.left + 1, d.bottom - 1}, brush, copy);
    if (d.width() > 1) fillDeviceRect({d.right - 1, d.top + 1, d.right, d.bottom - 1}, brush, copy);
}

void DC::invertRect(const Rect& r) {
    if (!r.isEmpty()) patBlt(r.left, r.top, r.width(), r.height(), rop::DstInvert);
}

void DC::draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
    const std::int32_t x = r.left, y = r.top, cx = r.width(), cy = r.height();
    fillSolidRect(x, y, cx - 1, 1, topLeft);
    fillSolidRect(x, y, 1, cy - 1, topLeft);
    fillSolidRect(x + cx, y, -1, cy, bottomRight);
    fillSolidRect(x, y + cy, cx, -1, bottomRight);
}

void DC::drawFocusRect(const Rect& r) {
    if (r.isEmpty()) return;
    const Rect d = toDevice(r);
    auto dotted = [&](const Rect& edgeRect) {
        for (std::int32_t y = edgeRect.top; y < edgeRect.bottom; ++y) {
            forEachSpan(y, edgeRect.left, edgeRect.right, [&](Pixel* row, std::int32_t a, std::int32_t b) {
                for (std::int32_t x = a; x < b; ++x) {
                    if (((x + y) & 1) == 0) row[x] ^= kColourBits;
                }
            });
        }
    };
    dotted({d.left, d.top, d.right, d.top + 1});
    if (d.height() > 1) dotted({d.left, d.bottom - 1, d.right, d.bottom});
    dotted({d.left, d.top + 1, d.left + 1, d.bottom - 1});
    if (d.width() > 1) dotted({d.right - 1, d.top + 1, d.right, d.bottom - 1});
}

bool DC::drawFrameControl(const Rect& r, unsigned type, unsigned state) {
    if (type != dfc::Scroll || state != dfc::ScrollSizeGrip) return false;
    // The grip: three ridges across the bottom-right corner, each a highlight line above
    // two shadow lines, on the button face.
    const Rect d = toDevice(r);
    const Pixel face = pixelOf(sysColor(ColorBtnFace));
    const Pixel shadow = pixelOf(sysColor(ColorBtnShadow));
    const Pixel light = pixelOf(sysColor(ColorBtnHighlight));
    for (std::int32_t y = d.top; y < d.bottom; ++y) {
        forEachSpan(y, d.left, d.right, [&](Pixel* row, std::int32_t a, std::int32_t b) {
            for (std::int32_t x = a; x < b; ++x) {
                const std::int32_t u = (d.right - 1 - x) + (d.bottom - 1 - y);
                Pixel p = face;
                if (u >= 1 && u <= 11) p = (u % 4 == 3) ? light : (u % 4 == 0 ? face : shadow);
                row[x] = p;
            }
        });
    }
    return true;
}

bool DC::patBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t rop3) {
    const Rect r = normalized(Rect{x, y, x + w, y + h});
    return transfer(r.left, r.top, r.width(), r.height(), nullptr, {}, rop3, nullptr, {}, rop3);
}

bool DC::bitBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const DC& src,
                std::int32_t sx, std::int32_t sy, std::uint32_t rop3) {
    const Point s = src.toDevice(Point{sx, sy});
    return transfer(x, y, w, h, src.target_, Rect{s, Size{w, h}}, rop3, nullptr, {}, rop3);
}

bool DC::maskBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const DC& src,
                 std::int32_t sx, std::int32_t sy, const Bitmap& mask, std::int32_t mx,
                 std::int32_t my, std::uint32_t rop4) {
    const std::uint32_t fore = rop4 & 0x00FFFFFFu;
    const std::uint32_t back = (rop4 >> 8) & 0x00FF0000u;
    const Point s = src.toDevice(Point{sx, sy});
    return transfer(x, y, w, h, src.target_, Rect{s, Size{w, h}}, fore, &mask, {mx, my}, back);
}

bool DC::transfer(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  const Bitmap* source, const Rect& sourceDevice, std::uint32_t rop3,
                  const Bitmap* mask, Point maskOrigin, std::uint32_t backRop3) {
    if (w <= 0 || h <= 0) return false;
    const bool needSource = rop::usesSource(rop3) || (mask && rop::usesSource(backRop3));
    if (needSource && !source) return false;
    const Rop3Fn fore = rop3Function(rop3);
    const Rop3Fn back = rop3Function(backRop3);
    const bool needPattern = rop::usesPattern(rop3) || (mask && rop::usesPattern(backRop3));
    if (!target_) return true;
    if (needPattern && state_.brush.isNull()) return true;  // a hollow pattern paints nothing
    const Point d0 = toDevice(Point{x, y});
    const Rect area = Rect::intersection(Rect{d0, Size{w, h}}, visible_.box());
    if (area.isEmpty()) return true;
    // Read the source first: it may be this very surface, overlapping the destination.
    const std::int32_t aw = area.width();
    std::vector<Pixel> copy;
    std::vector<std::uint8_t> present;
    if (needSource) {
        copy.assign(std::size_t(aw) * std::size_t(area.height()), 0);
        present.assign(copy.size(), 0);
        for (std::int32_t y1 = area.top; y1 < area.bottom; ++y1) {
            const std::int64_t syy = std::int64_t(sourceDevice.top) + (y1 - d0.y);
            if (syy < 0 || syy >= source->height()) continue;
            for (std::int32_t x1 = area.left; x1 < area.right; ++x1) {
                const std::int64_t sxx = std::int64_t(sourceDevice.left) + (x1 - d0.x);
                if (sxx < 0 || sxx >= source->width()) continue;
                const std::size_t k = std::size_t(y1 - area.top) * std::size_t(aw) + std::size_t(x1 - area.left);
                copy[k] = source->row(std::int32_t(syy))[sxx];
                present[k] = 1;
            }
        }
    }
    for (std::int32_t dy = area.top; dy < area.bottom; ++dy) {
        forEachSpan(dy, area.left, area.right, [&](Pixel* row, std::int32_t a, std::int32_t b) {
            for (std::int32_t dx = a; dx < b; ++dx) {
                const std::size_t k = std::size_t(dy - area.top) * std::size_t(aw) + std::size_t(dx - area.left);
                if (needSource && !present[k]) continue;
                const Pixel s = needSource ? copy[k] : 0;
                const Pixel p = needPattern ? brushPixel(state_.brush, dx, dy) : 0;
                Rop3Fn fn = fore;
                if (mask) {
                    const Pixel m = mask->pixel(maskOrigin.x + (dx - d0.x), maskOrigin.y + (dy - d0.y));
                    if ((m & kColourBits) == 0) fn = back;
                }
                row[dx] = fn(p, s, row[dx]);
            }
        });
    }
    return true;
}

}  // namespace ui

#pragma once
// Window-system geometry: 32-bit points, sizes and rectangles with the platform's rules.
// A rectangle holds left, top, right and bottom; right and bottom are exclusive, so
// (0, 0, 4, 3) covers columns 0..3 and rows 0..2. A rectangle is empty when it has no
// area (right <= left or bottom <= top); the operations below follow the window system's
// arithmetic exactly, including its answers for empty and inverted rectangles.

#include <algorithm>
#include <cstdint>

namespace ui {

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;

    constexpr Size() = default;
    constexpr Size(std::int32_t w, std::int32_t h) : cx(w), cy(h) {}
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(std::int32_t px, std::int32_t py) : x(px), y(py) {}
    friend constexpr bool operator==(const Point&, const Point&) = default;
    constexpr Point& operator+=(Point d) { x += d.x; y += d.y; return *this; }
    constexpr Point& operator-=(Point d) { x -= d.x; y -= d.y; return *this; }
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator-(Point a) { return {-a.x, -a.y}; }
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b) {}
    constexpr Rect(Point topLeft, Size size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}
    constexpr Rect(Point topLeft, Point bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    constexpr Size size() const { return {width(), height()}; }
    constexpr Point topLeft() const { return {left, top}; }
    constexpr Point bottomRight() const { return {right, bottom}; }
    // Rounded toward zero, as the platform's centre point is.
    constexpr Point centerPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }

    // No area: also true for inverted rectangles.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // All four coordinates zero.
    constexpr bool isNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Left and top inclusive, right and bottom exclusive.
    constexpr bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    constexpr Rect& offset(std::int32_t dx, std::int32_t dy) {
        left += dx; right += dx; top += dy; bottom += dy;
        return *this;
    }
    constexpr Rect& offset(Point d) { return offset(d.x, d.y); }
    constexpr Rect offsetted(Point d) const { Rect r = *this; r.offset(d); return r; }
    constexpr Rect& inflate(std::int32_t dx, std::int32_t dy) {
        left -= dx; right += dx; top -= dy; bottom += dy;
        return *this;
    }
    constexpr Rect& deflate(std::int32_t dx, std::int32_t dy) { return inflate(-dx, -dy); }
    constexpr Rect& moveTo(Point p) {
        const std::int32_t w = width(), h = height();
        left = p.x; top = p.y; right = p.x + w; bottom = p.y + h;
        return *this;
    }
    constexpr Rect& normalize() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        return *this;
    }

    // The platform's intersection: the empty rectangle (0, 0, 0, 0) when the two do not
    // overlap or either is empty.
    static constexpr Rect intersection(const Rect& a, const Rect& b) {
        Rect r(std::max(a.left, b.left), std::max(a.top, b.top),
               std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if (a.isEmpty() || b.isEmpty() || r.isEmpty()) return {};
        return r;
    }
    // The platform's union: an empty operand is ignored; two empty ones give (0, 0, 0, 0).
    static constexpr Rect bounding(const Rect& a, const Rect& b) {
        if (a.isEmpty()) return b.isEmpty() ? Rect{} : b;
        if (b.isEmpty()) return a;
        return {std::min(a.left, b.left), std::min(a.top, b.top),
                std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    }
    constexpr bool intersects(const Rect& b) const { return !intersection(*this, b).isEmpty(); }
};

}  // namespace ui

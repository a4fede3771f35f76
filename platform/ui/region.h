#pragma once
// Regions as the window system keeps them: a set of non-overlapping rectangles in
// y-x bands (rows of equal top and bottom, sorted by left edge, neighbouring bands with
// the same spans merged). The form is canonical, so two regions covering the same pixels
// hold the same rectangles and compare equal. Used for clipping, update regions and
// scrolling a window's pixels.

#include "platform/ui/geometry.h"

#include <vector>

namespace ui {

// Combine modes, with the platform's numbers.
enum class RegionOp : int { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5 };

// What a region operation reports, with the platform's numbers.
enum RegionKind : int { RegionError = 0, NullRegion = 1, SimpleRegion = 2, ComplexRegion = 3 };

class Region {
public:
    Region() = default;
    // An empty or inverted rectangle gives the empty region.
    explicit Region(const Rect& r);
    static Region fromRects(const std::vector<Rect>& rects);  // their union

    bool isEmpty() const { return rects_.empty(); }
    RegionKind kind() const;
    // The bounding box; (0, 0, 0, 0) for the empty region.
    Rect box() const;
    bool contains(Point p) const;
    // True when some pixel of r lies in the region.
    bool intersects(const Rect& r) const;
    const std::vector<Rect>& rects() const { return rects_; }

    // this = a op b (either may be *this); Copy takes a. Returns the kind of the result.
    RegionKind combine(const Region& a, const Region& b, RegionOp op);
    RegionKind offset(std::int32_t dx, std::int32_t dy);
    RegionKind offset(Point d) { return offset(d.x, d.y); }

    static Region intersection(const Region& a, const Region& b);
    static Region unite(const Region& a, const Region& b);
    static Region difference(const Region& a, const Region& b);

    friend bool operator==(const Region&, const Region&) = default;

private:
    std::vector<Rect> rects_;
};

}  // namespace ui

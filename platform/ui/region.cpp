#include "platform/ui/region.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {

using Span = std::pair<std::int32_t, std::int32_t>;  // [first, second)

// The spans of a banded region over the row band [top, bottom): the bands of a canonical
// region never straddle the band edges we ask for, since those come from both inputs.
void spansIn(const std::vector<Rect>& rects, std::int32_t top, std::int32_t bottom,
             std::vector<Span>& out) {
    out.clear();
    for (const Rect& r : rects) {
        if (r.top <= top && r.bottom >= bottom) out.emplace_back(r.left, r.right);
    }
}

bool keep(RegionOp op, bool inA, bool inB) {
    switch (op) {
    case RegionOp::And: return inA && inB;
    case RegionOp::Or: return inA || inB;
    case RegionOp::Xor: return inA != inB;
    case RegionOp::Diff: return inA && !inB;
    case RegionOp::Copy: return inA;
    }
    return false;
}

// One-dimensional combination of two sorted, disjoint span lists.
void combineSpans(const std::vector<Span>& a, const std::vector<Span>& b, RegionOp op,
                  std::vector<Span>& out) {
    out.clear();
    std::vector<std::int32_t> xs;
    xs.reserve(2 * (a.size() + b.size()));
    for (const Span& s : a) { xs.push_back(s.first); xs.push_back(s.second); }
    for (const Span& s : b) { xs.push_back(s.first); xs.push_back(s.second); }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    auto inside = [](const std::vector<Span>& spans, std::int32_t x) {
        for (const Span& s : spans) {
            if (x >= s.first && x < s.second) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!keep(op, inside(a, xs[i]), inside(b, xs[i]))) continue;
        if (!out.empty() && out.back().second == xs[i]) out.back().second = xs[i + 1];
        else out.emplace_back(xs[i], xs[i + 1]);
    }
}

// Generic banded combination: cut both regions at every band edge of either, combine each
// band's spans, then merge a band into the one above when their spans are the same.
std::vector<Rect> combineRects(const std::vector<Rect>& a, const std::vector<Rect>& b,
                               RegionOp op) {
    std::vector<std::int32_t> ys;
    for (const Rect& r : a) { ys.push_back(r.top); ys.push_back(r.bottom); }
    for (const Rect& r : b) { ys.push_back(r.top); ys.push_back(r.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<Rect> out;
    std::vector<Span> sa, sb, sr, previous;
    std::size_t previousStart = 0;
    std::int32_t previousBottom = 0;
    bool havePrevious = false;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const std::int32_t top = ys[i], bottom = ys[i + 1];
        spansIn(a, top, bottom, sa);
        spansIn(b, top, bottom, sb);
        combineSpans(sa, sb, op, sr);
        if (sr.empty()) { havePrevious = false; continue; }
        if (havePrevious && previousBottom == top && sr == previous) {
            for (std::size_t k = previousStart; k < out.size(); ++k) out[k].bottom = bottom;
        } else {
            previousStart = out.size();
            for (const Span& s : sr) out.emplace_back(s.first, top, s.second, bottom);
            previous = sr;
        }
        previousBottom = bottom;
        havePrevious = true;
    }
    return out;
}

}  // namespace

Region::Region(const Rect& r) {
    if (!r.isEmpty()) rects_.push_back(r);
}

Region Region::fromRects(const std::vector<Rect>& rects) {
    Region result;
    for (const Rect& r : rects) result.combine(result, Region(r), RegionOp::Or);
    return result;
}

RegionKind Region::kind() const {
    if (rects_.empty()) return NullRegion;
    return rects_.size() == 1 ? SimpleRegion : ComplexRegion;
}

Rect Region::box() const {
    if (rects_.empty()) return {};
    Rect b = rects_.front();
    for (const Rect& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::contains(Point p) const {
    return std::any_of(rects_.begin(), rects_.end(), [p](const Rect& r) { return r.contains(p); });
}

bool Region::intersects(const Rect& q) const {
    return std::any_of(rects_.begin(), rects_.end(),
                       [&q](const Rect& r) { return r.intersects(q); });
}

RegionKind Region::combine(const Region& a, const Region& b, RegionOp op) {
    if (op == RegionOp::Copy) {
        rects_ = a.rects_;
    } else {
        rects_ = combineRects(a.rects_, b.rects_, op);
    }
    return kind();
}

RegionKind Region::offset(std::int32_t dx, std::int32_t dy) {
    for (Rect& r : rects_) r.offset(dx, dy);
    return kind();
}

Region Region::intersection(const Region& a, const Region& b) {
    Region r;
    r.combine(a, b, RegionOp::And);
    return r;
}

Region Region::unite(const Region& a, const Region& b) {
    Region r;
    r.combine(a, b, RegionOp::Or);
    return r;
}

Region Region::difference(const Region& a, const Region& b) {
    Region r;
    r.combine(a, b, RegionOp::Diff);
    return r;
}

}  // namespace ui

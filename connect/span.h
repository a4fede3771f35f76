#pragma once
// A half-open range of frame numbers [first, last).

namespace My {

struct Span {
    int first = 0;
    int last = 0;

    constexpr Span() = default;
    constexpr Span(int f, int l) : first(f), last(l) {}

    constexpr int length() const { return last - first; }
    constexpr bool empty() const { return last <= first; }
    constexpr bool contains(int frame) const { return first <= frame && frame < last; }

    friend constexpr bool operator==(const Span&, const Span&) = default;
};

} // namespace My

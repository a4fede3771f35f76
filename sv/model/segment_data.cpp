/*
 * Stores and slices the per-frame transformations around a key frame, and supplies the affine
 * power and guarded inverse for working with them. Both lists grow outwards from the key frame, so
 * a slice is a prefix of each and the covered span follows from their sizes alone.
 */
#include "sv/model/segment_data.h"

#include <algorithm>
#include <cmath>

SVSegmentData::SVSegmentData(const SVSegmentData& other, int lo, int hi)
{
    // lo is widened before negation because -INT_MIN overflows an int. With lo -2 and hi 3 this
    // keeps key - 1 and key - 2 backward, and key to key + 2 forward.
    const std::size_t nb = std::min<std::size_t>(other.backward.size(), lo < 0 ? static_cast<std::size_t>(-(long long)lo) : 0u);
    const std::size_t nf = std::min<std::size_t>(other.forward.size(), hi > 0 ? static_cast<std::size_t>(hi) : 0u);
    backward.assign(other.backward.begin(), other.backward.begin() + static_cast<std::ptrdiff_t>(nb));
    forward.assign(other.forward.begin(), other.forward.begin() + static_cast<std::ptrdiff_t>(nf));
}

void SVSegmentData::Reset()
{
    backward.clear();
    forward.assign(1, Affine::identity());
}

void SVSegmentData::EnsureKey()
{
    // A slice with hi 0 leaves forward empty, without even the key frame.
    if (forward.empty())
        forward.push_back(Affine::identity());
}

My::Span SVSegmentData::GetSpan(int key) const
{
    // With key 10, two backward and four forward entries the span is [8, 14).
    return My::Span(key - static_cast<int>(backward.size()), key + static_cast<int>(forward.size()));
}

namespace SV {

types::basic_affine<double> AffinePower(const types::basic_affine<double>& base, long long p)
{
    types::basic_affine<double> result;
    if (p < 1)
        return result;
    types::basic_affine<double> square = base;
    // For p = 5 (binary 101) the result takes base, skips base^2, then takes base^4.
    while (p > 0) {
        if (p & 1)
            result = result * square;
        p >>= 1;
        if (p > 0)
            square = square * square;
    }
    return result;
}

types::basic_affine<double> InverseOrIdentity(const types::basic_affine<double>& t)
{
    const double det = t.determinant();
    if (det == 0 || !std::isfinite(det))
        return types::basic_affine<double>();
    const types::basic_affine<double> inv = t.inverse();
    // A tiny nonzero determinant can still overflow the division, so the result is checked too.
    if (!std::isfinite(inv.x) || !std::isfinite(inv.y) || !std::isfinite(inv.xx) || !std::isfinite(inv.xy) ||
        !std::isfinite(inv.yx) || !std::isfinite(inv.yy))
        return types::basic_affine<double>();
    return inv;
}

} // namespace SV

#include "sv/merge/mask_warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace merge {

namespace {

void CopyMask(const Mask& src, Mask& dst)
{
    dst.Resize(src.width, src.height, 4);
    if (dst.stride == src.stride && dst.topdown == src.topdown) {
        if (dst.size)
            std::memcpy(dst.block, src.block, dst.size);
        return;
    }
    for (std::uint32_t y = 0; y < src.height; ++y)
        std::memcpy(dst.rows[y], src.rows[y], src.RowBytes());
}

// Walks the destination raster; bit(x, y, out) tells the bit of a pixel or
// false where it lies outside.
template <class S, class F>
void Walk(S s, Mask& dst, F&& bit)
{
    for (std::uint32_t y = 0; y < dst.height; ++y) {
        s.RowStart(y);
        for (std::uint32_t x = 0; x < dst.width; ++x) {
            bool b = false;
            dst.Set(x, y, bit(s, x, y, b) && b);
            s.Advance();
        }
    }
}

// The smallest box [x0, x1] x [y0, y1] (inclusive) holding every set bit of
// the mask; false when none is set. Padding bits do not count.
bool SetBitBox(const Mask& m, std::uint32_t& x0, std::uint32_t& y0, std::uint32_t& x1, std::uint32_t& y1)
{
    const std::size_t bytes = m.RowBytes();
    const unsigned tail = m.width % 8u;
    const unsigned char last_mask = tail == 0 ? 0xFFu : static_cast<unsigned char>(0xFFu << (8u - tail));
    bool any = false;
    for (std::uint32_t y = 0; y < m.height; ++y) {
        const unsigned char* row = m.rows[y];
        std::size_t first = bytes, end = 0;
        for (std::size_t b = 0; b < bytes; ++b) {
            const unsigned char v = b + 1 == bytes ? static_cast<unsigned char>(row[b] & last_mask) : row[b];
            if (v != 0) {
                first = first == bytes ? b : first;
                end = b + 1;
            }
        }
        if (first == bytes)
            continue;
        const unsigned char fv = first + 1 == bytes ? static_cast<unsigned char>(row[first] & last_mask) : row[first];
        const unsigned char lv = end == bytes ? static_cast<unsigned char>(row[end - 1] & last_mask) : row[end - 1];
        const auto lo = static_cast<std::uint32_t>(first * 8 + std::size_t(__builtin_clz(unsigned(fv)) - 24));
        const auto hi = static_cast<std::uint32_t>((end - 1) * 8 + 7 - std::size_t(__builtin_ctz(unsigned(lv))));
        if (!any) {
            x0 = lo, x1 = hi, y0 = y;
            any = true;
        }
        x0 = lo < x0 ? lo : x0;
        x1 = hi > x1 ? hi : x1;
        y1 = y;
    }
    return any;
}

// How far n steps of SourcePosition::Advance can carry a position away from
// p0 + n * step: each step rounds once to double and once to float, by at
// most one float ulp of the largest value met. Infinite (nothing can be
// ruled out) when that is not known.
double Drift(float p0, double step, std::uint32_t n)
{
    const double start = p0;
    const double far = std::max(std::fabs(start), std::fabs(start + double(n) * step)) + std::fabs(step) + 1.0;
    // Up to 2^22 steps the drift stays below far, so every value met lies
    // within 2 * far.
    if (!std::isfinite(far) || n >= (1u << 22))
        return std::numeric_limits<double>::infinity();
    return double(n) * std::ldexp(1.0, std::ilogb(2.0 * far) - 23);
}

// The steps k in [0, n] at which positions p0 + k * step, each off by up to
// drift, can lie in [lo, hi]: [first, last], empty when first > last. Wider
// by a step on either side than the exact bounds.
void StepsWithin(float p0, double step, std::uint32_t n, double drift, double lo, double hi, std::int64_t& first,
                 std::int64_t& last)
{
    const double a = double(p0), l = lo - drift, h = hi + drift;
    if (!(drift < std::numeric_limits<double>::infinity()) || !std::isfinite(a) || !std::isfinite(step)) {
        // Nothing known, or positions that are not numbers: every step is
        // walked (and reads nothing where the position is not finite).
        first = 0, last = n;
        return;
    }
    if (step == 0.0) {
        first = 0, last = a >= l && a <= h ? std::int64_t(n) : -1;
        return;
    }
    double k0 = (l - a) / step, k1 = (h - a) / step;
    if (k0 > k1)
        std::swap(k0, k1);
    const double top = double(n);
    if (k1 < -1.0 || k0 > top + 1.0) {
        first = 1, last = 0;
        return;
    }
    first = std::max<std::int64_t>(0, std::int64_t(std::floor(std::max(k0, -1.0))) - 1);
    last = std::min<std::int64_t>(std::int64_t(n), std::int64_t(std::ceil(std::min(k1, top + 1.0))) + 1);
}

// Clears bits [from, to) of a row, whole bytes at once; other bits keep
// their values.
void ClearBits(unsigned char* row, std::uint32_t from, std::uint32_t to)
{
    std::uint32_t x = from;
    for (; x < to && (x & 7u) != 0; ++x)
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~(0x80u >> (x & 7u)));
    const std::uint32_t whole = x + (to - x) / 8u * 8u;
    if (whole > x)
        std::memset(row + (x >> 3), 0, (whole - x) / 8u);
    for (x = whole; x < to; ++x)
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~(0x80u >> (x & 7u)));
}

// Walk(MaskNearestSampler) with the same positions and reads, for only the
// destination bits that can land on a set source bit: in each row the steps
// whose positions surely miss the source's box of set bits (widened by a
// pixel, so that the rounding to the nearest pixel cannot matter) are
// cleared with the rest of the row, the walk ends after the last step that
// may hit, and before the first one it only advances the position. Rows go
// in groups walked side by side, as each position depends on the one before.
void WarpNearestBoxed(const types::affine& f, const Mask& src, Mask& dst)
{
    constexpr std::uint32_t kRows = 4;
    std::uint32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    const bool any = SetBitBox(src, bx0, by0, bx1, by1);
    const double lox = double(bx0) - 1.0, hix = double(bx1) + 1.0;
    const double loy = double(by0) - 1.0, hiy = double(by1) + 1.0;
    const std::uint32_t w = dst.width;
    const std::uint32_t steps = w > 0 ? w - 1 : 0;
    MaskNearestSampler s[kRows] = {{src, f}, {src, f}, {src, f}, {src, f}};
    const double step_x = s[0].Inverse().ia, step_y = s[0].Inverse().ic;
    for (std::uint32_t y0 = 0; y0 < dst.height; y0 += kRows) {
        const std::uint32_t n = std::min(kRows, dst.height - y0);
        std::int64_t first[kRows], last[kRows];
        std::int64_t from = std::numeric_limits<std::int64_t>::max(), to = -1;
        for (std::uint32_t r = 0; r < kRows; ++r) {
            first[r] = 1, last[r] = 0;
            if (r >= n)
                continue;
            ClearBits(dst.rows[y0 + r], 0, w);
            if (!any || w == 0)
                continue;
            s[r].RowStart(y0 + r);
            std::int64_t fx, lx, fy, ly;
            StepsWithin(s[r].X(), step_x, steps, Drift(s[r].X(), step_x, steps), lox, hix, fx, lx);
            StepsWithin(s[r].Y(), step_y, steps, Drift(s[r].Y(), step_y, steps), loy, hiy, fy, ly);
            first[r] = std::max(fx, fy), last[r] = std::min(lx, ly);
            if (first[r] <= last[r]) {
                from = std::min(from, first[r]);
                to = std::max(to, last[r]);
            }
        }
        if (from > to)
            continue;
        std::int64_t k = 0;
        for (; k < from; ++k)
            for (std::uint32_t r = 0; r < n; ++r)
                s[r].Advance();
        for (; k <= to; ++k) {
            const auto x = std::uint32_t(k);
            for (std::uint32_t r = 0; r < n; ++r) {
                const double px = s[r].X(), py = s[r].Y();
                bool b = false;
                if (k >= first[r] && k <= last[r] && px >= lox && px <= hix && py >= loy && py <= hiy &&
                    s[r].ReadBit(x, y0 + r, b) && b) {
                    unsigned char& byte = dst.rows[y0 + r][x >> 3];
                    byte = static_cast<unsigned char>(byte | (0x80u >> (x & 7u)));
                }
                s[r].Advance();
            }
        }
    }
}

} // namespace

void WarpMaskNearest(const types::affine& f, const Mask& src, Mask& dst)
{
    std::int32_t ox = 0, oy = 0;
    const bool shift = IsIntegerTranslation(f, &ox, &oy);
    if (shift && ox == 0 && oy == 0) {
        if (&src != &dst)
            CopyMask(src, dst);
        return;
    }
    if (&src == &dst) {
        // Every bit read from the mask as it was, not as partly carried.
        const Mask before = src;
        WarpMaskNearest(f, before, dst);
        return;
    }
    if (shift) {
        Walk(MaskShiftSampler(src, -ox, -oy), dst,
             [](const MaskShiftSampler& s, std::uint32_t x, std::uint32_t y, bool& b) { return s.ReadBit(x, y, b); });
        return;
    }
    WarpNearestBoxed(f, src, dst);
}

void WarpMaskNearestEveryBit(const types::affine& f, const Mask& src, Mask& dst)
{
    Walk(MaskNearestSampler(src, f), dst,
         [](const MaskNearestSampler& s, std::uint32_t x, std::uint32_t y, bool& b) { return s.ReadBit(x, y, b); });
}

void WarpMaskBilinear(const types::affine& f, const Mask& src, Mask& dst)
{
    if (IsIntegerTranslation(f))
        return WarpMaskNearest(f, src, dst);
    Walk(MaskBilinearSampler(src, f), dst,
         [](const MaskBilinearSampler& s, std::uint32_t x, std::uint32_t y, bool& b) {
             float v;
             if (!s.Read(x, y, v))
                 return false;
             b = v > 0.5f;
             return true;
         });
}

} // namespace merge

#pragma once
// The vector rows of the merge kernel (AVX2, chosen at run time): the pixel
// rule of merge_kernel.h for four pixels at a time, each channel of the four
// in one register of doubles, with the same IEEE operations in the same order
// as the scalar template, lane by lane, so that every byte is the same. No
// fused multiply-add (the build contracts nothing) and no reassociation.
//
// The source positions of the nearest and bilinear samplers walk a row by one
// single-precision rounding per column, a chain that cannot be split along
// the row. It runs for four rows at once instead, one row per lane, into a
// small scratch buffer from which the pixels take their positions. Inside and
// outside are decided per lane from those positions (a non-finite position is
// outside, as in the scalar reads). The pixels the vector step does not take
// (the last columns of a row whose width is no multiple of four, mask reads
// that would touch the last bytes of the mask's block) go through the scalar
// rule with the samplers placed at the same positions. Frames outside the
// limits (offsets beyond 32 bits, opacities outside [0, 1], samplers without a
// vector form) are left to the scalar template whole.

#include "sv/merge/merge_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

// The whole block is compiled for AVX2 (each compiler has its own spelling);
// it only runs where the processor reports it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Everything here works on registers passed between small functions, which
// must all be inlined into the row loop.
#define SV_LANES inline __attribute__((always_inline))

namespace merge::vec {

using D4 = __m256d;

// --- lane helpers ---------------------------------------------------------------

SV_LANES D4 Splat(double v) { return _mm256_set1_pd(v); }
// Single-precision values widened.
SV_LANES D4 Widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
// Each lane rounded once to single precision, widened back.
SV_LANES D4 ToFloat(D4 v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
// 32-bit lane masks as 64-bit ones, and back.
SV_LANES D4 Wide(__m128i m) { return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(m)); }
SV_LANES __m128i Narrow(D4 m)
{
    const __m256i idx = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), idx));
}
SV_LANES D4 Select(D4 no, D4 yes, D4 mask) { return _mm256_blendv_pd(no, yes, mask); }
SV_LANES bool None(D4 mask) { return _mm256_movemask_pd(mask) == 0; }
SV_LANES bool All(D4 mask) { return _mm256_movemask_pd(mask) == 0xf; }
// Lane k set where bit (3 - k) of bits is.
SV_LANES D4 FromBits(unsigned bits)
{
    const __m256i sel = _mm256_setr_epi64x(8, 4, 2, 1);
    const __m256i b = _mm256_and_si256(_mm256_set1_epi64x(bits), sel);
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(b, sel));
}

// Channel C (0 B, 1 G, 2 R, 3 A) of four packed pixels, as 32-bit lanes.
template <int C>
SV_LANES __m128i Channel(__m128i px)
{
    const char z = -128;
    return _mm_shuffle_epi8(px, _mm_setr_epi8(C, z, z, z, C + 4, z, z, z, C + 8, z, z, z, C + 12, z, z, z));
}

// Rule::Expand for four pixels: the exact double values of each channel.
template <class Rule>
SV_LANES void Expand(__m128i px, D4 v[4])
{
    __m128i a = Channel<3>(px);
    if constexpr (Rule::kInvertAlpha)
        a = _mm_sub_epi32(_mm_set1_epi32(255), a);
    const __m128i b[3] = {Channel<0>(px), Channel<1>(px), Channel<2>(px)};
    if constexpr (Rule::kPremultiply) {
        const D4 q = Splat(static_cast<double>(kInv255));
        for (int c = 0; c < 3; ++c)
            v[c] = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(b[c], a)), q);
    } else {
        for (int c = 0; c < 3; ++c)
            v[c] = _mm256_cvtepi32_pd(b[c]);
    }
    v[3] = _mm256_cvtepi32_pd(a);
}

// A point read by the rule: Expand, each value rounded to single precision.
// The premultiplied colour c * a is a whole number below 2^16 and 1/255 a
// float, so their double product is exact and its one rounding is the
// single-precision product.
template <class Rule>
SV_LANES void ExpandPoint(__m128i px, D4 v[4])
{
    if constexpr (Rule::kPremultiply) {
        __m128i a = Channel<3>(px);
        if constexpr (Rule::kInvertAlpha)
            a = _mm_sub_epi32(_mm_set1_epi32(255), a);
        const __m128 q = _mm_set1_ps(kInv255);
        v[0] = _mm256_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(_mm_mullo_epi32(Channel<0>(px), a)), q));
        v[1] = _mm256_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(_mm_mullo_epi32(Channel<1>(px), a)), q));
        v[2] = _mm256_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(_mm_mullo_epi32(Channel<2>(px), a)), q));
        v[3] = _mm256_cvtepi32_pd(a);
    } else {
        Expand<Rule>(px, v);
    }
}

// RoundByte (Wrap) or RoundByteClampHigh of each lane, as 32-bit lanes. No
// value the rows round is negative (every read, weight, opacity and tint
// factor is at least 0; Usable keeps the opacities within [0, 1]), so the
// half to add is always +0.5, and the values stay far inside the 32-bit
// range, where truncation to 32 and to 64 bits agree in the low eight bits.
template <ByteRule R>
SV_LANES __m128i Truncated(D4 v)
{
    const __m128i n = _mm256_cvttpd_epi32(_mm256_add_pd(v, Splat(0.5)));
    if constexpr (R == ByteRule::Wrap)
        return _mm_and_si128(n, _mm_set1_epi32(0xff));
    else
        return n;
}
template <ByteRule R>
SV_LANES __m128i RoundLanes(D4 v)
{
    const __m128i n = Truncated<R>(v);
    if constexpr (R == ByteRule::ClampHigh)
        return _mm_min_epi32(n, _mm_set1_epi32(255));
    else
        return n;
}

// Four pixels from their channels. The saturating packs leave a lane within
// [0, 255] as it is (the wrapped ones) and take a larger one to 255 (the high
// clamp), there being no negative lane.
template <ByteRule R>
SV_LANES __m128i Pack(const D4 c[4])
{
    const __m128i bg = _mm_packus_epi32(Truncated<R>(c[0]), Truncated<R>(c[1]));
    const __m128i ra = _mm_packus_epi32(Truncated<R>(c[2]), Truncated<R>(c[3]));
    // b0 b1 b2 b3 g0 .. a3 to b0 g0 r0 a0 b1 ..
    return _mm_shuffle_epi8(_mm_packus_epi16(bg, ra),
                            _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// Loads at byte offsets from base, one per lane: plain loads, which are
// faster than the gather instructions on the machines measured. Lanes
// without a read carry an offset known to be readable.
SV_LANES void Offsets(__m128i off, std::ptrdiff_t o[4])
{
    const long long lo = _mm_cvtsi128_si64(off), hi = _mm_extract_epi64(off, 1);
    o[0] = static_cast<int>(lo);
    o[1] = static_cast<int>(lo >> 32);
    o[2] = static_cast<int>(hi);
    o[3] = static_cast<int>(hi >> 32);
}
SV_LANES __m128i Load32(const void* base, __m128i off)
{
    std::ptrdiff_t o[4];
    Offsets(off, o);
    const auto* b = static_cast<const unsigned char*>(base);
    int v[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&v[k], b + o[k], 4);
    return _mm_setr_epi32(v[0], v[1], v[2], v[3]);
}
// Asks for the cache line ahead bytes past lane 0's read (any address: a
// prefetch never faults).
SV_LANES void PrefetchAhead(const void* base, __m128i off, std::ptrdiff_t ahead)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(base) +
                             static_cast<std::uintptr_t>(static_cast<std::ptrdiff_t>(_mm_cvtsi128_si32(off)) + ahead);
    _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
}
SV_LANES __m256i Load64(const void* base, __m128i off)
{
    std::ptrdiff_t o[4];
    Offsets(off, o);
    const auto* b = static_cast<const unsigned char*>(base);
    long long v[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&v[k], b + o[k], 8);
    return _mm256_setr_epi64x(v[0], v[1], v[2], v[3]);
}

// --- source geometry --------------------------------------------------------------

// The rows of a source as first row + row * step, when the table is that
// regular and every byte the reads can reach lies within a signed 32-bit
// offset of the first row.
template <class T>
SV_LANES bool RegularRows(T* const* rows, std::uint32_t h, std::size_t rowBytes, int& step)
{
    step = 0;
    if (h == 0)
        return true;
    const auto* r0 = reinterpret_cast<const unsigned char*>(rows[0]);
    const std::ptrdiff_t s = h > 1 ? reinterpret_cast<const unsigned char*>(rows[1]) - r0 : 0;
    for (std::uint32_t y = 2; y < h; ++y)
        if (reinterpret_cast<const unsigned char*>(rows[y]) - r0 != static_cast<std::ptrdiff_t>(y) * s)
            return false;
    const unsigned long long span = static_cast<unsigned long long>(std::llabs(s)) * (h - 1u) + rowBytes + 8u;
    if (span > 0x7fffffffull)
        return false;
    step = static_cast<int>(s);
    return true;
}

SV_LANES bool SmallSize(std::uint32_t w, std::uint32_t h) { return w < (1u << 30) && h < (1u << 30); }

// Where positions of the current row are read from: the scratch buffer of
// this sampler and row, indexed by the column within the current chunk.
struct RowPositions {
    const float* x = nullptr;
    const float* y = nullptr;
};

// Inside lanes of a nearest read and the rounded indices (garbage outside).
SV_LANES D4 NearestLanes(D4 dx, D4 dy, D4 wlim, D4 hlim, __m128i& ix, __m128i& iy)
{
    const D4 lo = Splat(-0.5), half = Splat(0.5);
    const D4 in = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(dx, lo, _CMP_GT_OQ), _mm256_cmp_pd(dx, wlim, _CMP_LT_OQ)),
                                _mm256_and_pd(_mm256_cmp_pd(dy, lo, _CMP_GT_OQ), _mm256_cmp_pd(dy, hlim, _CMP_LT_OQ)));
    ix = _mm256_cvttpd_epi32(_mm256_add_pd(dx, half));
    iy = _mm256_cvttpd_epi32(_mm256_add_pd(dy, half));
    return in;
}

// Inside lanes of a bilinear footprint, the rounded indices and the
// fractions f = (pos + 0.5) - i.
SV_LANES D4 Footprint(D4 dx, D4 dy, D4 wlim, D4 hlim, __m128i& ix, __m128i& iy, D4& fx, D4& fy)
{
    const D4 half = Splat(0.5);
    const D4 in = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(dx, half, _CMP_GE_OQ), _mm256_cmp_pd(dx, wlim, _CMP_LT_OQ)),
                                _mm256_and_pd(_mm256_cmp_pd(dy, half, _CMP_GE_OQ), _mm256_cmp_pd(dy, hlim, _CMP_LT_OQ)));
    const D4 tx = _mm256_add_pd(dx, half), ty = _mm256_add_pd(dy, half);
    ix = _mm256_cvttpd_epi32(tx);
    iy = _mm256_cvttpd_epi32(ty);
    fx = _mm256_sub_pd(tx, _mm256_cvtepi32_pd(ix));
    fy = _mm256_sub_pd(ty, _mm256_cvtepi32_pd(iy));
    return in;
}

// The four weights of the footprint, each rounded to single precision.
SV_LANES void Weights(D4 fx, D4 fy, D4 w[4])
{
    const D4 one = Splat(1.0);
    const D4 gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
    w[0] = ToFloat(_mm256_mul_pd(gx, gy));
    w[1] = ToFloat(_mm256_mul_pd(fx, gy));
    w[2] = ToFloat(_mm256_mul_pd(gx, fy));
    w[3] = ToFloat(_mm256_mul_pd(fx, fy));
}

// ((v0 w0 + v1 w1) + v2 w2) + v3 w3
SV_LANES D4 WeightedSum(D4 v0, D4 v1, D4 v2, D4 v3, const D4 w[4])
{
    const D4 s = _mm256_add_pd(_mm256_mul_pd(v0, w[0]), _mm256_mul_pd(v1, w[1]));
    return _mm256_add_pd(_mm256_add_pd(s, _mm256_mul_pd(v2, w[2])), _mm256_mul_pd(v3, w[3]));
}

// Columns [lo, hi) of the output that a shift by dx reads inside a source of
// width n.
SV_LANES void ShiftInterval(std::int32_t dx, std::uint32_t n, std::uint32_t outW, std::int64_t& lo, std::int64_t& hi)
{
    lo = std::clamp<std::int64_t>(-std::int64_t(dx), 0, outW);
    hi = std::clamp<std::int64_t>(std::int64_t(n) - dx, lo, outW);
}

// --- image layers ------------------------------------------------------------------

// The vector form of a sampler; kinds without one leave the frame to the
// scalar template.
template <class S>
struct Layer {
    static constexpr bool kVector = false;
};

// What the layers read through positions share: the source as its first
// row and the step between rows (when the rows are that regular, for the
// bytes one row holds), the limits of the inside tests and where the current
// row's positions are.
struct Grid {
    template <class S>
    static bool Fits(const S& s, std::size_t rowBytes)
    {
        int step;
        return SmallSize(s.Width(), s.Height()) && RegularRows(s.Rows(), s.Height(), rowBytes, step);
    }
    template <class S>
    Grid(const S& s, std::size_t rowBytes)
        : base(s.Height() ? s.Rows()[0] : nullptr), wlim(Splat(static_cast<double>(s.Width()) - 0.5)),
          hlim(Splat(static_cast<double>(s.Height()) - 0.5))
    {
        RegularRows(s.Rows(), s.Height(), rowBytes, step);
    }
    void Row(std::uint32_t, RowPositions p) { pos = p; }
    // The byte distance from a pixel's read to the read of the pixel one
    // output row down, to the nearest source pixel: the lines that row will
    // need are asked for while this one is composed, since a turned layer
    // reaches new lines along every row that the processor's own prefetch
    // does not foresee.
    template <class S>
    void Ahead(const S& s)
    {
        const double dx = std::nearbyint(s.Inverse().ib), dy = std::nearbyint(s.Inverse().id);
        if (std::fabs(dx) < 1024 && std::fabs(dy) < 1024)
            ahead = static_cast<std::ptrdiff_t>(dy) * step + static_cast<std::ptrdiff_t>(dx) * 4;
    }

    const void* base;
    int step = 0;
    std::ptrdiff_t ahead = 0;
    D4 wlim, hlim;
    RowPositions pos;
};

inline std::size_t PixelRowBytes(std::uint32_t w) { return 4u * std::size_t(w); }
inline std::size_t MaskRowBytes(std::uint32_t w) { return (std::size_t(w) + 7) / 8; }

// Point reads (nearest, shift, background) give four packed pixels and their
// inside lanes (pixels zero outside); bilinear reads give the four double sums
// of a read rule.

template <class Rule>
struct Layer<NearestSampler<Rule>> : Grid {
    static constexpr bool kVector = true, kPositional = true, kBilinear = false;
    using ReadRule = Rule;
    static bool Check(const NearestSampler<Rule>& s) { return Fits(s, PixelRowBytes(s.Width())); }
    Layer(const NearestSampler<Rule>& s, std::uint32_t) : Grid(s, PixelRowBytes(s.Width())) { Ahead(s); }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t, std::size_t j, __m128i& px) const
    {
        __m128i ix, iy;
        const D4 in = NearestLanes(Widen(pos.x + j), Widen(pos.y + j), wlim, hlim, ix, iy);
        if (None(in)) {
            px = _mm_setzero_si128();
            return in;
        }
        const __m128i off = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(step)), _mm_slli_epi32(ix, 2));
        // Outside lanes read pixel (0, 0), which exists when any lane is inside.
        const __m128i in32 = Narrow(in);
        PrefetchAhead(base, off, ahead);
        px = _mm_and_si128(Load32(base, _mm_and_si128(off, in32)), in32);
        return in;
    }
};

template <class Rule>
struct Layer<BilinearSampler<Rule>> : Grid {
    static constexpr bool kVector = true, kPositional = true, kBilinear = true;
    using ReadRule = Rule;
    static bool Check(const BilinearSampler<Rule>& s) { return Fits(s, PixelRowBytes(s.Width())); }
    Layer(const BilinearSampler<Rule>& s, std::uint32_t) : Grid(s, PixelRowBytes(s.Width())) { Ahead(s); }
    // The sums of the four neighbours' values by rule R, and the inside lanes.
    template <class R>
    __attribute__((always_inline)) D4 Sums(std::size_t j, D4 s[4]) const
    {
        __m128i ix, iy;
        D4 fx, fy, w[4];
        const D4 in = Footprint(Widen(pos.x + j), Widen(pos.y + j), wlim, hlim, ix, iy, fx, fy);
        if (None(in)) {
            for (int c = 0; c < 4; ++c)
                s[c] = _mm256_setzero_pd();
            return in;
        }
        Weights(fx, fy, w);
        const __m128i one = _mm_set1_epi32(1);
        const __m128i top = _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(iy, one), _mm_set1_epi32(step)),
                                          _mm_slli_epi32(_mm_sub_epi32(ix, one), 2));
        const __m128i bottom = _mm_add_epi32(top, _mm_set1_epi32(step));
        // Each load brings the pixel pair (ix - 1, ix) of one row; the
        // permutation puts the left pixels in the low half, the right ones in
        // the high half. Outside lanes read the pair at (0, 0), which exists
        // when any lane is inside.
        const __m128i in32 = Narrow(in);
        const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256i g0 = _mm256_permutevar8x32_epi32(Load64(base, _mm_and_si128(top, in32)), split);
        PrefetchAhead(base, bottom, ahead);
        const __m256i g1 = _mm256_permutevar8x32_epi32(Load64(base, _mm_and_si128(bottom, in32)), split);
        D4 v0[4], v1[4], v2[4], v3[4];
        Expand<R>(_mm256_castsi256_si128(g0), v0);
        Expand<R>(_mm256_extracti128_si256(g0, 1), v1);
        Expand<R>(_mm256_castsi256_si128(g1), v2);
        Expand<R>(_mm256_extracti128_si256(g1, 1), v3);
        for (int c = 0; c < 4; ++c)
            s[c] = WeightedSum(v0[c], v1[c], v2[c], v3[c], w);
        return in;
    }
};

template <class Rule>
struct Layer<ShiftSampler<Rule>> {
    static constexpr bool kVector = true, kPositional = false, kBilinear = false;
    using ReadRule = Rule;
    static bool Check(const ShiftSampler<Rule>& s) { return SmallSize(s.Width(), s.Height()); }
    Layer(const ShiftSampler<Rule>& s, std::uint32_t outW) : smp(s), outWidth(outW) {}
    void Row(std::uint32_t y, RowPositions)
    {
        std::uint32_t sy;
        row = detail::ShiftIndex(y, smp.Dy(), smp.Height(), sy) ? smp.Rows()[sy] : nullptr;
        ShiftInterval(smp.Dx(), smp.Width(), outWidth, lo, hi);
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, __m128i& px) const
    {
        if (!row || x + 4 <= lo || x >= hi) {
            px = _mm_setzero_si128();
            return _mm256_setzero_pd();
        }
        const Pixel* src = row + (std::int64_t(x) + smp.Dx());
        if (x >= lo && x + 4 <= hi) {
            px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            return _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        }
        alignas(16) std::uint32_t p[4] = {0, 0, 0, 0};
        unsigned bits = 0;
        for (std::uint32_t k = 0; k < 4; ++k)
            if (x + k >= lo && x + k < hi) {
                std::memcpy(&p[k], row + (std::int64_t(x) + k + smp.Dx()), 4);
                bits |= 8u >> k;
            }
        px = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        return FromBits(bits);
    }

    ShiftSampler<Rule> smp;
    std::uint32_t outWidth;
    const Pixel* row = nullptr;
    std::int64_t lo = 0, hi = 0;
};

template <>
struct Layer<BackgroundSampler> {
    static constexpr bool kVector = true, kPositional = false, kBilinear = false;
    using ReadRule = PlainRule;
    static bool Check(const BackgroundSampler&) { return true; }
    Layer(const BackgroundSampler& s, std::uint32_t outW)
        : colour(_mm_set1_epi32(static_cast<int>(std::uint32_t(s.Colour().b) | std::uint32_t(s.Colour().g) << 8 |
                                                 std::uint32_t(s.Colour().r) << 16 | std::uint32_t(s.Colour().a) << 24))),
          width(std::min(s.Width(), outW)), height(s.Height())
    {
    }
    void Row(std::uint32_t y, RowPositions) { rowInside = y < height; }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, __m128i& px) const
    {
        unsigned bits = 0;
        if (rowInside)
            for (std::uint32_t k = 0; k < 4; ++k)
                if (x + k < width)
                    bits |= 8u >> k;
        const D4 in = FromBits(bits);
        px = _mm_and_si128(colour, Narrow(in));
        return in;
    }

    __m128i colour;
    std::uint32_t width, height;
    bool rowInside = false;
};

template <>
struct Layer<NoOverlay> {
    static constexpr bool kVector = true, kPositional = false;
    static bool Check(const NoOverlay&) { return true; }
    Layer(const NoOverlay&, std::uint32_t) {}
    void Row(std::uint32_t, RowPositions) {}
};

// --- mask layers ---------------------------------------------------------------------

// The last byte offset (from row 0) at which a four-byte read stays within
// the mask's rows; reads beyond it go through the scalar rule.
template <class S>
SV_LANES int MaskLastSafe(const S& s, int step)
{
    if (s.Height() == 0)
        return std::numeric_limits<int>::min();
    const std::int64_t rowBytes = (std::int64_t(s.Width()) + 7) / 8;
    const std::int64_t last = std::int64_t(step) * (s.Height() - 1u);
    const std::int64_t end = std::max<std::int64_t>(0, last) + rowBytes; // one past the highest byte
    // A block too small for one four-byte read: every read goes scalar.
    if (end - 4 < std::min<std::int64_t>(0, last))
        return std::numeric_limits<int>::min();
    return static_cast<int>(end - 4);
}

// Mask reads give the inside lanes and, for the bilinear kind, the coverage
// (a single-precision value, widened), for the kinds that read one bit
// (kPoint) the lanes whose bit is set; edge is set when the vector read would
// reach past the mask's last bytes, and then nothing is given.

template <>
struct Layer<MaskNearestSampler> : Grid {
    static constexpr bool kVector = true, kPositional = true, kPoint = true;
    static bool Check(const MaskNearestSampler& s) { return Fits(s, MaskRowBytes(s.Width())); }
    Layer(const MaskNearestSampler& s, std::uint32_t) : Grid(s, MaskRowBytes(s.Width()))
    {
        lastSafe = MaskLastSafe(s, step);
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t, std::size_t j, D4& v, bool& edge) const
    {
        __m128i ix, iy;
        const D4 in = NearestLanes(Widen(pos.x + j), Widen(pos.y + j), wlim, hlim, ix, iy);
        v = _mm256_setzero_pd();
        if (None(in))
            return in;
        const __m128i in32 = Narrow(in);
        const __m128i off = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(step)), _mm_srli_epi32(ix, 3));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi32(off, _mm_set1_epi32(lastSafe)), in32))) {
            edge = true;
            return in;
        }
        const __m128i d = Load32(base, _mm_blendv_epi8(_mm_set1_epi32(lastSafe), off, in32));
        const __m128i sh = _mm_sub_epi32(_mm_set1_epi32(7), _mm_and_si128(ix, _mm_set1_epi32(7)));
        const __m128i bit = _mm_and_si128(_mm_srlv_epi32(d, sh), _mm_set1_epi32(1));
        v = _mm256_and_pd(Wide(_mm_cmpgt_epi32(bit, _mm_setzero_si128())), in);
        return in;
    }

    int lastSafe = -1;
};

template <>
struct Layer<MaskBilinearSampler> : Grid {
    static constexpr bool kVector = true, kPositional = true, kPoint = false;
    static bool Check(const MaskBilinearSampler& s) { return Fits(s, MaskRowBytes(s.Width())); }
    Layer(const MaskBilinearSampler& s, std::uint32_t) : Grid(s, MaskRowBytes(s.Width()))
    {
        lastSafe = MaskLastSafe(s, step);
    }
    // The two bits (column c0 in bit 1, c0 + 1 in bit 0) of the 16 bits
    // starting at the byte of column c0.
    static __attribute__((always_inline)) __m128i Pair(__m128i d, __m128i shift)
    {
        const char z = -128;
        const __m128i swap = _mm_setr_epi8(1, 0, z, z, 5, 4, z, z, 9, 8, z, z, 13, 12, z, z);
        return _mm_and_si128(_mm_srlv_epi32(_mm_shuffle_epi8(d, swap), shift), _mm_set1_epi32(3));
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t, std::size_t j, D4& v, bool& edge) const
    {
        __m128i ix, iy;
        D4 fx, fy, w[4];
        const D4 in = Footprint(Widen(pos.x + j), Widen(pos.y + j), wlim, hlim, ix, iy, fx, fy);
        v = _mm256_setzero_pd();
        if (None(in))
            return in;
        const __m128i in32 = Narrow(in);
        const __m128i one = _mm_set1_epi32(1);
        const __m128i c0 = _mm_sub_epi32(ix, one);
        const __m128i top = _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(iy, one), _mm_set1_epi32(step)),
                                          _mm_srli_epi32(c0, 3));
        const __m128i bottom = _mm_add_epi32(top, _mm_set1_epi32(step));
        const __m128i limit = _mm_set1_epi32(lastSafe);
        const __m128i over = _mm_or_si128(_mm_cmpgt_epi32(top, limit), _mm_cmpgt_epi32(bottom, limit));
        if (_mm_movemask_epi8(_mm_and_si128(over, in32))) {
            edge = true;
            return in;
        }
        const __m128i shift = _mm_sub_epi32(_mm_set1_epi32(14), _mm_and_si128(c0, _mm_set1_epi32(7)));
        const __m128i safe = _mm_set1_epi32(lastSafe);
        const __m128i t = Pair(Load32(base, _mm_blendv_epi8(safe, top, in32)), shift);
        const __m128i b = Pair(Load32(base, _mm_blendv_epi8(safe, bottom, in32)), shift);
        // No bit set: the coverage is +0 without the weights.
        if (_mm_testz_si128(_mm_or_si128(t, b), in32))
            return in;
        Weights(fx, fy, w);
        const __m128i two = _mm_set1_epi32(2);
        const D4 b0 = Wide(_mm_cmpeq_epi32(_mm_and_si128(t, two), two));
        const D4 b1 = Wide(_mm_cmpeq_epi32(_mm_and_si128(t, one), one));
        const D4 b2 = Wide(_mm_cmpeq_epi32(_mm_and_si128(b, two), two));
        const D4 b3 = Wide(_mm_cmpeq_epi32(_mm_and_si128(b, one), one));
        // A set bit contributes its weight (1.0 times it), a clear one +0.
        const D4 s = _mm256_add_pd(_mm256_and_pd(b0, w[0]), _mm256_and_pd(b1, w[1]));
        v = ToFloat(_mm256_add_pd(_mm256_add_pd(s, _mm256_and_pd(b2, w[2])), _mm256_and_pd(b3, w[3])));
        return in;
    }

    int lastSafe = -1;
};

template <>
struct Layer<MaskShiftSampler> {
    static constexpr bool kVector = true, kPositional = false, kPoint = true;
    static bool Check(const MaskShiftSampler& s) { return SmallSize(s.Width(), s.Height()); }
    Layer(const MaskShiftSampler& s, std::uint32_t outW) : smp(s), outWidth(outW) {}
    void Row(std::uint32_t y, RowPositions)
    {
        std::uint32_t sy;
        row = detail::ShiftIndex(y, smp.Dy(), smp.Height(), sy) ? smp.Rows()[sy] : nullptr;
        ShiftInterval(smp.Dx(), smp.Width(), outWidth, lo, hi);
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, D4& v, bool&) const
    {
        v = _mm256_setzero_pd();
        if (!row || x + 4 <= lo || x >= hi)
            return v;
        unsigned bits = 0, in = 0xf;
        if (x >= lo && x + 4 <= hi) {
            // The four bits from the byte of the first column on (and the
            // next byte when they run into it).
            const std::uint64_t b = std::uint64_t(std::int64_t(x) + smp.Dx());
            const std::uint64_t i = b >> 3;
            unsigned word = unsigned(row[i]) << 8;
            if (((b + 3) >> 3) != i)
                word |= row[i + 1];
            bits = (word >> (12 - (b & 7))) & 0xfu;
        } else {
            in = 0;
            for (std::uint32_t k = 0; k < 4; ++k)
                if (x + k >= lo && x + k < hi) {
                    in |= 8u >> k;
                    const std::uint64_t b = std::uint64_t(std::int64_t(x) + k + smp.Dx());
                    if ((row[b >> 3] >> (7u - (b & 7u))) & 1u)
                        bits |= 8u >> k;
                }
        }
        v = FromBits(bits);
        return FromBits(in);
    }

    MaskShiftSampler smp;
    std::uint32_t outWidth;
    const unsigned char* row = nullptr;
    std::int64_t lo = 0, hi = 0;
};

template <>
struct Layer<NoMask> {
    static constexpr bool kVector = true, kPositional = false;
    static bool Check(const NoMask&) { return true; }
    Layer(const NoMask&, std::uint32_t) {}
    void Row(std::uint32_t, RowPositions) {}
};

// --- the pixel rule for four pixels ------------------------------------------------------

// Per-frame values of the rule.
struct Constants {
    __m128i background; // four times
    D4 bg[4];           // its channels as values
    D4 maskOpacity;
    D4 tint[4];         // mask colour channels
    // The tint of a one-bit mask, whose weight is the mask opacity wherever
    // it tints: the share kept and the colour's share of each channel.
    D4 pointKeep;
    D4 pointTint[4];
    bool inverse;
    D4 inverseLanes;    // all lanes set for the inverse tint, else none
};

SV_LANES Constants MakeConstants(const MergeDetails& d)
{
    Constants k;
    const std::uint8_t* b = Bytes(d.background);
    const std::uint8_t* t = Bytes(d.maskColour);
    std::uint32_t packed = 0;
    for (int c = 0; c < 4; ++c) {
        packed |= std::uint32_t(b[c]) << (8 * c);
        k.bg[c] = Splat(b[c]);
        k.tint[c] = Splat(t[c]);
    }
    k.background = _mm_set1_epi32(static_cast<int>(packed));
    k.maskOpacity = Splat(static_cast<double>(d.maskOpacity));
    k.pointKeep = Splat(1.0 - static_cast<double>(d.maskOpacity));
    for (int c = 0; c < 4; ++c)
        k.pointTint[c] = _mm256_mul_pd(k.tint[c], k.maskOpacity);
    k.inverse = d.inverse;
    k.inverseLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(d.inverse ? -1 : 0));
    return k;
}

// detail::TintWeight lane by lane: the weight t and the lanes to tint.
SV_LANES D4 TintWeights(const Constants& k, D4 v, D4 in, D4& t)
{
    if (k.inverse) {
        t = Select(k.maskOpacity, ToFloat(_mm256_mul_pd(_mm256_sub_pd(Splat(1.0), v), k.maskOpacity)), in);
        const D4 out = _mm256_xor_pd(in, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
        return _mm256_or_pd(out, _mm256_cmp_pd(v, Splat(0.99), _CMP_NGE_UQ));
    }
    t = ToFloat(_mm256_mul_pd(v, k.maskOpacity));
    return _mm256_and_pd(in, _mm256_cmp_pd(v, Splat(0.01), _CMP_NLE_UQ));
}

// detail::TintWeight for a one-bit mask: the lanes to tint, each with the
// mask opacity as its weight (a set bit is 1.0, a clear one 0.0).
SV_LANES D4 PointTintLanes(const Constants& k, D4 set, D4 in)
{
    return _mm256_xor_pd(_mm256_and_pd(set, in), k.inverseLanes);
}

// detail::TintValues with the weight of every one-bit mask.
SV_LANES void PointTint(const Constants& k, D4 lanes, D4 c[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] = Select(c[i], _mm256_add_pd(_mm256_mul_pd(c[i], k.pointKeep), k.pointTint[i]), lanes);
}

// detail::TintValues on the lanes to tint.
SV_LANES void Tint(const Constants& k, D4 lanes, D4 t, D4 c[4])
{
    const D4 keep = _mm256_sub_pd(Splat(1.0), t);
    for (int i = 0; i < 4; ++i)
        c[i] = Select(c[i], _mm256_add_pd(_mm256_mul_pd(c[i], keep), _mm256_mul_pd(k.tint[i], t)), lanes);
}

// StandardBlend::Composite, lane by lane.
SV_LANES void Blend(const D4 u[4], const D4 o[4], Translucent op, D4 c[4])
{
    const D4 p = Splat(static_cast<double>(op.value));
    const D4 a = _mm256_mul_pd(o[3], p);
    const D4 k = _mm256_mul_pd(_mm256_sub_pd(Splat(255.0), a), Splat(static_cast<double>(kInv255)));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_pd(_mm256_mul_pd(u[i], k), _mm256_mul_pd(o[i], p));
    c[3] = _mm256_add_pd(_mm256_mul_pd(u[3], k), a);
}
SV_LANES void Blend(const D4 u[4], const D4 o[4], Opaque, D4 c[4])
{
    const D4 k = _mm256_mul_pd(_mm256_sub_pd(Splat(255.0), o[3]), Splat(static_cast<double>(kInv255)));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_pd(_mm256_mul_pd(u[i], k), o[i]);
    c[3] = _mm256_add_pd(_mm256_mul_pd(u[3], k), o[3]);
}

// The underlay's float read (f) and packed read (q) as values, the background
// colour where the read is outside. The underlay reads by the plain rule, so
// a point read's two are the same bytes.
template <bool kFloat, bool kPacked, class L>
SV_LANES void ReadUnderlay(const L& u, const Constants& k, std::uint32_t x, std::size_t j, D4 f[4], D4 q[4])
{
    if constexpr (L::kBilinear) {
        D4 s[4];
        const D4 in = u.template Sums<PlainRule>(j, s);
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                f[c] = Select(k.bg[c], ToFloat(s[c]), in);
            if constexpr (kPacked)
                q[c] = Select(k.bg[c], _mm256_cvtepi32_pd(RoundLanes<ByteRule::Wrap>(s[c])), in);
        }
    } else {
        __m128i px;
        const D4 in = u.Fetch(x, j, px);
        px = _mm_blendv_epi8(k.background, px, Narrow(in));
        D4 v[4];
        Expand<PlainRule>(px, v);
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                f[c] = v[c];
            if constexpr (kPacked)
                q[c] = v[c];
        }
    }
}

// The overlay's float read by its rule, and the inside lanes.
template <class L>
SV_LANES D4 ReadOverlay(const L& o, std::uint32_t x, std::size_t j, D4 v[4])
{
    using Rule = typename L::ReadRule;
    if constexpr (L::kBilinear) {
        D4 s[4];
        const D4 in = o.template Sums<Rule>(j, s);
        for (int c = 0; c < 4; ++c)
            v[c] = ToFloat(s[c]);
        return in;
    } else {
        __m128i px;
        const D4 in = o.Fetch(x, j, px);
        ExpandPoint<Rule>(px, v);
        return in;
    }
}

// detail::PixelRule for output pixels x ... x + 3 (chunk index j); false,
// with nothing written, when the mask read must go through the scalar rule.
template <class Family, class UL, class OL, class Op, class ML>
SV_LANES bool Pixels4(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t x, std::size_t j,
                    Pixel* out)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    if constexpr (!kOverlay && !kMask) {
        // The underlay's packed read, the background outside.
        __m128i px;
        D4 in;
        if constexpr (UL::kBilinear) {
            D4 sums[4];
            in = u.template Sums<PlainRule>(j, sums);
            px = Pack<ByteRule::Wrap>(sums);
        } else {
            in = u.Fetch(x, j, px);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_blendv_epi8(k.background, px, Narrow(in)));
        return true;
    }
    D4 lanes, t;
    if constexpr (kMask) {
        D4 v;
        bool edge = false;
        const D4 in = m.Fetch(x, j, v, edge);
        if (edge)
            return false;
        if constexpr (ML::kPoint)
            lanes = PointTintLanes(k, v, in);
        else
            lanes = TintWeights(k, v, in, t);
    }
    D4 uf[4] = {}, uq[4] = {}, c[4];
    if constexpr (!kOverlay) {
        ReadUnderlay<false, true>(u, k, x, j, uf, uq);
        for (int i = 0; i < 4; ++i)
            c[i] = uq[i];
    } else {
        D4 of[4];
        const D4 in = ReadOverlay(o, x, j, of);
        // With a mask, lanes outside the overlay take the packed read, which
        // for a point read is the float read; a bilinear underlay rounds
        // only the sums its lanes need.
        if constexpr (!kMask || !UL::kBilinear) {
            ReadUnderlay<true, false>(u, k, x, j, uf, uq);
            if constexpr (kMask)
                for (int i = 0; i < 4; ++i)
                    uq[i] = uf[i];
        } else if (All(in)) {
            ReadUnderlay<true, false>(u, k, x, j, uf, uq);
        } else if (None(in)) {
            ReadUnderlay<false, true>(u, k, x, j, uf, uq);
        } else {
            ReadUnderlay<true, true>(u, k, x, j, uf, uq);
        }
        if (None(in)) {
            for (int i = 0; i < 4; ++i)
                c[i] = kMask ? uq[i] : uf[i];
        } else {
            D4 b[4];
            Blend(uf, of, op, b);
            if (All(in)) {
                for (int i = 0; i < 4; ++i)
                    c[i] = b[i];
            } else {
                for (int i = 0; i < 4; ++i)
                    c[i] = Select(kMask ? uq[i] : uf[i], b[i], in);
            }
        }
    }
    if constexpr (kMask)
        if (!None(lanes)) {
            if constexpr (ML::kPoint)
                PointTint(k, lanes, c);
            else
                Tint(k, lanes, t, c);
        }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Pack<Family::kByteRule>(c));
    return true;
}

// --- position chains -----------------------------------------------------------------------

// Columns per chunk of the scratch buffer.
inline constexpr std::uint32_t kChunk = 256;

// One sampler's walk along four rows: the current positions (one row per
// lane), the steps and where the positions of each column go.
struct Chain {
    __m128 x, y;
    D4 dx, dy;
    float* outX; // [4][kChunk]
    float* outY;
};

template <class S>
SV_LANES Chain StartChain(const S& s, std::uint32_t y0, std::uint32_t rows, float* outX, float* outY)
{
    alignas(16) float px[4], py[4];
    S c = s;
    for (std::uint32_t r = 0; r < 4; ++r) {
        c.RowStart(y0 + std::min(r, rows - 1));
        px[r] = c.X();
        py[r] = c.Y();
    }
    return Chain{_mm_load_ps(px), _mm_load_ps(py), Splat(s.Inverse().ia), Splat(s.Inverse().ic), outX, outY};
}

// Four columns of one coordinate: the positions before each step, stored
// row by row; the chain moves four columns on.
SV_LANES void Step4(__m128& p, D4 step, float* out, std::uint32_t col)
{
    __m128 c0 = p;
    p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(p), step));
    __m128 c1 = p;
    p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(p), step));
    __m128 c2 = p;
    p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(p), step));
    __m128 c3 = p;
    p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(p), step));
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(out + col, c0);
    _mm_storeu_ps(out + kChunk + col, c1);
    _mm_storeu_ps(out + 2 * kChunk + col, c2);
    _mm_storeu_ps(out + 3 * kChunk + col, c3);
}

// The positions of columns [0, 4 * blocks) of the chunk for every chain.
SV_LANES void RunChains(Chain* chains, int n, std::uint32_t blocks)
{
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (int i = 0; i < n; ++i) {
            Step4(chains[i].x, chains[i].dx, chains[i].outX, 4 * b);
            Step4(chains[i].y, chains[i].dy, chains[i].outY, 4 * b);
        }
}

template <class S>
inline constexpr bool kPositional = std::is_base_of_v<SourcePosition, S>;

template <class S>
SV_LANES void PlaceAt(S& s, const float* xs, const float* ys, std::size_t j)
{
    if constexpr (kPositional<S>)
        s.Place(xs[j], ys[j]);
}

// Whether the combination has a vector form at all: every sampler, the blend,
// the byte rule, and an underlay read by the plain rule.
template <class Family, class U, class O, class M>
constexpr bool Supported()
{
    if constexpr (!Layer<U>::kVector || !Layer<O>::kVector || !Layer<M>::kVector ||
                  !std::is_same_v<typename Family::Blend, StandardBlend> || !requires { Family::kByteRule; })
        return false;
    else
        return std::is_same_v<typename Layer<U>::ReadRule, PlainRule>;
}

template <class Family, class U, class O, class Op, class M>
void RowsAvx2(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0, std::uint32_t y1)
{
    const MergeDetails& d = ctx.details;
    const std::uint32_t w = ctx.output.width;
    const Constants k = MakeConstants(d);
    float bg[4];
    for (int i = 0; i < 4; ++i)
        bg[i] = Bytes(d.background)[i];
    // Copies for the pixels left to the scalar rule.
    U u = u0;
    O o = o0;
    M m = m0;
    Layer<U> lu(u0, w);
    Layer<O> lo(o0, w);
    Layer<M> lm(m0, w);
    // Scratch positions: [sampler: underlay, overlay, mask][x, y][row][column].
    alignas(32) float pos[3][2][4][kChunk];
    for (std::uint32_t yg = y0; yg < y1; yg += 4) {
        const std::uint32_t rows = std::min<std::uint32_t>(4, y1 - yg);
        Chain chains[3];
        int n = 0;
        if constexpr (kPositional<U>)
            chains[n++] = StartChain(u0, yg, rows, &pos[0][0][0][0], &pos[0][1][0][0]);
        if constexpr (kPositional<O>)
            chains[n++] = StartChain(o0, yg, rows, &pos[1][0][0][0], &pos[1][1][0][0]);
        if constexpr (kPositional<M>)
            chains[n++] = StartChain(m0, yg, rows, &pos[2][0][0][0], &pos[2][1][0][0]);
        for (std::uint32_t cx = 0; cx < w; cx += kChunk) {
            const std::uint32_t cw = std::min(kChunk, w - cx);
            RunChains(chains, n, (cw + 3) / 4);
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t y = yg + r;
                Pixel* out = ctx.output.rows[y];
                const RowPositions pu{pos[0][0][r], pos[0][1][r]}, po{pos[1][0][r], pos[1][1][r]},
                    pm{pos[2][0][r], pos[2][1][r]};
                lu.Row(y, pu);
                lo.Row(y, po);
                lm.Row(y, pm);
                auto scalar = [&](std::size_t j) {
                    PlaceAt(u, pu.x, pu.y, j);
                    PlaceAt(o, po.x, po.y, j);
                    PlaceAt(m, pm.x, pm.y, j);
                    const std::uint32_t x = cx + static_cast<std::uint32_t>(j);
                    out[x] = detail::PixelRule<Family>(d, bg, u, o, op, m, x, y);
                };
                std::size_t j = 0;
                for (; j + 4 <= cw; j += 4)
                    if (!Pixels4<Family>(k, lu, lo, op, lm, cx + static_cast<std::uint32_t>(j), j, out))
                        for (std::size_t i = j; i < j + 4; ++i)
                            scalar(i);
                for (; j < cw; ++j)
                    scalar(j);
            }
        }
    }
}

} // namespace merge::vec

#undef SV_LANES

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace merge::vec {

template <class Family, class U, class O, class Op, class M>
void Rows(const MergeContext& ctx, const U& u, const O& o, Op op, const M& m, std::uint32_t y0, std::uint32_t y1)
{
    if constexpr (Supported<Family, U, O, M>())
        RowsAvx2<Family>(ctx, u, o, op, m, y0, y1);
    else
        detail::MergeRows<Family>(ctx, u, o, op, m, y0, y1);
}

template <class Family, class U, class O, class Op, class M>
bool Usable(const MergeContext& ctx, const U& u, const O& o, Op op, const M& m)
{
    if constexpr (!Supported<Family, U, O, M>()) {
        return false;
    } else {
        if (!ctx.options.vector || !VectorKernelsAvailable() || ctx.output.width < 4)
            return false;
        if constexpr (std::is_same_v<Op, Translucent>)
            if (!(op.value >= 0.0f && op.value <= 1.0f))
                return false;
        if constexpr (!std::is_same_v<M, NoMask>)
            if (!(ctx.details.maskOpacity >= 0.0f && ctx.details.maskOpacity <= 1.0f))
                return false;
        return Layer<U>::Check(u) && Layer<O>::Check(o) && Layer<M>::Check(m);
    }
}

} // namespace merge::vec

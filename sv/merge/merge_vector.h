#pragma once
// The vector rows of the merge kernel (AVX2, chosen at run time): the pixel
// rule of merge_kernel.h for four pixels at a time, each channel of the four
// in one register of doubles, with the same IEEE operations in the same order
// as the scalar template, lane by lane, so that every byte is the same. No
// fused multiply-add (the build contracts nothing) and no reassociation.
//
// The source positions of the nearest and bilinear samplers walk a row by one
// single-precision rounding per column, a chain that cannot be split along
// the row. Most of a row, though, falls into a few runs along which the walk
// is an arithmetic progression of floats (position_runs.h): the positions
// of four rows at once, one row per lane, are found and written run by run
// into a small scratch buffer, from which the pixels take them; where the
// runs would be too many, the chain runs instead, for the same four rows at
// once. Inside and
// outside are decided per lane from those positions (a non-finite position is
// outside, as in the scalar reads). The pixels the vector step does not take
// (the last columns of a row whose width is no multiple of four, mask reads
// that would touch the last bytes of the mask's block) go through the scalar
// rule with the samplers placed at the same positions. Frames outside the
// limits (offsets beyond 32 bits, sources of 2^22 pixels a side or more,
// opacities outside [0, 1], samplers without a vector form) are left to the
// scalar template whole.
//
// What the processor spends most on here is conversion (one unit, one
// operation a cycle) and long chains of dependent operations. So the
// positional tests, indices and bilinear weights run in single precision
// where that is exact, bytes become doubles through the bits of 2^52 rather
// than by conversion, and where a layer reads through positions a row's
// steps of four pixels go through each part (mask, overlay, underlay, blend)
// in turn, so that independent steps overlap.

#include "sv/merge/merge_kernel.h"
#include "sv/merge/merge_settled.h"
#include "sv/merge/position_runs.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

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

// Bytes in the low bits of 64-bit lanes as doubles: each placed in the low
// bits of 2^52's representation, less 2^52, both exact: one subtraction
// where a conversion would take twice the share of the busiest units.
SV_LANES D4 Two52(__m256i bytes)
{
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(bytes, _mm256_set1_epi64x(0x4330000000000000ll))),
                         Splat(4503599627370496.0));
}
// Byte B (0 to 7) of each 64-bit lane.
template <int B>
SV_LANES D4 LaneByte(__m256i g)
{
    const char z = -128;
    return Two52(_mm256_shuffle_epi8(g, _mm256_setr_epi8(B, z, z, z, z, z, z, z, B + 8, z, z, z, z, z, z, z, B, z, z, z,
                                                         z, z, z, z, B + 8, z, z, z, z, z, z, z)));
}
// Byte C (0 to 3) of each of the four pixels that fill both halves of g
// alike, in the low bits of 64-bit lanes.
template <int C>
SV_LANES __m256i RunLanes(__m256i g)
{
    const char z = -128;
    return _mm256_shuffle_epi8(g, _mm256_setr_epi8(C, z, z, z, z, z, z, z, C + 4, z, z, z, z, z, z, z, C + 8, z, z, z,
                                                   z, z, z, z, C + 12, z, z, z, z, z, z, z));
}
template <int C>
SV_LANES D4 RunByte(__m256i g)
{
    return Two52(RunLanes<C>(g));
}

// Rule::Expand for four pixels of a rule that does not premultiply: the
// exact double values of each channel. (Through 2^52 as below it would
// take fewer conversions but more instructions, and the steps of point
// reads were slower so.)
template <class Rule>
SV_LANES void Expand(__m128i px, D4 v[4])
{
    static_assert(!Rule::kPremultiply);
    __m128i a = Channel<3>(px);
    if constexpr (Rule::kInvertAlpha)
        a = _mm_sub_epi32(_mm_set1_epi32(255), a);
    v[0] = _mm256_cvtepi32_pd(Channel<0>(px));
    v[1] = _mm256_cvtepi32_pd(Channel<1>(px));
    v[2] = _mm256_cvtepi32_pd(Channel<2>(px));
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
SV_LANES __m128i PackConverted(const D4 c[4])
{
    const __m128i bg = _mm_packus_epi32(Truncated<R>(c[0]), Truncated<R>(c[1]));
    const __m128i ra = _mm_packus_epi32(Truncated<R>(c[2]), Truncated<R>(c[3]));
    // b0 b1 b2 b3 g0 .. a3 to b0 g0 r0 a0 b1 ..
    return _mm_shuffle_epi8(_mm_packus_epi16(bg, ra),
                            _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// The shuffles that take byte 0 of each 64-bit lane to byte C of its pixel
// (pixels 0 and 1 in the low half, 2 and 3 in the high one).
struct PackPicks {
    alignas(32) signed char b[4][32];
};
constexpr PackPicks MakePackPicks()
{
    PackPicks t{};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 32; ++k)
            t.b[c][k] = k % 16 == c ? 0 : k % 16 == 4 + c ? 8 : -128;
    return t;
}
inline constexpr PackPicks kPackPicks = MakePackPicks();

// The same four pixels without a conversion instruction, for the rows that
// blend a bilinear read, where the units that convert are the busiest (the
// other rows are faster with the shorter form above). The sum
// v + 0.5 is formed as in RoundByte; being positive, its truncation is its
// floor, which rounding down gives exactly, and that whole number n plus
// 2^52 is exact and holds n in the low bits of its representation. The low
// byte of each is then n's low eight bits (the wrap), or after the minimum
// with 255, the high clamp.
template <ByteRule R>
SV_LANES __m128i Pack(const D4 c[4])
{
    __m256i r = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        D4 n = _mm256_round_pd(_mm256_add_pd(c[i], Splat(0.5)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        if constexpr (R == ByteRule::ClampHigh)
            n = _mm256_min_pd(n, Splat(255.0));
        const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(n, Splat(4503599627370496.0)));
        const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPackPicks.b[i]));
        r = _mm256_or_si256(r, _mm256_shuffle_epi8(bits, pick));
    }
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(r, 0x08));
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

// Sixteen bytes in both halves of a register.
SV_LANES __m256i Load128Twice(const unsigned char* p)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Load32 where the lanes often share one offset (the bytes of a mask, eight
// columns each): then one load for all.
SV_LANES __m128i Load32Shared(const void* base, __m128i off)
{
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_shuffle_epi32(off, 0))) != 0xffff)
        return Load32(base, off);
    int v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + _mm_cvtsi128_si32(off), 4);
    return _mm_set1_epi32(v);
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

// Columns per chunk of the scratch buffers, and steps of four in a chunk.
inline constexpr std::uint32_t kChunk = 256;
inline constexpr std::uint32_t kSteps = kChunk / 4;

// Where positions of the current row are read from: the scratch buffer of
// this sampler and row, indexed by the column within the current chunk.
struct RowPositions {
    const float* x = nullptr;
    const float* y = nullptr;
    std::uint32_t cols = 0; // columns of the chunk
};

// The positional tests and indices run in single precision, on the
// positions as they are. Within the limits Grid::Fits sets (sources below
// 2^22 pixels a side) every limit n - 0.5 is exact in single precision, so
// each comparison is the template's; the indices and fractions below are
// formed so that they are exact too.

// Inside lanes of a nearest read and the rounded indices (garbage outside).
// From 0.5 on, pos + 0.5 rounded to single precision truncates to the index
// the exact sum does (where the sum is inexact it has just passed a power of
// two); below, where the rounding could reach 1, the index is 0.
SV_LANES __m128 NearestLanes(__m128 px, __m128 py, __m128 wlim, __m128 hlim, __m128i& ix, __m128i& iy)
{
    const __m128 lo = _mm_set1_ps(-0.5f), half = _mm_set1_ps(0.5f);
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmp_ps(px, lo, _CMP_GT_OQ), _mm_cmp_ps(px, wlim, _CMP_LT_OQ)),
                                 _mm_and_ps(_mm_cmp_ps(py, lo, _CMP_GT_OQ), _mm_cmp_ps(py, hlim, _CMP_LT_OQ)));
    ix = _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(px, half)), _mm_castps_si128(_mm_cmp_ps(px, half, _CMP_GE_OQ)));
    iy = _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(py, half)), _mm_castps_si128(_mm_cmp_ps(py, half, _CMP_GE_OQ)));
    return in;
}

// Inside lanes of a bilinear footprint, the rounded indices (as for the
// nearest read, every inside position being at least 0.5) and the fractions
// f = (pos + 0.5) - i, formed as (pos - i) + 0.5: pos - i is exact (pos lies
// within [i - 0.5, i + 0.5), i >= 1), and so is the sum, a multiple of
// pos's spacing within [0, 1).
SV_LANES __m128 Footprint(__m128 px, __m128 py, __m128 wlim, __m128 hlim, __m128i& ix, __m128i& iy, __m128& fx,
                          __m128& fy)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmp_ps(px, half, _CMP_GE_OQ), _mm_cmp_ps(px, wlim, _CMP_LT_OQ)),
                                 _mm_and_ps(_mm_cmp_ps(py, half, _CMP_GE_OQ), _mm_cmp_ps(py, hlim, _CMP_LT_OQ)));
    ix = _mm_cvttps_epi32(_mm_add_ps(px, half));
    iy = _mm_cvttps_epi32(_mm_add_ps(py, half));
    fx = _mm_add_ps(_mm_sub_ps(px, _mm_cvtepi32_ps(ix)), half);
    fy = _mm_add_ps(_mm_sub_ps(py, _mm_cvtepi32_ps(iy)), half);
    return in;
}

// The four weights of the footprint, each rounded to single precision. The
// fractions are multiples of 2^-24 within [0, 1), so 1 - f is exact in single
// precision, each product of two is exact in double and nought or at least
// 2^-48: the single-precision product is that double product rounded once,
// as the template rounds it.
SV_LANES void Weights(__m128 fx, __m128 fy, D4 w[4])
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    w[0] = _mm256_cvtps_pd(_mm_mul_ps(gx, gy));
    w[1] = _mm256_cvtps_pd(_mm_mul_ps(fx, gy));
    w[2] = _mm256_cvtps_pd(_mm_mul_ps(gx, fy));
    w[3] = _mm256_cvtps_pd(_mm_mul_ps(fx, fy));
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

// Narrows columns [a, b) to [lo, hi), those a shift reads inside on a row
// the source has; to nothing without that row.
SV_LANES void ShiftInterior(bool hasRow, std::int64_t lo, std::int64_t hi, std::int64_t& a, std::int64_t& b)
{
    if (!hasRow) {
        b = a;
        return;
    }
    a = std::max(a, lo);
    b = std::min(b, hi);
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
        return s.Width() < (1u << 22) && s.Height() < (1u << 22) && RegularRows(s.Rows(), s.Height(), rowBytes, step);
    }
    template <class S>
    Grid(const S& s, std::size_t rowBytes)
        : base(s.Height() ? s.Rows()[0] : nullptr), wlim(_mm_set1_ps(static_cast<float>(s.Width()) - 0.5f)),
          hlim(_mm_set1_ps(static_cast<float>(s.Height()) - 0.5f))
    {
        RegularRows(s.Rows(), s.Height(), rowBytes, step);
    }
    void Row(std::uint32_t, RowPositions p) { pos = p; }
    // Positional reads have no columns known inside ahead of their tests.
    void Interior(std::int64_t&, std::int64_t&) const {}

    // A bilinear layer whose inverse steps are exactly (1, 0) (a translation,
    // or a shear along the columns) moves its position along a row by one
    // single-precision addition of 1 a column, and its y not at all. From a
    // position x that is a multiple of 2^t, every x + k is a multiple of
    // g = 2^min(t, 0), and so a float, while |x + k| < 2^24 g: up to there
    // each addition is exact and column a + k sits at x + k. Where such a
    // run's footprints are inside, their indices are the first one's plus k
    // and their fractions all the same ((x + k + 0.5) - i is the same real
    // difference for every k): they share the template's four weights,
    // computed once by its own functions. A chunk row is cut into runs at
    // the columns where the walk rounds (a few, where it passes into a new
    // binade); the steps of four inside one run take its weights.
    struct Run {
        std::int64_t col0; // source column of the top-left neighbour, less the chunk column
        std::uint32_t top; // source row of the top neighbours
        float w[4];
        D4 wd[4];
    };
    static constexpr int kRuns = 8;
    template <class S>
    void UnitSteps(const S& s)
    {
        unitStep = s.Inverse().ia == 1.0 && s.Inverse().ic == 0.0;
        srcW = s.Width();
        srcH = s.Height();
    }
    // The exponent of the lowest set bit of a finite float other than 0:
    // v = m 2^(t - k) with m odd.
    static int LowBit(float v)
    {
        const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
        const std::uint32_t e = (b >> 23) & 0xffu, m = b & 0x7fffffu;
        return e == 0 ? std::countr_zero(m) - 149 : std::countr_zero(m | 0x800000u) + int(e) - 150;
    }
    // The runs of the chunk row from column position x0 on, cols columns,
    // along x alone: their steps (stepRun), first columns and fractions.
    void UnitColumns(float x0, std::uint32_t cols)
    {
        xRuns = 0;
        walkX = x0;
        walkCols = cols;
        std::memset(stepRun, -1, sizeof stepRun);
        constexpr double kMax = 4194304.0; // 2^22: far inside the exact range, every index within 32 bits
        for (std::uint32_t a = 0; a + 4 <= cols && xRuns < kRuns;) {
            const float xf = pos.x[a];
            const double x = xf;
            if (!(std::fabs(x) < kMax))
                break;
            // Up to 2^(min(t, 0) + 24) for x a multiple of 2^t (below 2^24 g
            // for g = 2^min(t, 0), as above); from t = -2 on that is kMax.
            double bound = kMax;
            if (xf != 0.0f) {
                const int t = LowBit(xf);
                if (t < -2)
                    bound = std::bit_cast<double>(std::uint64_t(t + 24 + 1023) << 52);
            }
            // Columns a + k with x + k < bound (k < bound - x, exact), within
            // the chunk; of those, the ones inside.
            const double len = std::min(std::ceil(bound - x), double(cols - a));
            const double k0 = std::max(0.0, std::ceil(0.5 - x));
            const double k1 = std::min(len, std::ceil((double(srcW) - 0.5) - x));
            const std::uint32_t s0 = (a + static_cast<std::uint32_t>(std::min(k0, len)) + 3) / 4;
            const std::uint32_t s1 = k1 > k0 ? (a + static_cast<std::uint32_t>(k1)) / 4 : 0;
            if (s1 > s0) {
                const std::uint32_t j0 = 4 * s0;
                std::uint32_t ix;
                double fx;
                if (detail::BilinearIndex(static_cast<float>(x + double(j0 - a)), srcW, ix, fx)) {
                    xRun[xRuns] = XRun{std::int64_t(ix) - 1 - std::int64_t(j0), fx};
                    for (std::uint32_t st = s0; st < s1; ++st)
                        stepRun[st] = static_cast<std::int8_t>(xRuns);
                    ++xRuns;
                }
            }
            a += static_cast<std::uint32_t>(len);
        }
    }
    // The runs of the current chunk row, and which run each step lies in.
    // Along x they depend on the row's first position alone: the walk from
    // x0 is x0 + 1, + 1 ... each sum rounded to single precision, the same
    // numbers wherever it starts from the same x0. So a chunk row that starts
    // where the last one did (the rows of a translation, one below the
    // other) keeps its columns, and takes only its own row and weights.
    void StartUnitRow()
    {
        runs = 0;
        std::uint32_t iy;
        double fy;
        if (!unitStep || !detail::BilinearIndex(pos.y[0], srcH, iy, fy))
            return;
        if (walkCols != pos.cols || std::bit_cast<std::uint32_t>(walkX) != std::bit_cast<std::uint32_t>(pos.x[0]))
            UnitColumns(pos.x[0], pos.cols);
        for (int q = 0; q < xRuns; ++q) {
            Run& r = run[q];
            detail::BilinearWeights(xRun[q].fx, fy, r.w);
            for (int k = 0; k < 4; ++k)
                r.wd[k] = Splat(static_cast<double>(r.w[k]));
            r.col0 = xRun[q].col0;
            r.top = iy - 1;
        }
        runs = xRuns;
    }
    // The run the step at chunk column j lies in, or null.
    const Run* UnitRun(std::size_t j) const
    {
        if (runs == 0)
            return nullptr;
        const int r = stepRun[j / 4];
        return r < 0 ? nullptr : &run[r];
    }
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
    __m128 wlim, hlim;
    RowPositions pos;
    bool unitStep = false;
    std::uint32_t srcW = 0, srcH = 0;
    int runs = 0;
    Run run[kRuns] = {};
    std::int8_t stepRun[kSteps];
    // The x part of the runs, kept while chunk rows start at the same x.
    struct XRun {
        std::int64_t col0;
        double fx;
    };
    int xRuns = 0;
    XRun xRun[kRuns] = {};
    float walkX = 0.0f;
    std::uint32_t walkCols = 0; // none yet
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
        const __m128i in32 =
            _mm_castps_si128(NearestLanes(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy));
        const D4 in = Wide(in32);
        if (None(in)) {
            px = _mm_setzero_si128();
            return in;
        }
        const __m128i off = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(step)), _mm_slli_epi32(ix, 2));
        // Outside lanes read pixel (0, 0), which exists when any lane is inside.
        PrefetchAhead(base, off, ahead);
        // Four inside pixels side by side on one row: one load.
        const __m128i run = _mm_add_epi32(_mm_shuffle_epi32(off, 0), _mm_setr_epi32(0, 4, 8, 12));
        if (All(in) && _mm_movemask_epi8(_mm_cmpeq_epi32(off, run)) == 0xffff)
            px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const unsigned char*>(base) +
                                                                  _mm_cvtsi128_si32(off)));
        else
            px = _mm_and_si128(Load32(base, _mm_and_si128(off, in32)), in32);
        return in;
    }
};

template <class Rule>
struct Layer<BilinearSampler<Rule>> : Grid {
    static constexpr bool kVector = true, kPositional = true, kBilinear = true;
    using ReadRule = Rule;
    static bool Check(const BilinearSampler<Rule>& s) { return Fits(s, PixelRowBytes(s.Width())); }
    Layer(const BilinearSampler<Rule>& s, std::uint32_t) : Grid(s, PixelRowBytes(s.Width()))
    {
        Ahead(s);
        UnitSteps(s);
    }
    void Row(std::uint32_t y, RowPositions p)
    {
        Grid::Row(y, p);
        StartUnitRow();
    }
    // The sums of the four neighbours' values by rule R, and the inside lanes.
    template <class R>
    __attribute__((always_inline)) D4 Sums(std::size_t j, D4 s[4]) const
    {
        if (const Run* r = UnitRun(j)) {
            const auto* b = static_cast<const unsigned char*>(base) +
                            (std::int64_t(r->top) * step + 4 * (r->col0 + std::int64_t(j)));
            const __m256i src[4] = {Load128Twice(b), Load128Twice(b + 4), Load128Twice(b + step),
                                    Load128Twice(b + step + 4)};
            SumsOf<R, true>(src, r->wd, s);
            return _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        }
        __m128i ix, iy;
        __m128 fx, fy;
        D4 w[4];
        const __m128i in32 =
            _mm_castps_si128(Footprint(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy, fx, fy));
        const D4 in = Wide(in32);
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
        PrefetchAhead(base, bottom, ahead);
        // Where the four footprints lie side by side on one pair of rows
        // (every lane inside, each one pixel right of the one before), two
        // loads a row bring them: the pixels ix - 1 ... and ix ..., each four
        // in both halves of a register.
        const __m128i top0 = _mm_shuffle_epi32(top, 0);
        const __m128i run = _mm_cmpeq_epi32(top, _mm_add_epi32(top0, _mm_setr_epi32(0, 4, 8, 12)));
        if (All(in) && _mm_movemask_epi8(run) == 0xffff) {
            const auto* b = static_cast<const unsigned char*>(base) + _mm_cvtsi128_si32(top);
            const __m256i src[4] = {Load128Twice(b), Load128Twice(b + 4), Load128Twice(b + step),
                                    Load128Twice(b + step + 4)};
            SumsOf<R, true>(src, w, s);
        } else {
            // Each load brings the pixel pair (ix - 1, ix) of one row. Outside
            // lanes read the pair at (0, 0), which exists when any lane is
            // inside.
            const __m256i g0 = Load64(base, _mm_and_si128(top, in32));
            const __m256i g1 = Load64(base, _mm_and_si128(bottom, in32));
            const __m256i src[4] = {g0, g0, g1, g1};
            SumsOf<R, false>(src, w, s);
        }
        return in;
    }
    // The sums from the four neighbours' registers (top left, top right,
    // bottom left, bottom right): pairs of pixels per lane, or (kRun) runs
    // of four pixels, the same in both halves.
    template <class R, bool kRun>
    static __attribute__((always_inline)) void SumsOf(const __m256i src[4], const D4 w[4], D4 s[4])
    {
        D4 a[4] = {};
        if constexpr (R::kPremultiply) {
            // The rule's colour c a (1/255) weighted: (c a) (w (1/255)). The
            // integer c a is below 2^16 and 1/255 and w are single-precision
            // values, so c a (1/255) and w (1/255) are both exact in double,
            // and either product is the one rounding of the same real
            // product c a w / 255 that the template rounds.
            D4 wq[4];
            for (int k = 0; k < 4; ++k) {
                a[k] = AlphaValue<R, kRun>(src[k], k);
                wq[k] = _mm256_mul_pd(w[k], Splat(static_cast<double>(kInv255)));
            }
            s[0] = Sum<R, 0, kRun>(src, a, wq);
            s[1] = Sum<R, 1, kRun>(src, a, wq);
            s[2] = Sum<R, 2, kRun>(src, a, wq);
        } else {
            s[0] = Sum<R, 0, kRun>(src, a, w);
            s[1] = Sum<R, 1, kRun>(src, a, w);
            s[2] = Sum<R, 2, kRun>(src, a, w);
        }
        if constexpr (!R::kPremultiply)
            for (int k = 0; k < 4; ++k)
                a[k] = AlphaValue<R, kRun>(src[k], k);
        s[3] = WeightedSum(a[0], a[1], a[2], a[3], w);
    }
    // Byte C of neighbour k's pixels (k odd: the right ones) as doubles.
    template <int C, bool kRun>
    static __attribute__((always_inline)) D4 Byte(__m256i g, int k)
    {
        if constexpr (kRun)
            return RunByte<C>(g);
        else
            return k & 1 ? LaneByte<C + 4>(g) : LaneByte<C>(g);
    }
    // The rule's alpha of neighbour k's pixels.
    template <class R, bool kRun>
    static __attribute__((always_inline)) D4 AlphaValue(__m256i g, int k)
    {
        const D4 a = Byte<3, kRun>(g, k);
        if constexpr (R::kInvertAlpha)
            return _mm256_sub_pd(Splat(255.0), a);
        else
            return a;
    }
    // Channel C of neighbour k's pixels: the colour byte, or (a rule that
    // premultiplies) its product with the alpha, both whole numbers, so the
    // double product is the integer one; 1/255 is in the weights.
    template <class R, int C, bool kRun>
    static __attribute__((always_inline)) D4 Value(__m256i g, D4 a, int k)
    {
        const D4 v = Byte<C, kRun>(g, k);
        if constexpr (R::kPremultiply)
            return _mm256_mul_pd(v, a);
        else
            return v;
    }
    template <class R, int C, bool kRun>
    static __attribute__((always_inline)) D4 Sum(const __m256i src[4], const D4 a[4], const D4 w[4])
    {
        return WeightedSum(Value<R, C, kRun>(src[0], a[0], 0), Value<R, C, kRun>(src[1], a[1], 1),
                           Value<R, C, kRun>(src[2], a[2], 2), Value<R, C, kRun>(src[3], a[3], 3), w);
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
    // Narrows [a, b) to the columns of the current row that read inside.
    void Interior(std::int64_t& a, std::int64_t& b) const { ShiftInterior(row != nullptr, lo, hi, a, b); }
    // The four pixels from x on, all inside (within Interior).
    __attribute__((always_inline)) __m128i FetchInside(std::uint32_t x) const
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (std::int64_t(x) + smp.Dx())));
    }
    // Where the pixels from x on are (all eight inside).
    __attribute__((always_inline)) const Pixel* Row8(std::uint32_t x) const { return row + (std::int64_t(x) + smp.Dx()); }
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
    void Interior(std::int64_t& a, std::int64_t& b) const
    {
        if (!rowInside)
            b = a;
        else
            b = std::min<std::int64_t>(b, width);
    }
    __attribute__((always_inline)) __m128i FetchInside(std::uint32_t) const { return colour; }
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
    void Interior(std::int64_t&, std::int64_t&) const {}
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
        const __m128i in32 =
            _mm_castps_si128(NearestLanes(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy));
        const D4 in = Wide(in32);
        v = _mm256_setzero_pd();
        if (None(in))
            return in;
        const __m128i off = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(step)), _mm_srli_epi32(ix, 3));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi32(off, _mm_set1_epi32(lastSafe)), in32))) {
            edge = true;
            return in;
        }
        const __m128i d = Load32Shared(base, _mm_blendv_epi8(_mm_set1_epi32(lastSafe), off, in32));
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
        UnitSteps(s);
        for (auto& w : tableW)
            w[0] = -1; // no table yet
    }
    void SetDetails(const MergeDetails& d) { details = &d; }
    // Along a run of shared weights (Grid::Run) a pixel's coverage, and so
    // its tint, depends on its four bits alone: the sixteen tints of each run
    // are formed by the template's rules (the weight where the value tints,
    // else 0), again only where the run's weights differ from the last ones
    // in its place.
    void Row(std::uint32_t y, RowPositions p)
    {
        Grid::Row(y, p);
        StartUnitRow();
        for (int r = 0; r < runs; ++r) {
            if (std::memcmp(run[r].w, tableW[r], sizeof tableW[r]) == 0)
                continue;
            std::memcpy(tableW[r], run[r].w, sizeof tableW[r]);
            alignas(32) float tab[16];
            for (int q = 0; q < 16; ++q) {
                const bool b[4] = {(q & 8) != 0, (q & 4) != 0, (q & 2) != 0, (q & 1) != 0};
                float t;
                tab[q] = detail::TintOfValue(MaskBilinearSampler::Coverage(b, run[r].w), *details, t) ? t : 0.0f;
            }
            tints[r][0] = _mm256_load_ps(tab);
            tints[r][1] = _mm256_load_ps(tab + 8);
        }
    }
    // The lanes to tint and their weights for the step at chunk column j
    // when it lies in a run and its bits can be read four bytes at a time;
    // false, with nothing given, otherwise. A lane whose value does not tint
    // gets the weight 0, and a tint by 0 keeps every channel as it is
    // (c (1 - 0) + k 0 is c, c being at least +0), so the lanes to tint are
    // those of a weight other than 0.
    __attribute__((always_inline)) bool UnitTint(std::size_t j, D4& lanes, D4& t) const
    {
        const Run* r = UnitRun(j);
        if (!r)
            return false;
        const std::int64_t c0 = r->col0 + std::int64_t(j);
        const std::int64_t top = std::int64_t(r->top) * step + (c0 >> 3), bottom = top + step;
        if (std::max(top, bottom) > lastSafe)
            return false;
        // Five bits a row from column c0 on (the first byte's highest bit is
        // its first column).
        const auto* b = static_cast<const unsigned char*>(base);
        std::uint32_t tw, bw;
        std::memcpy(&tw, b + top, 4);
        std::memcpy(&bw, b + bottom, 4);
        const unsigned sh = 27u - unsigned(c0 & 7);
        const std::uint32_t tb = (__builtin_bswap32(tw) >> sh) & 31u, bb = (__builtin_bswap32(bw) >> sh) & 31u;
        // Pixel k's neighbours are columns c0 + k and c0 + k + 1 of both rows:
        // its table index (top left, top right, bottom left, bottom right from
        // bit 3 down).
        const __m128i v = _mm_and_si128(_mm_srlv_epi32(_mm_set1_epi32(int(tb << 16 | bb)), _mm_setr_epi32(3, 2, 1, 0)),
                                        _mm_set1_epi32(0x30003));
        const __m256i idx = _mm256_castsi128_si256(_mm_or_si128(_mm_srli_epi32(v, 14), _mm_and_si128(v, _mm_set1_epi32(3))));
        const __m256* tab = tints[r - run];
        const __m256 lo = _mm256_permutevar8x32_ps(tab[0], idx), hi = _mm256_permutevar8x32_ps(tab[1], idx);
        const __m256 pick = _mm256_blendv_ps(lo, hi, _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28)));
        t = _mm256_cvtps_pd(_mm256_castps256_ps128(pick));
        lanes = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_NEQ_OQ);
        return true;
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
        __m128 fx, fy;
        D4 w[4];
        const __m128i in32 =
            _mm_castps_si128(Footprint(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy, fx, fy));
        const D4 in = Wide(in32);
        v = _mm256_setzero_pd();
        if (None(in))
            return in;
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
        const __m128i t = Pair(Load32Shared(base, _mm_blendv_epi8(safe, top, in32)), shift);
        const __m128i b = Pair(Load32Shared(base, _mm_blendv_epi8(safe, bottom, in32)), shift);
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
    const MergeDetails* details = nullptr;
    float tableW[kRuns][4] = {};
    __m256 tints[kRuns][2] = {};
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
    void Interior(std::int64_t& a, std::int64_t& b) const { ShiftInterior(row != nullptr, lo, hi, a, b); }
    // The four bits from column x on (and the next byte when they run into
    // it), all inside.
    __attribute__((always_inline)) unsigned BitsInside(std::uint32_t x) const
    {
        const std::uint64_t b = std::uint64_t(std::int64_t(x) + smp.Dx());
        const std::uint64_t i = b >> 3;
        unsigned word = unsigned(row[i]) << 8;
        if (((b + 3) >> 3) != i)
            word |= row[i + 1];
        return (word >> (12 - (b & 7))) & 0xfu;
    }
    __attribute__((always_inline)) D4 FetchInside(std::uint32_t x) const { return FromBits(BitsInside(x)); }
    // The eight bits from column x on, all inside, the first in bit 7.
    __attribute__((always_inline)) unsigned BitsInside8(std::uint32_t x) const
    {
        const std::uint64_t b = std::uint64_t(std::int64_t(x) + smp.Dx());
        const std::uint64_t i = b >> 3;
        unsigned word = unsigned(row[i]) << 8;
        if (b & 7)
            word |= row[i + 1];
        return (word >> (8 - (b & 7))) & 0xffu;
    }
    // The lanes to tint, one byte each (all ones where the tint applies:
    // the bit, turned round by an inverse tint), of the columns [a, b) of
    // the current row, all inside, into lanes (b - a + 40 bytes), for
    // TintLanes8. Read from a copy of the bytes those columns take, so that
    // no read passes the row's end.
    void ExpandTint(std::int64_t a, std::int64_t b, bool inverse, std::int8_t* lanes)
    {
        tintLanes = lanes;
        tintFirst = a;
        if (b <= a)
            return;
        const std::int64_t first = a + smp.Dx(), last = b - 1 + smp.Dx();
        tintShift = first & 7;
        const std::size_t n = std::size_t((last >> 3) - (first >> 3) + 1);
        alignas(4) unsigned char bytes[kChunk / 8 + 8] = {};
        std::memcpy(bytes, row + (first >> 3), n);
        const char z = 0;
        const __m256i spread = _mm256_setr_epi8(z, z, z, z, z, z, z, z, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                                2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bit = _mm256_set1_epi64x(0x0102040810204080ll);
        const __m256i flip = _mm256_set1_epi8(inverse ? -1 : 0);
        for (std::size_t i = 0; i < n; i += 4) {
            int word;
            std::memcpy(&word, bytes + i, 4);
            const __m256i spreadBytes = _mm256_shuffle_epi8(_mm256_set1_epi32(word), spread);
            const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(spreadBytes, bit), bit);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * i), _mm256_xor_si256(set, flip));
        }
    }
    // The lanes to tint of the eight columns from x on, within the columns
    // ExpandTint was given.
    __attribute__((always_inline)) __m256 TintLanes8(std::uint32_t x) const
    {
        const std::int8_t* p = tintLanes + (std::int64_t(x) - tintFirst + tintShift);
        return _mm256_castsi256_ps(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, D4& v, bool&) const
    {
        v = _mm256_setzero_pd();
        if (!row || x + 4 <= lo || x >= hi)
            return v;
        unsigned bits = 0, in = 0xf;
        if (x >= lo && x + 4 <= hi) {
            bits = BitsInside(x);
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
    const std::int8_t* tintLanes = nullptr;
    std::int64_t tintFirst = 0, tintShift = 0;
};

template <>
struct Layer<NoMask> {
    static constexpr bool kVector = true, kPositional = false;
    static bool Check(const NoMask&) { return true; }
    Layer(const NoMask&, std::uint32_t) {}
    void Row(std::uint32_t, RowPositions) {}
    void Interior(std::int64_t&, std::int64_t&) const {}
};

// --- the pixel rule for four pixels ------------------------------------------------------

// Per-frame values of the rule.
struct Constants {
    __m128i background; // four times
    __m128 bgFloat[4];  // its channels as single-precision values
    __m128i bgInt[4];   // and as 32-bit lanes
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
        k.bgFloat[c] = _mm_set1_ps(b[c]);
        k.bgInt[c] = _mm_set1_epi32(b[c]);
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
    // A mask's regions are mostly wider than a step: all four lanes alike.
    if (All(lanes)) {
        for (int i = 0; i < 4; ++i)
            c[i] = _mm256_add_pd(_mm256_mul_pd(c[i], k.pointKeep), k.pointTint[i]);
        return;
    }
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

// The opacity as the rows use it: a translucent one as doubles in lanes,
// converted once per band rather than at every step.
struct TranslucentLanes {
    D4 p;
};
SV_LANES TranslucentLanes OpacityLanes(Translucent op) { return {Splat(static_cast<double>(op.value))}; }
SV_LANES Opaque OpacityLanes(Opaque op) { return op; }

// StandardBlend::Composite, lane by lane.
SV_LANES void Blend(const D4 u[4], const D4 o[4], TranslucentLanes op, D4 c[4])
{
    const D4 p = op.p;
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

// Whether a layer reads bilinearly: the blended rows then pack without
// conversions.
template <class L>
inline constexpr bool kBilinearLayer = [] {
    if constexpr (requires { L::kBilinear; })
        return L::kBilinear;
    else
        return false;
}();

// What a step of four pixels keeps between its parts: the mask's lanes to
// tint and their weights (and whether the step must go through the scalar
// rule), the overlay's inside lanes and read, the underlay's reads. A
// bilinear read is kept as single-precision values (its one rounding), a
// point read as its four packed pixels.
struct Step {
    D4 lanes, t, oin;
    __m128 of[4], uf[4];
    __m128i uq[4];
    __m128i opx, upx;
    bool edge;
};


// The mask's lanes to tint and their weights for output pixels x ... x + 3
// (chunk index j); false when its read must go through the scalar rule.
// inside: the columns lie within the Interior of a mask read without
// positions.
template <class ML>
SV_LANES bool MaskLanes(const Constants& k, const ML& m, std::uint32_t x, std::size_t j, bool inside, D4& lanes,
                        D4& t)
{
    if constexpr (requires { m.UnitTint(0, lanes, t); })
        if (m.UnitTint(j, lanes, t))
            return true;
    D4 v, in;
    if constexpr (requires { m.FetchInside(x); }) {
        if (inside) {
            lanes = PointTintLanes(k, m.FetchInside(x), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
            return true;
        }
    }
    bool edge = false;
    in = m.Fetch(x, j, v, edge);
    if (edge)
        return false;
    if constexpr (ML::kPoint)
        lanes = PointTintLanes(k, v, in);
    else
        lanes = TintWeights(k, v, in, t);
    return true;
}

// The mask's part of step s (columns cx + 4 s ...).
template <class ML>
SV_LANES void MaskPart(const Constants& k, const ML& m, std::uint32_t cx, std::uint32_t s, Step& p)
{
    p.edge = !MaskLanes(k, m, cx + 4 * s, 4 * s, false, p.lanes, p.t);
}

template <class OL>
SV_LANES void OverlayPart(const OL& o, std::uint32_t cx, std::uint32_t s, Step& p)
{
    if constexpr (OL::kBilinear) {
        D4 sums[4];
        p.oin = o.template Sums<typename OL::ReadRule>(4 * s, sums);
        for (int c = 0; c < 4; ++c)
            p.of[c] = _mm256_cvtpd_ps(sums[c]);
    } else {
        p.oin = o.Fetch(cx + 4 * s, 4 * s, p.opx);
    }
}

// With a mask, lanes outside the overlay take the underlay's packed read,
// which for a point read is the float read; a bilinear underlay rounds only
// the sums its lanes need. Which reads a step has (1 float, 2 packed, 3 both).
template <bool kOverlay, bool kMask, class UL>
SV_LANES int UnderlayReads(D4 oin)
{
    if constexpr (!kOverlay)
        return 2;
    else if constexpr (!kMask || !UL::kBilinear)
        return 1;
    else
        return All(oin) ? 1 : None(oin) ? 2 : 3;
}

// The underlay's float read (uf) and packed read (uq) of step s, the
// background colour where the read is outside. The underlay reads by the
// plain rule, so a point read's two are the same bytes.
template <bool kFloat, bool kPacked, class UL>
SV_LANES void ReadUnderlay(const UL& u, const Constants& k, std::uint32_t cx, std::uint32_t s, Step& p)
{
    const std::uint32_t j = 4 * s;
    if constexpr (UL::kBilinear) {
        D4 sums[4];
        const __m128i in = Narrow(u.template Sums<PlainRule>(j, sums));
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                p.uf[c] = _mm_blendv_ps(k.bgFloat[c], _mm256_cvtpd_ps(sums[c]), _mm_castsi128_ps(in));
            if constexpr (kPacked)
                p.uq[c] = _mm_blendv_epi8(k.bgInt[c], RoundLanes<ByteRule::Wrap>(sums[c]), in);
        }
    } else {
        __m128i px;
        const D4 in = u.Fetch(cx + j, j, px);
        p.upx = _mm_blendv_epi8(k.background, px, Narrow(in));
    }
}
template <bool kOverlay, bool kMask, class UL>
SV_LANES void UnderlayPart(const UL& u, const Constants& k, std::uint32_t cx, std::uint32_t s, Step& p)
{
    switch (UnderlayReads<kOverlay, kMask, UL>(p.oin)) {
    case 1: ReadUnderlay<true, false>(u, k, cx, s, p); break;
    case 2: ReadUnderlay<false, true>(u, k, cx, s, p); break;
    default: ReadUnderlay<true, true>(u, k, cx, s, p); break;
    }
}
template <bool kFloat, bool kPacked, class UL>
SV_LANES void UnderlayValues(const Step& p, D4 f[4], D4 q[4])
{
    if constexpr (UL::kBilinear) {
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                f[c] = _mm256_cvtps_pd(p.uf[c]);
            if constexpr (kPacked)
                q[c] = _mm256_cvtepi32_pd(p.uq[c]);
        }
    } else {
        D4 v[4];
        Expand<PlainRule>(p.upx, v);
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                f[c] = v[c];
            if constexpr (kPacked)
                q[c] = v[c];
        }
    }
}

// The rest of detail::PixelRule for step s from its parts: the blend, the
// tint, the bytes.
template <class Family, bool kOverlay, bool kMask, class UL, class OL, class ML, class Op>
SV_LANES void BlendPart(const Constants& k, Op op, const Step& p, Pixel* at)
{
    D4 uf[4] = {}, uq[4] = {}, c[4];
    if constexpr (!kOverlay) {
        UnderlayValues<false, true, UL>(p, uf, uq);
        for (int i = 0; i < 4; ++i)
            c[i] = uq[i];
    } else {
        const D4 in = p.oin;
        switch (UnderlayReads<kOverlay, kMask, UL>(in)) {
        case 1:
            UnderlayValues<true, false, UL>(p, uf, uq);
            if constexpr (kMask && !UL::kBilinear)
                for (int i = 0; i < 4; ++i)
                    uq[i] = uf[i];
            break;
        case 2: UnderlayValues<false, true, UL>(p, uf, uq); break;
        default: UnderlayValues<true, true, UL>(p, uf, uq); break;
        }
        if (None(in)) {
            for (int i = 0; i < 4; ++i)
                c[i] = kMask ? uq[i] : uf[i];
        } else {
            D4 of[4];
            if constexpr (OL::kBilinear)
                for (int i = 0; i < 4; ++i)
                    of[i] = _mm256_cvtps_pd(p.of[i]);
            else
                ExpandPoint<typename OL::ReadRule>(p.opx, of);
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
        if (!None(p.lanes)) {
            if constexpr (ML::kPoint)
                PointTint(k, p.lanes, c);
            else
                Tint(k, p.lanes, p.t, c);
        }
    if constexpr (kBilinearLayer<UL> || kBilinearLayer<OL>)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Pack<Family::kByteRule>(c));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), PackConverted<Family::kByteRule>(c));
}

// detail::PixelRule for the columns [cx, cx + 4 steps) of one row: the
// underlay alone step by step; otherwise (a layer reads through positions)
// in passes over the steps (the mask, the overlay, the underlay, then the
// blend), so that the steps of a pass, independent of each other, overlap in
// the processor. Steps whose mask read must go through the scalar rule are
// marked (edge) and left unwritten.
template <class Family, class UL, class OL, class Op, class ML>
SV_LANES void RowSteps(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t cx,
                       std::uint32_t steps, Pixel* out, Step* p)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    if constexpr (!kOverlay && !kMask) {
        // The underlay's packed read, the background outside.
        for (std::uint32_t s = 0; s < steps; ++s) {
            const std::uint32_t j = 4 * s;
            __m128i px;
            D4 in;
            if constexpr (UL::kBilinear) {
                D4 sums[4];
                in = u.template Sums<PlainRule>(j, sums);
                px = PackConverted<ByteRule::Wrap>(sums);
            } else {
                in = u.Fetch(cx + j, j, px);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + cx + j), _mm_blendv_epi8(k.background, px, Narrow(in)));
        }
    } else {
        if constexpr (kMask)
            for (std::uint32_t s = 0; s < steps; ++s)
                MaskPart(k, m, cx, s, p[s]);
        if constexpr (kOverlay)
            for (std::uint32_t s = 0; s < steps; ++s)
                OverlayPart(o, cx, s, p[s]);
        for (std::uint32_t s = 0; s < steps; ++s)
            UnderlayPart<kOverlay, kMask>(u, k, cx, s, p[s]);
        for (std::uint32_t s = 0; s < steps; ++s)
            if (!kMask || !p[s].edge)
                BlendPart<Family, kOverlay, kMask, UL, OL, ML>(k, op, p[s], out + cx + 4 * s);
    }
}

// detail::PixelRule for output pixels x ... x + 3 (chunk index j) where no
// pixel layer reads through positions: read, blended, tinted and stored in
// one go, with no Step kept between parts and no edge flags for a later
// pass. The passes pay only where position reads overlap; here their extra
// bookkeeping made the steps slower. False, with nothing written, when the
// mask read must go through the scalar rule. kInside: the columns lie where
// every layer that reads without positions reads inside (its Interior), so
// those reads need no tests.
template <class Family, bool kInside, class UL, class OL, class Op, class ML>
SV_LANES bool PointPixels4(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t x,
                           std::size_t j, Pixel* out)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    const D4 all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    D4 lanes, t;
    if constexpr (kMask) {
        if (!MaskLanes(k, m, x, j, kInside, lanes, t))
            return false;
    }
    // The underlay's point read: its float and packed reads are the same.
    D4 uv[4], c[4];
    if constexpr (kInside) {
        Expand<PlainRule>(u.FetchInside(x), uv);
    } else {
        __m128i upx;
        const D4 uin = u.Fetch(x, j, upx);
        Expand<PlainRule>(_mm_blendv_epi8(k.background, upx, Narrow(uin)), uv);
    }
    for (int i = 0; i < 4; ++i)
        c[i] = uv[i];
    if constexpr (kOverlay) {
        __m128i opx;
        D4 in;
        if constexpr (kInside) {
            opx = o.FetchInside(x);
            in = all;
        } else {
            in = o.Fetch(x, j, opx);
        }
        if (kInside || !None(in)) {
            D4 of[4], b[4];
            ExpandPoint<typename OL::ReadRule>(opx, of);
            Blend(uv, of, op, b);
            if (kInside || All(in)) {
                for (int i = 0; i < 4; ++i)
                    c[i] = b[i];
            } else {
                for (int i = 0; i < 4; ++i)
                    c[i] = Select(uv[i], b[i], in);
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), PackConverted<Family::kByteRule>(c));
    return true;
}

// PointPixels4 for N steps of four pixels from x on (chunk index j), all
// where every layer that reads without positions reads inside, each part
// done for every step before the next part. One step is a chain of some
// forty dependent operations (read, widen, blend, tint, round, pack), longer
// than the stretch of the program in which the processor looks for
// independent work, so steps taken one after the other hardly overlap;
// taken side by side they do. False, with nothing written, when a mask read
// must go through the scalar rule.
template <class Family, int N, class UL, class OL, class Op, class ML>
SV_LANES bool PointPixelsInside(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t x,
                                std::size_t j, Pixel* out)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    D4 lanes[N], t[N];
    if constexpr (kMask)
        for (int h = 0; h < N; ++h)
            if (!MaskLanes(k, m, x + 4 * h, j + 4 * h, true, lanes[h], t[h]))
                return false;
    D4 c[N][4];
    for (int h = 0; h < N; ++h)
        Expand<PlainRule>(u.FetchInside(x + 4 * h), c[h]);
    if constexpr (kOverlay) {
        D4 of[N][4], b[N][4];
        for (int h = 0; h < N; ++h)
            ExpandPoint<typename OL::ReadRule>(o.FetchInside(x + 4 * h), of[h]);
        for (int h = 0; h < N; ++h)
            Blend(c[h], of[h], op, b[h]);
        for (int h = 0; h < N; ++h)
            for (int i = 0; i < 4; ++i)
                c[h][i] = b[h][i];
    }
    if constexpr (kMask)
        for (int h = 0; h < N; ++h)
            if (!None(lanes[h])) {
                if constexpr (ML::kPoint)
                    PointTint(k, lanes[h], c[h]);
                else
                    Tint(k, lanes[h], t[h], c[h]);
            }
    for (int h = 0; h < N; ++h)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * h), PackConverted<Family::kByteRule>(c[h]));
    return true;
}

// --- settled steps of eight pixels ------------------------------------------------------------

// Eight pixels of a layer that reads without positions, all inside.
template <class L>
SV_LANES __m256i FetchInside8(const L& l, std::uint32_t x)
{
    if constexpr (requires { l.Row8(x); })
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.Row8(x)));
    else
        return _mm256_inserti128_si256(_mm256_castsi128_si256(l.FetchInside(x)), l.FetchInside(x + 4), 1);
}

// Two sets of four 64-bit lanes as eight 32-bit ones.
SV_LANES F8 Lanes8(D4 lo, D4 hi)
{
    return _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(Narrow(lo)), Narrow(hi), 1));
}

// The lanes to tint of eight pixels of a one-bit mask whose bits (the
// first pixel's highest) are bits 8 g to 8 g + 7 of each lane of bits.
SV_LANES F8 BitLanes8(const Constants& k, __m256i bits, int g)
{
    const __m256i sel = _mm256_sllv_epi32(_mm256_setr_epi32(128, 64, 32, 16, 8, 4, 2, 1), _mm256_set1_epi32(8 * g));
    const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(bits, sel), sel);
    return _mm256_xor_ps(_mm256_castsi256_ps(set), _mm256_castpd_ps(k.inverseLanes));
}

// MaskLanes for eight pixels inside every read without positions: the lanes
// to tint and (a mask that is no one-bit read) their weights; false when a
// read must go through the scalar rule.
template <class ML>
SV_LANES bool MaskLanes8(const Constants& k, const ML& m, std::uint32_t x, std::size_t j, F8& lanes, F8& t)
{
    if constexpr (requires { m.BitsInside8(x); }) {
        lanes = BitLanes8(k, _mm256_set1_epi32(int(m.BitsInside8(x))), 0);
        return true;
    } else {
        D4 l0, l1, t0 = _mm256_setzero_pd(), t1 = _mm256_setzero_pd();
        if (!MaskLanes(k, m, x, j, true, l0, t0) || !MaskLanes(k, m, x + 4, j + 4, true, l1, t1))
            return false;
        lanes = Lanes8(l0, l1);
        if constexpr (!ML::kPoint)
            t = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(t0)), _mm256_cvtpd_ps(t1), 1);
        return true;
    }
}

// detail::PixelRule for the N groups of eight pixels from x on (chunk index
// j), all where every layer that reads without positions reads inside (but
// for the overlay when kWithOverlay is false: then where it reads outside),
// in single precision with the point rule's bound (merge_settled.h). All are
// written; bit i of the result is set where the bytes of pixel i are not
// settled, which the exact rows must compose again (by halves of four, see
// OpenHalves): every bit when a mask read must go through the scalar rule.
template <class Family, int N, bool kWithOverlay, class UL, class OL, class Op, class ML>
SV_LANES unsigned SettledInside(const Constants& k, const SettledConstants& f, const UL& u, const OL& o, Op op,
                                const ML& m, std::uint32_t x, std::size_t j, Pixel* out)
{
    constexpr bool kOverlay = kWithOverlay && !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    F8 lanes[N], t[N];
    for (int h = 0; h < N; ++h)
        lanes[h] = t[h] = _mm256_setzero_ps();
    if constexpr (requires { m.TintLanes8(x); }) {
        for (int h = 0; h < N; ++h)
            lanes[h] = m.TintLanes8(x + 8 * h);
    } else if constexpr (kMask) {
        for (int h = 0; h < N; ++h)
            if (!MaskLanes8(k, m, x + 8 * h, j + 8 * h, lanes[h], t[h]))
                return (1u << (8 * N)) - 1;
    }
    constexpr TintKind kTint = [] {
        if constexpr (!kMask)
            return TintKind::None;
        else
            return ML::kPoint ? TintKind::Point : TintKind::Weighted;
    }();
    __m256i under[N], over[N], px[N];
    for (int h = 0; h < N; ++h) {
        under[h] = FetchInside8(u, x + 8 * h);
        over[h] = _mm256_setzero_si256();
        if constexpr (kOverlay) {
            static_assert(std::is_same_v<typename OL::ReadRule, typename Family::OverlayRule>);
            over[h] = FetchInside8(o, x + 8 * h);
        }
    }
    const unsigned open = PointRuleFloat<Family, kOverlay, kTint, N>(f, under, over, op, lanes, t, px);
    for (int h = 0; h < N; ++h)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8 * h), px[h]);
    return open;
}

// When settling pays: most groups settle, but some pictures and settings
// put many channels on half-integers (opacity or mask opacity 0.5 over
// opaque or transparent pixels, uniform areas), and there a group left open
// costs its float step as well as the exact one. After two groups tried in
// a row left open the next one goes straight to the exact rows, after three
// the next three, then seven, up to thirty-one, until a group tried
// settles whole.
struct SettleThrottle {
    std::uint32_t openRun = 0; // groups tried and left open in a row
    std::uint32_t skip = 0;    // groups to pass to the exact rows
    void Opened()
    {
        ++openRun;
        if (openRun >= 2)
            skip = (1u << std::min<std::uint32_t>(openRun - 1, 5)) - 1;
    }
    void Settled() { openRun = 0; }
};

// The same choice for the settled bilinear rows, made once per chunk row
// (a test that costs nothing beside the row's 64 steps): a settled step
// costs about half an exact one, a step left open the exact one again, so
// where more than about two fifths of a chunk row's steps are left open
// (measured on frames of near ties) the exact rows alone are cheaper.
// Pictures change slowly down a column, so after a try that leaves more
// than three eighths open the next chunk rows of the same chunk column go
// to the exact rows: one, then three, seven, up to fifteen before each next
// try, until a try leaves fewer open. Which rows a chunk row takes changes
// no byte.
class ChunkThrottle {
public:
    // Whether the chunk row at column cx tries the settled rows.
    bool Tries(std::uint32_t cx)
    {
        Slot& s = slot[cx / kChunk % kSlots];
        if (s.skip == 0)
            return true;
        --s.skip;
        return false;
    }
    // What a try at column cx left open: open of steps.
    void Tried(std::uint32_t cx, std::uint32_t open, std::uint32_t steps)
    {
        Slot& s = slot[cx / kChunk % kSlots];
        if (8 * open <= 3 * steps) {
            s.level = 0;
            return;
        }
        s.level = static_cast<std::uint8_t>(std::min(s.level + 1, 4));
        s.skip = static_cast<std::uint8_t>((1u << s.level) - 1);
    }

private:
    static constexpr std::uint32_t kSlots = 64; // chunk columns apart that share a slot
    struct Slot {
        std::uint8_t skip = 0, level = 0;
    };
    Slot slot[kSlots];
};

// The groups of N 2 steps from step sp on, before step last, of the chunk
// row from column cx, on the settled path: the halves left open go through
// exact(step), and the groups the throttle passes to the exact rows through
// coarse(first step). Returns the first step not taken.
template <class Family, int N, bool kWithOverlay, class UL, class OL, class Op, class ML, class Exact, class Coarse>
SV_LANES std::uint32_t SettledGroups(const Constants& k, const SettledConstants& f, const UL& u, const OL& o, Op op,
                                     const ML& m, std::uint32_t cx, std::uint32_t sp, std::uint32_t last, Pixel* out,
                                     SettleThrottle& throttle, const Exact& exact, const Coarse& coarse)
{
    constexpr std::uint32_t g = 2 * N;
    for (; sp + g <= last; sp += g) {
        if (throttle.skip) [[unlikely]] {
            --throttle.skip;
            coarse(sp);
            continue;
        }
        const unsigned open = SettledInside<Family, N, kWithOverlay>(k, f, u, o, op, m, cx + 4 * sp, 4 * sp, out);
        if (!open) {
            throttle.Settled();
            continue;
        }
        throttle.Opened();
        const unsigned halves = OpenHalves<N>(open);
        for (std::uint32_t h = 0; h < g; ++h)
            if ((halves >> h) & 1u)
                exact(sp + h);
    }
    return sp;
}

// --- position walks ---------------------------------------------------------------------

// Floats a row of the scratch positions holds: a chunk's columns and room
// for the seven a run's last store may write past them.
inline constexpr std::uint32_t kStride = kChunk + 8;

// The positions p + k delta of a run (position_runs.h), k = 0 ... n - 1,
// into out, and garbage into up to seven floats after them. Each is formed
// exactly: the first eight in double (k delta and the sum are exact, the sum
// being a float), every later one as the one eight or sixteen columns before
// plus 8 delta or 16 delta, again a float when it lies in the run, so the
// single-precision sum is exact. (Lanes past the run may round or overflow;
// the next run or step writes over them.)
SV_LANES void FillRun(float* out, float p, float delta, std::uint32_t n)
{
    if (delta == 0) {
        const __m256 v = _mm256_set1_ps(p);
        for (std::uint32_t k = 0; k < n; k += 8)
            _mm256_storeu_ps(out + k, v);
        return;
    }
    const D4 pd = Splat(p), dd = Splat(delta);
    __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(pd, _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), dd))),
                               _mm256_cvtpd_ps(_mm256_add_pd(pd, _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), dd))));
    __m256 w = _mm256_add_ps(v, _mm256_set1_ps(8 * delta));
    const __m256 step = _mm256_set1_ps(16 * delta);
    std::uint32_t k = 0;
    for (; k + 8 < n; k += 16) {
        _mm256_storeu_ps(out + k, v);
        _mm256_storeu_ps(out + k + 8, w);
        v = _mm256_add_ps(v, step);
        w = _mm256_add_ps(w, step);
    }
    if (k < n)
        _mm256_storeu_ps(out + k, v);
}

// --- the runs of position_runs.h for the four rows of a group, lane by lane

// 2^k in each lane (k within the normal exponents).
SV_LANES D4 Pow2Lanes(__m128i k)
{
    return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(k, _mm_set1_epi32(1023))), 52));
}
SV_LANES D4 RoundEvenLanes(D4 v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
SV_LANES D4 AbsLanes(D4 v) { return _mm256_andnot_pd(Splat(-0.0), v); }

// What the lanes' runs share: the step and what follows from it.
struct LaneStep {
    double d = 0;
    bool exact = false;  // d is a float other than 0: exact runs are looked for too
    int lowBit = 0;      // of d, where exact
    float nearZero = 0;  // detail::NearZero
};

// detail::RunLength for the four lanes of p (d other than 0): the run
// lengths (0 where none starts) and steps, by the same operations in double
// lanes (the lengths as whole doubles, below 2^21).
SV_LANES void RunLanes(__m128 p, const LaneStep& k, __m128i& n, __m128& delta)
{
    const double kMax = double(detail::kMaxRun);
    const __m128i bits = _mm_castps_si128(p);
    const __m128i ex = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    const D4 pd = _mm256_cvtps_pd(p), d = Splat(k.d), a = AbsLanes(pd);
    const D4 zero = _mm256_setzero_pd(), one = Splat(1.0);
    // Within the binade (BinadeStep, BinadeLength).
    const D4 dd = RoundEvenLanes(_mm256_mul_pd(d, Pow2Lanes(_mm_sub_epi32(_mm_set1_epi32(179), ex))));
    const D4 units = _mm256_mul_pd(dd, Splat(0x1p-29));
    const D4 m = RoundEvenLanes(units);
    const D4 tie = _mm256_cmp_pd(AbsLanes(_mm256_sub_pd(units, m)), Splat(0.5), _CMP_EQ_OQ);
    const D4 narrow = _mm256_cmp_pd(AbsLanes(m), Splat(0x1p23), _CMP_LT_OQ);
    const __m128i normal = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(ex, _mm_setzero_si128()),
                                                         _mm_cmpeq_epi32(ex, _mm_set1_epi32(0xff))),
                                            _mm_set1_epi32(-1));
    const D4 u = Pow2Lanes(_mm_sub_epi32(ex, _mm_set1_epi32(150)));
    const D4 low = Pow2Lanes(_mm_sub_epi32(ex, _mm_set1_epi32(127)));
    const D4 step = _mm256_mul_pd(m, u);
    // In magnitudes: s takes the sign of p's direction.
    const D4 s = _mm256_xor_pd(step, _mm256_and_pd(pd, Splat(-0.0)));
    const D4 lo = _mm256_add_pd(low, u), hi = _mm256_sub_pd(_mm256_add_pd(low, low), u);
    const D4 within = _mm256_and_pd(_mm256_cmp_pd(a, lo, _CMP_GE_OQ), _mm256_cmp_pd(a, hi, _CMP_LE_OQ));
    const D4 first = _mm256_add_pd(a, s);
    const D4 firstIn = _mm256_and_pd(_mm256_cmp_pd(first, lo, _CMP_GE_OQ), _mm256_cmp_pd(first, hi, _CMP_LE_OQ));
    const D4 up = _mm256_cmp_pd(s, zero, _CMP_GT_OQ);
    const D4 room = Select(_mm256_sub_pd(a, lo), _mm256_sub_pd(hi, a), up);
    D4 nb = _mm256_min_pd(_mm256_floor_pd(_mm256_div_pd(room, AbsLanes(s))), Splat(kMax));
    const D4 last = _mm256_add_pd(a, _mm256_mul_pd(nb, s));
    const D4 over = _mm256_or_pd(_mm256_cmp_pd(last, hi, _CMP_GT_OQ), _mm256_cmp_pd(last, lo, _CMP_LT_OQ));
    nb = _mm256_sub_pd(nb, _mm256_and_pd(_mm256_and_pd(over, _mm256_cmp_pd(nb, zero, _CMP_GT_OQ)), one));
    nb = _mm256_and_pd(nb, firstIn);
    // A step of 0 in the binade: the whole run where p lies within the range.
    nb = Select(nb, _mm256_and_pd(within, Splat(kMax)), _mm256_cmp_pd(s, zero, _CMP_EQ_OQ));
    nb = _mm256_and_pd(nb, _mm256_andnot_pd(tie, narrow));
    nb = _mm256_and_pd(nb, Wide(normal));
    D4 len = nb, dl = step;
    if (k.exact) {
        // ExactRun: the lowest set bit of p (of d where p is 0).
        const __m128i mant = _mm_and_si128(bits, _mm_set1_epi32(0x7fffff));
        const __m128i isSub = _mm_cmpeq_epi32(ex, _mm_setzero_si128());
        const __m128i mm = _mm_or_si128(mant, _mm_andnot_si128(isSub, _mm_set1_epi32(0x800000)));
        const __m128i lowest = _mm_and_si128(mm, _mm_sub_epi32(_mm_setzero_si128(), mm));
        const __m128i ctz =
            _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(lowest)), 23), _mm_set1_epi32(127));
        const __m128i base = _mm_blendv_epi8(_mm_sub_epi32(ex, _mm_set1_epi32(150)), _mm_set1_epi32(-149), isSub);
        const __m128i pzero = _mm_cmpeq_epi32(mm, _mm_setzero_si128());
        const __m128i t = _mm_blendv_epi8(_mm_min_epi32(_mm_add_epi32(base, ctz), _mm_set1_epi32(k.lowBit)),
                                          _mm_set1_epi32(k.lowBit), pzero);
        const D4 bound = Pow2Lanes(_mm_add_epi32(t, _mm_set1_epi32(24)));
        const D4 ok = _mm256_cmp_pd(a, bound, _CMP_LT_OQ);
        const D4 xroom = k.d > 0 ? _mm256_sub_pd(bound, pd) : _mm256_add_pd(bound, pd);
        D4 nx = _mm256_sub_pd(_mm256_ceil_pd(_mm256_div_pd(xroom, Splat(std::fabs(k.d)))), one);
        nx = _mm256_min_pd(_mm256_max_pd(nx, zero), Splat(kMax));
        const D4 xlast = AbsLanes(_mm256_add_pd(pd, _mm256_mul_pd(nx, d)));
        nx = _mm256_sub_pd(nx, _mm256_and_pd(_mm256_cmp_pd(xlast, bound, _CMP_NLT_UQ), one));
        nx = _mm256_and_pd(nx, ok);
        // The longer of the two; the exact one where they tie, as RunLength.
        const D4 takeExact = _mm256_cmp_pd(nx, nb, _CMP_GE_OQ);
        len = Select(nb, nx, takeExact);
        dl = Select(step, d, takeExact);
    }
    // Near 0 the walk steps; from an infinity or a NaN it stands still.
    len = _mm256_andnot_pd(_mm256_cmp_pd(a, Splat(k.nearZero), _CMP_LT_OQ), len);
    const D4 finite = Wide(_mm_cmpeq_epi32(_mm_cmpeq_epi32(ex, _mm_set1_epi32(0xff)), _mm_setzero_si128()));
    len = Select(Splat(kMax), len, finite);
    dl = _mm256_and_pd(dl, finite);
    n = _mm256_cvttpd_epi32(len);
    delta = _mm256_cvtpd_ps(dl);
}

// Runs and single steps a chunk may take for the four rows of a group
// before their coordinate goes back to the chain (a walk that keeps
// falling on ties or passing into new binades, far from any source as a
// rule).
inline constexpr int kWalkBudget = 96;

// The smallest of four lanes.
SV_LANES std::uint32_t MinLane(__m128i v)
{
    v = _mm_min_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

// One coordinate of one sampler along the four rows of a group: walked in
// runs, the four rows side by side, or, where that does not pay, by the
// chain: one single-precision rounding per column. Both hold the rows'
// positions at the next column in the lanes of p.
struct Coordinate {
    LaneStep k;
    bool walk = true;
    __m128 p;
    // The runs: each row's step and the steps left of its run, and the rows
    // whose run has just ended (their next position lies outside that run's
    // range, so they take the next step without looking for a run first).
    __m128 delta;
    __m128i left, ended;
    // Columns [0, still) of the scratch rows hold the lanes of stillAt since
    // the last chunk, which walks that stand still along the rows (the y of a
    // translation, say) need not write again.
    std::uint32_t still = 0;
    __m128 stillAt;
    // The chain's step; a step that is a single-precision value moves the
    // chain by a single-precision sum: the double sum of two floats rounded
    // to single precision is the single-precision sum (where the double sum
    // is inexact, one term is below 2^-29 of the other and both roundings
    // give the larger).
    D4 step;
    __m128 fstep;
    bool floatStep = false;
    float* out = nullptr; // [4][kStride]
    // Where the current chunk's positions are: out, or a row kept whole
    // (KeptRows) from the chunk's first column on.
    const float* rows = nullptr;
    const float* kept = nullptr; // the row kept, if any
    // The four rows walk alike through the current chunk (the x of a
    // translation, say): only the first row is written (ScratchRow).
    bool shared = false;
};

// Where row r of the current chunk's positions of c lies.
SV_LANES const float* ScratchRow(const Coordinate& c, std::uint32_t r) { return c.rows + (c.shared ? 0 : r * kStride); }

// Whether the four rows of c are alike, bit for bit, in position and run:
// each lane then takes the same operations on the same values, so they stay
// alike to the end of the row.
SV_LANES bool Alike(const Coordinate& c)
{
    const auto same = [](__m128i v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, 0))) == 0xffff;
    };
    return same(_mm_castps_si128(c.p)) && same(_mm_castps_si128(c.delta)) && same(c.left) && same(c.ended);
}

SV_LANES bool IsFloat(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

// A coordinate of step d from the positions p of four rows, its positions
// going to out.
SV_LANES void StartCoordinate(Coordinate& c, double d, __m128 p, float* out)
{
    c.k.d = d;
    c.k.exact = d != 0 && IsFloat(d);
    c.k.lowBit = c.k.exact ? detail::runs::LowBit(static_cast<float>(d)) : 0;
    c.k.nearZero = detail::NearZero(d);
    c.walk = detail::Walkable(d);
    c.p = p;
    c.delta = _mm_setzero_ps();
    c.left = c.ended = _mm_setzero_si128();
    c.still = 0;
    c.stillAt = p;
    c.step = Splat(d);
    c.fstep = _mm_set1_ps(static_cast<float>(d));
    c.floatStep = IsFloat(d);
    c.out = out;
    c.rows = out;
    c.kept = nullptr;
    c.shared = false;
}

// The walks of both coordinates of sampler s from column 0 of rows y0 ...
// (rows of them; the lanes past the last row repeat it).
template <class S>
SV_LANES void StartRows(const S& s, std::uint32_t y0, std::uint32_t rows, float* outX, float* outY, Coordinate* c)
{
    S t = s;
    const double steps[2] = {s.Inverse().ia, s.Inverse().ic};
    float* outs[2] = {outX, outY};
    alignas(16) float px[4], py[4];
    for (std::uint32_t r = 0; r < 4; ++r) {
        t.RowStart(y0 + std::min(r, rows - 1));
        px[r] = t.X();
        py[r] = t.Y();
    }
    for (int i = 0; i < 2; ++i)
        StartCoordinate(c[i], steps[i], _mm_load_ps(i ? py : px), outs[i]);
}

// The positions of columns [0, cols) of the four rows into the scratch rows,
// run by run (FillRun), the rows side by side: where a row's run ends or
// none starts, every row takes one step of the walk (which holds along any
// run); otherwise every row takes as many columns of its run as the
// shortest run has left. Rows alike (Alike) write the first scratch row
// alone. False when that takes more than kWalkBudget runs and steps.
SV_LANES bool WalkLanes(Coordinate& c, std::uint32_t cols)
{
    const __m128i zero = _mm_setzero_si128();
    alignas(16) float v[4], dv[4];
    c.shared = false;
    if (c.k.d == 0) {
        // Every row stands still, but for -0 with a step of +0, which the
        // first step turns into +0.
        _mm_store_ps(v, c.p);
        bool turn = false;
        for (int q = 0; q < 4; ++q)
            turn |= v[q] == 0 && std::signbit(v[q]) && !std::signbit(c.k.d);
        if (turn) {
            for (int q = 0; q < 4; ++q) {
                c.out[q * kStride] = v[q];
                v[q] = detail::WalkStep(v[q], c.k.d);
                FillRun(c.out + q * kStride + 1, v[q], 0, cols - 1);
            }
            c.p = _mm_load_ps(v);
            c.still = 0;
            return true;
        }
        if (c.still < cols ||
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(c.stillAt), _mm_castps_si128(c.p))) != 0xffff) {
            for (int q = 0; q < 4; ++q)
                FillRun(c.out + q * kStride, v[q], 0, cols);
            c.still = cols;
            c.stillAt = c.p;
        }
        return true;
    }
    c.shared = Alike(c);
    const int rowsOut = c.shared ? 1 : 4;
    int budget = kWalkBudget;
    for (std::uint32_t j = 0; j < cols;) {
        const __m128i need = _mm_andnot_si128(c.ended, _mm_cmpeq_epi32(c.left, zero));
        if (!_mm_testz_si128(need, need)) {
            if (--budget < 0)
                return false;
            __m128i n;
            __m128 delta;
            RunLanes(c.p, c.k, n, delta);
            c.left = _mm_blendv_epi8(c.left, n, need);
            c.delta = _mm_blendv_ps(c.delta, delta, _mm_castsi128_ps(need));
        }
        c.ended = zero;
        const __m128i stuck = _mm_cmpeq_epi32(c.left, zero);
        if (!_mm_testz_si128(stuck, stuck)) {
            if (--budget < 0)
                return false;
            _mm_store_ps(v, c.p);
            for (int q = 0; q < rowsOut; ++q)
                c.out[q * kStride + j] = v[q];
            c.p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(c.p), c.step));
            c.left = _mm_sub_epi32(c.left, _mm_andnot_si128(stuck, _mm_set1_epi32(1)));
            ++j;
            continue;
        }
        const std::uint32_t n = std::min(MinLane(c.left), cols - j);
        _mm_store_ps(v, c.p);
        _mm_store_ps(dv, c.delta);
        for (int q = 0; q < rowsOut; ++q)
            FillRun(c.out + q * kStride + j, v[q], dv[q], n);
        // p + n delta, exact; a run of step 0 leaves p as it is (-0 too).
        const D4 moved =
            _mm256_add_pd(_mm256_cvtps_pd(c.p), _mm256_mul_pd(Splat(double(n)), _mm256_cvtps_pd(c.delta)));
        c.p = _mm_blendv_ps(_mm256_cvtpd_ps(moved), c.p, _mm_cmpeq_ps(c.delta, _mm_setzero_ps()));
        c.left = _mm_sub_epi32(c.left, _mm_set1_epi32(static_cast<int>(n)));
        c.ended = _mm_cmpeq_epi32(c.left, zero);
        j += n;
    }
    c.still = 0;
    return true;
}

// Four columns of one coordinate by the chain: the positions before each
// step, stored row by row; the chain moves four columns on.
template <bool kFloatStep>
SV_LANES void Step4(Coordinate& c, std::uint32_t col)
{
    const auto next = [&] {
        if constexpr (kFloatStep)
            c.p = _mm_add_ps(c.p, c.fstep);
        else
            c.p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(c.p), c.step));
    };
    __m128 c0 = c.p;
    next();
    __m128 c1 = c.p;
    next();
    __m128 c2 = c.p;
    next();
    __m128 c3 = c.p;
    next();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(c.out + col, c0);
    _mm_storeu_ps(c.out + kStride + col, c1);
    _mm_storeu_ps(c.out + 2 * kStride + col, c2);
    _mm_storeu_ps(c.out + 3 * kStride + col, c3);
}

// The positions of columns [cx, cx + cols) (the chunk) for n coordinates:
// each taken from its row kept where it has one, walked row by row where it
// can be; the others (from the first chunk row whose walk runs over its
// budget to the end of the group) by the chain, all side by side so that
// their steps overlap.
SV_LANES void ChunkPositions(Coordinate* cs, int n, std::uint32_t cx, std::uint32_t cols)
{
    Coordinate* chained[6];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        Coordinate& c = cs[i];
        if (c.kept) {
            c.rows = c.kept + cx;
            c.shared = true;
            continue;
        }
        if (c.walk) {
            const __m128 start = c.p;
            c.walk = WalkLanes(c, cols);
            if (!c.walk)
                c.p = start;
        }
        if (!c.walk) {
            c.shared = false;
            chained[m++] = &c;
        }
    }
    for (std::uint32_t b = 0; m > 0 && b < (cols + 3) / 4; ++b)
        for (int i = 0; i < m; ++i) {
            if (chained[i]->floatStep)
                Step4<true>(*chained[i], 4 * b);
            else
                Step4<false>(*chained[i], 4 * b);
        }
}

// Rows of positions kept through a band. A coordinate whose four rows are
// alike (Alike) walks from its start by its step alone, so a group that
// starts where an earlier one did walks the same positions again: the x of
// a translation, which starts every row at the same place. The first such
// group of a band keeps its whole row (each chunk's first scratch row, as
// long as the rows stay alike and walk by runs); a later group that starts
// at the same position, bit for bit, takes its positions from there and
// walks nothing.
class KeptRows {
public:
    // The n coordinates of a new group of rows, w columns wide.
    void Start(Coordinate* cs, int n, std::uint32_t w)
    {
        for (int i = 0; i < n; ++i) {
            Row& k = row[i];
            Coordinate& c = cs[i];
            k.keeping = false;
            // A step of 0 writes its scratch rows once a group already.
            if (c.k.d == 0 || !c.walk || !Alike(c))
                continue;
            const std::uint32_t start = std::bit_cast<std::uint32_t>(_mm_cvtss_f32(c.p));
            if (k.whole && k.start == start) {
                c.kept = k.at.data();
                continue;
            }
            // Room for the seven floats a run's last store writes past.
            if (k.at.size() < std::size_t(w) + 8)
                k.at.resize(std::size_t(w) + 8);
            k.keeping = true;
            k.whole = false;
            k.start = start;
        }
    }
    // After the chunk [cx, cx + cols): the rows being kept take its
    // positions, or stop being kept where the walk's rows were not alike.
    void Chunk(const Coordinate* cs, int n, std::uint32_t cx, std::uint32_t cols)
    {
        for (int i = 0; i < n; ++i) {
            Row& k = row[i];
            if (!k.keeping)
                continue;
            if (cs[i].shared && !cs[i].kept)
                std::memcpy(k.at.data() + cx, cs[i].out, cols * sizeof(float));
            else
                k.keeping = false;
        }
    }
    // At the end of the group's rows: the rows kept to the end are whole.
    void Finish(int n)
    {
        for (int i = 0; i < n; ++i)
            if (row[i].keeping)
                row[i].whole = true;
    }

private:
    struct Row {
        std::vector<float> at;
        std::uint32_t start = 0;
        bool whole = false, keeping = false;
    };
    Row row[6];
};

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

} // namespace merge::vec

#include "sv/merge/merge_settled_bilinear.h"

namespace merge::vec {

template <class Family, class U, class O, class Op, class M>
SV_LANES void RowsBody(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0,
                       std::uint32_t y1)
{
    const MergeDetails& d = ctx.details;
    const std::uint32_t w = ctx.output.width;
    const Constants k = MakeConstants(d);
    const settled::Colours colours = settled::MakeColours(d);
    const auto vop = OpacityLanes(op);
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
    if constexpr (requires { lm.SetDetails(d); })
        lm.SetDetails(d);
    // Scratch positions: [sampler: underlay, overlay, mask][x, y][row][column].
    alignas(32) float pos[3][2][4][kStride];
    KeptRows kept;
    // A bilinear underlay under a bilinear overlay settles in single
    // precision where it can (merge_settled_bilinear.h).
    constexpr bool kSettledBilinear = settled::kApplies<Layer<U>, Layer<O>>;
    // With an overlay or a mask and no pixel layer read through positions,
    // step by step; otherwise a row's steps in passes.
    constexpr bool kPointSteps = !Layer<U>::kPositional && !Layer<O>::kPositional &&
                                 (!std::is_same_v<O, NoOverlay> || !std::is_same_v<M, NoMask>);
    Step steps[kPointSteps ? 1 : kSteps];
    // Steps taken side by side where every point read is inside.
    constexpr int kPair = 2;
    // Groups of eight pixels taken side by side on the settled path.
    constexpr int kSettled = 2;
    const bool settle = ctx.options.settle;
    const SettledConstants sk = MakeSettledConstants(d);
    const auto fop = FloatOpacity(op);
    SettleThrottle throttle;
    ChunkThrottle chunkThrottle;
    // A shifted mask's lanes to tint, one byte a column of a chunk row.
    alignas(32) std::int8_t tintLanes[kChunk + 40];
    // Rows are taken four at a time, chunk by chunk, for the walks of the
    // layers read through positions. Without such a layer, one at a time:
    // then every source and the output are read and written straight along
    // their rows, which the processor's prefetch follows far better than
    // four rows' chunks in turn (a fifth less time for shifted layers).
    constexpr std::uint32_t kGroupRows = kPositional<U> || kPositional<O> || kPositional<M> ? 4 : 1;
    for (std::uint32_t yg = y0; yg < y1; yg += kGroupRows) {
        const std::uint32_t rows = std::min<std::uint32_t>(kGroupRows, y1 - yg);
        Coordinate coords[6];
        // Each sampler's two coordinates among them (none: the sampler reads
        // no positions).
        const Coordinate* of[3] = {};
        int n = 0;
        if constexpr (kPositional<U>) {
            StartRows(u0, yg, rows, &pos[0][0][0][0], &pos[0][1][0][0], coords + n);
            of[0] = coords + n;
            n += 2;
        }
        if constexpr (kPositional<O>) {
            StartRows(o0, yg, rows, &pos[1][0][0][0], &pos[1][1][0][0], coords + n);
            of[1] = coords + n;
            n += 2;
        }
        if constexpr (kPositional<M>) {
            StartRows(m0, yg, rows, &pos[2][0][0][0], &pos[2][1][0][0], coords + n);
            of[2] = coords + n;
            n += 2;
        }
        kept.Start(coords, n, w);
        for (std::uint32_t cx = 0; cx < w; cx += kChunk) {
            const std::uint32_t cw = std::min(kChunk, w - cx);
            ChunkPositions(coords, n, cx, cw);
            kept.Chunk(coords, n, cx, cw);
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t y = yg + r;
                Pixel* out = ctx.output.rows[y];
                const auto rowOf = [&](int i) {
                    return of[i] ? RowPositions{ScratchRow(of[i][0], r), ScratchRow(of[i][1], r), cw} : RowPositions{};
                };
                const RowPositions pu = rowOf(0), po = rowOf(1), pm = rowOf(2);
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
                const std::uint32_t n4 = cw / 4;
                if constexpr (kPointSteps) {
                    // The steps [i0, i1) lie where the underlay and the mask
                    // read inside; of those, [s0, s1) where the overlay does
                    // too, and outside [t0, t1) where it reads outside (a
                    // shifted layer is inside on one interval of a row, or
                    // nowhere).
                    std::int64_t a = cx, b = std::int64_t(cx) + 4 * n4;
                    lu.Interior(a, b);
                    lm.Interior(a, b);
                    if constexpr (requires { lm.ExpandTint(a, b, true, tintLanes); })
                        if (settle)
                            lm.ExpandTint(a, b, d.inverse, tintLanes);
                    std::int64_t oa = a, ob = b;
                    lo.Interior(oa, ob);
                    const auto up = [&](std::int64_t p) { return static_cast<std::uint32_t>((p - cx + 3) / 4); };
                    const auto down = [&](std::int64_t p) { return static_cast<std::uint32_t>((p - cx) / 4); };
                    std::uint32_t i0 = n4, i1 = n4, t0 = n4, t1 = n4, s0 = n4, s1 = n4;
                    if (b - a >= 4) {
                        i0 = up(a);
                        i1 = down(b);
                        if (ob > oa) {
                            t0 = std::clamp(down(oa), i0, i1);
                            t1 = std::clamp(up(ob), t0, i1);
                            s0 = std::clamp(up(oa), t0, t1);
                            s1 = std::clamp(down(ob), s0, t1);
                        } else {
                            t0 = t1 = s0 = s1 = i1;
                        }
                    }
                    const auto step = [&](auto inside, std::uint32_t s) {
                        if (!PointPixels4<Family, decltype(inside)::value>(k, lu, lo, vop, lm, cx + 4 * s, 4 * s, out))
                            for (std::size_t i = 4 * s; i < 4 * s + 4; ++i)
                                scalar(i);
                    };
                    const auto pair = [&](std::uint32_t s) __attribute__((always_inline)) {
                        if (!PointPixelsInside<Family, kPair>(k, lu, lo, vop, lm, cx + 4 * s, 4 * s, out))
                            for (std::size_t i = 4 * s; i < 4 * (s + kPair); ++i)
                                scalar(i);
                    };
                    // Groups of 2 kSettled steps from sp on, before last, on
                    // the settled path; with kOverlay false where the
                    // overlay reads outside.
                    const auto settled = [&](auto overlay, std::uint32_t sp, std::uint32_t last) {
                        constexpr bool kWith = decltype(overlay)::value;
                        if (!settle)
                            return sp;
                        // A group whose halves are left open, and one the
                        // throttle passes by, through the exact rows.
                        const auto exact = [&](std::uint32_t s) { step(std::bool_constant<kWith>{}, s); };
                        const auto coarse = [&](std::uint32_t s) __attribute__((always_inline)) {
                            for (std::uint32_t h = 0; h < 2 * kSettled; h += kPair)
                                if constexpr (kWith)
                                    pair(s + h);
                                else
                                    for (std::uint32_t e = 0; e < kPair; ++e)
                                        step(std::false_type{}, s + h + e);
                        };
                        // On copies of the layers that read without
                        // positions, which the stores cannot touch, so that
                        // their fields stay in registers.
                        const Layer<U> u8 = lu;
                        const Layer<O> o8 = lo;
                        if constexpr (Layer<M>::kPositional) {
                            return SettledGroups<Family, kSettled, kWith>(k, sk, u8, o8, fop, lm, cx, sp, last, out,
                                                                          throttle, exact, coarse);
                        } else {
                            const Layer<M> m8 = lm;
                            return SettledGroups<Family, kSettled, kWith>(k, sk, u8, o8, fop, m8, cx, sp, last, out,
                                                                          throttle, exact, coarse);
                        }
                    };
                    std::uint32_t s = 0;
                    for (; s < i0; ++s)
                        step(std::false_type{}, s);
                    for (s = settled(std::false_type{}, s, t0); s < s0; ++s)
                        step(std::false_type{}, s);
                    for (s = settled(std::true_type{}, s, s1); s + kPair <= s1; s += kPair)
                        pair(s);
                    for (; s < s1; ++s)
                        step(std::true_type{}, s);
                    for (; s < t1; ++s)
                        step(std::false_type{}, s);
                    for (s = settled(std::false_type{}, s, i1); s < n4; ++s)
                        step(std::false_type{}, s);
                } else if (kSettledBilinear && settle && chunkThrottle.Tries(cx)) {
                    if constexpr (kSettledBilinear) {
                        // The steps the single-precision rows do not settle
                        // (bit s for step s), by the exact rows' parts, in
                        // passes over them as RowSteps takes its steps.
                        std::uint32_t open = 0;
                        auto exact = [&](std::uint64_t redo) {
                            open = static_cast<std::uint32_t>(std::popcount(redo));
                            constexpr bool kMask = !std::is_same_v<M, NoMask>;
                            const auto each = [redo](auto&& f) __attribute__((always_inline)) {
                                for (std::uint64_t b = redo; b; b &= b - 1)
                                    f(static_cast<std::uint32_t>(__builtin_ctzll(b)));
                            };
                            each([&](std::uint32_t s) {
                                steps[s].edge = false;
                                if constexpr (kMask)
                                    MaskPart(k, lm, cx, s, steps[s]);
                            });
                            each([&](std::uint32_t s) { OverlayPart(lo, cx, s, steps[s]); });
                            each([&](std::uint32_t s) { UnderlayPart<true, kMask>(lu, k, cx, s, steps[s]); });
                            each([&](std::uint32_t s) {
                                if (steps[s].edge)
                                    for (std::size_t i = 4 * s; i < 4 * s + 4; ++i)
                                        scalar(i);
                                else
                                    BlendPart<Family, true, kMask, Layer<U>, Layer<O>, Layer<M>>(k, vop, steps[s],
                                                                                                 out + cx + 4 * s);
                            });
                        };
                        settled::RowSteps<Family>(k, colours, lu, lo, op, lm, cx, n4, out, exact);
                        chunkThrottle.Tried(cx, open, n4);
                    }
                } else {
                    RowSteps<Family>(k, lu, lo, vop, lm, cx, n4, out, steps);
                    if constexpr (!std::is_same_v<M, NoMask>)
                        for (std::uint32_t s = 0; s < n4; ++s)
                            if (steps[s].edge)
                                for (std::size_t i = 4 * s; i < 4 * s + 4; ++i)
                                    scalar(i);
                }
                for (std::size_t j = 4 * n4; j < cw; ++j)
                    scalar(j);
            }
        }
        kept.Finish(n);
    }
}

template <class Family, class U, class O, class Op, class M>
void RowsAvx2(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0, std::uint32_t y1)
{
    RowsBody<Family>(ctx, u0, o0, op, m0, y0, y1);
}

// Rows of layers that all read without positions, step by step: each step is
// a long stretch of lanes whose chains are independent, and the processor
// looks for independent work only a short way ahead, so GCC orders them
// before register allocation too (with an eye on the registers it has),
// which interleaves the chains (settled shift rows about 8% faster; rows
// read through positions do not gain by it, the nearest ones lose some).
template <class Family, class U, class O, class Op, class M>
#if !defined(__clang__)
__attribute__((optimize("schedule-insns", "sched-pressure")))
#endif
void RowsAvx2Point(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0,
                   std::uint32_t y1)
{
    RowsBody<Family>(ctx, u0, o0, op, m0, y0, y1);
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
    if constexpr (Supported<Family, U, O, M>() && !kPositional<U> && !kPositional<O> && !kPositional<M>)
        RowsAvx2Point<Family>(ctx, u, o, op, m, y0, y1);
    else if constexpr (Supported<Family, U, O, M>())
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

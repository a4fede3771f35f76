#pragma once
// Settled single-precision lanes for the vector rows: the blend, the tint and
// the bytes of eight pixels at a time in registers of eight floats, and the
// test that tells, channel by channel, whether that byte is the one the
// per-pixel template gives.
//
// Every channel of the template ends as a double c, and its byte is
// floor(c + 0.5) under the family's byte rule. The lanes here compute an
// approximation c~ by a fixed sequence of float operations, with a proven
// bound |c~ - c| <= e for every input the vector rows accept. Where c~ lies
// farther than some E > e from every half-integer, c and c~ lie between the
// same two half-integers, so they round to the same whole number, and the
// byte is known without c. A group of pixels with any channel nearer than E
// goes whole through the exact double rows instead. So the bytes are the same
// by construction; the float lanes only have to be right often to be fast.
//
// The bound of the point rule (a layer read at one source pixel: the
// overlay's value o is the template's own float, the underlay's value U its
// byte, exact both): write u = 2^-24 for the unit roundoff of single
// precision; each float operation is off by at most u times its result.
// With O3 <= 255 the overlay's alpha as read, p in [0, 1] the opacity and
// q = kInv255 (within 1/255 (1 + 2^-24)):
//   A~ = fl(O3 p)        off by at most 255u
//   S~ = fl(255 - A~)    255u more: 510u
//   k~ = fl(S~ q)        510u q + u (S~ q) <= 3.01u  (S q <= 1 + 2^-23)
//   P~ = fl(U k~)        255 (3.01u) + 255.01u <= 1023u
//   Q~ = fl(o p)         255u (the alpha channel adds A~ instead: 255u)
//   c~ = fl(P~ + Q~)     the sum is at most 510.01 (a premultiplied colour
//                        may exceed its alpha): 1023u + 255u + 510.01u
//                        <= 1789u
// At full opacity k~ = fl((255 - O3) q) is off by u (1 + 2^-23) and c~ by
// 255 (1.01u) + 510.01u <= 769u, inside the same bound. The tint by a weight
// t in [0, 1 + 2^-20] (a one-bit mask's opacity, or a coverage times it) with
// a colour byte K:
//   keep~ = fl(1 - t)    off by u (the template's 1 - t, a double, is exact
//                        or off by 2^-53)
//   M~ = fl(c~ keep~)    1789u + 510.01u + 510.01u (its rounding)
//   T~ = fl(K t)         255.01u
//   c'~ = fl(M~ + T~)    c keep + K t <= 510.02: 510.02u more, in all
//                        <= 3575u < 2.14e-4
// The template's own double roundings add less than 10^-12, and a colour
// premultiplied by the alpha as it is read (straight and inverted straight:
// fl(fl(b a) q), b a a whole number below 2^16, so exact in a float) is the
// template's float read itself. E = 2^-10 = 9.77e-4 is more than four times
// the bound.
//
// Tighter bounds hold where they are known, and the rows with weights per
// lane settle with them (WeightedMargins), each lane by its own: an
// untinted lane needs only the blend's 1789u = 1.07e-4, for which
// E = 2^-11 = 4.88e-4 is 4.5 times as much. Where c <= 255 (1 + 2^-22)
// (an overlay premultiplied by its own alpha, as the straight families
// read it: U k + o p with o <= a p q is a mix of U and b; or no overlay at
// all, c = U), the closer count below (its colour times the opacity in one
// product included) bounds a tinted lane by
//   |c'~ - c'| <= (2040 keep + 510 t + 1) u <= 2041u < 1.22e-4
// at every weight t in [0, 1 + 2^-20], for which E = 2^-11 + 2^-13 =
// 6.10e-4 is 5.0 times as much. A tinted lane
// of the other families keeps E = 2^-10 (its bound 3575u, above).
//
// Where a layer's reads are themselves approximate (bilinear
// sums), their errors add to the bound: the blend and the tint move c~ by at
// most |dU| + |do| + |dO3| for errors dU, do, dO3 of the inputs (k has the
// factor q on dO3 p, and U q <= 1.01), so such a row settles with its own
// margin (SettleMargin) for E >= 4 (3575u + |dU| + |do| + |dO3|).
//
// The settle test is exact: r, the whole number nearest c~ (a conversion
// to integer under the default rounding, to nearest), less c~ is exact (a
// multiple of c~'s spacing, at most 0.5 in size), and a channel is settled
// when |c~ - r| < 0.5 - E. Then r is floor(c~ + 0.5) and floor(c + 0.5)
// (c > -0.5 too, so rounding half away from zero agrees). No fused
// multiply-add anywhere (the build contracts nothing).
//
// The point rows without weights per lane test with one rounding instead of
// two conversions (SettlePointPack): there 0 <= c~ < 511 (every input, the
// opacity and the kept share 1 - t are at least nought), so for a limit L
// and s = 512 + (2^13 + L) 2^-14, t~ = fl(c~ + s) lies in [512, 1024),
// where floats are the multiples of 2^-14: the low 23 bits of t~ are
// m = n + 2^13 + L with n a whole number nearest 2^14 c~ (s being such a
// multiple, the sum rounds as c~ + 512 does, moved by s - 512, but for the
// neighbour an exact tie takes), so n 2^-14 is within 2^-15 of c~. With
// f = n mod 2^14, a channel is settled when |f - 2^13| > L, that is when the
// low fourteen bits of m, (f + 2^13 + L) mod 2^14, are above 2 L: then
// n 2^-14 lies at least (L + 1) 2^-14 from every half-integer, and c~ at
// least E = (L + 1/2) 2^-14, and r is the whole number nearest n 2^-14,
// which is floor((n + 2^13 + L) / 2^14), the bits of m above the fourteenth,
// wherever the test holds. For a bound B u the limit is the least L with
// (L + 1/2) 2^-14 >= 4 B u, that is L = ceil(B / 2^8 - 1/2)
// (PointLimitFor). In the families that wrap a settled r is at most 255
// (see SettlePack), so its byte is bits 14 to 21 of t~. The families that
// clamp take t~ no larger than fl(255.25 + s) (exact): a c~ at or above
// 255.25 has c > 254.5, whose byte is 255, and the cap settles it as 255
// (r = 255, m's low bits 3 2^12 + L above 2 L).
//
// The point rows take their bounds at the frame's own opacity p (1 when
// opaque) and, where a one-bit mask tints, its one weight t, the frame's
// mask opacity, so that keep = 1 - t is one number too (PointMargins: a row
// that tints takes the larger of the untinted and the tinted limit on every
// lane). Counted closer than above: A and S = 255 - A add up to 255, so A~
// and S~ together are off by at most u 255 (to within u^2 terms), and
// k~ = fl(S~ q) by q (255u) + u k <= u (1 + k) (the template takes the same
// q, so that q itself is no error: 255 q <= 1 + 2^-23). Then P~ = fl(U k~)
// is off by u U (1 + k) + u P = u (U + 2P), Q~ by u Q and c~ by
// u c = u (P + Q) more:
//   |c~ - c| <= e = u (U + 3P + 2Q),
// for the alpha channel too (Q = A there). With U <= 255, P = U k <= 255 and
// Q <= 255 p (o <= 255, O3 <= 255), e <= (1020 + 510 p) u. Where every
// result stays below 255.01 (Q = o p <= A (1 + 2^-22) = 255 (1 - k)
// (1 + 2^-22)), U + 3P + 2Q <= 255 (1 + 3k + 2 (1 - k)) <= 1020 + 2^-12 at
// any opacity. Opaque, k~ = fl(fl(255 - O3) q) is off by u k only and c~ by
// u (3P + Q) <= 1020u, inside both. The tint adds c |keep~ - keep| <=
// u c keep, u c keep for M~, u K t for T~ and u c' = u (c keep + K t) for
// c'~:
//   |c'~ - c'| <= keep (e + 3u c) + 2u K t = u (keep (U + 6P + 5Q) + 2 K t),
// at most ((1785 + 1275 p) keep + 510 t) u in general and
// (1785 keep + 510 t) u where every result stays below 255.01. One u more
// in each bound covers the terms in u^2, the template's own double
// roundings (below 10^-12) and a subnormal product's rounding (at most
// 2^-150 however small the product).
//
// A read rule that premultiplies (the straight families) takes its colour
// times the opacity in one product, fl(fl(b a) qp) with qp = fl(q p)
// (PointLanesTimes), rather than the template's o = fl(fl(b a) q) and then
// fl(o p): b a is exact, so Q~ = b a q p (1 + d1)(1 + d2) against the
// template's Q = o p = b a q (1 + d0) p (exact in double) is off by at most
// 3u Q rather than u Q. That adds 2u Q to e, where results stay below
// 255.01: U + 3P + 4Q <= 255 (1 + 3k + 4 (1 - k)) <= 1275, and tinted
// keep (U + 6P + 7Q) <= 2040 keep. So (PointPlainBound, PointTintedBound)
//   untinted:  B = 1021 + 510 p in general, 1276 where results stay below
//              255.01: L = 5 at p = 0.7 (E = 3.36e-4, 4.09 times 1378u),
//              6 at p = 1 (4.35 times 1531u), 5 below 255.01 (4.41 times);
//   tinted:    B = (1785 + 1275 p) keep + 510 t + 1 in general,
//              2040 keep + 510 t + 1 below 255.01: L = 7 and 6 at p = 0.7,
//              t = 0.4 (E = 4.58e-4, 4.24 times 1812u; 3.97e-4, 4.66 times
//              1429u), 12 and 8 at t = 0 (4.18 times 3061u at p = 1; 4.26
//              times 2041u), 2 at t = 1 (5.01 times 511u).
// A tighter bound matters where it moves the limit past near ties: at
// opacity 0.7 a result lies on a multiple of 1/2550 (to within 10^-5), so
// one 1/2550 = 3.92e-4 from a half-integer settles at E = 3.36e-4 and not
// at the 4.58e-4 of the bound over every opacity (1789u).

// ByteRule comes from merge_kernel.h, which declares it before it brings in
// this header (through merge_vector.h).
#include "sv/merge/merge_details.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

// Every function here is compiled for AVX2 and inlined into the rows that
// use it, which run only where the processor reports AVX2.
#define SV_SETTLED inline __attribute__((always_inline, target("avx2")))

namespace merge::vec {

using F8 = __m256;

// E of the point rule, above: in general, for an untinted lane, and for a
// tinted lane where every result stays below 255.01.
inline constexpr float kPointMargin = 0.0009765625f;         // 2^-10
inline constexpr float kPointPlainMargin = 0.00048828125f;   // 2^-11
inline constexpr float kPointBoundedMargin = 0.0006103515625f; // 2^-11 + 2^-13
// The limit L of SettlePointPack for a bound of b u: the least L with
// (L + 1/2) 2^-14 at least 4 b u.
inline int PointLimitFor(double b) { return static_cast<int>(std::ceil(b / 256.0 - 0.5)); }
// The point rows' bounds B (in units of u, see the head of this file) at
// opacity p (1 when opaque) of an untinted lane, and of a lane tinted at
// mask opacity t; in general, or where every result stays below 255.01
// (bounded).
inline double PointPlainBound(float opacity, bool bounded)
{
    return bounded ? 1276.0 : 1021.0 + 510.0 * static_cast<double>(opacity);
}
inline double PointTintedBound(float opacity, float maskOpacity, bool bounded)
{
    const double p = opacity, t = maskOpacity, keep = 1.0 - t;
    return (bounded ? 2040.0 : 1785.0 + 1275.0 * p) * keep + 510.0 * t + 1.0;
}

SV_SETTLED F8 SplatF(float v) { return _mm256_set1_ps(v); }

// The settle test's limit for a bound E: a channel is settled when its
// distance to the nearest whole number is below 0.5 - E.
SV_SETTLED F8 SettleMargin(float e) { return SplatF(0.5f - e); }

// Byte C (0 B, 1 G, 2 R, 3 A) of eight packed pixels as floats (exact).
template <int C>
SV_SETTLED F8 ByteLanes(__m256i px)
{
    if constexpr (C == 3) {
        return _mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
    } else {
        const char z = -128;
        const __m256i pick = _mm256_setr_epi8(C, z, z, z, C + 4, z, z, z, C + 8, z, z, z, C + 12, z, z, z, C, z, z, z,
                                              C + 4, z, z, z, C + 8, z, z, z, C + 12, z, z, z);
        return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick));
    }
}

// Eight pixels by the plain rule: their bytes as floats.
SV_SETTLED void PlainLanes(__m256i px, F8 v[4])
{
    v[0] = ByteLanes<0>(px);
    v[1] = ByteLanes<1>(px);
    v[2] = ByteLanes<2>(px);
    v[3] = ByteLanes<3>(px);
}

// A point read of eight pixels by the rule, each value the template's float
// read exactly: the alpha turned round where the rule says so, and colour
// premultiplied as fl(fl(b a) q), b a being exact in a float.
template <class Rule>
SV_SETTLED void PointLanes(__m256i px, F8 v[4])
{
    PlainLanes(px, v);
    if constexpr (Rule::kInvertAlpha)
        v[3] = _mm256_sub_ps(SplatF(255.0f), v[3]);
    if constexpr (Rule::kPremultiply) {
        const F8 q = SplatF(kInv255);
        for (int c = 0; c < 3; ++c)
            v[c] = _mm256_mul_ps(_mm256_mul_ps(v[c], v[3]), q);
    }
}

// PointLanes of a read rule that premultiplies, its colour times the
// opacity as well, fl(fl(b a) qp) for qp = fl(q p) (see the head of this
// file): one multiplication a channel less.
template <class Rule>
SV_SETTLED void PointLanesTimes(__m256i px, F8 qp, F8 v[4])
{
    static_assert(Rule::kPremultiply);
    PlainLanes(px, v);
    if constexpr (Rule::kInvertAlpha)
        v[3] = _mm256_sub_ps(SplatF(255.0f), v[3]);
    for (int c = 0; c < 3; ++c)
        v[c] = _mm256_mul_ps(_mm256_mul_ps(v[c], v[3]), qp);
}

// The opacity in float lanes: a translucent one as its value, an opaque one
// as nothing.
struct TranslucentFloat {
    F8 p;
    F8 qp; // fl(q p): a colour premultiplied as it is read, and the opacity, in one product
};
template <class Op>
SV_SETTLED auto FloatOpacity(Op op)
{
    if constexpr (requires { op.value; })
        return TranslucentFloat{SplatF(op.value), SplatF(kInv255 * op.value)};
    else
        return op;
}

// StandardBlend::Composite in the template's order, in single precision.
SV_SETTLED void BlendFloat(const F8 u[4], const F8 o[4], TranslucentFloat op, F8 c[4])
{
    const F8 a = _mm256_mul_ps(o[3], op.p);
    const F8 k = _mm256_mul_ps(_mm256_sub_ps(SplatF(255.0f), a), SplatF(kInv255));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_ps(_mm256_mul_ps(u[i], k), _mm256_mul_ps(o[i], op.p));
    c[3] = _mm256_add_ps(_mm256_mul_ps(u[3], k), a);
}
// The same for an overlay whose colour is already times the opacity (po,
// from PointLanesTimes).
SV_SETTLED void BlendFloatTimes(const F8 u[4], const F8 po[4], TranslucentFloat op, F8 c[4])
{
    const F8 a = _mm256_mul_ps(po[3], op.p);
    const F8 k = _mm256_mul_ps(_mm256_sub_ps(SplatF(255.0f), a), SplatF(kInv255));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_ps(_mm256_mul_ps(u[i], k), po[i]);
    c[3] = _mm256_add_ps(_mm256_mul_ps(u[3], k), a);
}
// At full opacity (Opaque).
template <class Op>
SV_SETTLED void BlendFloat(const F8 u[4], const F8 o[4], Op, F8 c[4])
{
    const F8 k = _mm256_mul_ps(_mm256_sub_ps(SplatF(255.0f), o[3]), SplatF(kInv255));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_ps(_mm256_mul_ps(u[i], k), o[i]);
    c[3] = _mm256_add_ps(_mm256_mul_ps(u[3], k), o[3]);
}

// The tint of a frame's one-bit mask, whose weight is the mask opacity
// wherever it tints: the share kept, fl(1 - t) of the template's double, and
// each channel's colour share, fl(K t).
struct PointTintFloat {
    F8 keep;
    F8 colour[4];
};
SV_SETTLED PointTintFloat MakePointTintFloat(const MergeDetails& d)
{
    PointTintFloat f;
    f.keep = SplatF(static_cast<float>(1.0 - static_cast<double>(d.maskOpacity)));
    const std::uint8_t* k = Bytes(d.maskColour);
    for (int i = 0; i < 4; ++i)
        f.colour[i] = SplatF(static_cast<float>(static_cast<double>(k[i]) * static_cast<double>(d.maskOpacity)));
    return f;
}

// detail::TintValues on the lanes set in lanes[h] of N groups, with the one
// weight of a one-bit mask. One choice for the N groups together: the
// lanes change at the mask's edges, wherever they fall, and there the
// processor mispredicts the choice, more often for a choice a group (2-4%
// of a shifted frame). Where every lane tints first: in the other order
// the rows measured slower.
template <int N>
SV_SETTLED void TintPointFloat(const PointTintFloat& f, const F8 lanes[N], F8 c[N][4])
{
    unsigned bits = 0;
    for (int h = 0; h < N; ++h)
        bits |= static_cast<unsigned>(_mm256_movemask_ps(lanes[h])) << (8 * h);
    if (bits == (1u << (8 * N)) - 1) {
        for (int h = 0; h < N; ++h)
            for (int i = 0; i < 4; ++i)
                c[h][i] = _mm256_add_ps(_mm256_mul_ps(c[h][i], f.keep), f.colour[i]);
    } else if (bits != 0) {
        for (int h = 0; h < N; ++h)
            for (int i = 0; i < 4; ++i)
                c[h][i] = _mm256_blendv_ps(
                    c[h][i], _mm256_add_ps(_mm256_mul_ps(c[h][i], f.keep), f.colour[i]), lanes[h]);
    }
}

// The mask colour's channels as floats, for weights that vary by lane.
struct TintColourFloat {
    F8 colour[4];
};
SV_SETTLED TintColourFloat MakeTintColourFloat(const MergeDetails& d)
{
    TintColourFloat f;
    const std::uint8_t* k = Bytes(d.maskColour);
    for (int i = 0; i < 4; ++i)
        f.colour[i] = SplatF(k[i]);
    return f;
}

// detail::TintValues on the lanes set in lanes, each with its weight t (a
// float of the template, within [0, 1 + 2^-20]).
SV_SETTLED void TintFloat(const TintColourFloat& f, F8 lanes, F8 t, F8 c[4])
{
    if (_mm256_movemask_ps(lanes) == 0)
        return;
    const F8 keep = _mm256_sub_ps(SplatF(1.0f), t);
    for (int i = 0; i < 4; ++i)
        c[i] = _mm256_blendv_ps(c[i], _mm256_add_ps(_mm256_mul_ps(c[i], keep), _mm256_mul_ps(f.colour[i], t)), lanes);
}

// The packed pixels of whole numbers r[c] of channel c, saturated to bytes.
SV_SETTLED __m256i PackLanes(const __m256i r[4])
{
    // b0 .. b3 g0 .. a3 in each half to b0 g0 r0 a0 b1 ..
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(r[0], r[1]), _mm256_packus_epi32(r[2], r[3]));
    return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                       12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// The bytes of eight pixels from their channels c~, and which are settled:
// bit k of the result is set where some channel of pixel k lies within E of
// a half-integer (margin: SettleMargin(E)); the bytes of those pixels are
// not to be used. A settled channel's whole number r is the template's
// floor(c + 0.5) before its byte rule, and at most 255 in the families that
// wrap: their results stay below 255.5 (a straight or inverted straight
// colour o = b a' q with p o + (255 - a' p) q U <= 255 (1 + 2^-22), a tint
// mixes that with a byte, a bilinear sum weights bytes by at most
// 1 + 2^-22 in all), so the saturating packs, which take a larger value to
// 255, give the wrap there and the high clamp in the premultiplied families.
SV_SETTLED unsigned SettlePack(const F8 c[4], F8 margin, __m256i& px)
{
    const F8 sign = SplatF(-0.0f);
    __m256i r[4];
    F8 d[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_cvtps_epi32(c[i]); // to nearest, the default rounding
        d[i] = _mm256_andnot_ps(sign, _mm256_sub_ps(c[i], _mm256_cvtepi32_ps(r[i])));
    }
    // Not below the margin, NaN included: unsettled.
    const F8 far = _mm256_max_ps(_mm256_max_ps(d[0], d[1]), _mm256_max_ps(d[2], d[3]));
    const unsigned open = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(far, margin, _CMP_NLT_UQ)));
    px = PackLanes(r);
    return open;
}

// The point rows' settle test without conversions (see the head of this
// file): for a limit L, the offset s = 512 + (2^13 + L) 2^-14, the bits of
// the cap fl(255.25 + s) of the families that clamp, and below = 2 L + 1.
struct PointLimits {
    F8 offset;
    __m256i cap, below;
};
SV_SETTLED PointLimits MakePointLimits(int limit)
{
    const float s = 512.0f + static_cast<float>(8192 + limit) / 16384.0f; // both exact
    return PointLimits{SplatF(s), _mm256_castps_si256(SplatF(255.25f + s)), _mm256_set1_epi32(2 * limit + 1)};
}

// SettlePack for channels with 0 <= c~ < 511 of a family whose bytes follow
// R, by one rounding each: x, the bits of t~ = fl(c~ + s) (capped where R
// clamps), holds r's byte in bits 14 to 21 and in its low fourteen bits
// (f + 2^13 + L) mod 2^14, at most 2 L exactly where |f - 2^13| <= L. The
// bilinear rows, whose channels may lie just below nought, take it too
// (SettleSums in merge_settled_bilinear.h proves it for them). No
// conversion and no pack: one addition on the floating-point adders, the
// rest integer work, the bytes put in place by shifts (channel c's to byte
// c) and gathered by blends of bytes and of words, which take no notice of
// what lies beside them (packs cost a shuffle each, on the pipes the
// conversions of the reads use). low: the low fourteen bits set in each
// lane, taken from memory (built in the loop, it costs three operations a
// group).
template <ByteRule R>
SV_SETTLED unsigned SettlePointPack(const F8 c[4], const PointLimits& limits, const __m256i& low, __m256i& px)
{
    __m256i x[4], w[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = _mm256_castps_si256(_mm256_add_ps(c[i], limits.offset));
        // Positive floats order as their bits. An alpha, U3 k + A tinted
        // or not, stays within 255 (A = O3 p, k = (255 - A) q).
        if constexpr (R == ByteRule::ClampHigh)
            if (i < 3)
                x[i] = _mm256_min_epi32(x[i], limits.cap);
        w[i] = _mm256_and_si256(x[i], low);
    }
    // Bytes 1 and 3 of each lane from the second of a pair, then words 1.
    const __m256i odd = _mm256_set1_epi32(static_cast<int>(0xff00ff00u));
    const __m256i bg = _mm256_blendv_epi8(_mm256_srli_epi32(x[0], 14), _mm256_srli_epi32(x[1], 6), odd);
    const __m256i ra = _mm256_blendv_epi8(_mm256_slli_epi32(x[2], 2), _mm256_slli_epi32(x[3], 10), odd);
    px = _mm256_blend_epi16(bg, ra, 0xaa);
    const __m256i nearest = _mm256_min_epi32(_mm256_min_epi32(w[0], w[1]), _mm256_min_epi32(w[2], w[3]));
    const __m256i open = _mm256_cmpgt_epi32(limits.below, nearest);
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(open)));
}

// Per-frame values of the settled rows: both tints, the margins of weights
// per lane (in general, untinted, tinted with results below 255.01), and
// the point rule's limits (untinted and for a row a one-bit mask tints, in
// general and with results below 255.01).
struct SettledConstants {
    PointTintFloat point;
    TintColourFloat colour;
    F8 margin, plainMargin, boundedMargin;
    PointLimits plainLimits, plainBoundedLimits, tintedLimits, tintedBoundedLimits;
    __m256i low14; // SettlePointPack's low
};
// The overlay opacity as a number: 1 when opaque.
template <class Op>
SV_SETTLED float OpacityValue(Op op)
{
    if constexpr (requires { op.value; })
        return op.value;
    else
        return 1.0f;
}
// At the frame's overlay opacity op. A row a one-bit mask tints takes one
// limit for all its lanes, tinted or not, the larger of the two: choosing
// the limit lane by lane cost three operations a group, more than the few
// channels it settles.
template <class Op>
SV_SETTLED SettledConstants MakeSettledConstants(const MergeDetails& d, Op op)
{
    const float p = OpacityValue(op), t = d.maskOpacity;
    const double plain = PointPlainBound(p, false), plainBounded = PointPlainBound(p, true);
    return SettledConstants{MakePointTintFloat(d),
                            MakeTintColourFloat(d),
                            SettleMargin(kPointMargin),
                            SettleMargin(kPointPlainMargin),
                            SettleMargin(kPointBoundedMargin),
                            MakePointLimits(PointLimitFor(plain)),
                            MakePointLimits(PointLimitFor(plainBounded)),
                            MakePointLimits(PointLimitFor(std::max(plain, PointTintedBound(p, t, false)))),
                            MakePointLimits(PointLimitFor(std::max(plainBounded, PointTintedBound(p, t, true)))),
                            _mm256_set1_epi32(0x3fff)};
}

// How a row tints: not at all, with a one-bit mask's one weight, or with a
// weight per lane.
enum class TintKind : std::uint8_t { None, Point, Weighted };

// The settle test's limits of the point rule for a row that tints as kTint
// says: the untinted bound's, or the larger of it and the tinted one's, each
// the smaller where every result stays below 255.01 (kBounded).
template <bool kBounded, TintKind kTint>
SV_SETTLED const PointLimits& PointMargins(const SettledConstants& f)
{
    if constexpr (kTint == TintKind::None)
        return kBounded ? f.plainBoundedLimits : f.plainLimits;
    else
        return kBounded ? f.tintedBoundedLimits : f.tintedLimits;
}
// The same as margins for SettlePack, for weights per lane.
template <bool kBounded>
SV_SETTLED F8 WeightedMargins(const SettledConstants& f, F8 lanes)
{
    return _mm256_blendv_ps(f.plainMargin, kBounded ? f.boundedMargin : f.margin, lanes);
}

// detail::PixelRule for N groups of eight pixels whose layers are read at
// one source pixel each and all inside: the underlay's packed pixels (the
// background's where it has none), the overlay's by the family's read rule
// (unless kOverlay is false), blended at opacity op, tinted on the lanes set
// in lanes (with the weights t for TintKind::Weighted), and their bytes by
// the family's rule. Bits 8 h to 8 h + 7 of the result are SettlePack's for
// group h, its pixels left open. One group is a chain of some forty
// dependent operations, longer than the stretch of the program in which the
// processor looks for independent work: the groups go through each part
// side by side, so that their chains overlap.
template <class Family, bool kOverlay, TintKind kTint, int N, class Op>
SV_SETTLED unsigned PointRuleFloat(const SettledConstants& f, const __m256i under[N], const __m256i over[N], Op op,
                                   const F8 lanes[N], const F8 t[N], __m256i px[N])
{
    F8 c[N][4];
    for (int h = 0; h < N; ++h)
        PlainLanes(under[h], c[h]);
    if constexpr (kOverlay) {
        F8 o[N][4], b[N][4];
        // A colour premultiplied as it is read takes the opacity in the
        // same product.
        using Rule = typename Family::OverlayRule;
        constexpr bool kTimes = Rule::kPremultiply && std::is_same_v<Op, TranslucentFloat>;
        for (int h = 0; h < N; ++h)
            if constexpr (kTimes)
                PointLanesTimes<Rule>(over[h], op.qp, o[h]);
            else
                PointLanes<Rule>(over[h], o[h]);
        for (int h = 0; h < N; ++h)
            if constexpr (kTimes)
                BlendFloatTimes(c[h], o[h], op, b[h]);
            else
                BlendFloat(c[h], o[h], op, b[h]);
        for (int h = 0; h < N; ++h)
            for (int i = 0; i < 4; ++i)
                c[h][i] = b[h][i];
    }
    if constexpr (kTint == TintKind::Point)
        TintPointFloat<N>(f.point, lanes, c);
    else if constexpr (kTint == TintKind::Weighted)
        for (int h = 0; h < N; ++h)
            TintFloat(f.colour, lanes[h], t[h], c[h]);
    // Every result below 255.01: no overlay, or one premultiplied by its
    // own alpha as it is read.
    constexpr bool kBounded = !kOverlay || Family::OverlayRule::kPremultiply;
    unsigned open = 0;
    for (int h = 0; h < N; ++h) {
        // Weights per lane may keep a share 1 - t just below nought, and so
        // a result just below nought: those lanes convert.
        if constexpr (kTint == TintKind::Weighted)
            open |= SettlePack(c[h], WeightedMargins<kBounded>(f, lanes[h]), px[h]) << (8 * h);
        else
            open |= SettlePointPack<Family::kByteRule>(c[h], PointMargins<kBounded, kTint>(f), f.low14, px[h])
                    << (8 * h);
    }
    return open;
}

// The halves of four pixels that hold a pixel SettlePack left open: those
// the exact rows compose again.
// Of the bits of N groups, bit k is set when half k holds an open pixel.
template <int N>
SV_SETTLED unsigned OpenHalves(unsigned open)
{
    unsigned halves = 0;
    for (int k = 0; k < 2 * N; ++k)
        halves |= ((open >> (4 * k)) & 0xfu) ? 1u << k : 0u;
    return halves;
}

} // namespace merge::vec

#undef SV_SETTLED

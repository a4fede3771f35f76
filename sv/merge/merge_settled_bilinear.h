#pragma once
// Settled rows for a bilinear underlay under a bilinear overlay (with or
// without a mask): eight pixels a step in single precision, eight lanes of
// floats a register, where the exact rows take four pixels in doubles.
//
// Everything that decides which rule a pixel takes stays exact and is what
// the exact rows do: positions, inside tests, indices, fractions and weights
// (already single-precision values), the mask's tint decision and weight.
// Only the arithmetic on colour runs in single precision: the four-neighbour
// sums of both reads, the blend, the tint. Each output channel of the
// template ends as a double c and the byte floor(c + 0.5); here the same
// channel is a float c' with |c' - c| below a proven bound, and it is settled
// when c' lies farther than E = kBilinearMargin from every half-integer: then
// c + 0.5 lies strictly between the same two whole numbers as c' + 0.5 and
// the byte is known. A group of four pixels with any channel not settled is
// composed again, whole, by the exact rows. So the bytes are the template's
// by construction; the single-precision path only has to be fast where it
// settles, which is almost everywhere.
//
// The bound. Let d = 2^-24. Every value below lies within [0, 512), and a
// single-precision rounding of a result below 2^m costs at most 2^(m-25):
// 128 d below 256, 256 d below 512, d below 2, d/2 below 1.
//  - A read: four products and three additions. A plain product v w (v a
//    byte, w a float weight) rounds once (at most d v w); a premultiplied
//    one c ((a w) (1/255)) three times (a w is the alpha sum's own product,
//    shared): at most 3.0001 d times the term. The terms sum to at most
//    255.0001 (the weights to at most 1 + 4d), so the products cost at most
//    766 d (256 d where they round once); the three partial sums, each below
//    256, 384 d. The template sums in double (about 2^-44) and rounds the
//    sample to single precision once (128 d). So each float sample here is
//    within eo = 1278 d of the one the template blends, and a plain read
//    (the underlay's, and every alpha sum) within ep = 768 d (a packed read,
//    whose sum the template rounds to a byte directly, within 641 d of its
//    double sum; the background colour is exact).
//  - The blend a = o3 p, k = (255 - a) (1/255), c = u k + o p (c3 = u3 k + a;
//    at full opacity a = o3 and o in place of o p): a' is within
//    p ep + 128 d of a (o3 is an alpha sum), 255 - a' adds 128 d, k' is
//    within (ep + 256 d)/255 + d of k; u' k' is then within 1.0001 ep (from
//    u) + 1.0001 ep (from k) + 512 d of u k, plus 128 d for its rounding;
//    o' p is within eo + 128 d (the alpha channel's a' within ep + 128 d);
//    the sum (below 512) rounds by 256 d. Together at most
//    2.0002 ep + eo + 1024 d. Without an overlay sample a channel is the read
//    itself (ep) or the packed byte (exact).
//  - The tint c (1 - t) + K t, with the template's weight t and a colour byte
//    K: 1 - t rounds by at most d/2 (costing at most 256 d on c), c (1 - t)
//    and the sum (below 512) round by 256 d each, K t (below 256) by 128 d:
//    896 d more.
// An overlay read by a plain rule (the premultiplied families) is within
// ep: at most 2.0002 ep + ep + 1024 d + 896 d < 4225 d. One read
// premultiplied (the straight families) is within eo, but there every
// result stays below 256 (see SettlePack in merge_settled.h), so the blend's
// sum and the tint's product and sum round by 128 d each, the share 1 - t
// costs at most 128 d: 2.0002 ep + eo + 896 d + 512 d < 4223 d. So
// |c' - c| < 4225 d + 2^-40 < 2.52e-4 everywhere, and E = 1.07e-3 is more
// than four times that. (The blend and tint are merge_settled.h's, the same
// operations in the same order; its general rule for approximate reads,
// written with a bound of d times each result's size rather than half its
// spacing, is coarser than the count above.) The test is exact (SettleSums
// here; the packed read's sum, by Unsettled with E = 1.1e-3): a settled
// channel's byte is the whole number nearest c', a tie never being settled,
// by the family's byte rule.
//
// Included by merge_vector.h inside its AVX2 block, after the exact rows'
// parts, which the groups that do not settle go back to.

#include "sv/merge/merge_settled.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace merge::vec::settled {

using F8 = __m256;
using I8 = __m256i;

// The bound above, E and the settle test's limits (the general ones, and
// the smaller ones of groups without a tint or tinted by one weight) are in
// vector_settle_limits.h.

SV_LANES F8 Both(__m128 v) { return _mm256_set_m128(v, v); }
SV_LANES F8 Pair(__m128 lo, __m128 hi) { return _mm256_set_m128(hi, lo); }

// Four terms summed from the first (three roundings, counted above).
SV_LANES F8 Sum4(const F8 t[4]) { return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t[0], t[1]), t[2]), t[3]); }

// Colour channel C of four neighbours' pixels, weighted by cw and summed.
template <int C>
SV_LANES F8 ChannelSum(const I8 px[4], const F8 cw[4])
{
    F8 t[4];
    for (int n = 0; n < 4; ++n)
        t[n] = _mm256_mul_ps(ByteLanes<C>(px[n]), cw[n]);
    return Sum4(t);
}

// The rule's four-neighbour sums of eight pixels: px[k] holds neighbour k
// (top left, top right, bottom left, bottom right) of each pixel, w[k] its
// weight. A rule that premultiplies weights each colour by the neighbour's
// alpha product a w (the alpha sum's own term) times 1/255: three roundings
// a term (see the bound above), and a third fewer products than forming
// c a first.
template <class R>
SV_LANES void QuadSums(const I8 px[4], const F8 w[4], F8 s[4])
{
    // Alpha first, then one colour channel at a time from the packed
    // pixels: each channel's four values are converted where they are
    // used, so that few of them are live at once (sixteen values and four
    // weights do not fit in the registers).
    F8 aw[4], cw[4];
    for (int n = 0; n < 4; ++n) {
        F8 a = ByteLanes<3>(px[n]);
        if constexpr (R::kInvertAlpha)
            a = _mm256_sub_ps(SplatF(255.0f), a);
        aw[n] = _mm256_mul_ps(a, w[n]);
        if constexpr (R::kPremultiply)
            cw[n] = _mm256_mul_ps(aw[n], SplatF(kInv255));
        else
            cw[n] = w[n];
    }
    s[3] = Sum4(aw);
    s[0] = ChannelSum<0>(px, cw);
    s[1] = ChannelSum<1>(px, cw);
    s[2] = ChannelSum<2>(px, cw);
}

// Footprint (vector_geometry.h) for eight positions, its indices given less
// one, x0 = i - 1 (the top-left neighbour's column) and so for y0: the same
// inside lanes (InsideLanes, limits by InsideLimit), the same neighbours and
// the same fractions. Inside, 0.5 <= p < 2^22: p - 0.5 is exact (0.5 is a
// multiple of p's spacing, as is the difference), so it truncates to
// floor(p - 0.5) = i - 1, i the template's floor(p + 0.5); p - (i - 1), within
// [0.5, 1.5) and a multiple of p's spacing (at least 2^-24, and 2^-23 from
// p = 1 on, where the difference reaches 1), is exact too, and so is that
// less 0.5, a multiple of 2^-24 within [0, 1): the fraction (p + 0.5) - i.
SV_LANES F8 Footprint8(F8 px, F8 py, I8 xlim, I8 ylim, I8& x0, I8& y0, F8& fx, F8& fy)
{
    const F8 half = SplatF(0.5f);
    const F8 in = _mm256_castsi256_ps(_mm256_and_si256(InsideLanes(px, xlim), InsideLanes(py, ylim)));
    x0 = _mm256_cvttps_epi32(_mm256_sub_ps(px, half));
    y0 = _mm256_cvttps_epi32(_mm256_sub_ps(py, half));
    fx = _mm256_sub_ps(_mm256_sub_ps(px, _mm256_cvtepi32_ps(x0)), half);
    fy = _mm256_sub_ps(_mm256_sub_ps(py, _mm256_cvtepi32_ps(y0)), half);
    return in;
}

// Weights (vector_geometry.h) for eight footprints: each the single-precision
// product of two exact factors, the template's one rounding.
SV_LANES void Weights8(F8 fx, F8 fy, F8 w[4], F8 one = SplatF(1.0f))
{
    const F8 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    w[0] = _mm256_mul_ps(gx, gy);
    w[1] = _mm256_mul_ps(fx, gy);
    w[2] = _mm256_mul_ps(gx, fy);
    w[3] = _mm256_mul_ps(fx, fy);
}

// The neighbours of eight footprints whose top-left pixels lie at byte
// offsets o from base (the ones below them at the same offsets from below,
// the row after base): each lane's pixel pair (left, right) of the top row
// and of the row below, one 64-bit load each, taken apart into the left and
// right pixels of each row. The pairs go into the registers in the order
// 0 1 4 5 and 2 3 6 7, so that one two-source shuffle per half picks the
// eight left (or right) pixels in their own order. Each offset serves its
// lane's pair on both rows at once, so that few offsets are live together:
// eight held through a whole row's loads did not fit in the general
// registers beside the group's others and went to the stack and back.
SV_LANES void LoadQuads(const void* base, const void* below, const std::int32_t o[8], I8 px[4])
{
    const auto* top = static_cast<const unsigned char*>(base);
    const auto* bottom = static_cast<const unsigned char*>(below);
    const auto pair = [](const unsigned char* row, std::ptrdiff_t a, std::ptrdiff_t c) {
        long long v;
        std::memcpy(&v, row + c, 8);
        return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + a)), v, 1);
    };
    __m128i t[4], b[4]; // lanes 0 1, 4 5, 2 3, 6 7
    for (int q = 0; q < 4; ++q) {
        static constexpr int kFirst[4] = {0, 4, 2, 6};
        const std::ptrdiff_t a = o[kFirst[q]], c = o[kFirst[q] + 1];
        t[q] = pair(top, a, c);
        b[q] = pair(bottom, a, c);
    }
    const F8 g[4] = {_mm256_castsi256_ps(_mm256_set_m128i(t[1], t[0])), _mm256_castsi256_ps(_mm256_set_m128i(t[3], t[2])),
                     _mm256_castsi256_ps(_mm256_set_m128i(b[1], b[0])), _mm256_castsi256_ps(_mm256_set_m128i(b[3], b[2]))};
    for (int r = 0; r < 2; ++r) {
        px[2 * r] = _mm256_castps_si256(_mm256_shuffle_ps(g[2 * r], g[2 * r + 1], _MM_SHUFFLE(2, 0, 2, 0)));
        px[2 * r + 1] = _mm256_castps_si256(_mm256_shuffle_ps(g[2 * r], g[2 * r + 1], _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

// The neighbours of eight footprints side by side on one pair of rows, the
// first one's top-left pixel at b: eight pixels on each row from b and from
// one pixel on.
SV_LANES void Neighbours(const unsigned char* b, int step, I8 px[4])
{
    px[0] = _mm256_loadu_si256(reinterpret_cast<const I8*>(b));
    px[1] = _mm256_loadu_si256(reinterpret_cast<const I8*>(b + 4));
    px[2] = _mm256_loadu_si256(reinterpret_cast<const I8*>(b + step));
    px[3] = _mm256_loadu_si256(reinterpret_cast<const I8*>(b + step + 4));
}

// The footprints of eight pixels (chunk columns j ...) of a bilinear layer
// read through its positions: the inside lanes (bit k for pixel k), the
// byte offsets of their top-left neighbours from the first row and their
// fractions. Outside lanes take any offset unless kOutsideAtOrigin: then
// the offset 0, so that they read the pair at (0, 0) and the one below,
// which exist when any lane is inside.
template <bool kOutsideAtOrigin, class L>
SV_LANES F8 FootprintTops(const L& l, std::size_t j, I8& top, F8& fx, F8& fy)
{
    I8 x0, y0;
    const auto& k8 = l.lanes8;
    const F8 in = Footprint8(_mm256_loadu_ps(l.pos.x + j), _mm256_loadu_ps(l.pos.y + j),
                             _mm256_load_si256(reinterpret_cast<const I8*>(k8.xlim)),
                             _mm256_load_si256(reinterpret_cast<const I8*>(k8.ylim)), x0, y0, fx, fy);
    // y0 step + 4 x0, in wrapping 32-bit lanes.
    const I8 step = _mm256_load_si256(reinterpret_cast<const I8*>(k8.step));
    top = _mm256_add_epi32(_mm256_mullo_epi32(y0, step), _mm256_slli_epi32(x0, 2));
    if constexpr (kOutsideAtOrigin)
        top = _mm256_and_si256(top, _mm256_castps_si256(in));
    return in;
}

// Asks for a line that the output rows below will read (Grid::Ahead), of
// eight footprints whose last lane's offset is last: that lane's, one
// source row below the next output row's bottom one, which the group there
// reaches once it crosses onto the next source row and the output row after
// reads. One request a group: the first lane's, one source row up, as well
// measured no faster, and in place of this one 5-13 % slower.
template <class L>
SV_LANES void PrefetchBelow(const L& l, std::int32_t last)
{
    _mm_prefetch(reinterpret_cast<const char*>(l.lastBelow + static_cast<std::uintptr_t>(std::ptrdiff_t(last))),
                 _MM_HINT_T0);
}

// The sums by rule R of eight footprints of layer l, some lane inside, at
// offsets o with weights w.
template <class R, class L>
SV_LANES void FootprintSums(const L& l, const std::int32_t o[8], const F8 w[4], F8 s[4])
{
    PrefetchBelow(l, o[7]);
    I8 px[4];
    // Always by quads: a layer turned or scaled a little has many groups
    // whose eight footprints lie side by side on one pair of rows, which one
    // load a neighbour would bring, but which groups they are follows the
    // layer's turn along the row, and the branch between the two was
    // mispredicted often enough to cost more than it saved.
    LoadQuads(l.base, l.below, o, px);
    QuadSums<R>(px, w, s);
}

// The sums by rule R of eight pixels (chunk columns j ...) of a bilinear
// layer read through its positions, and the inside lanes; the sums are 0
// where no lane is inside.
template <class R, class L>
SV_LANES F8 GeneralSums(const L& l, std::size_t j, F8 s[4])
{
    I8 top;
    F8 fx, fy;
    const F8 in = FootprintTops<true>(l, j, top, fx, fy);
    const int inside = _mm256_movemask_ps(in);
    if (inside == 0) {
        for (int c = 0; c < 4; ++c)
            s[c] = _mm256_setzero_ps();
        return in;
    }
    F8 w[4];
    Weights8(fx, fy, w);
    alignas(32) std::int32_t o[8];
    _mm256_store_si256(reinterpret_cast<I8*>(o), top);
    FootprintSums<R>(l, o, w, s);
    return in;
}

// The overlay's footprints of a chunk row's groups of eight, found before
// the groups are composed: in a group the overlay's reads hang on a long
// chain (positions, inside tests, indices, offsets taken out of the lanes)
// before its first load can start, and a group's work is more than the
// processor looks ahead over; here the chains of all groups overlap, and a
// group reads its offsets and weights from memory.
struct Footprints8 {
    alignas(32) std::int32_t top[8]; // of the inside lanes (FootprintTops)
    alignas(32) float w[4][8];
};
struct ChunkFootprints {
    Footprints8 group[kSteps / 2];
    std::uint8_t inside[kSteps / 2]; // bit k for pixel k of the group
};
template <class L>
SV_LANES void FindFootprints(const L& l, std::uint32_t groups, ChunkFootprints& f)
{
    // Weights8's 1, held in a register: GCC otherwise loads it again at
    // each of its two uses a group.
    F8 one = SplatF(1.0f);
    __asm__("" : "+x"(one));
    for (std::uint32_t g = 0; g < groups; ++g) {
        I8 top;
        F8 fx, fy, w[4];
        const F8 in = FootprintTops<false>(l, 8 * std::size_t(g), top, fx, fy);
        f.inside[g] = static_cast<std::uint8_t>(_mm256_movemask_ps(in));
        Weights8(fx, fy, w, one);
        Footprints8& p = f.group[g];
        _mm256_store_si256(reinterpret_cast<I8*>(p.top), top);
        for (int n = 0; n < 4; ++n)
            _mm256_store_ps(p.w[n], w[n]);
    }
}

// The sums of eight pixels that lie in one run of shared weights
// (Grid::Run): the neighbours are eight pixels side by side on each row,
// one load each. False, with nothing given, when the two steps of four are
// not in one run.
template <class R, class L>
SV_LANES bool RunSums(const L& l, std::size_t j, F8 s[4])
{
    // The run's read address and weights from arrays of their own
    // (Grid::runRead0, runW8), which its index addresses without a product,
    // the index as wide as an address: an int took one more instruction.
    const std::ptrdiff_t q = l.UnitPair(j);
    if (q < 0)
        return false;
    I8 px[4];
    Neighbours(reinterpret_cast<const unsigned char*>(l.runRead0[q] + 4 * j), l.step, px);
    const auto& rw = l.runW8[q];
    const F8 w[4] = {_mm256_load_ps(rw[0]), _mm256_load_ps(rw[1]), _mm256_load_ps(rw[2]), _mm256_load_ps(rw[3])};
    QuadSums<R>(px, w, s);
    return true;
}

// The lanes (bit k for pixel k) where v is not settled (its distance to the
// nearest whole number n not below margin), and n.
SV_LANES unsigned Unsettled(F8 v, F8 margin, F8& n)
{
    n = _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const F8 d = _mm256_and_ps(_mm256_sub_ps(v, n), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, margin, _CMP_NLT_UQ)));
}

// The settle test of these rows by one rounding: SettlePointPack
// (merge_settled.h), whose proof there takes channels at or above nought.
// Here every channel c' lies within (-1/2, 511), a tint's share 1 - t being
// at least -2^-20 and a blend's 255 - a' at least -2^-13, and the same
// offset s = 512 + (2^13 + L) 2^-14 (L < 2^12, the limit) and cap hold:
//  - c' + s lies in [512, 1024), where floats are the multiples of 2^-14, and
//    s is one of them, so t~ = fl(c' + s) is s + n 2^-14 with n a whole
//    number nearest 2^14 c' (either one at an exact tie): |n 2^-14 - c'| is
//    at most 2^-15, and n >= -2^13. The low 23 bits of t~ are
//    m = n + 2^13 + L >= 0.
//  - With n = 2^14 a + f (0 <= f < 2^14), the low fourteen bits of m are
//    (f + 2^13 + L) mod 2^14, at most 2 L exactly where |f - 2^13| <= L.
//    Elsewhere (settled) n 2^-14 lies at least (L + 1) 2^-14 from every
//    half-integer, c' at least E = (L + 1/2) 2^-14, and c, within E of c',
//    between the same two: floor(c + 1/2) is r, the whole number nearest
//    n 2^-14, a where f < 2^13 - L and a + 1 where f > 2^13 + L, which is
//    floor(m / 2^14) = m >> 14 in both. A channel below nought settles only
//    above -1/2 + E, so c > -1/2 and r = 0, the template's byte too (it
//    rounds half away from nought).
//  - A family that wraps takes r mod 256, bits 14 to 21 of t~, as the
//    template does, whatever r is.
//  - A family that clamps takes t~ no larger than C = fl(255.25 + s) (exact,
//    a multiple of 2^-14 below 1024); positive floats order as their bits.
//    Where t~ <= C, m <= 255.75 2^14 + L, so r <= 255 and the clamp does
//    nothing. Where t~ > C, c' + s > C (rounding keeps the order, C being a
//    float), so c' > 255.25, c > 254.5 and the byte is 255; C's m is
//    255 2^14 + 3 2^12 + L, whose low bits 3 2^12 + L exceed 2 L: settled
//    as 255. The alpha is not capped: u3 k + a (k = (255 - a) q, u3 at most
//    255.0001), tinted or not (K t <= 255 (1 + 2^-20) where 1 - t < 0), or a
//    byte, stays below 255.01, so a settled r is at most 255.
// Bit k of the result is set where a channel of pixel k is not settled. The
// limits are the frame's or a group's (vector_settle_limits.h), the low
// fourteen bits the frame's (Colours), both read from memory.
template <ByteRule R>
SV_LANES unsigned SettleSums(const F8 c[4], const SettleLimit& limit, const I8& low, I8& px)
{
    return SettlePointPack<R>(c, limit, low, px);
}

// What the groups share: the background colour as floats, the mask colour
// (merge_settled.h), the mask opacity and the settle tests' limits at the
// frame's overlay opacity: those of groups a mask tints by a weight a lane,
// and of groups without a tint, each indexed by whether the overlay's rule
// premultiplies (vector_settle_limits.h).
struct Colours {
    F8 background[4];
    TintColourFloat tint;
    F8 maskOpacity;
    F8 margin;
    I8 low; // the low fourteen bits of each lane, for SettleSums
    SettleLimit general[2], untinted[2];
};
SV_LANES Colours MakeColours(const MergeDetails& d)
{
    Colours c;
    for (int i = 0; i < 4; ++i)
        c.background[i] = SplatF(Bytes(d.background)[i]);
    c.tint = MakeTintColourFloat(d);
    c.maskOpacity = SplatF(d.maskOpacity);
    c.margin = SettleMargin(kBilinearMargin);
    c.low = _mm256_set1_epi32(0x3fff);
    for (int r = 0; r < 2; ++r) {
        c.general[r] = MakeSettleLimit(LimitFor(WeightedBound(d.overlayOpacity, r)));
        c.untinted[r] = MakeSettleLimit(LimitFor(UntintedBound(d.overlayOpacity, r)));
    }
    return c;
}

// The combinations settled here: a bilinear underlay and a bilinear overlay.
template <class UL, class OL>
inline constexpr bool kApplies = [] {
    if constexpr (requires { UL::kBilinear; OL::kBilinear; })
        return UL::kBilinear && OL::kBilinear;
    else
        return false;
}();

// The mask's tint of eight pixels: the lanes to tint and their weights (0
// in the other lanes), or, where the eight share one weight, that weight's
// products (Layer<MaskBilinearSampler>::SameTint), lanes and t not formed.
struct Tint8 {
    F8 lanes, t;
    const Layer<MaskBilinearSampler>::SameTint* same = nullptr;
};

// Layer<MaskBilinearSampler>::UnitTint for eight pixels of one run: the
// lanes to tint and their weights from the run's table of sixteen tints
// (nine bits a row from column c0 on), or the run's products of one weight
// where those bits are all clear or all set; false, with nothing given, when
// the two steps of four are not in one run or the bits cannot be read four
// bytes at a time.
template <class ML>
SV_LANES bool UnitTint8(const ML& m, std::size_t j, Tint8& tint)
{
    const std::ptrdiff_t q = m.UnitPair(j); // wide, as in RunSums
    if (q < 0)
        return false;
    const auto& u = m.bits;
    const std::size_t g = j / 8;
    if (std::int64_t(g) > u.lastGroup[q])
        return false;
    std::uint32_t tw, bw;
    std::memcpy(&tw, reinterpret_cast<const unsigned char*>(u.top[q] + g), 4);
    std::memcpy(&bw, reinterpret_cast<const unsigned char*>(u.bottom[q] + g), 4);
    const auto sh = static_cast<unsigned>(u.shift[q]);
    const std::uint32_t tb = (__builtin_bswap32(tw) >> sh) & 511u, bb = (__builtin_bswap32(bw) >> sh) & 511u;
    const std::uint32_t both = tb << 16 | bb;
    if (both == 0) {
        tint.same = u.clear[q];
        return true;
    }
    if (both == (511u << 16 | 511u)) {
        tint.same = u.set[q];
        return true;
    }
    // Pixel k's neighbours are columns c0 + k and c0 + k + 1 of both rows:
    // its table index (top left, top right, bottom left, bottom right from
    // bit 3 down). Only the index's low four bits count (the permutes take
    // three, the blend the fourth), so the top pair's copy left in bits 16
    // and 17 may stay.
    const I8 v = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(int(both)), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)),
                                  _mm256_load_si256(reinterpret_cast<const I8*>(m.pairFields)));
    const I8 idx = _mm256_or_si256(_mm256_srli_epi32(v, 14), v);
    const __m256* tab = m.tints[q];
    const F8 lo = _mm256_permutevar8x32_ps(tab[0], idx), hi = _mm256_permutevar8x32_ps(tab[1], idx);
    tint.t = _mm256_blendv_ps(lo, hi, _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28)));
    // A lane whose value does not tint has the weight 0 (see UnitTint).
    tint.lanes = _mm256_cmp_ps(tint.t, _mm256_setzero_ps(), _CMP_NEQ_OQ);
    return true;
}

// TintFloat (merge_settled.h) where every lane not to tint has the weight
// 0, as the mask reads here give it: there the tint keeps the channel as it
// is (fl(1 - 0) is 1, c 1 + K 0 is c, c being at least +0), so every lane
// takes the tint's operations and none need be picked apart.
SV_LANES void TintZeroElsewhere(const TintColourFloat& f, F8 lanes, F8 t, F8 c[4])
{
    if (_mm256_movemask_ps(lanes) == 0)
        return;
    const F8 keep = _mm256_sub_ps(SplatF(1.0f), t);
    for (int i = 0; i < 4; ++i)
        c[i] = _mm256_add_ps(_mm256_mul_ps(c[i], keep), _mm256_mul_ps(f.colour[i], t));
}

// The tint of eight pixels by TintZeroElsewhere, or with the products of
// their one weight formed ahead; the limits their settle test may take:
// those of that one weight, those without a tint where no lane is tinted,
// else the general ones.
SV_LANES const SettleLimit* TintGroup(const Colours& col, const Tint8& tint, F8 c[4])
{
    if (const auto* same = tint.same) {
        if (same->tints)
            for (int i = 0; i < 4; ++i)
                c[i] = _mm256_add_ps(_mm256_mul_ps(c[i], same->keep), same->kt[i]);
        return same->limit;
    }
    if (_mm256_movemask_ps(tint.lanes) == 0)
        return col.untinted;
    TintZeroElsewhere(col.tint, tint.lanes, tint.t, c);
    return col.general;
}

// The underlay's colours from its sums us, inside in the lanes uin: the
// background colour in the other lanes.
SV_LANES void UnderlayColours(const Colours& col, F8 uin, F8 us[4])
{
    for (int i = 0; i < 4; ++i)
        us[i] = _mm256_blendv_ps(col.background[i], us[i], uin);
}

// The pixel rule's channels of eight pixels from the underlay's colours us
// (UnderlayColours: its sums, the background colour in the lanes outside)
// and the overlay's sums os where kOverlay (it has a sample in every lane,
// else it has none in any). The mask's lanes to tint with their weights (0
// in the other lanes) tint them; bad gets the lanes already known not to
// settle (a packed read's sum too near a half-integer). The limits the
// settle test may take (TintGroup; without a mask those without a tint),
// indexed by whether the overlay's rule premultiplies.
template <bool kMask, bool kOverlay, class Op>
SV_LANES const SettleLimit* Compose8(const Colours& col, const F8 us[4], const F8 os[4], Op op, const Tint8& tint,
                                     F8 c[4], unsigned& bad)
{
    bad = 0;
    if constexpr (kOverlay) {
        BlendFloat(us, os, FloatOpacity(op), c);
    } else if constexpr (kMask) {
        // No overlay sample: the underlay's packed read, its sum rounded to
        // a byte, which must settle too (the background colour, a whole
        // number, is its own rounding and settles).
        for (int i = 0; i < 4; ++i)
            bad |= Unsettled(us[i], col.margin, c[i]);
    } else {
        for (int i = 0; i < 4; ++i)
            c[i] = us[i];
    }
    if constexpr (kMask)
        return TintGroup(col, tint, c);
    else
        return col.untinted;
}

// The mask's lanes to tint and their weights for eight pixels (MaskLanes
// for both steps of four where they are not one run), the weights 0 in the
// other lanes; false when a read must go through the scalar rule.
template <class ML>
SV_LANES bool MaskLanes8(const Constants& k, const Colours& col, const ML& m, std::uint32_t x, std::size_t j,
                         Tint8& tint)
{
    if constexpr (requires { m.tints; })
        if (UnitTint8(m, j, tint))
            return true;
    D4 l0, t0, l1, t1;
    if (!MaskLanes(k, m, x, j, false, l0, t0) || !MaskLanes(k, m, x + 4, j + 4, false, l1, t1))
        return false;
    tint.lanes = _mm256_castsi256_ps(_mm256_set_m128i(Narrow(l1), Narrow(l0)));
    if constexpr (ML::kPoint)
        tint.t = _mm256_and_ps(col.maskOpacity, tint.lanes);
    else
        tint.t = _mm256_and_ps(Pair(_mm256_cvtpd_ps(t0), _mm256_cvtpd_ps(t1)), tint.lanes);
    return true;
}

// The channels of eight pixels (chunk columns j ...), the lanes of them
// already known not to settle and the limit of their settle test, the
// overlay's footprints f found before where kOverlay (it has a sample in
// every lane, else in none); false when a mask read must go through the
// scalar rule (the group goes to the exact rows whole). The mask's tint
// goes to tint, which the caller keeps from one group to the next: where
// the eight pixels share one weight, its lanes and weights are left as the
// group before gave them (unread then), so that the common group writes
// neither (they live in memory across the sums).
template <class Family, bool kMask, bool kOverlay, class UL, class OL, class ML, class Op>
SV_LANES bool Channels8(const Constants& k, const Colours& col, const UL& u, const OL& o, Op op, const ML& m,
                        std::uint32_t x, std::size_t j, const Footprints8& f, Tint8& tint, F8 c[4], unsigned& bad,
                        const SettleLimit*& limit)
{
    // The overlay's reads first: its loads wait on offsets from memory and
    // begin the group's longest chain (loads, sums, blend, settle, store),
    // and the mask's and underlay's work, coming after, overlaps that wait
    // (where the mask sends the group to the exact rows, they go unused).
    F8 os[4], us[4];
    if constexpr (kOverlay) {
        const F8 w[4] = {_mm256_load_ps(f.w[0]), _mm256_load_ps(f.w[1]), _mm256_load_ps(f.w[2]),
                         _mm256_load_ps(f.w[3])};
        FootprintSums<typename OL::ReadRule>(o, f.top, w, os);
    }
    if constexpr (kMask) {
        tint.same = nullptr;
        if (!MaskLanes8(k, col, m, x, j, tint))
            return false;
    }
    // A run's sums are inside in every lane: only the general read puts
    // the background colour in, and it does so at once, so that the common
    // group tests nothing more.
    if (!RunSums<PlainRule>(u, j, us))
        UnderlayColours(col, GeneralSums<PlainRule>(u, j, us), us);
    limit = &Compose8<kMask, kOverlay>(col, us, os, op, tint, c, bad)[OL::ReadRule::kPremultiply];
    return true;
}

// A group of eight pixels (chunk columns j ...) settled where it can be:
// its bytes stored at px and its open lanes (bit k for pixel k) at open;
// false when the group goes to the exact rows whole. The mask's tint as
// Channels8 takes it.
template <class Family, bool kMask, bool kOverlay, class UL, class OL, class ML, class Op>
SV_LANES bool SettleGroup(const Constants& k, const Colours& col, const UL& u, const OL& o, Op op, const ML& m,
                          std::uint32_t x, std::size_t j, const Footprints8& f, Tint8& tint, Pixel* px,
                          std::uint8_t& open)
{
    F8 c[4];
    unsigned bad = 0;
    const SettleLimit* limit;
    if (!Channels8<Family, kMask, kOverlay>(k, col, u, o, op, m, x, j, f, tint, c, bad, limit))
        return false;
    I8 bytes;
    bad |= SettleSums<Family::kByteRule>(c, *limit, col.low, bytes);
    _mm256_storeu_si256(reinterpret_cast<I8*>(px), bytes);
    open = static_cast<std::uint8_t>(bad);
    return true;
}

// The bit of each step of sixteen in a word of four bits a step (its first
// bit set or not) as one bit a step.
SV_LANES std::uint32_t StepBits(std::uint64_t x)
{
    x = (x | x >> 3) & 0x0303030303030303u;
    x = (x | x >> 6) & 0x000f000f000f000fu;
    x = (x | x >> 12) & 0x000000ff000000ffu;
    x = (x | x >> 24) & 0xffffu;
    return static_cast<std::uint32_t>(x);
}

// The steps of sixteen (bit s for step s) whose pixels, four bits a step in
// open, hold more than one set bit (more) and just one (one), found without
// a branch on them: where many steps are open (many channels on
// half-integers) a branch on each would often be mispredicted.
SV_LANES void SplitOpen(std::uint64_t open, std::uint32_t& more, std::uint32_t& one)
{
    constexpr std::uint64_t kFirst = 0x1111111111111111u; // the first bit of every step
    // Each step's count of set bits, in its own four bits (at most 4).
    std::uint64_t n = open - ((open >> 1) & 0x5555555555555555u);
    n = (n & 0x3333333333333333u) + ((n >> 2) & 0x3333333333333333u);
    const std::uint64_t any = (n | n >> 1 | n >> 2) & kFirst, two = (n >> 1 | n >> 2) & kFirst;
    more = StepBits(two);
    one = StepBits(any & ~two);
}

// The pixels of the steps set in steps (bit s for step s) of sixteen, four
// bits a step.
SV_LANES std::uint64_t StepPixels(std::uint32_t steps)
{
    std::uint64_t x = steps;
    x = (x | x << 24) & 0x000000ff000000ffu;
    x = (x | x << 12) & 0x000f000f000f000fu;
    x = (x | x << 6) & 0x0303030303030303u;
    x = (x | x << 3) & 0x1111111111111111u;
    return x * 0xfu;
}

// RowSteps (vector_pixels.h) for the combinations settled here: the steps of
// four pixels in pairs, each pair settled where it can be. What does not
// settle is composed again once the loop is done, so that the loop over the
// pairs calls nothing and what is composed again overlaps: by
// exact(steps, lone, f), the steps set in steps (bit s for step s) by the
// exact rows' parts, the pixels set in lone (bit j % 64 of word j / 64 for
// chunk column j) one by one, their overlay reads from its footprints f. A
// step goes whole where its pair did not try (the overlay has a sample in
// some lanes only, or a mask read must go through the scalar rule), an odd
// last step too, and where more than one of its pixels is left open. So do
// all the steps of a chunk row where more than kLoneMost hold an open pixel
// (frames of many ties): the passes over many steps overlap one another. The
// bytes of every pixel composed again, stored with the others, are not to be
// used. The number of steps composed again.
template <class Family, class UL, class OL, class Op, class ML, class Exact>
SV_LANES std::uint32_t RowSteps(const Constants& k, const Colours& col, const UL& u, const OL& o, Op op, const ML& m,
                                std::uint32_t cx, std::uint32_t steps, Pixel* out, Exact&& exact)
{
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    constexpr int kWords = kChunk / 64;
    // The most steps of a chunk row to compose pixel by pixel.
    constexpr std::uint32_t kLoneMost = 8;
    // A group's open lanes go to a byte of their own, read as the words of
    // open once the loop is done (byte g of them is group g's): no variable
    // shift and no read of a word the group before wrote.
    std::uint64_t redo = 0, open[kWords];
    alignas(8) std::uint8_t groupOpen[kSteps / 2] = {};
    static_assert(kSteps <= 64 && kChunk % 64 == 0 && sizeof(groupOpen) == sizeof(open));
    ChunkFootprints f;
    const std::uint32_t groups = steps / 2;
    FindFootprints(o, groups, f);
    Pixel* const row = out + cx;
    // Kept from group to group (Channels8).
    Tint8 tint{_mm256_setzero_ps(), _mm256_setzero_ps()};
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::size_t j = 8 * std::size_t(g);
        const std::uint32_t x = cx + static_cast<std::uint32_t>(j);
        // A group the overlay covers whole is the common one: it is tested
        // first and falls through; a group it covers in some lanes only goes
        // to the exact rows.
        const int om = f.inside[g];
        bool settled = false;
        if (om == 0xff) [[likely]]
            settled = SettleGroup<Family, kMask, true>(k, col, u, o, op, m, x, j, f.group[g], tint, row + j,
                                                       groupOpen[g]);
        else if (om == 0)
            settled = SettleGroup<Family, kMask, false>(k, col, u, o, op, m, x, j, f.group[g], tint, row + j,
                                                       groupOpen[g]);
        if (!settled)
            redo |= std::uint64_t(3) << (2 * g);
    }
    const std::uint32_t s = 2 * groups;
    std::memcpy(open, groupOpen, sizeof(open));
    if (s < steps)
        redo |= std::uint64_t(1) << s;
    std::uint64_t ones = 0;
    for (int q = 0; q < kWords; ++q) {
        std::uint32_t more, one;
        SplitOpen(open[q], more, one);
        redo |= std::uint64_t(more) << (16 * q);
        ones |= std::uint64_t(one) << (16 * q);
    }
    const std::uint32_t loneSteps = static_cast<std::uint32_t>(std::popcount(ones));
    std::uint64_t lone[kWords] = {};
    if (loneSteps > kLoneMost)
        redo |= ones;
    else
        for (int q = 0; q < kWords; ++q)
            lone[q] = open[q] & StepPixels(static_cast<std::uint32_t>(ones >> (16 * q)) & 0xffffu);
    if (redo | ones)
        exact(redo, lone, f);
    return static_cast<std::uint32_t>(std::popcount(redo | ones));
}

} // namespace merge::vec::settled

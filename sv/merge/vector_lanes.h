#pragma once
// Lane helpers of the vector rows: doubles and floats in AVX2 registers, bytes to
// lanes and back by the byte rules, the loads the layers read with.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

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

} // namespace merge::vec

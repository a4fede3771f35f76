#pragma once
// The limits of the bilinear settled rows' settle test, group by group. A
// channel c' there is settled where it lies farther than E = (L + 1/2) 2^-14
// from every half-integer (SettleSums in merge_settled_bilinear.h), E being
// at least four times a proven bound on |c' - c|, c the template's channel.
// The general bound (merge_settled_bilinear.h) holds for every group. A group
// that no mask tints, or that one weight t tints in every lane (a translated
// mask's run over bits all clear or all set), has a smaller one: without the
// tint's operations, or with the blend's error scaled by 1 - t and the
// tint's roundings counted at t. So fewer of its channels are left open.
//
// Included by merge_vector.h inside its AVX2 block, before the mask layers,
// which form the limits of their runs' single weights; not for inclusion on
// its own.

namespace merge::vec::settled {

// The general bound, E for the packed read's test and the limit L of the
// settle test (E = (L + 1/2) 2^-14 = 1.07e-3).
inline constexpr float kBilinearBound = 2.52e-4f;
inline constexpr float kBilinearMargin = 0.0011f;
inline constexpr int kBilinearLimit = 17;
static_assert(kBilinearMargin >= 4 * kBilinearBound && (kBilinearLimit + 0.5f) / 16384 >= 4 * kBilinearBound);

// The bounds without the tint, in the terms of merge_settled_bilinear.h's
// count (d = 2^-24, ep = 768 d, eo = 1278 d): the blend alone, within
// 2.0002 ep + ep + 1024 d < 3329 d where the overlay reads by a plain rule
// (the premultiplied families), 2.0002 ep + eo + 896 d < 3711 d where it
// reads premultiplied (the straight families). Indexed by whether the
// overlay's rule premultiplies; below them the channels before the tint
// (below 511 + 2^-10, and below 255 + 2^-10 for the straight families).
inline constexpr double kUntintedBound[2] = {3329 * 0x1p-24, 3711 * 0x1p-24};
inline constexpr double kBlendTop[2] = {512.0, 256.0};

// The least limit whose E is at least four times bound, and never more than
// the general one, which holds anyway.
constexpr int LimitFor(double bound)
{
    int l = 0;
    while (l < kBilinearLimit && (l + 0.5) / 16384 < 4 * bound)
        ++l;
    return l;
}
static_assert(LimitFor(kUntintedBound[0]) == 13 && LimitFor(kUntintedBound[1]) == 14);
static_assert(LimitFor(double(kBilinearBound)) == kBilinearLimit);

// Half the spacing of floats in the binade of the values below x (x > 0),
// the most a single-precision rounding of such a value costs.
inline double HalfSpacingBelow(double x)
{
    return x <= 0x1p-100 ? 0x1p-126 : std::ldexp(1.0, std::ilogb(x * (1 - 0x1p-30)) - 24);
}

// The bound after a tint by one weight t > 0 as the rows take it,
// fl(fl(c' keep) + kt[i]) with keep = fl(1 - t) and kt[i] = fl(K[i] t),
// against the template's c (1 - t) + K[i] t in double (its products and sum
// within 2^-43 of the real value; 1 - t and K t exact there), where before
// the tint |c' - c| <= eb and |c|, |c'| < top:
//  - c' keep - c (1 - t) = (c' - c) keep + c (keep - (1 - t)): at most
//    eb keep + top |keep - (1 - t)|;
//  - the product, below top keep, rounds by HalfSpacingBelow(top keep);
//  - kt[i] lies |kt[i] - K[i] t| from K t (an exact difference in double);
//  - the sum, below top keep + 256 t + 1 (the product rounded, kt[i] below
//    256 t), rounds by HalfSpacingBelow of that.
// Every term is a value at hand, so the sum is the bound for this t; its
// own roundings in double are covered by the factor 1 + 2^-40.
inline double TintedBound(double eb, double top, float t, float keep, const float kt[4], const std::uint8_t k[4])
{
    const double one = 1.0 - double(t);
    double colour = 0;
    for (int i = 0; i < 4; ++i)
        colour = std::max(colour, std::fabs(double(kt[i]) - double(k[i]) * double(t)));
    const double product = top * double(keep);
    const double sum = eb * double(keep) + top * std::fabs(double(keep) - one) + HalfSpacingBelow(product) + colour +
                       HalfSpacingBelow(product + 256.0 * double(t) + 1.0) + 0x1p-43;
    return sum * (1 + 0x1p-40);
}

// A limit as the settle test's lanes take it: L less the bits of 512.0f,
// and 2 L + 1 (see SettleSums).
struct SettleLimit {
    __m256i bias, below;
};
inline SettleLimit MakeSettleLimit(int limit)
{
    return SettleLimit{_mm256_set1_epi32(limit - 0x44000000), _mm256_set1_epi32(2 * limit + 1)};
}

} // namespace merge::vec::settled

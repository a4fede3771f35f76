#pragma once
// The limits of the bilinear settled rows' settle test, group by group. A
// channel c' there is settled where it lies farther than E = (L + 1/2) 2^-14
// from every half-integer (SettleSums in merge_settled_bilinear.h), E being
// at least four times a proven bound on |c' - c|, c the template's channel.
// The general bound (merge_settled_bilinear.h) holds for every group. Closer
// ones hold at the frame's overlay opacity: for a group that a mask tints by
// a weight a lane, for one that no mask tints (without the tint's
// operations), and for one that one weight t tints in every lane (a
// translated mask's run over bits all clear or all set: the blend's error
// scaled by 1 - t and the tint's roundings counted at t). So fewer of its
// channels are left open.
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
// Every limit is at most this one, and SettleSums needs them below 2^12.
static_assert(kBilinearMargin >= 4 * kBilinearBound && (kBilinearLimit + 0.5f) / 16384 >= 4 * kBilinearBound &&
              kBilinearLimit < 4096);

// The bounds without the tint, counted closer than the general one: at the
// frame's overlay opacity p (1 when opaque: the kernels' opacity is the
// frame's, merge_select.h), and with each read's error taken at its own
// size. Write h(x) for what rounding x to single precision costs (half the
// spacing of floats at x: at most d x, and at most 2^(m-25) below 2^m) and
// x+ = x (1 + 2^-21). A plain read's sample v (four products of a value and
// a weight, the weights summing to at most 1 + 4d) is off from the
// template's float sample by its products, d v together, its three partial
// sums and the template's own rounding, each at most h(v+):
//   g(v) = d v + 4 h(v+),            at most 767 d (v <= 255.0001);
// a premultiplying read's colour o (three roundings a term) by
//   g'(o) = 3.0001 d o + 4 h(o+),    where o <= o3 (1 + 2^-22), o3 its alpha sum.
// BlendFloat on the template's samples u, o, o3, with k = (255 - o3 p) q:
//  - a' = fl(o3' p) and S' = fl(255 - a') sum to about 255, so their
//    roundings cost at most 255.01 d together, and k' = fl(S' q) is off
//    from k by q (p g(o3) + 255.01 d) + d k';
//  - u' k' is off from u k by k g(u) + u q p g(o3) + u q 255.01 d + u d k
//    (u q <= 1 + 2^-22; the product of two errors is below 0.01 d), and
//    rounds by at most 128 d;
//  - o' p is off from o p by p g(o) (p g'(o) where the read premultiplies)
//    and rounds by at most min(128, 255.01 p) d (the alpha channel adds a'
//    instead: the same terms with o3);
//  - the sum rounds by 256 d, 128 d where results stay below 256 (the
//    straight families, see merge_settled_bilinear.h).
// Every term is largest at u's top (255.0001), where k g(u) + u d k is at
// most 1022 d k. In units of d, 1022 k + p g(o3) is at most
// 1022 - 4.0078 p o3 + p (o3 + 4 h(o3+)) (1022 q > 4.0078), largest at the
// foot of a binade of o3+, at most 1022 + 127.01 p (at o3 = 128 (1 - 2^-21);
// lower binades give less); and where the read premultiplies, with
// o3++ = o3 (1 + 2^-20) (above o+ and o3+), 1022 k + p (g(o3) + g'(o)) is
// at most 1022 - 4.0078 p o3 + p (4.0002 o3 + 8 h(o3++)), at most
// 1022 + 1024 p (the alpha channel's 2 p g(o3) is less). So, with
// r = min(128, 255.01 p):
//   overlay read plainly (the premultiplied families):
//     1022 + 127.01 p + 767.01 p + 255.01 + 128 + r + 256
//       = 1661.01 + 894.02 p + r,
//   read premultiplied (the straight families):
//     1022 + 1024 p + 255.01 + 128 + r + 128 = 1533.01 + 1024 p + r,
// against 2.0002 ep + eo + 1024 d (3329 d and 3711 d) by the general count,
// which adds u's and k's errors at their tops although k is small where
// o3 is large. 2 d more cover the factors 1 + 2^-22 and 1 + 2^-23 (q 255),
// the products of errors and the template's double roundings (below 2^-40),
// less than 0.1 d together (limits 9 at opacity 0.7, 10 at full opacity,
// where the general count gave 13 and 14). Indexed by whether the overlay's
// rule premultiplies; an opacity outside [0, 1] takes the general bound.
// Below them the channels before the tint (below 511 + 2^-10, and below
// 255 + 2^-10 for the straight families).
inline double UntintedBound(float opacity, int premultiplies)
{
    const double p = opacity;
    if (!(p >= 0.0 && p <= 1.0))
        return double(kBilinearBound);
    const double r = std::min(128.0, 255.01 * p);
    const double b = premultiplies ? 1533.01 + 1024.0 * p + r : 1661.01 + 894.02 * p + r;
    return (b + 2.0) * 0x1p-24;
}
inline constexpr double kBlendTop[2] = {512.0, 256.0};

// The bound of a group whose lanes a mask tints by weights of their own
// (TintZeroElsewhere): the untinted one and the tint's roundings, 896 d
// (merge_settled_bilinear.h), 512 d where results stay below 256.
inline double WeightedBound(float opacity, int premultiplies)
{
    return UntintedBound(opacity, premultiplies) + (premultiplies ? 512.0 : 896.0) * 0x1p-24;
}

// The least limit whose E is at least four times bound, and never more than
// the general one, which holds anyway.
constexpr int LimitFor(double bound)
{
    int l = 0;
    while (l < kBilinearLimit && (l + 0.5) / 16384 < 4 * bound)
        ++l;
    return l;
}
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

// A limit as the settle test's lanes take it: the offset
// 512 + (2^13 + L) 2^-14, the cap of the families that clamp and 2 L + 1
// (PointLimits, merge_settled.h; see SettleSums).
using SettleLimit = PointLimits;
inline SettleLimit MakeSettleLimit(int limit) { return MakePointLimits(limit); }

} // namespace merge::vec::settled

#pragma once
// Runs of a sampler's walk along a row. The position moves one column on by
// p' = float(double(p) + d) (SourcePosition::Advance): one double sum and one
// rounding to single precision a column, a chain of dependent operations
// that cannot be split along the row as it stands. Over most of a row,
// though, the walk is an arithmetic progression p + k delta whose terms are
// all floats: once such a run is found, its positions can be written side by
// side without the chain. RunLength finds a run from a position and says how
// many steps of the walk it holds; where none starts (the step into another
// binade, a tie) the caller takes one step of the walk itself (WalkStep).
// Every position so formed is the walk's own, bit for bit.
//
// Three kinds of run, for a finite step d with 2^-900 < |d| < 2^64 or d = 0
// (Walkable; the others are left to the chain):
//  - Constant. From an infinity or a NaN every step gives the same value
//    (inf + d is inf, NaN + d the same NaN), and a step of 0 leaves every
//    position as it is, but for -0 + +0, which is +0: that one step is left
//    to the walk.
//  - Exact. The step is a float, and p and d are multiples of g = 2^t (t the
//    lower of their lowest set bits). Every p + k d is a multiple of g, and
//    while |p + k d| < 2^24 g it is a float (fewer than 25 bits from g up):
//    no sum of the walk rounds, in double or in single precision, and the
//    run's step is d.
//  - Within one binade. |p| lies in [2^e, 2^(e+1)) with e a normal exponent,
//    where the floats are the multiples of u = 2^(e-23) and the doubles those
//    of 2^(e-52). From any q there that is a multiple of u (every float of
//    the binade), the double sum q + d, while it stays in the binade, is
//    q + D with D = d rounded to a multiple of 2^(e-52), ties to even (q is
//    even at that spacing, so the tie goes as it goes for d alone): the same
//    D all along the binade. Its rounding to single precision is then
//    q + delta, delta = D rounded to a multiple of u, unless D lies halfway
//    between two (a tie, which would go by q's parity: no run). While
//    q + delta keeps the sign of p and a magnitude within
//    [2^e + u, 2^(e+1) - u], the sum q + D lies within u/2 of it (strictly),
//    so inside the binade, where q + delta is the float nearest to it. So the
//    walk from p is p + k delta while those terms keep to that range.
// The sums and products formed here are exact: the terms are multiples of u
// (or of g) far below 2^53 times that spacing, runs being at most kMaxRun
// steps long; the divisions only guess a length, which exact tests then
// correct.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace merge::detail {

// The longest run RunLength gives; a longer one is taken as several.
inline constexpr std::uint32_t kMaxRun = 1u << 20;

// One step of the walk, as SourcePosition::Advance takes it.
inline float WalkStep(float p, double d) { return static_cast<float>(static_cast<double>(p) + d); }

// Steps that RunLength takes: 0, or finite within (2^-900, 2^64) in
// magnitude, so that scaling them by the powers of two below neither
// overflows nor leaves the normal doubles.
inline bool Walkable(double d)
{
    const double a = std::fabs(d);
    return d == 0 || (a > 0x1p-900 && a < 0x1p64);
}

namespace runs {

// 2^k as a double, for k within the normal exponents.
inline double Pow2(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

// v rounded to a whole number, ties to even, keeping its sign (|v| + 2^52
// and back is exact rounding by the default mode while |v| < 2^52; beyond,
// v is whole), as the processor's own rounding to whole numbers.
inline double RoundEven(double v)
{
    const double a = std::fabs(v);
    if (!(a < 0x1p52))
        return v;
    return std::copysign((a + 0x1p52) - 0x1p52, v);
}

// The exponent of the lowest set bit of a float other than 0.
inline int LowBit(float v)
{
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    const int ex = static_cast<int>((b >> 23) & 0xffu);
    const std::uint32_t m = b & 0x7fffffu;
    if (ex == 0)
        return -149 + std::countr_zero(m);
    return ex - 150 + std::countr_zero(m | 0x800000u);
}

// The greatest n <= kMaxRun with lo <= a + k s <= hi for every k in [1, n]
// (s other than 0; a, s, lo and hi multiples of a common spacing, a + s
// already known within [lo, hi], so only the far end is tested).
inline std::uint32_t StepsWithin(double a, double s, double lo, double hi)
{
    const double room = s > 0 ? hi - a : a - lo;
    const double guess = std::floor(room / std::fabs(s));
    std::uint32_t n = guess >= double(kMaxRun) ? kMaxRun : static_cast<std::uint32_t>(guess);
    const double last = a + double(n) * s;
    if (n > 0 && (last > hi || last < lo))
        --n;
    return n;
}

// An exact run from p (d a float other than 0): its length, 0 if none.
inline std::uint32_t ExactRun(float p, float d)
{
    const int t = p == 0 ? LowBit(d) : std::min(LowBit(p), LowBit(d));
    const double bound = Pow2(t + 24), a = p, s = d;
    if (!(std::fabs(a) < bound))
        return 0;
    // |p + k d| < bound: p + k d stays below it in the direction of d.
    const double room = s > 0 ? bound - a : bound + a;
    const double guess = std::ceil(room / std::fabs(s)) - 1;
    std::uint32_t n = guess >= double(kMaxRun) ? kMaxRun : static_cast<std::uint32_t>(std::max(guess, 0.0));
    while (n > 0 && !(std::fabs(a + double(n) * s) < bound))
        --n;
    return n;
}

// The step of the walk within the binade of the float exponent field ex
// (1 ... 254, e = ex - 127): false when there is none (D a tie between two
// multiples of u, or a step as wide as the binade, whose delta might not be
// a float).
inline bool BinadeStep(int ex, double d, float& delta)
{
    const int e = ex - 127;
    // D: d at the spacing of the binade's doubles, ties to even; in units
    // of u, D = dd 2^-29 u.
    const double dd = RoundEven(d * Pow2(52 - e));
    const double units = dd * 0x1p-29;
    const double m = RoundEven(units);
    if (std::fabs(units - m) == 0.5 || !(std::fabs(m) < 0x1p23))
        return false;
    delta = static_cast<float>(m * Pow2(e - 23));
    return true;
}

// The length of the run from p (a normal float, exponent field ex) by
// delta, the binade's step.
inline std::uint32_t BinadeLength(float p, int ex, float delta)
{
    const int e = ex - 127;
    const double u = Pow2(e - 23), low = Pow2(e);
    // In magnitudes: from |p| by s a step, within [low + u, 2 low - u].
    const double a = std::fabs(static_cast<double>(p));
    const double s = p < 0 ? -static_cast<double>(delta) : static_cast<double>(delta);
    const double lo = low + u, hi = 2 * low - u;
    if (s == 0)
        return a >= lo && a <= hi ? kMaxRun : 0;
    const double first = a + s;
    if (first < lo || first > hi)
        return 0;
    return StepsWithin(a, s, lo, hi);
}

// The float exponent field of p.
inline int ExponentField(float p) { return static_cast<int>((std::bit_cast<std::uint32_t>(p) >> 23) & 0xffu); }

} // namespace runs

// Within this distance of 0 (eight steps) a walk's binades are a step or
// two wide: stepping costs less there than finding each run.
inline float NearZero(double d) { return static_cast<float>(std::min(8 * std::fabs(d), 1e30)); }

// The number of steps n of the walk from p (step d, Walkable) for which it is
// p + k delta (k = 0 ... n), and delta; 0 when no run starts at p.
inline std::uint32_t RunLength(float p, double d, float& delta)
{
    delta = 0;
    if (!std::isfinite(p))
        return kMaxRun;
    if (d == 0)
        return p == 0 && std::signbit(p) && !std::signbit(d) ? 0 : kMaxRun;
    std::uint32_t n = 0;
    const auto df = static_cast<float>(d);
    if (static_cast<double>(df) == d) {
        n = runs::ExactRun(p, df);
        delta = df;
    }
    const int ex = runs::ExponentField(p);
    float binadeDelta;
    if (ex != 0 && runs::BinadeStep(ex, d, binadeDelta)) {
        const std::uint32_t b = runs::BinadeLength(p, ex, binadeDelta);
        if (b > n) {
            n = b;
            delta = binadeDelta;
        }
    }
    return n;
}

} // namespace merge::detail

// The point rule of the settled single-precision rows (merge_settled.h)
// against the template's own functions (the family's Blend::Composite on its
// read rule's float values, detail::TintValues, detail::Pack): over every
// triple of an underlay byte, an overlay colour byte and an overlay alpha
// byte, in every family, at a table of opacities (opaque, nought, subnormal,
// tiny, plain, one half, one, arbitrary), untinted and tinted at a table of
// mask opacities, with a one-bit mask's one weight and with weights per lane;
// and without an overlay, every underlay byte under every tint colour byte.
// Wherever the lanes call a pixel settled, its bytes must be the template's.
// So too next to ties: opacities and mask opacities moved next to one, and
// tints the lanes' roundings carry past theirs.
// The thread-sanitized build, many times slower, takes every fifth alpha.

#include "sv/merge/merge_inverted_straight.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define SV_SWEEP_STRIDE 5
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SV_SWEEP_STRIDE 5
#endif
#endif
#ifndef SV_SWEEP_STRIDE
#define SV_SWEEP_STRIDE 1
#endif

namespace {

using merge::Pixel;
using merge::vec::F8;
using merge::vec::TintKind;

// Nought, subnormal, tiny, plain, one half (where ties gather), one, and
// arbitrary values (seeded).
std::vector<float> Opacities()
{
    std::vector<float> v = {0.0f, 1e-40f, 1e-7f, 0.4f, 0.5f, 0.7f, 1.0f};
    std::mt19937 rng(3030);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 2; ++i)
        v.push_back(unit(rng));
    return v;
}

struct Batch {
    std::uint32_t under[8], over[8];
};

Pixel ToPixel(std::uint32_t v)
{
    Pixel p;
    std::memcpy(&p, &v, 4);
    return p;
}

// The settled lanes' bytes of a batch and the pixels they leave open.
template <class Family, bool kOverlay, TintKind kTint, class Op>
__attribute__((target("avx2"))) unsigned Lanes(const merge::MergeDetails& d, const Batch& b, Op op,
                                               const float t[8], Pixel out[8])
{
    const merge::vec::SettledConstants f = merge::vec::MakeSettledConstants(d, op);
    const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.under));
    const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.over));
    const F8 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const F8 lanes[1] = {all}, weights[1] = {_mm256_loadu_ps(t)};
    __m256i px[1];
    const unsigned open = merge::vec::PointRuleFloat<Family, kOverlay, kTint, 1>(
        f, &under, &over, merge::vec::FloatOpacity(op), lanes, weights, px);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px[0]);
    return open;
}

struct Tally {
    std::uint64_t pixels = 0, settled = 0;
    std::string failure;
};

std::string Str(const Pixel& p)
{
    const std::uint8_t* b = merge::Bytes(p);
    std::ostringstream s;
    s << int(b[0]) << "," << int(b[1]) << "," << int(b[2]) << "," << int(b[3]);
    return s.str();
}

// Compares the settled pixels of one batch with the template's; false on
// the first difference, described in the tally.
bool Check(Tally& tally, unsigned open, const Pixel got[8], const Pixel want[8], const Batch& b, const char* what)
{
    tally.pixels += 8;
    tally.settled += 8u - unsigned(__builtin_popcount(open));
    for (int k = 0; k < 8; ++k)
        if (!((open >> k) & 1u) && std::memcmp(&got[k], &want[k], 4) != 0) {
            tally.failure = std::string(what) + ": underlay " + Str(ToPixel(b.under[k])) + " overlay " +
                            Str(ToPixel(b.over[k])) + " settled as " + Str(got[k]) + " where the template gives " +
                            Str(want[k]);
            return false;
        }
    return true;
}

// The template's blend of an underlay and an overlay pixel at opacity op:
// the family's Blend::Composite on its read rule's float values.
template <class Family, class Op>
void TemplateBlend(std::uint32_t under, std::uint32_t over, Op op, double c[4])
{
    float uf[4], of[4];
    double v[4];
    Family::OverlayRule::Expand(ToPixel(over), v);
    for (int i = 0; i < 4; ++i) {
        uf[i] = static_cast<float>((under >> (8 * i)) & 0xff);
        of[i] = static_cast<float>(v[i]);
    }
    Family::Blend::Composite(uf, of, op, c);
}

// The sweep of one family at one opacity: the blend untinted and tinted at
// the mask opacities given, each pixel's colour channels holding three of
// the (underlay, overlay colour) pairs for one alpha, its alpha channel an
// underlay alpha that varies with the pixel.
template <class Family, class Op>
bool Sweep(Tally& tally, Op op, const std::vector<float>& maskOpacities, const char* name)
{
    merge::MergeDetails d;
    for (std::uint32_t a = 0; a < 256; a += SV_SWEEP_STRIDE) {
        d.maskColour = Pixel{std::uint8_t(a * 53 + 11), std::uint8_t(255 - a), std::uint8_t(a * 101 + 200),
                             std::uint8_t(a)};
        for (std::uint32_t n = 0; n < 65536; n += 24) {
            Batch b;
            for (std::uint32_t k = 0; k < 8; ++k) {
                std::uint32_t u = (((n / 3 + k) * 37 + a) & 0xff) << 24, o = a << 24;
                for (std::uint32_t c = 0; c < 3; ++c) {
                    const std::uint32_t pair = (n + 3 * k + c) & 0xffff;
                    u |= (pair & 0xff) << (8 * c);
                    o |= (pair >> 8) << (8 * c);
                }
                b.under[k] = u;
                b.over[k] = o;
            }
            // The template, untinted.
            double blend[8][4];
            Pixel want[8], got[8];
            for (int k = 0; k < 8; ++k) {
                TemplateBlend<Family>(b.under[k], b.over[k], op, blend[k]);
                want[k] = merge::detail::Pack<Family>(blend[k]);
            }
            const float none[8] = {};
            if (!Check(tally, Lanes<Family, true, TintKind::None>(d, b, op, none, got), got, want, b, name))
                return false;
            for (const float mo : maskOpacities) {
                d.maskOpacity = mo;
                const float t[8] = {mo, mo, mo, mo, mo, mo, mo, mo};
                for (int k = 0; k < 8; ++k) {
                    double c[4] = {blend[k][0], blend[k][1], blend[k][2], blend[k][3]};
                    merge::detail::TintValues(c, mo, d.maskColour);
                    want[k] = merge::detail::Pack<Family>(c);
                }
                if (!Check(tally, Lanes<Family, true, TintKind::Point>(d, b, op, t, got), got, want, b, name))
                    return false;
            }
            // Weights per lane, as a coverage times the mask opacity gives
            // them, from the same table.
            float t[8];
            for (int k = 0; k < 8; ++k) {
                t[k] = maskOpacities[(n / 24 + k) % maskOpacities.size()];
                double c[4] = {blend[k][0], blend[k][1], blend[k][2], blend[k][3]};
                merge::detail::TintValues(c, t[k], d.maskColour);
                want[k] = merge::detail::Pack<Family>(c);
            }
            if (!Check(tally, Lanes<Family, true, TintKind::Weighted>(d, b, op, t, got), got, want, b, name))
                return false;
        }
    }
    return true;
}

// Opacity i of the table (the opaque kernels after the last), with two of
// the mask opacities, so that every mask opacity meets several opacities.
template <class Family>
void SweepOpacity(Tally& tally, std::size_t i, const char* name)
{
    const std::vector<float> table = Opacities();
    const std::size_t n = table.size();
    const std::vector<float> masks = {table[i % n], table[(i + 4) % n]};
    const bool ok = i == n ? Sweep<Family>(tally, merge::Opaque{}, masks, name)
                           : Sweep<Family>(tally, merge::Translucent{table[i]}, masks, name);
    if (!ok)
        tally.failure += i == n ? " (opaque)" : " (opacity " + std::to_string(table[i]) + ")";
}

// A half-integer between a and b (a != b), chosen at random among those
// strictly between them; false where there is none.
bool HalfBetween(std::mt19937& rng, double a, double b, double& h)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double first = std::floor(lo - 0.5) + 1.5, last = std::ceil(hi - 0.5) - 0.5;
    if (!(first < hi && last > lo))
        return false;
    h = first + std::floor((last - first + 1) * (rng() / 4294967296.0));
    return h > lo && h < hi;
}

// Opacities and mask opacities moved next to ties, where only the settle
// test keeps the bytes right. A channel of the template's blend,
// U k + o p with k = (255 - O3 p) q, is U 255 q + p (o - U O3 q), a line in
// p (the alpha's U3 k + O3 p too); the float nearest where it meets a
// half-integer puts the channel within 2^-17 of that half-integer, nearer
// than the lanes' rounding errors reach. A tint c (1 - t) + K t is a line in
// t likewise. In each batch one channel of one pixel is moved so, by the
// opacity or, tinted, by the mask opacity; the other pixels are arbitrary.
// With the settle test's limit too small, some such channel settles on the
// wrong side of its tie.
template <class Family>
void NearTies(std::uint32_t seed, Tally& tally, const char* name)
{
    std::mt19937 rng(seed);
    const double q = merge::kInv255;
    merge::MergeDetails d;
    for (int g = 0; g < 40000; ++g) {
        Batch b;
        for (int k = 0; k < 8; ++k) {
            b.under[k] = std::uint32_t(rng());
            b.over[k] = std::uint32_t(rng());
        }
        d.maskColour = ToPixel(std::uint32_t(rng()));
        const int ch = rng() % 4, lane = rng() % 8;
        double ov[4];
        Family::OverlayRule::Expand(ToPixel(b.over[lane]), ov);
        const double u = double((b.under[lane] >> (8 * ch)) & 0xff), o3 = double(float(ov[3]));
        const double o = ch == 3 ? o3 : double(float(ov[ch]));
        const double base = 255.0 * q * u, slope = o - q * u * o3;
        double h;
        if (slope == 0 || !HalfBetween(rng, base, base + slope, h))
            continue;
        const float p = float((h - base) / slope);
        if (!(p > 0.0f && p < 1.0f))
            continue;
        const merge::Translucent op{p};
        Pixel want[8], got[8];
        for (int k = 0; k < 8; ++k) {
            double c[4];
            TemplateBlend<Family>(b.under[k], b.over[k], op, c);
            want[k] = merge::detail::Pack<Family>(c);
        }
        const float none[8] = {};
        if (!Check(tally, Lanes<Family, true, TintKind::None>(d, b, op, none, got), got, want, b, name)) {
            tally.failure += " (opacity " + std::to_string(p) + ")";
            return;
        }
        // The tint moved next to a tie of the same channel, at an opacity
        // of its own.
        const merge::Translucent other{float(rng() % 1000) / 1000.0f};
        double tied[4];
        TemplateBlend<Family>(b.under[lane], b.over[lane], other, tied);
        const double c0 = tied[ch];
        const double kc = double(merge::Bytes(d.maskColour)[ch]);
        if (kc == c0 || !HalfBetween(rng, c0, kc, h))
            continue;
        const float t = float((h - c0) / (kc - c0));
        if (!(t > 0.0f && t <= 1.0f))
            continue;
        d.maskOpacity = t;
        const float ts[8] = {t, t, t, t, t, t, t, t};
        for (int k = 0; k < 8; ++k) {
            double c[4];
            TemplateBlend<Family>(b.under[k], b.over[k], other, c);
            merge::detail::TintValues(c, t, d.maskColour);
            want[k] = merge::detail::Pack<Family>(c);
        }
        if (!Check(tally, Lanes<Family, true, TintKind::Point>(d, b, other, ts, got), got, want, b, name)) {
            tally.failure += " (opacity " + std::to_string(other.value) + ", mask opacity " + std::to_string(t) + ")";
            return;
        }
    }
}

// A pixel (underlay, overlay, and the mask colour, as words of bytes b g r a
// from the lowest) at an opacity and a mask opacity.
struct TintedCase {
    std::uint32_t under, over, colour;
    float opacity, maskOpacity;
};

// The case in all eight lanes, tinted by its one weight, against the
// template; "" where every settled pixel has the template's bytes.
template <class Family>
std::string TintedCaseFailure(const TintedCase& c, const char* name)
{
    merge::MergeDetails d;
    d.maskColour = ToPixel(c.colour);
    d.maskOpacity = c.maskOpacity;
    const merge::Translucent op{c.opacity};
    Batch b;
    float t[8];
    double v[4];
    TemplateBlend<Family>(c.under, c.over, op, v);
    merge::detail::TintValues(v, c.maskOpacity, d.maskColour);
    Pixel want[8], got[8];
    for (int k = 0; k < 8; ++k) {
        b.under[k] = c.under;
        b.over[k] = c.over;
        t[k] = c.maskOpacity;
        want[k] = merge::detail::Pack<Family>(v);
    }
    Tally tally;
    Check(tally, Lanes<Family, true, TintKind::Point>(d, b, op, t, got), got, want, b, name);
    return tally.failure;
}

} // namespace

TEST(SettledPointRule, SettledBytesAreTheTemplatesInEveryFamily)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    // Tasks of one family and one opacity each, on a few threads.
    const std::size_t opacities = Opacities().size() + 1;
    std::vector<Tally> tallies(4 * opacities);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t task; (task = next++) < tallies.size();) {
            const std::size_t i = task % opacities;
            Tally& t = tallies[task];
            switch (task / opacities) {
            case 0: SweepOpacity<merge::StraightFamily>(t, i, "straight"); break;
            case 1: SweepOpacity<merge::PremultipliedFamily>(t, i, "premultiplied"); break;
            case 2: SweepOpacity<merge::InvertedStraightFamily>(t, i, "inverted straight"); break;
            default: SweepOpacity<merge::InvertedPremultipliedFamily>(t, i, "inverted premultiplied"); break;
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    for (unsigned k = 0; k < n; ++k)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    std::uint64_t pixels = 0, settled = 0;
    for (const Tally& t : tallies) {
        EXPECT_EQ(t.failure, "");
        pixels += t.pixels;
        settled += t.settled;
    }
    ASSERT_GT(pixels, 0u);
    RecordProperty("settled_share", std::to_string(double(settled) / double(pixels)));
}

// Without an overlay: the underlay's bytes tinted, every byte under every
// colour byte at every mask opacity of the table, by both tints.
TEST(SettledPointRule, TintedUnderlayAloneIsTheTemplates)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    using Family = merge::NoOverlayFamily;
    Tally tally;
    merge::MergeDetails d;
    for (const float mo : Opacities()) {
        d.maskOpacity = mo;
        for (std::uint32_t col = 0; col < 256; ++col) {
            d.maskColour = Pixel{std::uint8_t(col), std::uint8_t(col * 7 + 3), std::uint8_t(255 - col),
                                 std::uint8_t(col ^ 0x5a)};
            for (std::uint32_t n = 0; n < 256; n += 8) {
                Batch b{};
                Pixel want[8], got[8];
                const float t[8] = {mo, mo, mo, mo, mo, mo, mo, mo};
                for (std::uint32_t k = 0; k < 8; ++k) {
                    const std::uint32_t v = n + k;
                    b.under[k] = v | ((v + 85) & 0xff) << 8 | ((v + 170) & 0xff) << 16 | (255 - v) << 24;
                    want[k] = merge::detail::TintPacked<Family>(ToPixel(b.under[k]), mo, d.maskColour);
                }
                ASSERT_TRUE(Check(tally, Lanes<Family, false, TintKind::Point>(d, b, merge::Opaque{}, t, got), got,
                                  want, b, "point tint"))
                    << tally.failure;
                ASSERT_TRUE(Check(tally, Lanes<Family, false, TintKind::Weighted>(d, b, merge::Opaque{}, t, got),
                                  got, want, b, "weighted tint"))
                    << tally.failure;
            }
        }
    }
}

TEST(SettledPointRule, NearTiesKeepTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    Tally tallies[4];
    NearTies<merge::StraightFamily>(41, tallies[0], "straight");
    NearTies<merge::PremultipliedFamily>(42, tallies[1], "premultiplied");
    NearTies<merge::InvertedStraightFamily>(43, tallies[2], "inverted straight");
    NearTies<merge::InvertedPremultipliedFamily>(44, tallies[3], "inverted premultiplied");
    for (const Tally& t : tallies) {
        EXPECT_EQ(t.failure, "");
        // The check means something only where most pixels settle.
        EXPECT_GT(t.settled, t.pixels / 2);
    }
}

// Tinted channels next to ties that the lanes' roundings carry more than
// 2^-15 beyond the tie, to the side the template's channel is not on (found
// by a search over near ties of random pixels, opacities and mask
// opacities): they settle wrong unless the settle test's limit is above
// nought, where the search over near ties above finds no fault.
TEST(SettledPointRule, TintsCarriedPastTiesStayOpen)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    const TintedCase cases[4][4] = {
        {{0xf7acfcfb, 0x9c60f9cf, 0x3395121f, 0.488000005f, 0.0195996389f},
         {0x1ad7fb0a, 0xefe9c424, 0xabda7b8e, 0.507000029f, 0.00357980561f},
         {0xfe977772, 0xca29c8b3, 0xd961cdd0, 0.432000011f, 0.0225541387f},
         {0xd9a9603f, 0x51d04dbf, 0xc19b34db, 0.837000012f, 0.0470072329f}},
        {{0xb9f402e1, 0x2448934c, 0xa1552048, 0.910000026f, 0.184669465f},
         {0x98b95e4b, 0x66fd5e63, 0x6a2cd30a, 0.63499999f, 0.193057567f},
         {0xd79bada9, 0x0360ffb8, 0xd114a218, 0.535000026f, 0.0489994623f},
         {0x98e8d0e2, 0xb6c495f6, 0xb268231a, 0.532000005f, 0.120621242f}},
        {{0x21ff2b6d, 0x12c94997, 0x921fbfa4, 0.286000013f, 0.0483966842f},
         {0x6fffc915, 0x6febc0ab, 0x7dfb06b2, 0.763999999f, 0.0278034937f},
         {0xfacada46, 0x9dc14f50, 0x4fea21ba, 0.248999998f, 0.0465276092f},
         {0xf4ec583c, 0x790c4e53, 0xb36cb824, 0.843999982f, 0.0483503677f}},
        {{0xd0d47d27, 0xbbb0aa1e, 0xf42e38e8, 0.744000018f, 0.217288584f},
         {0xd134b53b, 0xa7389c59, 0xd11a3b84, 0.823000014f, 0.107955791f},
         {0x73ad1824, 0xc7e3681b, 0x033d137e, 0.591000021f, 0.251241535f},
         {0x6fd3f7dd, 0xb7a6fbe5, 0x360530c6, 0.987999976f, 0.204554647f}},
    };
    for (const TintedCase& c : cases[0])
        EXPECT_EQ(TintedCaseFailure<merge::StraightFamily>(c, "straight"), "");
    for (const TintedCase& c : cases[1])
        EXPECT_EQ(TintedCaseFailure<merge::PremultipliedFamily>(c, "premultiplied"), "");
    for (const TintedCase& c : cases[2])
        EXPECT_EQ(TintedCaseFailure<merge::InvertedStraightFamily>(c, "inverted straight"), "");
    for (const TintedCase& c : cases[3])
        EXPECT_EQ(TintedCaseFailure<merge::InvertedPremultipliedFamily>(c, "inverted premultiplied"), "");
}

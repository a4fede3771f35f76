// The point rule of the settled single-precision rows (merge_settled.h)
// against the template's own functions (the family's Blend::Composite on its
// read rule's float values, detail::TintValues, detail::Pack): over every
// triple of an underlay byte, an overlay colour byte and an overlay alpha
// byte, in every family, at a table of opacities (opaque, nought, subnormal,
// tiny, plain, one half, one, arbitrary), untinted and tinted at a table of
// mask opacities, with a one-bit mask's one weight and with weights per lane;
// and without an overlay, every underlay byte under every tint colour byte.
// Wherever the lanes call a pixel settled, its bytes must be the template's.
// The thread-sanitized build, many times slower, takes every fifth alpha.

#include "sv/merge/merge_inverted_straight.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
                float uf[4], of[4];
                double ov[4];
                Family::OverlayRule::Expand(ToPixel(b.over[k]), ov);
                for (int c = 0; c < 4; ++c) {
                    uf[c] = static_cast<float>((b.under[k] >> (8 * c)) & 0xff);
                    of[c] = static_cast<float>(ov[c]);
                }
                Family::Blend::Composite(uf, of, op, blend[k]);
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

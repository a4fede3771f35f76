// The exact forms the vector rows use in place of the template's own
// operations, checked over their domains: the pack that rounds down instead
// of converting, against RoundByte and RoundByteClampHigh, and the
// premultiplied bilinear weight with 1/255 formed once, against the
// template's order of products.

#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Both packs of sixteen values (four channels of four pixels). Compiled for
// AVX2, called only where the processor has it.
__attribute__((target("avx2"))) void PackBoth(const double v[4][4], std::uint8_t wrap[16], std::uint8_t clamp[16])
{
    merge::vec::D4 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = _mm256_loadu_pd(v[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wrap), merge::vec::Pack<merge::ByteRule::Wrap>(c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(clamp), merge::vec::Pack<merge::ByteRule::ClampHigh>(c));
}

// Every value a row may round lies within [0, 1024): blends of at most
// 255 (1 + 2^-20) + 255, tints and sums of weighted bytes.
std::vector<double> PackValues()
{
    std::vector<double> v;
    for (int n = 0; n <= 1024; ++n)
        for (const double base : {double(n), n - 0.5}) {
            if (base < 0)
                continue;
            // The value on the edge and the doubles either side of it.
            double lo = base, hi = base;
            v.push_back(base);
            for (int k = 0; k < 3; ++k) {
                lo = std::nextafter(lo, -1.0);
                hi = std::nextafter(hi, 2048.0);
                if (lo >= 0)
                    v.push_back(lo);
                v.push_back(hi);
            }
        }
    std::mt19937_64 rng(30);
    std::uniform_real_distribution<double> any(0.0, 1024.0);
    for (int i = 0; i < 4000000; ++i)
        v.push_back(any(rng));
    while (v.size() % 16)
        v.push_back(0.0);
    return v;
}

} // namespace

TEST(VectorExact, PackByRoundingDownGivesTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    const std::vector<double> values = PackValues();
    for (std::size_t at = 0; at < values.size(); at += 16) {
        double v[4][4];
        for (int c = 0; c < 4; ++c)
            for (int p = 0; p < 4; ++p)
                v[c][p] = values[at + 4 * c + p];
        std::uint8_t wrap[16], clamp[16];
        PackBoth(v, wrap, clamp);
        for (int c = 0; c < 4; ++c)
            for (int p = 0; p < 4; ++p) {
                const double x = v[c][p];
                ASSERT_EQ(int(wrap[4 * p + c]), int(merge::RoundByte(x))) << std::to_string(x);
                ASSERT_EQ(int(clamp[4 * p + c]), int(merge::RoundByteClampHigh(x))) << std::to_string(x);
            }
    }
}

// c a (1/255) w as the template forms it and as the rows do, (c a)
// (w (1/255)), for every pair of bytes and many single-precision weights:
// the bilinear weights themselves (products of fractions that are
// multiples of 2^-24, rounded once), and any value in [0, 1].
TEST(VectorExact, PremultipliedWeightFormedOnceIsTheSameProduct)
{
    const double q = static_cast<double>(merge::kInv255);
    std::mt19937 rng(255);
    std::vector<float> weights = {0.0f, 1.0f, 0.5f, 0x1p-24f, 0x1p-48f, 0.99999994f};
    std::uniform_int_distribution<std::uint32_t> frac(0, (1u << 24) - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    while (weights.size() < 1536) {
        const float fx = float(frac(rng)) * 0x1p-24f, fy = float(frac(rng)) * 0x1p-24f;
        weights.push_back((1.0f - fx) * fy);
        weights.push_back(unit(rng));
    }
    std::size_t differ = 0;
    for (int c = 0; c < 256; ++c)
        for (int a = 0; a < 256; ++a) {
            const double ca = static_cast<double>(c * a);
            const double v = ca * q; // the rule's value, exact
            for (const float wf : weights) {
                const double w = wf;
                const double wq = w * q; // exact
                if (v * w != ca * wq)
                    ++differ;
            }
        }
    EXPECT_EQ(differ, 0u);
}

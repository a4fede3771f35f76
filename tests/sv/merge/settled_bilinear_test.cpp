// The single-precision bilinear rows against the template, value by value:
// eight pixels at a time, each with its own four underlay and four overlay
// neighbours, fractions (nought, the smallest steps, a half, next to one and
// any) and mask, composed by the settled rows' sums, blend, tint and settle,
// and by the template's samplers and pixel rule; wherever a channel is
// settled its byte must be the template's, in every family, at full and any
// opacity, with and without a mask, with the overlay sampled or not and the
// underlay inside or not, and the mask's tint one weight in all eight lanes
// (with that weight's products and settle limits) or a weight a lane.

#include "fixtures.h"

#include "sv/merge/merge_inverted_straight.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using merge::Image;
using merge::Mask;
using merge::MergeDetails;
using merge::Pixel;
namespace st = merge::vec::settled;

// A fraction of a bilinear footprint as positions give them: a multiple of
// 2^-24 below one half, of 2^-23 from there on; often an edge value.
float AnyFraction(std::mt19937& rng)
{
    static const float edge[] = {0.0f, 0x1p-24f, 0x1p-20f, 0.5f, 0.5f - 0x1p-24f, 0.5f + 0x1p-23f, 1.0f - 0x1p-23f,
                                 0.25f, 0.75f};
    if (rng() % 2)
        return edge[rng() % 9];
    const std::uint32_t n = rng() % (1u << 24);
    return n < (1u << 23) ? std::ldexp(float(n), -24) : std::ldexp(float(n >> 1), -23);
}

// Neighbour bytes: random, edge values, or one pixel four times.
void FillQuad(std::mt19937& rng, Image& im)
{
    const int kind = rng() % 3;
    const Pixel one{fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng)};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) {
            if (kind == 0)
                im.rows[y][x] = Pixel{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
            else if (kind == 1)
                im.rows[y][x] = Pixel{fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng)};
            else
                im.rows[y][x] = one;
        }
}

std::uint32_t Word(const Pixel& p)
{
    return std::uint32_t(p.b) | std::uint32_t(p.g) << 8 | std::uint32_t(p.r) << 16 | std::uint32_t(p.a) << 24;
}

// One pixel of a group: its layers, placed so that (0, 0) reads them.
struct Case {
    Image under{2, 2}, over{2, 2};
    Mask mask{2, 2};
    float ux = 0, uy = 0, ox = 0, oy = 0, mx = 0, my = 0;
    bool underInside = true;
};

struct Tally {
    long long channels = 0, settled = 0;
};

// The template's float samples of a case's underlay (the background where
// it is outside) and overlay.
template <class ORule>
void TemplateSamples(const Case& c, const MergeDetails& d, float uf[4], float of[4])
{
    merge::BilinearSampler<merge::PlainRule> u(c.under, types::affine());
    merge::BilinearSampler<ORule> o(c.over, types::affine());
    u.Place(0.5f + c.ux, 0.5f + c.uy);
    o.Place(0.5f + c.ox, 0.5f + c.oy);
    if (!c.underInside || !u.Read(0, 0, uf))
        for (int i = 0; i < 4; ++i)
            uf[i] = merge::Bytes(d.background)[i];
    if (!o.Read(0, 0, of))
        ADD_FAILURE() << "the overlay's footprint is inside";
}

// Moves a translucent opacity to where one channel of the case lies next to
// a half-integer: the template's channel u k + o p, k = (255 - o3 p) q, is
// u 255 q + p (o - q u o3), and p the float nearest the tie puts it within
// 2^-16 of it (the slope is below 511, p's spacing at most 2^-24), nearer
// than most of the single-precision rows' errors, so that only their settle
// test keeps such a channel's byte right.
template <class ORule, class Op>
void OpacityNearTie(std::mt19937& rng, const Case& c, MergeDetails& d, Op& op)
{
    if constexpr (requires { op.value; }) {
        float uf[4], of[4];
        TemplateSamples<ORule>(c, d, uf, of);
        const int i = rng() % 4;
        const double q = merge::kInv255, base = 255.0 * q * uf[i], slope = double(of[i]) - q * uf[i] * of[3];
        if (slope == 0)
            return;
        const double p = (std::floor(base + slope * op.value) + 0.5 - base) / slope;
        if (p > 0 && p < 1) {
            op.value = float(p);
            d.overlayOpacity = op.value;
        }
    }
}

// Eight pixels by the settled rows' parts and by the template; every settled
// channel compared. uniform: all eight read the same mask fractions and
// bits all alike, so they share one tint weight, as a run of a translated
// mask over bits all clear or all set; nearTie: a translucent opacity moved
// next to a tie of one of their channels (OpacityNearTie).
template <class Family, bool kMask, class Op>
__attribute__((target("avx2"))) void CheckGroup(std::mt19937& rng, const MergeDetails& frame, Op op, bool overlay,
                                                bool uniform, bool nearTie, Case (&cases)[8], Tally& tally)
{
    MergeDetails d = frame;
    using URule = merge::PlainRule;
    using ORule = typename Family::OverlayRule;
    alignas(32) std::uint32_t upx[4][8], opx[4][8];
    alignas(32) float uw[4][8], ow[4][8], lanes[8], t[8];
    alignas(32) std::int32_t uin[8];
    const bool bits = rng() % 2;
    const float mx = AnyFraction(rng), my = AnyFraction(rng);
    for (int p = 0; p < 8; ++p) {
        Case& c = cases[p];
        FillQuad(rng, c.under);
        FillQuad(rng, c.over);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x)
                c.mask.Set(x, y, uniform ? bits : rng() % 2);
        c.ux = AnyFraction(rng), c.uy = AnyFraction(rng), c.ox = AnyFraction(rng), c.oy = AnyFraction(rng);
        c.mx = uniform ? mx : AnyFraction(rng), c.my = uniform ? my : AnyFraction(rng);
        c.underInside = rng() % 8 != 0;
        const Pixel* un[4] = {&c.under.rows[0][0], &c.under.rows[0][1], &c.under.rows[1][0], &c.under.rows[1][1]};
        const Pixel* on[4] = {&c.over.rows[0][0], &c.over.rows[0][1], &c.over.rows[1][0], &c.over.rows[1][1]};
        float w[4];
        merge::detail::BilinearWeights(c.ux, c.uy, w);
        for (int k = 0; k < 4; ++k) {
            upx[k][p] = Word(*un[k]);
            uw[k][p] = w[k];
        }
        merge::detail::BilinearWeights(c.ox, c.oy, w);
        for (int k = 0; k < 4; ++k) {
            opx[k][p] = Word(*on[k]);
            ow[k][p] = w[k];
        }
        uin[p] = c.underInside ? -1 : 0;
        lanes[p] = 0;
        t[p] = 0;
        if constexpr (kMask) {
            merge::MaskBilinearSampler m(c.mask, types::affine());
            m.Place(0.5f + c.mx, 0.5f + c.my);
            float tw;
            if (merge::detail::TintWeight(m, 0, 0, d, tw)) {
                std::uint32_t all = ~0u;
                std::memcpy(&lanes[p], &all, 4);
                t[p] = tw;
            }
        }
    }
    if (nearTie && overlay)
        OpacityNearTie<ORule>(rng, cases[rng() % 8], d, op);
    st::I8 ui[4], oi[4];
    st::F8 uwv[4], owv[4], us[4], os[4], c[4];
    for (int k = 0; k < 4; ++k) {
        ui[k] = _mm256_load_si256(reinterpret_cast<const st::I8*>(upx[k]));
        oi[k] = _mm256_load_si256(reinterpret_cast<const st::I8*>(opx[k]));
        uwv[k] = _mm256_load_ps(uw[k]);
        owv[k] = _mm256_load_ps(ow[k]);
    }
    st::QuadSums<URule>(ui, uwv, us);
    st::QuadSums<ORule>(oi, owv, os);
    const st::Colours col = st::MakeColours(d);
    st::Tint8 tint{_mm256_load_ps(lanes), _mm256_load_ps(t)};
    // One weight in every lane: its products and limits, as a translated
    // mask's run forms them.
    merge::vec::Layer<merge::MaskBilinearSampler> ml(merge::MaskBilinearSampler(cases[0].mask, types::affine()), 8);
    ml.SetDetails(d);
    merge::vec::Layer<merge::MaskBilinearSampler>::SameTint same;
    if (uniform) {
        ml.SetSame(same, t[0]);
        tint.same = &same;
    }
    unsigned bad = 0;
    const st::F8 uinv = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const st::I8*>(uin)));
    const st::SettleLimit* limits;
    st::UnderlayColours(col, uinv, us);
    if (overlay)
        limits = st::Compose8<kMask, true>(col, us, os, op, tint, c, bad);
    else
        limits = st::Compose8<kMask, false>(col, us, os, op, tint, c, bad);
    float bg[4];
    for (int i = 0; i < 4; ++i)
        bg[i] = merge::Bytes(d.background)[i];
    // Without a tint every channel, settled or not, lies within the blend's
    // bound at the frame's opacity of the template's own value.
    if (!kMask && overlay) {
        alignas(32) float cf[4][8];
        for (int i = 0; i < 4; ++i)
            _mm256_store_ps(cf[i], c[i]);
        const double bound = st::UntintedBound(d.overlayOpacity, ORule::kPremultiply);
        for (int p = 0; p < 8; ++p) {
            float uf[4], of[4];
            double want[4];
            TemplateSamples<ORule>(cases[p], d, uf, of);
            Family::Blend::Composite(uf, of, op, want);
            for (int i = 0; i < 4; ++i) {
                const double e = std::fabs(double(cf[i][p]) - want[i]);
                ASSERT_LE(e, bound) << "pixel " << p << " channel " << i << " opacity " << d.overlayOpacity;
            }
        }
    }
    st::I8 packed;
    bad |= st::SettleSums<Family::kByteRule>(c, limits[ORule::kPremultiply], col.low, packed);
    alignas(32) Pixel got[8];
    _mm256_store_si256(reinterpret_cast<st::I8*>(got), packed);
    for (int p = 0; p < 8; ++p) {
        tally.channels += 4;
        if (bad & (1u << p))
            continue;
        tally.settled += 4;
        const Case& cs = cases[p];
        merge::BilinearSampler<URule> u(cs.under, types::affine());
        merge::BilinearSampler<ORule> o(cs.over, types::affine());
        u.Place(cs.underInside ? 0.5f + cs.ux : -5.0f, 0.5f + cs.uy);
        o.Place(overlay ? 0.5f + cs.ox : -5.0f, 0.5f + cs.oy);
        Pixel want;
        if constexpr (kMask) {
            merge::MaskBilinearSampler m(cs.mask, types::affine());
            m.Place(0.5f + cs.mx, 0.5f + cs.my);
            want = merge::detail::PixelRule<Family>(d, bg, u, o, op, m, 0, 0);
        } else {
            want = merge::detail::PixelRule<Family>(d, bg, u, o, op, merge::NoMask{}, 0, 0);
        }
        ASSERT_EQ(fx::Str(got[p]), fx::Str(want))
            << "pixel " << p << " underlay fractions " << cs.ux << ", " << cs.uy << (cs.underInside ? "" : " (outside)")
            << " overlay " << (overlay ? "" : "none ") << cs.ox << ", " << cs.oy << " mask weight " << t[p];
    }
}

template <class Family>
void CheckFamily(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    static const float opacities[] = {0.0f, 0.25f, 0.5f, 0.7f, 1.0f};
    static const float maskOpacities[] = {0.0f, 0.4f, 0.5f, 1.0f};
    Tally tally;
    Case cases[8];
    for (int g = 0; g < 80000; ++g) {
        MergeDetails d;
        d.background = fx::Px(fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng));
        d.maskColour = fx::Px(fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng));
        d.inverse = rng() % 2;
        d.maskOpacity = rng() % 2 ? maskOpacities[rng() % 4] : std::ldexp(float(rng() % (1u << 24)), -24);
        const float p = rng() % 2 ? opacities[rng() % 5] : std::ldexp(float(rng() % (1u << 24)), -24);
        const bool overlay = rng() % 6 != 0;
        const bool uniform = rng() % 2;
        // The settle limits are the frame's opacity's: that of the kernels' op.
        d.overlayOpacity = g % 2 ? 1.0f : p;
        const bool nearTie = rng() % 2;
        switch (g % 4) {
        case 0: CheckGroup<Family, true>(rng, d, merge::Translucent{p}, overlay, uniform, nearTie, cases, tally); break;
        case 1: CheckGroup<Family, true>(rng, d, merge::Opaque{}, overlay, uniform, false, cases, tally); break;
        case 2: CheckGroup<Family, false>(rng, d, merge::Translucent{p}, overlay, false, nearTie, cases, tally); break;
        default: CheckGroup<Family, false>(rng, d, merge::Opaque{}, overlay, false, false, cases, tally); break;
        }
        if (testing::Test::HasFatalFailure())
            return;
    }
    // The check means something only where most channels settle.
    EXPECT_GT(tally.settled, tally.channels / 2);
}

TEST(SettledBilinear, SettledChannelsAreTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    CheckFamily<merge::StraightFamily>(301);
    CheckFamily<merge::PremultipliedFamily>(302);
    CheckFamily<merge::InvertedStraightFamily>(303);
    CheckFamily<merge::InvertedPremultipliedFamily>(304);
}

// SettleSums by byte rule R on eight values of channel ch (the other
// channels far from every half-integer), at the general limit or (limit >=
// 0) at that one: the pixels it settles, and their bytes.
template <merge::ByteRule R>
__attribute__((target("avx2"))) unsigned SettleEight(const float v[8], int ch, std::uint8_t bytes[8], int limit)
{
    st::F8 c[4] = {_mm256_set1_ps(7.25f), _mm256_set1_ps(300.75f), _mm256_set1_ps(99.875f), _mm256_set1_ps(0.25f)};
    c[ch] = _mm256_loadu_ps(v);
    st::I8 px;
    const unsigned open = st::SettleSums<R>(c, st::MakeSettleLimit(limit < 0 ? st::kBilinearLimit : limit),
                                            _mm256_set1_epi32(0x3fff), px);
    alignas(32) std::uint8_t got[32];
    _mm256_store_si256(reinterpret_cast<st::I8*>(got), px);
    for (int k = 0; k < 8; ++k)
        bytes[k] = got[4 * k + ch];
    return ~open & 0xffu;
}

// A group's bound and the limit its settle test takes (-1: the general one).
struct BoundCase {
    const char* what;
    double bound;
    int limit;
};

// Bounds of groups without a tint, and tinted by a weight a lane, at
// opacity p.
BoundCase Untinted(const char* what, int premultiplies, float p)
{
    const double b = st::UntintedBound(p, premultiplies);
    return BoundCase{what, b, st::LimitFor(b)};
}
BoundCase Weighted(const char* what, int premultiplies, float p)
{
    const double b = st::WeightedBound(p, premultiplies);
    return BoundCase{what, b, st::LimitFor(b)};
}

// Bounds of groups tinted by one weight t: the products as the rows form
// them, for a mask colour of edge bytes.
BoundCase Tinted(const char* what, int premultiplies, float t)
{
    const std::uint8_t k[4] = {0, 1, 128, 255};
    float kt[4];
    for (int i = 0; i < 4; ++i)
        kt[i] = float(k[i]) * t;
    const double b = st::TintedBound(st::UntintedBound(0.7f, premultiplies), st::kBlendTop[premultiplies], t,
                                     1.0f - t, kt, k);
    return BoundCase{what, b, st::LimitFor(b)};
}

} // namespace

// Every value the rows settle, from just above -1/2 (a tint's share 1 - t
// may be just below nought) to 511: near each half-integer (within a few
// units of its spacing, and in steps of 2^-16 through the margin), and
// anywhere, in each channel by each byte rule. At the general limit and at
// those of the smaller bounds (groups without a tint, and tinted by one
// weight), a settled value lies at least four times its bound from every
// half-integer, or, by the rule that clamps, so far above 254.5 that every
// value that near has the byte 255; its byte is floor(v + 1/2), wrapped or
// clamped; one far from them all is settled. An alpha never comes near 256
// (a blend and a tint keep it within 255.01): it is tried below 255.5 only.
TEST(SettledBilinear, SettleSumsSettlesOnlyFarFromHalfIntegers)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    const BoundCase cases[] = {
        {"general", double(st::kBilinearBound), -1},
        Untinted("untinted, overlay read plainly", 0, 1.0f),
        Untinted("untinted, overlay read premultiplied", 1, 1.0f),
        Untinted("untinted at opacity 0.7", 0, 0.7f),
        Untinted("untinted at opacity 0.7, overlay premultiplied", 1, 0.7f),
        Untinted("untinted at opacity 0", 0, 0.0f),
        Weighted("a weight a lane, overlay read plainly", 0, 1.0f),
        Weighted("a weight a lane at opacity 0.7, overlay premultiplied", 1, 0.7f),
        Tinted("tinted by 2^-24", 0, 0x1p-24f),
        Tinted("tinted by 0.4", 0, 0.4f),
        Tinted("tinted by 0.4, overlay premultiplied", 1, 0.4f),
        Tinted("tinted by 0.75", 1, 0.75f),
        Tinted("tinted by 1", 0, 1.0f),
    };
    std::vector<float> values;
    for (int n = -1; n < 511; ++n) {
        const float h = float(n) + 0.5f;
        for (int k = -100; k <= 100; ++k)
            values.push_back(h + float(k) * 0x1p-16f);
        float lo = h, hi = h;
        for (int k = 0; k < 4; ++k) {
            lo = std::nextafter(lo, -1.0f);
            hi = std::nextafter(hi, 1024.0f);
            values.push_back(lo);
            values.push_back(hi);
        }
    }
    // Where the clamp's cap falls, 255.25, and next to it.
    for (int k = -8; k <= 8; ++k)
        values.push_back(255.25f + float(k) * 0x1p-15f);
    std::erase_if(values, [](float v) { return !(v > -0.5f && v < 511.0f); });
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> any(-0.4999f, 510.99f);
    for (int i = 0; i < 200000; ++i)
        values.push_back(any(rng));
    std::vector<float> alphas;
    std::copy_if(values.begin(), values.end(), std::back_inserter(alphas), [](float v) { return v < 255.5f; });
    for (auto* list : {&values, &alphas})
        while (list->size() % 8)
            list->push_back(1.0f);
    for (const bool clamps : {false, true}) {
        for (int ch = 0; ch < 4; ++ch) {
            const std::vector<float>& tried = ch == 3 ? alphas : values;
            for (const BoundCase& c : cases) {
                const double need = 4.0 * c.bound;
                const std::string what =
                    std::string(c.what) + (clamps ? ", clamping" : ", wrapping") + ", channel " + std::to_string(ch);
                long long settled = 0;
                for (std::size_t at = 0; at < tried.size(); at += 8) {
                    std::uint8_t bytes[8];
                    const unsigned ok = clamps ? SettleEight<merge::ByteRule::ClampHigh>(&tried[at], ch, bytes, c.limit)
                                               : SettleEight<merge::ByteRule::Wrap>(&tried[at], ch, bytes, c.limit);
                    for (int k = 0; k < 8; ++k) {
                        const double v = tried[at + k];
                        const double far = std::fabs(v - (std::floor(v) + 0.5)); // to the nearest half-integer
                        if (!(ok >> k & 1)) {
                            ASSERT_LT(far, need + 0x1p-13) << what << ": value " << std::to_string(v) << " left open";
                            continue;
                        }
                        ++settled;
                        const int n = int(std::floor(v + 0.5));
                        if (!(clamps && v - need > 254.5)) {
                            ASSERT_GE(far, need) << what << ": value " << std::to_string(v) << " settled";
                        }
                        ASSERT_EQ(int(bytes[k]), clamps ? std::min(255, n) : n & 0xff) << what << ": value " << std::to_string(v);
                    }
                }
                EXPECT_GT(settled, 0) << what;
            }
        }
    }
}

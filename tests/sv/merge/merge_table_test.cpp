// Every kernel a request can reach, against the reference, byte for byte, over
// a seeded table of cases; the kernel each case runs is recorded and must be
// the one its settings name.

#include "fixtures.h"
#include "inv_straight_reference.h"
#include "premultiplied_reference.h"
#include "reference.h"

#include "sv/merge/merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <set>
#include <sstream>
#include <vector>

namespace {

using merge::Image;
using merge::KernelChoice;
using merge::Pixel;
using merge::MergeDetails;
using merge::MergeSources;
using merge::OpacityKind;
using merge::SamplerKind;
using types::affine;

std::vector<KernelChoice> g_seen;
void Record(const KernelChoice& c) { g_seen.push_back(c); }

struct HookGuard {
    HookGuard()
    {
        g_seen.clear();
        merge::SetKernelHook(Record);
    }
    ~HookGuard() { merge::SetKernelHook(nullptr); }
};

SamplerKind ToSampler(ref::Kind k)
{
    switch (k) {
    case ref::Kind::None: return SamplerKind::None;
    case ref::Kind::Background: return SamplerKind::Background;
    case ref::Kind::Nearest: return SamplerKind::Nearest;
    case ref::Kind::Bilinear: return SamplerKind::Bilinear;
    case ref::Kind::Shift: return SamplerKind::Shift;
    }
    return SamplerKind::None;
}

// Whole-pixel moves, some at the edge of the tolerance, both signs.
std::vector<affine> ShiftAffines()
{
    return {
        affine(),
        affine::translation(3, 0),
        affine::translation(-3, 0),
        affine::translation(0, -2),
        affine::translation(2, 5),
        affine::translation(-1, -1),
        affine::translation(1e-16, -1e-16),
        affine::translation(0.0000000000000005, 0),
        affine::translation(3.0000000000000022, 0), // exactly at the tolerance
        affine(-7, 1, 1 + 2e-15, -2e-15, 2e-15, 1 - 2e-15),
        affine::translation(40, 0), // off the frame
    };
}

// Everything read through a position.
std::vector<affine> PositionAffines(std::uint32_t w, std::uint32_t h)
{
    const double pi = std::numbers::pi;
    const double cx = w / 2.0, cy = h / 2.0;
    auto rot = [&](double deg) {
        const double c = std::cos(deg * pi / 180), s = std::sin(deg * pi / 180);
        return affine(cx - c * cx + s * cy, cy - s * cx - c * cy, c, -s, s, c);
    };
    return {
        affine::translation(0.5, 0),
        affine::translation(-0.5, 0.5),
        affine::translation(0.25, -0.75),
        affine::translation(-3.5, 1.5),
        affine::translation(3 + 1e-14, 0), // just beyond the tolerance
        affine::translation(-2 - 1e-13, 1),
        affine::translation(1e-9, 0),
        affine(0, 0, 2, 0, 0, 2),
        affine(0.5, -0.25, 0.5, 0, 0, 0.5),
        affine(0, 0, 10, 0, 0, 10),
        affine(1, 1, 0.75, 0, 0, 1.25),
        rot(30),
        rot(90),
        rot(-135),
        affine(double(w) - 1, 0, -1, 0, 0, 1), // mirror
        affine(0, 0, 1, 0.3, -0.2, 1),          // shear
        affine(0, 0, 0, 0, 0, 0),               // singular
        affine(1, 1, 1e-300, 0, 0, 1e-300),     // nearly singular
        affine(0, 0, 1e-200, 1, 1, 1e-200 + 1e-300),
        affine::translation(1e12, 0),  // beyond the 32-bit range
        affine::translation(-3e9, 2),
        affine(0, 0, 1, 0, 0, 1e-12),
    };
}

struct Case {
    MergeDetails d;
    Image under, over, out;
    merge::Mask mask;
    std::string text;
};

std::string Describe(const Case& c)
{
    std::ostringstream s;
    const auto& d = c.d;
    auto aff = [&](const affine& f) {
        s << "(" << f.x << ", " << f.y << ", " << f.xx << ", " << f.xy << ", " << f.yx << ", " << f.yy << ")";
    };
    s << "out " << c.out.width << "x" << c.out.height << " interp " << d.interpolation << " bg " << fx::Str(d.background);
    if (d.underlayVisible) {
        s << "\n underlay align " << c.under.alignment << " topdown " << c.under.topdown << " affine ";
        aff(d.underlayAffine);
    }
    if (d.overlayVisible) {
        s << "\n overlay " << c.over.width << "x" << c.over.height << " opacity " << d.overlayOpacity << " affine ";
        aff(d.overlayAffine);
    }
    if (d.maskVisible) {
        s << "\n mask " << c.mask.width << "x" << c.mask.height << " inverse " << d.inverse << " opacity "
          << d.maskOpacity << " colour " << fx::Str(d.maskColour) << " affine ";
        aff(d.maskAffine);
    }
    return s.str();
}

struct Table {
    std::mt19937 rng{20261231};

    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[rng() % v.size()]; }

    fx::Layout RandomLayout()
    {
        static const std::uint32_t aligns[] = {1, 4, 16, 64};
        return fx::Layout{aligns[rng() % 4], rng() % 3 == 0};
    }

    affine LayerAffine(bool shift, std::uint32_t w, std::uint32_t h)
    {
        return shift ? Pick(ShiftAffines()) : Pick(PositionAffines(w, h));
    }

    Case Make(bool uv, bool ov, bool mv, std::int32_t interp, bool us, bool os, bool ms, bool opaque)
    {
        static const std::vector<std::pair<std::uint32_t, std::uint32_t>> outSizes = {
            {0, 5}, {5, 0}, {1, 1}, {1, 6}, {6, 1}, {2, 2}, {7, 5}, {17, 9}, {12, 12}, {17, 9}, {7, 5}};
        static const std::vector<std::pair<std::uint32_t, std::uint32_t>> layerSizes = {
            {0, 0}, {1, 1}, {2, 3}, {5, 4}, {9, 7}, {16, 11}, {9, 7}, {5, 4}};
        static const std::vector<float> translucent = {0.0f, 0.25f, 0.5f, 0.999f, 0.99999994f, -0.5f, 0.7f};
        static const std::vector<float> full = {1.0f, 1.5f};
        static const std::vector<float> maskOpacities = {0.0f, 0.3f, 0.5f, 1.0f, 1.0f, 2.0f};

        Case c;
        auto [w, h] = Pick(outSizes);
        c.out = fx::Blank(w, h, RandomLayout(), 0xCD);
        MergeDetails& d = c.d;
        d.underlayVisible = uv;
        d.overlayVisible = ov;
        d.maskVisible = mv;
        d.interpolation = interp;
        d.width = w;
        d.height = h;
        d.background = Pixel{fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng)};
        if (uv) {
            c.under = fx::Random(rng, w, h, RandomLayout());
            d.underlayAffine = LayerAffine(us, w, h);
        }
        if (ov) {
            auto [ow, oh] = Pick(layerSizes);
            c.over = fx::Random(rng, ow, oh, RandomLayout());
            d.overlayAffine = LayerAffine(os, ow, oh);
            d.overlayOpacity = opaque ? Pick(full) : Pick(translucent);
        }
        if (mv) {
            auto [mw, mh] = Pick(layerSizes);
            c.mask = fx::RandomMask(rng, mw, mh, RandomLayout());
            d.maskAffine = LayerAffine(ms, mw, mh);
            d.inverse = rng() % 2;
            d.maskOpacity = Pick(maskOpacities);
            d.maskColour = Pixel{fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng), fx::EdgeByte(rng)};
        }
        return c;
    }

    // Every combination of visibility, interpolation, layer classes and
    // opacity kind, a few cases each.
    std::vector<Case> Build()
    {
        std::vector<Case> cases;
        for (int vis = 0; vis < 8; ++vis) {
            const bool uv = vis & 1, ov = vis & 2, mv = vis & 4;
            for (std::int32_t interp : {0, 1, 2}) {
                for (int cls = 0; cls < 16; ++cls) {
                    const bool us = cls & 1, os = cls & 2, ms = cls & 4, opaque = cls & 8;
                    if ((!uv && us) || (!ov && (os || opaque)) || (!mv && ms))
                        continue;
                    for (int rep = 0; rep < 4; ++rep)
                        cases.push_back(Make(uv, ov, mv, interp, us, os, ms, opaque));
                }
            }
        }
        return cases;
    }
};

KernelChoice Expected(const MergeSources& s, const MergeDetails& d)
{
    const ref::Kinds k = ref::Choose(s, d);
    KernelChoice c;
    c.alpha = d.overlayVisible ? static_cast<int>(d.alpha) : -1;
    c.underlay = ToSampler(k.underlay);
    c.overlay = ToSampler(k.overlay);
    c.mask = ToSampler(k.mask);
    c.opacity = !d.overlayVisible ? OpacityKind::None : k.opaque ? OpacityKind::Opaque : OpacityKind::Translucent;
    return c;
}

std::string ChoiceText(const KernelChoice& c)
{
    std::ostringstream s;
    s << "alpha " << c.alpha << " underlay " << merge::SamplerKindName(c.underlay) << " opacity " << int(c.opacity)
      << " overlay " << merge::SamplerKindName(c.overlay) << " mask " << merge::SamplerKindName(c.mask);
    return s.str();
}

// First difference between two images of one size, or "".
std::string Diff(const Image& a, const Image& b)
{
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            if (!(a.rows[y][x] == b.rows[y][x]))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + fx::Str(a.rows[y][x]) +
                       " expected " + fx::Str(b.rows[y][x]);
    return "";
}

// The padding of each row (and anything else of the block outside the
// pixels) still holds the fill.
bool PaddingKept(const Image& im, std::uint8_t fill)
{
    for (std::uint32_t y = 0; y < im.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(im.rows[y]);
        for (std::size_t i = im.RowBytes(); i < im.stride; ++i)
            if (row[i] != fill)
                return false;
    }
    return true;
}

MergeSources SourcesOf(Case& c)
{
    return merge::MakeMergeSources(c.d, c.out, &c.under, &c.over, &c.mask);
}

} // namespace

// The families whose kernels are written; each new one adds its reference
// family here.
const ref::Family* const kFamilies[] = {
    &ref::kStraight,
    &ref::kPremultiplied,
    &ref::kInvertedPremultiplied,
    &ref::kInvertedStraight,
};

TEST(MergeTable, EveryReachableKernelMatchesTheReference)
{
    merge::ThreadPool pool(3);
    HookGuard hook;
    std::set<KernelChoice> kernels;
    for (const ref::Family* family : kFamilies) {
        Table table;
        std::vector<Case> cases = table.Build();
        // A stretch of unstructured cases on top.
        for (int i = 0; i < 300; ++i) {
            const unsigned r = table.rng();
            cases.push_back(
                table.Make(r & 1, r & 2, r & 4, std::int32_t(r >> 3) % 3, r & 64, r & 128, r & 256, r & 512));
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Case& c = cases[i];
            c.d.alpha = merge::ToAlphaInterpretation(family->alpha);
            const MergeSources s = SourcesOf(c);
            const Image expected = ref::Compose(s, c.d, *family);
            merge::MergeOptions options;
            options.pool = &pool;
            options.bandRows = std::uint32_t(i % 4);
            g_seen.clear();
            merge::Merge(s, c.d, options);
            ASSERT_EQ(g_seen.size(), 1u) << Describe(c);
            EXPECT_EQ(ChoiceText(g_seen[0]), ChoiceText(Expected(s, c.d))) << "case " << i << "\n" << Describe(c);
            kernels.insert(g_seen[0]);
            const std::string diff = Diff(c.out, expected);
            ASSERT_EQ(diff, "") << "family " << family->alpha << " case " << i << " kernel "
                                << ChoiceText(g_seen[0]) << "\n" << Describe(c);
            ASSERT_TRUE(PaddingKept(c.out, 0xCD)) << "case " << i << "\n" << Describe(c);
        }
    }
    // 14 kernels without overlay that can run; for each family 20 without
    // mask and 44 with mask.
    std::size_t without = 0, unmasked = 0, masked = 0;
    for (const auto& k : kernels)
        (k.alpha < 0 ? without : k.mask == SamplerKind::None ? unmasked : masked)++;
    EXPECT_EQ(without, 14u);
    EXPECT_EQ(unmasked, 20u * std::size(kFamilies));
    EXPECT_EQ(masked, 44u * std::size(kFamilies));
}

TEST(MergeTable, AnySplitIntoBandsGivesTheSameBytes)
{
    std::mt19937 rng(7);
    Table table;
    merge::ThreadPool pool(4), none(1);
    for (int i = 0; i < 24; ++i) {
        const unsigned r = rng();
        Case c = table.Make(true, r & 1, r & 2, std::int32_t(r % 3), r & 4, r & 8, r & 16, r & 32);
        // A frame large enough to be split by default.
        c.out = fx::Blank(233, 161, fx::Layout{16, bool(r & 64)}, 0xCD);
        c.under = fx::Random(rng, 233, 161, fx::Layout{4, bool(r & 128)});
        c.d.width = 233;
        c.d.height = 161;
        if (c.d.overlayVisible)
            c.over = fx::Random(rng, 120, 90);
        if (c.d.maskVisible)
            c.mask = fx::RandomMask(rng, 200, 150);
        const MergeSources s = SourcesOf(c);
        merge::Merge(s, c.d, merge::MergeOptions{&none, 0});
        const Image single = c.out;
        for (std::uint32_t band : {1u, 2u, 7u, 64u, 0u}) {
            c.out = fx::Blank(233, 161, fx::Layout{16, bool(r & 64)}, 0xCD);
            const MergeSources s2 = SourcesOf(c);
            merge::Merge(s2, c.d, merge::MergeOptions{&pool, band});
            ASSERT_EQ(Diff(c.out, single), "") << "bands of " << band << "\n" << Describe(c);
        }
        c.out = fx::Blank(233, 161, fx::Layout{16, bool(r & 64)}, 0xCD);
        const MergeSources s3 = SourcesOf(c);
        merge::Merge(s3, c.d); // the shared pool
        ASSERT_EQ(Diff(c.out, single), "") << Describe(c);
        ASSERT_EQ(Diff(single, ref::Compose(s, c.d, ref::kStraight)), "") << Describe(c);
    }
}

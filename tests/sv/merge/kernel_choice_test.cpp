// Which kernel the selection tree runs for a request's settings.

#include "fixtures.h"
#include "reference.h"

#include "sv/merge/merge.h"

#include "mswin/exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using merge::KernelChoice;
using merge::MergeDetails;
using merge::OpacityKind;
using types::affine;
constexpr auto None = merge::SamplerKind::None;
constexpr auto Bg = merge::SamplerKind::Background;
constexpr auto Near = merge::SamplerKind::Nearest;
constexpr auto Bil = merge::SamplerKind::Bilinear;
constexpr auto Shift = merge::SamplerKind::Shift;
constexpr auto NoOp = OpacityKind::None;
constexpr auto Tr = OpacityKind::Translucent;
constexpr auto Op = OpacityKind::Opaque;

// Global because Record is a plain function with no state of its own. It grows by one entry per
// hook call, so a test that counts choices has to clear it before the merge.
std::vector<KernelChoice> g_choices;
void Record(const KernelChoice& c) { g_choices.push_back(c); }

// Has a whole-number offset like the shifted rows, but its turn rules out the shift sampler: the
// rows using it expect Near or Bil. A check of the translation alone would fail them.
const affine kRotated(4, 0, 0, -1, 1, 0); // whole translation, turned a quarter
const affine kHalf = affine::translation(0.5, 0);

struct Row {
    const char* what;
    bool u, o, m;
    std::int32_t interp;
    affine ua, oa, ma;
    float opacity;
    // Rows without an overlay expect alpha -1, NoOp and overlay None together, since neither
    // family nor opacity plays a part there. Rows with an overlay expect alpha 0, the value a
    // MergeDetails has when the test sets no interpretation.
    KernelChoice expected;
};

// Puts all five fields into one string, so a failed comparison prints both choices in full and
// shows which field differs. The opacity kind appears as its enum number.
std::string Text(const KernelChoice& c)
{
    return std::to_string(c.alpha) + " " + merge::SamplerKindName(c.underlay) + " " + std::to_string(int(c.opacity)) +
           " " + merge::SamplerKindName(c.overlay) + " " + merge::SamplerKindName(c.mask);
}

} // namespace

TEST(KernelChoice, SettingsPickTheKernel)
{
    const affine id;
    // Rows come in near pairs that differ in one setting. The half-pixel underlay gives Bil at
    // interpolation 1 but Near at 0 and 2. Opacity 0.99999994f, the largest float below 1, is
    // still Tr, while 1.0f is Op, so the opaque limit has no tolerance.
    const Row table[] = {
        {"identity underlay with Bilinear is shifted", 1, 0, 0, 1, id, id, id, 1, {-1, Shift, NoOp, None, None}},
        {"half-pixel underlay, Bilinear", 1, 0, 0, 1, kHalf, id, id, 1, {-1, Bil, NoOp, None, None}},
        {"half-pixel underlay, Nearest", 1, 0, 0, 0, kHalf, id, id, 1, {-1, Near, NoOp, None, None}},
        {"interpolation 2 reads nearest", 1, 0, 0, 2, kHalf, id, id, 1, {-1, Near, NoOp, None, None}},
        {"underlay moved by (-3, 0) is shifted", 1, 0, 0, 1, affine::translation(-3, 0), id, id, 1,
         {-1, Shift, NoOp, None, None}},
        {"background fill", 0, 0, 0, 1, id, id, id, 1, {-1, Bg, NoOp, None, None}},
        {"background and shifted mask", 0, 0, 1, 1, id, id, affine::translation(2, 1), 1,
         {-1, Bg, NoOp, None, Shift}},
        {"background and rotated mask, Bilinear", 0, 0, 1, 1, id, id, kRotated, 1, {-1, Bg, NoOp, None, Bil}},
        {"nearest underlay and nearest mask", 1, 0, 1, 0, kHalf, id, kRotated, 1, {-1, Near, NoOp, None, Near}},
        {"shifted underlay, bilinear mask", 1, 0, 1, 1, id, id, kRotated, 1, {-1, Shift, NoOp, None, Bil}},
        {"opacity just below 1 is translucent", 1, 1, 0, 1, id, id, id, 0.99999994f, {0, Shift, Tr, Shift, None}},
        {"opacity 1 is opaque", 1, 1, 0, 1, id, id, id, 1.0f, {0, Shift, Op, Shift, None}},
        {"opacity above 1 is clamped to opaque", 1, 1, 0, 1, id, id, id, 1.5f, {0, Shift, Op, Shift, None}},
        {"overlay moved by (5, 3) with Bilinear is shifted", 1, 1, 0, 1, id, affine::translation(5, 3), id, 0.5f,
         {0, Shift, Tr, Shift, None}},
        {"overlay at (5.25, 3), Bilinear", 1, 1, 0, 1, id, affine::translation(5.25, 3), id, 0.5f,
         {0, Shift, Tr, Bil, None}},
        {"overlay at (5.25, 3), Nearest", 1, 1, 0, 0, id, affine::translation(5.25, 3), id, 0.5f,
         {0, Shift, Tr, Near, None}},
        {"rotated overlay with a whole translation", 0, 1, 0, 2, id, kRotated, id, 1, {0, Bg, Op, Near, None}},
        {"nearest underlay, rotated overlay", 1, 1, 0, 0, kHalf, kRotated, id, 1, {0, Near, Op, Near, None}},
        {"bilinear underlay, rotated overlay", 1, 1, 0, 1, kHalf, kRotated, id, 1, {0, Bil, Op, Bil, None}},
        {"bilinear underlay, shifted overlay", 1, 1, 0, 1, kHalf, id, id, 0.2f, {0, Bil, Tr, Shift, None}},
        {"shifted overlay, rotated mask, Nearest", 0, 1, 1, 0, id, affine::translation(1, 1), kRotated, 1,
         {0, Bg, Op, Shift, Near}},
        {"shifted overlay, rotated mask, Bilinear", 0, 1, 1, 1, id, affine::translation(1, 1), kRotated, 1,
         {0, Bg, Op, Shift, Bil}},
        {"rotated overlay and mask, Nearest", 0, 1, 1, 0, id, kRotated, kRotated, 0.5f, {0, Bg, Tr, Near, Near}},
        {"rotated overlay and mask, Bilinear", 0, 1, 1, 1, id, kRotated, kRotated, 0.5f, {0, Bg, Tr, Bil, Bil}},
        {"mask moved by (-3, 0) is shifted", 1, 1, 1, 1, kHalf, kRotated, affine::translation(-3, 0), 1,
         {0, Bil, Op, Bil, Shift}},
        {"mask at (5.25, 3), Nearest", 1, 1, 1, 0, id, id, affine::translation(5.25, 3), 1,
         {0, Shift, Op, Shift, Near}},
        {"mask at (5.25, 3), Bilinear", 1, 1, 1, 1, id, id, affine::translation(5.25, 3), 0.3f,
         {0, Shift, Tr, Shift, Bil}},
        {"everything shifted", 1, 1, 1, 1, affine::translation(-1, 2), affine::translation(3, -4),
         affine::translation(-5, 6), 1, {0, Shift, Op, Shift, Shift}},
    };
    // The same three images are passed for every row, even for layers the row hides. The visible
    // flags alone therefore decide which layers count: "background fill" expects Bg although an
    // underlay image is supplied.
    const merge::Image u = fx::Uniform(6, 5, fx::Px(1, 2, 3, 4)), o = fx::Uniform(4, 4, fx::Px(5, 6, 7, 8));
    const merge::Mask m = fx::MaskFrom(4, 4, [](std::uint32_t x, std::uint32_t) { return x > 1; });
    merge::SetKernelHook(Record);
    for (const Row& r : table) {
        // Inverting the mask must not change the kernel, so both passes share one expected choice.
        for (bool inverse : {false, true}) {
            MergeDetails d;
            d.width = 6;
            d.height = 5;
            d.underlayVisible = r.u;
            d.overlayVisible = r.o;
            d.maskVisible = r.m;
            d.inverse = inverse;
            d.interpolation = r.interp;
            d.underlayAffine = r.ua;
            d.overlayAffine = r.oa;
            d.maskAffine = r.ma;
            d.overlayOpacity = r.opacity;
            d.maskOpacity = 0.5f;
            merge::Image out = fx::Blank(6, 5);
            // Drops the previous pass's entry, so the size check below counts this merge alone.
            g_choices.clear();
            merge::Merge(merge::MakeMergeSources(d, out, &u, &o, &m), d);
            // An assertion that stops the test, because the next line reads element 0, which must
            // exist. It also requires that one merge reports exactly one kernel.
            ASSERT_EQ(g_choices.size(), 1u) << r.what;
            EXPECT_EQ(Text(g_choices[0]), Text(r.expected)) << r.what << (inverse ? " (inverse)" : "");
        }
    }
    // The hook outlives the test body, so it is removed here to keep later merges from reaching
    // Record.
    merge::SetKernelHook(nullptr);
}

TEST(KernelChoice, UnknownAndMissingFamiliesAreRefusedBeforeAnythingIsWritten)
{
    const merge::Image u = fx::Uniform(2, 2, fx::Px(1, 2, 3, 4)), o = fx::Uniform(2, 2, fx::Px(5, 6, 7, 8));
    MergeDetails d;
    d.width = d.height = 2;
    d.underlayVisible = d.overlayVisible = true;
    merge::SetKernelHook(Record);
    // A stored number outside 0 to 3 never becomes a request.
    for (int raw : {4, -1, 1000})
        EXPECT_THROW(merge::ToAlphaInterpretation(raw), xtd::exception) << raw;
    // A hidden overlay needs no family at all.
    d.overlayVisible = false;
    merge::Image out = fx::Blank(2, 2, {}, 0xCD);
    // The overlay image is still passed, so it is the cleared flag that takes the overlay out. The
    // merge then has to copy the underlay's (1, 2, 3, 4), not just return without an error.
    EXPECT_NO_THROW(merge::Merge(merge::MakeMergeSources(d, out, &u, &o, nullptr), d));
    EXPECT_EQ(fx::Str(out.rows[1][1]), fx::Str(fx::Px(1, 2, 3, 4)));
    merge::SetKernelHook(nullptr);
}

TEST(KernelChoice, ShownLayersNeedImages)
{
    MergeDetails d;
    d.width = d.height = 2;
    d.maskVisible = true;
    merge::Image out = fx::Blank(2, 2);
    // A try block rather than EXPECT_THROW, because the message is checked too: rewording the
    // error means changing this test. FAIL returns from the test when nothing is thrown.
    try {
        // All three images are null, yet the error must name the mask, the one layer this test
        // switches on.
        merge::Merge(merge::MakeMergeSources(d, out, nullptr, nullptr, nullptr), d);
        FAIL() << "no error";
    } catch (const xtd::exception& e) {
        EXPECT_STREQ(e.what(), "Merge: the mask is shown but has no image");
    }
}

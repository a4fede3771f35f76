// The vector rows against the per-pixel template where the template's values
// land exactly on a half-integer or a hair beside one, so that its rounding
// alone decides the byte: random pictures almost never go there, and a row
// that approximates a value and trusts the approximation too far gets those
// bytes wrong first.
//
// The ties come from weights and factors of exactly 1/2, 1/4 and 3/4 (moves by
// half and quarter pixels, a scale that steps by half pixels, opacities and
// mask opacities of 0.5 and 0.25, bilinear mask coverage at half-pixel moves)
// on pictures whose values pair off to odd sums; the near ties from the 1/255
// factor that is not exactly 1/255, an opacity a hair below 0.5, and moves and
// turns that leave fractions just past or just short of a whole pixel. Every
// family, sampler kind and band split is run, at widths around the vector
// steps.

#include "compose_compare.h"

#include "sv/merge/merge_inverted_straight.h"
#include "sv/merge/merge_premultiplied.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using fx::Frame;
using fx::Layout;
using fx::Px;
using merge::Image;
using merge::Mask;
using merge::Pixel;
using types::affine;

// --- pictures --------------------------------------------------------------------

enum class Pattern {
    Uniform,     // a everywhere
    Checker,     // a where x + y is even, b elsewhere
    Columns,     // a on even columns, b on odd ones
    Rows,        // a on even rows, b on odd ones
    ColourRamp,  // colour 0..255 along x (three different ramps), alpha of a
    AlphaRamp,   // colour of a, alpha 0..255 along x
};

struct Picture {
    Pattern pattern;
    Pixel a, b;
};

// 0 at the first column to 255 at the last.
int Ramp(std::uint32_t x, std::uint32_t w) { return w <= 1 ? 0 : int(x * 255 / (w - 1)); }

Pixel At(const Picture& p, std::uint32_t x, std::uint32_t y, std::uint32_t w)
{
    switch (p.pattern) {
    case Pattern::Uniform: break;
    case Pattern::Checker: return (x + y) % 2 ? p.b : p.a;
    case Pattern::Columns: return x % 2 ? p.b : p.a;
    case Pattern::Rows: return y % 2 ? p.b : p.a;
    case Pattern::ColourRamp: {
        const int v = Ramp(x, w);
        return Px(v, 255 - v, (v * 7) & 255, p.a.a);
    }
    case Pattern::AlphaRamp: return Px(p.a.b, p.a.g, p.a.r, Ramp(x, w));
    }
    return p.a;
}

Image Paint(const Picture& p, std::uint32_t w, std::uint32_t h, Layout l)
{
    Image im = fx::Blank(w, h, l, 0x5A);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = At(p, x, y, w);
    return im;
}

enum class Bits { All, Checker, Columns, Rows, None };

Mask PaintMask(Bits bits, std::uint32_t w, std::uint32_t h, Layout l)
{
    Mask m(w, h, l.align);
    if (l.bottomUp)
        m.SetTopDown(false);
    m.Fill(false);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool on = bits == Bits::All       ? true
                            : bits == Bits::Checker ? (x + y) % 2 == 0
                            : bits == Bits::Columns ? x % 2 == 0
                            : bits == Bits::Rows    ? y % 2 == 0
                                                    : false;
            m.Set(x, y, on);
        }
    return m;
}

// An underlay and an overlay whose values pair off at the ties. The hidden
// underlay's background is the underlay's first colour, so that it ties the
// same way.
struct Tone {
    const char* name;
    Picture under, over;
};

const Pixel kU = Px(100, 101, 37, 200); // every parity among the channels

const Tone kOverlayTones[] = {
    // Sums with the underlay odd in every channel: (u + o) / 2 on a half.
    {"opaque overlay, odd sums", {Pattern::Uniform, kU, kU}, {Pattern::Uniform, Px(51, 0, 254, 255), {}}},
    {"alpha 128", {Pattern::Uniform, kU, kU}, {Pattern::Uniform, Px(51, 0, 254, 128), {}}},
    {"alpha 1", {Pattern::Uniform, kU, kU}, {Pattern::Uniform, Px(200, 3, 77, 1), {}}},
    {"alpha 254", {Pattern::Uniform, kU, kU}, {Pattern::Uniform, Px(1, 254, 129, 254), {}}},
    {"alpha 0", {Pattern::Uniform, kU, kU}, {Pattern::Uniform, Px(90, 17, 255, 0), {}}},
    {"checkered alpha 0 and 255", {Pattern::Columns, Px(0, 255, 1, 254), Px(255, 0, 128, 3)},
     {Pattern::Checker, Px(7, 200, 64, 0), Px(7, 200, 64, 255)}},
    {"checkered alpha 128 and 254", {Pattern::Checker, Px(3, 4, 5, 6), Px(250, 251, 252, 253)},
     {Pattern::Checker, Px(33, 66, 99, 128), Px(34, 67, 100, 254)}},
    {"alpha ramp over colour ramp", {Pattern::ColourRamp, Px(0, 0, 0, 255), {}},
     {Pattern::AlphaRamp, Px(255, 128, 1, 0), {}}},
    // Premultiplied colour above its alpha: blends above 255, clamped.
    {"colour above alpha", {Pattern::ColourRamp, Px(0, 0, 0, 128), {}}, {Pattern::Uniform, Px(250, 200, 255, 128), {}}},
    {"white over white at alpha 128", {Pattern::Uniform, Px(255, 255, 255, 255), {}},
     {Pattern::Uniform, Px(255, 255, 255, 128), {}}},
    {"alternate rows", {Pattern::Rows, Px(10, 11, 12, 13), Px(21, 20, 255, 0)},
     {Pattern::Rows, Px(0, 255, 3, 255), Px(255, 0, 4, 0)}},
    // Straight colours whose c a / 255 lies as near a half as bytes allow.
    {"straight colour ramp at alpha 127", {Pattern::Uniform, Px(0, 0, 0, 0), {}},
     {Pattern::ColourRamp, Px(0, 0, 0, 127), {}}},
    {"colour ramp at alpha 128 over odd colours", {Pattern::Uniform, Px(1, 3, 255, 128), {}},
     {Pattern::ColourRamp, Px(0, 0, 0, 128), {}}},
};

// Underlays for the frames without an overlay: bilinear reads of them average
// pairs and quadruples of bytes to halves and quarters.
const Picture kUnderlays[] = {
    {Pattern::Uniform, kU, kU},
    {Pattern::Columns, Px(0, 255, 1, 254), Px(255, 0, 128, 3)},
    {Pattern::Rows, Px(10, 11, 12, 13), Px(21, 20, 255, 0)},
    {Pattern::Checker, Px(3, 4, 5, 6), Px(250, 251, 252, 253)},
    {Pattern::ColourRamp, Px(0, 0, 0, 127), {}},
    {Pattern::Uniform, Px(255, 255, 255, 255), {}},
};

const Pixel kMaskColours[] = {Px(3, 254, 128, 1), Px(0, 0, 0, 0), Px(255, 255, 255, 255), Px(127, 128, 1, 254)};

struct MaskSetting {
    float opacity;
    bool inverse;
};

// Halves and quarters, and a hair either side of a half.
const MaskSetting kMaskSettings[] = {{0.5f, false},        {0.5f, true},  {1.0f, false},        {1.0f, true},
                                     {0.0f, false},        {0.0f, true},  {0.25f, false},       {0.25f, true},
                                     {0.49999997f, false}, {0.50000006f, true}};

const Bits kMaskBits[] = {Bits::All, Bits::Checker, Bits::Columns, Bits::Rows, Bits::None};

// A hair either side of 0.5, and 1 (the opaque kernels).
const float kOpacities[] = {0.0f, 0.25f, 0.49999997f, 0.5f, 0.50000006f, 1.0f};

// --- placements ----------------------------------------------------------------------

// Moves read through positions. Negative moves keep the footprints inside the
// sources (two pixels larger than the output), positive ones leave the first
// column or row outside.
std::vector<affine> Moves()
{
    const double turn = 0x1p-16, c = std::cos(turn), s = std::sin(turn);
    return {
        affine::translation(-0.5, 0),
        affine::translation(0, -0.5),
        affine::translation(-0.5, -0.5),
        affine::translation(0.5, 0.5),
        affine::translation(-0.25, -0.75),
        affine::translation(-1.75, 0.5),
        affine(-1, -1, 2, 0, 0, 2), // positions step by half pixels
        affine::translation(-1 - 0x1p-12, -0x1p-20), // just past whole pixels
        affine::translation(-1 + 0x1p-14, 0x1p-18),  // just short of them
        affine(-1 + 0x1p-20, -1, c, -s, s, c),       // a turn whose fractions stay tiny along a row
    };
}

enum class Kind { Hidden, Shift, Moved };
const char* Name(Kind k) { return k == Kind::Hidden ? "hidden" : k == Kind::Shift ? "shift" : "moved"; }

// Whole-pixel moves, read by shifting.
const affine kShifts[] = {affine(), affine::translation(1, -1), affine::translation(-1, 0)};

// The layouts of the sources and the output, in turn.
const Layout kLayouts[] = {{4, false}, {16, true}, {64, false}};

// --- frames --------------------------------------------------------------------------

struct Choice {
    int alpha = -1; // no overlay
    std::int32_t interpolation = 1;
    Kind under = Kind::Hidden, over = Kind::Hidden, mask = Kind::Hidden;
    std::uint32_t width = 0, height = 0; // 0: goes round
    Picture underPicture, overPicture;
    float opacity = 1.0f;
    MaskSetting maskSetting{};
    Bits bits = Bits::All;
    Pixel maskColour{};
    std::optional<affine> underMove, overMove, maskMove; // none: goes round
    Layout layout;
};

Frame Make(const Choice& c)
{
    Frame f;
    merge::MergeDetails& d = f.d;
    d.width = c.width;
    d.height = c.height;
    d.interpolation = c.interpolation;
    d.background = c.underPicture.a;
    const std::uint32_t w = c.width + 2, h = c.height + 2;
    d.underlayVisible = c.under != Kind::Hidden;
    if (d.underlayVisible) {
        f.under = Paint(c.underPicture, w, h, c.layout);
        d.underlayAffine = *c.underMove;
    }
    d.overlayVisible = c.alpha >= 0;
    if (d.overlayVisible) {
        d.alpha = static_cast<AlphaInterpretation>(c.alpha);
        f.over = Paint(c.overPicture, w, h, c.layout);
        d.overlayAffine = *c.overMove;
        d.overlayOpacity = c.opacity;
    }
    d.maskVisible = c.mask != Kind::Hidden;
    if (d.maskVisible) {
        f.mask = PaintMask(c.bits, w, h, c.layout);
        d.maskAffine = *c.maskMove;
        d.maskOpacity = c.maskSetting.opacity;
        d.inverse = c.maskSetting.inverse;
        d.maskColour = c.maskColour;
    }
    return f;
}

// Counts the frames of a test and gives each the choices that go round in
// turn: size and moves (unless the test fixes them), band split, layouts.
class Rota {
public:
    std::uint32_t Next() { return n_++; }

    static void Fill(std::uint32_t i, Choice& c)
    {
        static const std::uint32_t widths[] = {1, 7, 9, 17, 33, 8, 12};
        static const std::uint32_t heights[] = {2, 5, 1, 4};
        static const std::vector<affine> moves = Moves();
        const std::size_t n = moves.size();
        if (c.width == 0)
            c.width = widths[i % 7];
        if (c.height == 0)
            c.height = heights[i % 4];
        c.layout = kLayouts[i % 3];
        // The layers take the same move or different ones, in turn.
        if (!c.underMove)
            c.underMove = c.under == Kind::Shift ? kShifts[i % 3] : moves[i % n];
        if (!c.overMove)
            c.overMove = c.over == Kind::Shift ? kShifts[(i + 1) % 3] : moves[(i + (i / n) % 2) % n];
        if (!c.maskMove)
            c.maskMove = c.mask == Kind::Shift ? kShifts[(i + 2) % 3] : moves[(i + 3 * (i / n)) % n];
    }
    static std::uint32_t Bands(std::uint32_t i, std::uint32_t height)
    {
        const std::uint32_t bands[] = {1, 3, height};
        return bands[(i / 3) % 3];
    }

private:
    std::uint32_t n_ = 0;
};

std::string Describe(const Choice& c)
{
    std::string s = "underlay ";
    s += Name(c.under);
    s += ", overlay ";
    s += c.alpha < 0 ? "hidden" : Name(c.over);
    s += ", mask ";
    s += Name(c.mask);
    return s;
}

class HalfValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!merge::VectorKernelsAvailable())
            GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    }

    // Composes the frame by the template and by every vector path; the first
    // difference in words, with what the frame was.
    std::string Check(Choice c, const std::string& what)
    {
        const std::uint32_t i = rota_.Next();
        Rota::Fill(i, c);
        Frame f = Make(c);
        const std::uint32_t bands = Rota::Bands(i, c.height);
        const Layout out = kLayouts[(i + 1) % 3];
        const Image expected = fx::Compose(f, {false}, pool_, bands, out);
        kernels_.insert(log_.Seen().begin(), log_.Seen().end());
        log_.Seen().clear();
        for (const fx::Path path : fx::VectorPaths()) {
            const std::string diff = fx::Diff(fx::Compose(f, path, pool_, bands, out), expected);
            if (!diff.empty())
                return fx::Describe(path) + ", " + what + ", " + Describe(c) + ", bands of " + std::to_string(bands) +
                       ": " + diff + "; " + fx::Describe(f.d);
        }
        return "";
    }

    merge::ThreadPool pool_{2};
    Rota rota_;
    fx::KernelLog log_;
    std::set<merge::KernelChoice> kernels_; // those the template ran
};

const Kind kKinds[] = {Kind::Hidden, Kind::Shift, Kind::Moved};

} // namespace

// Blends on and beside the halves, in every family, with and without a mask
// (tints of every opacity, inverse or not), for every underlay kind and every
// overlay kind, nearest and bilinear.
TEST_F(HalfValues, BlendsGiveTheTemplatesBytes)
{
    std::uint32_t turn = 0;
    for (int alpha = 0; alpha < 4; ++alpha)
        for (const std::int32_t interp : {0, 1})
            for (const Kind under : kKinds)
                for (const Kind over : {Kind::Shift, Kind::Moved})
                    for (const Kind mask : kKinds) {
                        if (interp == 0 && under != Kind::Moved && over != Kind::Moved && mask != Kind::Moved)
                            continue; // nothing read through positions: the same frames as bilinear
                        for (const Tone& tone : kOverlayTones)
                            for (const float opacity : kOpacities) {
                                Choice c;
                                c.alpha = alpha;
                                c.interpolation = interp;
                                c.under = under;
                                c.over = over;
                                c.mask = mask;
                                c.underPicture = tone.under;
                                c.overPicture = tone.over;
                                c.opacity = opacity;
                                ++turn;
                                c.maskSetting = kMaskSettings[turn % std::size(kMaskSettings)];
                                c.bits = kMaskBits[turn % 5];
                                c.maskColour = kMaskColours[turn % 4];
                                ASSERT_EQ(Check(c, tone.name), "");
                            }
                    }
    // Every kernel with an overlay: for each family 20 without mask and 44
    // with one.
    EXPECT_EQ(kernels_.size(), 4u * (20u + 44u));
}

// Frames without an overlay: bilinear underlays averaging bytes to halves and
// quarters, tinted at every mask opacity, inverse or not, through every mask
// pattern and kind.
TEST_F(HalfValues, TintsGiveTheTemplatesBytes)
{
    std::uint32_t turn = 0;
    for (const std::int32_t interp : {0, 1})
        for (const Kind under : kKinds)
            for (const Kind mask : kKinds) {
                if (interp == 0 && under != Kind::Moved && mask != Kind::Moved)
                    continue;
                for (const Picture& picture : kUnderlays)
                    for (const MaskSetting& setting : kMaskSettings)
                        for (const Bits bits : kMaskBits) {
                            Choice c;
                            c.interpolation = interp;
                            c.under = under;
                            c.mask = mask;
                            c.underPicture = picture;
                            c.maskSetting = setting;
                            c.bits = bits;
                            c.maskColour = kMaskColours[turn++ % 4];
                            ASSERT_EQ(Check(c, "no overlay"), "");
                        }
            }
    EXPECT_EQ(kernels_.size(), 14u); // every kernel without an overlay
}

// Rows of the program's width, where the vector steps run long between the
// edge columns: every family, both interpolations, halves in every layer.
TEST_F(HalfValues, WideRowsGiveTheTemplatesBytes)
{
    for (int alpha = 0; alpha < 4; ++alpha)
        for (const std::int32_t interp : {0, 1})
            for (const float opacity : {0.5f, 1.0f})
                for (const Tone& tone : {kOverlayTones[0], kOverlayTones[5], kOverlayTones[7]}) {
                    Choice c;
                    c.alpha = alpha;
                    c.interpolation = interp;
                    c.under = c.over = c.mask = Kind::Moved;
                    c.underPicture = tone.under;
                    c.overPicture = tone.over;
                    c.opacity = opacity;
                    c.maskSetting = {0.5f, alpha % 2 == 1};
                    c.bits = Bits::Columns;
                    c.maskColour = kMaskColours[alpha];
                    c.width = 1920;
                    c.height = 2;
                    ASSERT_EQ(Check(c, tone.name), "");
                }
}

// Seeded frames over the same settings, drawn rather than listed: pictures of
// two values a small odd or even step apart, moves by eighths of a pixel and
// a hair beside them, opacities and mask opacities on eighths and a hair
// beside a half, any sizes up to a few vector steps.
TEST_F(HalfValues, SeededFramesGiveTheTemplatesBytes)
{
    std::mt19937 rng(3030);
    const auto below = [&](std::uint32_t n) { return std::uint32_t(rng() % n); };
    const auto byte = [&] { return below(3) ? int(below(256)) : int(below(2) * 255); };
    const auto near = [&](int v) { return std::clamp(v + int(below(7)) - 3, 0, 255); };
    const auto picture = [&] {
        static const Pattern patterns[] = {Pattern::Uniform, Pattern::Checker,    Pattern::Columns,
                                           Pattern::Rows,    Pattern::ColourRamp, Pattern::AlphaRamp};
        const Pixel a = Px(byte(), byte(), byte(), byte());
        const Pixel b = below(2) ? Px(near(a.b), near(a.g), near(a.r), near(a.a)) : Px(byte(), byte(), byte(), byte());
        return Picture{patterns[below(6)], a, b};
    };
    const auto hair = [&](double v) {
        static const double hairs[] = {0, 0, 0x1p-24, -0x1p-24, 0x1p-16, -0x1p-20, 0x1p-12};
        return v + hairs[below(7)];
    };
    const auto move = [&](Kind k) {
        if (k == Kind::Shift)
            return affine::translation(int(below(5)) - 2, int(below(5)) - 2);
        static const std::vector<affine> moves = Moves();
        switch (below(4)) {
        case 0: return moves[below(std::uint32_t(moves.size()))];
        case 1: {
            const double s = below(2) ? 2.0 : 4.0; // steps of a half or a quarter pixel
            return affine(hair(-(int(below(8)) / 8.0)) - 1, -1, s, 0, 0, s);
        }
        default: {
            const double x = hair((int(below(24)) - 16) / 8.0), y = hair((int(below(24)) - 16) / 8.0);
            // Whole moves that a hair makes fractional are read through positions.
            return affine::translation(x == std::round(x) && y == std::round(y) ? x + 0.5 : x, y);
        }
        }
    };
    const auto tieValue = [&] {
        static const float beside[] = {0.49999997f, 0.50000006f, 0.24999999f, 0.75000006f};
        return below(3) ? float(below(9)) / 8.0f : beside[below(4)];
    };
    for (int frame = 0; frame < 20000; ++frame) {
        Choice c;
        c.alpha = int(below(5)) - 1;
        c.interpolation = std::int32_t(below(2));
        c.under = kKinds[below(3)];
        c.over = below(2) ? Kind::Shift : Kind::Moved;
        c.mask = kKinds[below(3)];
        c.width = 1 + below(40);
        c.height = 1 + below(6);
        c.underPicture = picture();
        c.overPicture = picture();
        c.opacity = below(4) ? tieValue() : 1.0f;
        c.maskSetting = {tieValue(), below(2) == 0};
        c.bits = kMaskBits[below(5)];
        c.maskColour = Px(byte(), byte(), byte(), byte());
        c.underMove = move(c.under);
        c.overMove = move(c.over);
        c.maskMove = move(c.mask);
        ASSERT_EQ(Check(c, "seeded frame " + std::to_string(frame)), "");
    }
}

namespace {

// The template's first colour channel for an underlay byte u and an overlay
// pixel (b, b, b, a) at opacity p, read at one source pixel.
template <class Family>
double PointValue(int u, int b, int a, float p)
{
    double v[4];
    Family::OverlayRule::Expand(Px(b, b, b, a), v);
    float o[4], uf[4];
    for (int i = 0; i < 4; ++i) {
        o[i] = static_cast<float>(v[i]);
        uf[i] = static_cast<float>(u);
    }
    double c[4];
    if (p == 1.0f)
        Family::Blend::Composite(uf, o, merge::Opaque{}, c);
    else
        Family::Blend::Composite(uf, o, merge::Translucent{p}, c);
    return c[0];
}

// The (u, b, a) whose value lies within 2^-12 of a half-integer without being
// one: nearer than the single-precision work of a blend may be off, so only
// an exact decision gives their bytes. Every alpha and colour byte, a table
// of underlay bytes.
template <class Family>
std::vector<std::array<int, 3>> NearHalves(float p)
{
    std::vector<std::array<int, 3>> found;
    for (const int u : {0, 1, 37, 100, 128, 129, 200, 254, 255})
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const double c = PointValue<Family>(u, b, a, p);
                const double off = std::abs(c - std::floor(c) - 0.5);
                if (off > 0 && off < 0x1p-12)
                    found.push_back({u, b, a});
            }
    return found;
}

} // namespace

// Blends found to lie a hair beside a half at opacities of many bits (the
// values of the lists above come as near only with few bits, where the
// single-precision work is exact as well): rows of such
// pixels, read by shifting and nearest, alone and under a mask that tints
// nothing, through every vector path; side by side, and each alone among
// fifteen pixels whose value is 0 (an underlay of 0 under an overlay read as
// transparent), as the settled rows leave most pixels they do not settle.
TEST_F(HalfValues, BlendsFoundBesideHalvesGiveTheTemplatesBytes)
{
    // At full opacity a point read's value is a whole number over 255 plus
    // far less than 2^-12: no value there comes so near a half.
    const float opacities[] = {0.7f, 0.389846f, 0.240341f, 0.123457f};
    const auto run = [&](int alpha, const std::vector<std::array<int, 3>>& found, float p) {
        ASSERT_FALSE(found.empty()) << "family " << alpha << " opacity " << p;
        const Pixel zero = Px(0, 0, 0, alpha == AI_InvStraight || alpha == AI_InvPremul ? 255 : 0);
        for (const Kind kind : {Kind::Shift, Kind::Moved})
            for (const bool masked : {false, true})
                for (const std::uint32_t apart : {1u, 16u}) {
                    Choice c;
                    c.alpha = alpha;
                    c.interpolation = 0;
                    c.under = c.over = kind;
                    c.mask = masked ? Kind::Shift : Kind::Hidden;
                    c.width = apart * std::uint32_t(found.size());
                    c.height = 2;
                    c.opacity = p;
                    c.maskSetting = {0.5f, false};
                    c.bits = Bits::None;
                    // Nearest reads of a quarter-pixel move land on the same pixels.
                    c.underMove = c.overMove = kind == Kind::Shift ? affine() : affine::translation(0.25, -0.25);
                    c.maskMove = affine();
                    Frame f = Make(c);
                    for (std::uint32_t y = 0; y < f.under.height; ++y)
                        for (std::uint32_t x = 0; x < c.width; ++x) {
                            if (x % apart != 0) {
                                f.under.rows[y][x] = Px(0, 0, 0, 0);
                                f.over.rows[y][x] = zero;
                                continue;
                            }
                            const auto& [u, b, a] = found[x / apart];
                            f.under.rows[y][x] = Px(u, u, u, u);
                            f.over.rows[y][x] = Px(b, b, b, a);
                        }
                    const Image expected = fx::Compose(f, {false}, pool_, 0, {});
                    for (const fx::Path path : fx::VectorPaths())
                        ASSERT_EQ(fx::Diff(fx::Compose(f, path, pool_, 0, {}), expected), "")
                            << fx::Describe(path) << ", " << Describe(c) << "; " << fx::Describe(f.d);
                }
    };
    for (const float p : opacities) {
        run(AI_Straight, NearHalves<merge::StraightFamily>(p), p);
        run(AI_Premul, NearHalves<merge::PremultipliedFamily>(p), p);
        run(AI_InvStraight, NearHalves<merge::InvertedStraightFamily>(p), p);
        run(AI_InvPremul, NearHalves<merge::InvertedPremultipliedFamily>(p), p);
    }
}

#pragma once
// The one pixel kernel of the merge, MergeKernel, and what it is made of.
//
// A kernel is fixed at compile time by five policies: the family (how the
// overlay is laid over the underlay and how results become bytes), the
// underlay source (background colour, nearest, bilinear or shift sampler), the
// overlay sampler (or NoOverlay), the opacity variant (Translucent with a
// value, or Opaque for exactly 1) and the mask sampler (or NoMask). The
// dispatch (merge_select.h) chooses them once per frame, so the pixel loop
// tests no setting; each combination is one instantiation.
//
// Three pixel rules follow from the policies:
//  - no overlay: the underlay's packed pixel (or the background colour), with
//    the mask tint where there is one;
//  - overlay without mask: the underlay's float read, the overlay blended over
//    it where the overlay has a sample, every channel rounded;
//  - overlay with mask: where the overlay has a sample, the blend of the float
//    reads, tinted; where it has none, the underlay's packed pixel, copied as
//    it is or tinted.

#include "sv/merge/merge_details.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace merge {

using pool::FunctionRef;
using pool::ThreadPool;

// --- opacity variants, empty layers ---------------------------------------------

struct Translucent {
    float value;
};
// The opacity exactly 1.0: no value to carry.
struct Opaque {};

struct NoOverlay {
    static constexpr SamplerKind kind = SamplerKind::None;
    void RowStart(std::uint32_t) {}
    void Advance() {}
};
struct NoMask {
    static constexpr SamplerKind kind = SamplerKind::None;
    void RowStart(std::uint32_t) {}
    void Advance() {}
};

enum class OpacityKind : std::uint8_t { None, Translucent, Opaque };

template <class Op>
inline constexpr OpacityKind kOpacityKind = std::is_same_v<Op, Opaque> ? OpacityKind::Opaque : OpacityKind::Translucent;

// --- families -----------------------------------------------------------------

// The blend shared by the straight family (and any family whose overlay read
// yields colour premultiplied by a non-inverted alpha). Double precision on
// single-precision samples; k is a product with 1/255, never a quotient.
struct StandardBlend {
    static void Composite(const float u[4], const float o[4], Translucent op, double c[4])
    {
        const double p = op.value;
        const double a = static_cast<double>(o[3]) * p;
        const double k = (255.0 - a) * static_cast<double>(kInv255);
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<double>(u[i]) * k + static_cast<double>(o[i]) * p;
        c[3] = static_cast<double>(u[3]) * k + a;
    }
    // At full opacity the alpha keeps the underlay's share, as at any other
    // opacity: U3 k + O3.
    static void Composite(const float u[4], const float o[4], Opaque, double c[4])
    {
        const double k = (255.0 - static_cast<double>(o[3])) * static_cast<double>(kInv255);
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<double>(u[i]) * k + static_cast<double>(o[i]);
        c[3] = static_cast<double>(u[3]) * k + static_cast<double>(o[3]);
    }
};

// How a family's ToByte treats a result: RoundByte (Wrap) or
// RoundByteClampHigh (ClampHigh); the vector rows follow it.
enum class ByteRule : std::uint8_t { Wrap, ClampHigh };

// A family names its alpha interpretation, the read rule of its overlay
// samplers, its blend and how a result becomes a byte.
struct StraightFamily {
    static constexpr int kAlpha = static_cast<int>(AI_Straight);
    using OverlayRule = StraightRule;
    using Blend = StandardBlend;
    // No clamp: with opacities within [0, 1] every straight result rounds to
    // at most 255.
    static constexpr ByteRule kByteRule = ByteRule::Wrap;
    static std::uint8_t ToByte(double v) { return RoundByte(v); }
};

// The frames without an overlay.
struct NoOverlayFamily {
    static constexpr int kAlpha = -1;
    using OverlayRule = PlainRule;
    using Blend = StandardBlend;
    static constexpr ByteRule kByteRule = ByteRule::Wrap;
    static std::uint8_t ToByte(double v) { return RoundByte(v); }
};

// --- the kernel's choice, for tests and diagnostics ------------------------------

struct KernelChoice {
    int alpha = -1; // AlphaInterpretation, -1 without an overlay
    SamplerKind underlay = SamplerKind::None;
    OpacityKind opacity = OpacityKind::None;
    SamplerKind overlay = SamplerKind::None;
    SamplerKind mask = SamplerKind::None;
    friend bool operator==(const KernelChoice&, const KernelChoice&) = default;
    friend auto operator<=>(const KernelChoice&, const KernelChoice&) = default;
};

using KernelHook = void (*)(const KernelChoice&);
// Called by every kernel once per merge, before any pixel is written, on the
// merging thread; null (the default) for none.
void SetKernelHook(KernelHook hook);
KernelHook GetKernelHook();

// --- the merge context ----------------------------------------------------------

struct MergeOptions {
    ThreadPool* pool = nullptr; // null: the shared pool
    std::uint32_t bandRows = 0; // rows per band; 0: chosen from the frame and the pool
    // The vector rows (where the machine has AVX2) and the plain row copies,
    // which give the same bytes as the per-pixel template; false composes
    // every pixel by the template, for comparisons.
    bool vector = true;
    // Within the vector rows, the groups of pixels whose every channel is
    // settled by a bounded single-precision computation (merge_settled.h)
    // take those bytes, and only the others go through the double rows;
    // false runs the double rows alone, for comparisons. The bytes are the
    // same either way.
    bool settle = true;
};

// True when the processor runs the vector rows (AVX2); tested once.
bool VectorKernelsAvailable();

// What every dispatch level and kernel works for. The details are the
// clamped copy the merge made.
struct MergeContext {
    const MergeSources& sources;
    const MergeDetails& details;
    Image& output;
    MergeOptions options;

    // Runs rows(y0, y1) over bands that cover [0, height) once, on the pool.
    void ForBands(FunctionRef<void(std::uint32_t, std::uint32_t)> rows) const;
};

namespace detail {

// The tint of a mask value v read inside the mask: whether it tints and the
// weight t.
inline bool TintOfValue(float v, const MergeDetails& d, float& t)
{
    if (d.inverse) {
        if (v >= 0.99)
            return false;
        t = static_cast<float>((1.0 - static_cast<double>(v)) * static_cast<double>(d.maskOpacity));
        return true;
    }
    if (v <= 0.01)
        return false;
    t = static_cast<float>(static_cast<double>(v) * static_cast<double>(d.maskOpacity));
    return true;
}

template <class M>
inline bool TintWeight(const M& m, std::uint32_t x, std::uint32_t y, const MergeDetails& d, float& t)
{
    float v;
    if (!m.Read(x, y, v)) {
        // Outside the mask: the inverse tint covers it whole.
        if (!d.inverse)
            return false;
        t = d.maskOpacity;
        return true;
    }
    return TintOfValue(v, d, t);
}

inline void TintValues(double c[4], float t, const Pixel& colour)
{
    const double keep = 1.0 - static_cast<double>(t);
    const std::uint8_t* k = Bytes(colour);
    for (int i = 0; i < 4; ++i)
        c[i] = c[i] * keep + static_cast<double>(k[i]) * static_cast<double>(t);
}

template <class Family>
inline Pixel Pack(const double c[4])
{
    Pixel p;
    std::uint8_t* b = Bytes(p);
    for (int i = 0; i < 4; ++i)
        b[i] = Family::ToByte(c[i]);
    return p;
}

template <class Family>
inline Pixel TintPacked(const Pixel& q, float t, const Pixel& colour)
{
    double c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = Bytes(q)[i];
    TintValues(c, t, colour);
    return Pack<Family>(c);
}

template <class Family, class U, class O, class Op, class M>
inline Pixel PixelRule(const MergeDetails& d, const float bg[4], const U& u, const O& o, Op op, const M& m,
                       std::uint32_t x, std::uint32_t y)
{
    constexpr bool kOverlay = !std::is_same_v<O, NoOverlay>;
    constexpr bool kMask = !std::is_same_v<M, NoMask>;
    if constexpr (!kOverlay) {
        Pixel q;
        if (!u.ReadPacked(x, y, q))
            q = d.background;
        if constexpr (kMask) {
            float t;
            if (TintWeight(m, x, y, d, t))
                return TintPacked<Family>(q, t, d.maskColour);
        }
        return q;
    } else if constexpr (!kMask) {
        float uf[4], of[4];
        if (!u.Read(x, y, uf))
            for (int i = 0; i < 4; ++i)
                uf[i] = bg[i];
        double c[4];
        if (o.Read(x, y, of))
            Family::Blend::Composite(uf, of, op, c);
        else
            for (int i = 0; i < 4; ++i)
                c[i] = uf[i];
        return Pack<Family>(c);
    } else {
        float t;
        const bool tint = TintWeight(m, x, y, d, t);
        float of[4];
        if (o.Read(x, y, of)) {
            float uf[4];
            if (!u.Read(x, y, uf))
                for (int i = 0; i < 4; ++i)
                    uf[i] = bg[i];
            double c[4];
            Family::Blend::Composite(uf, of, op, c);
            if (tint)
                TintValues(c, t, d.maskColour);
            return Pack<Family>(c);
        }
        Pixel q;
        if (!u.ReadPacked(x, y, q))
            q = d.background;
        return tint ? TintPacked<Family>(q, t, d.maskColour) : q;
    }
}

// A shifted underlay (or the background colour) alone: each row is the
// stored bytes where the shifted source covers it and the background colour
// elsewhere, which is what the pixel rule gives there.
template <class U>
void CopyRows(const MergeContext& ctx, const U& u, std::uint32_t y0, std::uint32_t y1)
{
    const Pixel bg = ctx.details.background;
    const std::int64_t w = ctx.output.width;
    for (std::uint32_t y = y0; y < y1; ++y) {
        Pixel* out = ctx.output.rows[y];
        std::int64_t lo = 0, hi = 0;
        const Pixel* src = nullptr;
        if constexpr (U::kind == SamplerKind::Background) {
            if (y < u.Height())
                hi = std::min<std::int64_t>(w, u.Width());
        } else {
            std::uint32_t sy;
            if (ShiftIndex(y, u.Dy(), u.Height(), sy)) {
                lo = std::clamp<std::int64_t>(-std::int64_t(u.Dx()), 0, w);
                hi = std::clamp<std::int64_t>(std::int64_t(u.Width()) - u.Dx(), lo, w);
                src = u.Rows()[sy];
            }
        }
        std::fill(out, out + lo, bg);
        if constexpr (U::kind == SamplerKind::Background)
            std::fill(out + lo, out + hi, u.Colour());
        else if (hi > lo)
            std::memcpy(out + lo, src + (lo + u.Dx()), std::size_t(hi - lo) * sizeof(Pixel));
        std::fill(out + hi, out + w, bg);
    }
}

// Rows [y0, y1) of the output, on copies of the samplers. Each row starts its
// samplers afresh, mask first, then underlay, then overlay.
template <class Family, class U, class O, class Op, class M>
void MergeRows(const MergeContext& ctx, U u, O o, Op op, M m, std::uint32_t y0, std::uint32_t y1)
{
    const MergeDetails& d = ctx.details;
    const std::uint32_t w = ctx.output.width;
    float bg[4];
    for (int i = 0; i < 4; ++i)
        bg[i] = Bytes(d.background)[i];
    for (std::uint32_t y = y0; y < y1; ++y) {
        m.RowStart(y);
        u.RowStart(y);
        o.RowStart(y);
        Pixel* out = ctx.output.rows[y];
        for (std::uint32_t x = 0; x < w; ++x) {
            out[x] = PixelRule<Family>(d, bg, u, o, op, m, x, y);
            m.Advance();
            u.Advance();
            o.Advance();
        }
    }
}

} // namespace detail

namespace vec {
// True when the vector rows compose this frame: the options and the machine
// allow them, every layer's sampler has a vector form and the frame lies
// within its limits (merge_vector.h).
template <class Family, class U, class O, class Op, class M>
bool Usable(const MergeContext& ctx, const U& u, const O& o, Op op, const M& m);
// Rows [y0, y1) of the output, byte for byte as detail::MergeRows.
template <class Family, class U, class O, class Op, class M>
void Rows(const MergeContext& ctx, const U& u, const O& o, Op op, const M& m, std::uint32_t y0, std::uint32_t y1);
} // namespace vec

// The kernel: every pixel of the output is written once; an output without
// pixels is left untouched.
template <class Family, class U, class O, class Op, class M>
void MergeKernel(const MergeContext& ctx, U u, O o, Op op, M m)
{
    if (KernelHook hook = GetKernelHook())
        hook(KernelChoice{Family::kAlpha, U::kind,
                          std::is_same_v<O, NoOverlay> ? OpacityKind::None : kOpacityKind<Op>, O::kind, M::kind});
    if (ctx.output.width == 0 || ctx.output.height == 0)
        return;
    if constexpr (std::is_same_v<O, NoOverlay> && std::is_same_v<M, NoMask> &&
                  (U::kind == SamplerKind::Shift || U::kind == SamplerKind::Background)) {
        if (ctx.options.vector)
            return ctx.ForBands([&](std::uint32_t y0, std::uint32_t y1) { detail::CopyRows(ctx, u, y0, y1); });
    }
    if (vec::Usable<Family>(ctx, u, o, op, m))
        return ctx.ForBands([&](std::uint32_t y0, std::uint32_t y1) { vec::Rows<Family>(ctx, u, o, op, m, y0, y1); });
    ctx.ForBands([&](std::uint32_t y0, std::uint32_t y1) { detail::MergeRows<Family>(ctx, u, o, op, m, y0, y1); });
}

} // namespace merge

// The vector rows that MergeKernel runs where they apply.
#include "sv/merge/merge_vector.h"

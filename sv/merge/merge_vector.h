#pragma once
// The vector rows of the merge kernel (AVX2, chosen at run time): the pixel
// rule of merge_kernel.h for four pixels at a time, each channel of the four
// in one register of doubles, with the same IEEE operations in the same order
// as the scalar template, lane by lane, so that every byte is the same. No
// fused multiply-add (the build contracts nothing) and no reassociation.
//
// The source positions of the nearest and bilinear samplers walk a row by one
// single-precision rounding per column, a chain that cannot be split along
// the row. Most of a row, though, falls into a few runs along which the walk
// is an arithmetic progression of floats (position_runs.h): the positions
// of four rows at once, one row per lane, are found and written run by run
// into a small scratch buffer, from which the pixels take them; where the
// runs would be too many, the chain runs instead, for the same four rows at
// once. Inside and
// outside are decided per lane from those positions (a non-finite position is
// outside, as in the scalar reads). The pixels the vector step does not take
// (the last columns of a row whose width is no multiple of four, mask reads
// that would touch the last bytes of the mask's block) go through the scalar
// rule with the samplers placed at the same positions. Frames outside the
// limits (offsets beyond 32 bits, sources of 2^22 pixels a side or more,
// opacities outside [0, 1], samplers without a vector form) are left to the
// scalar template whole.
//
// What the processor spends most on here is conversion (one unit, one
// operation a cycle) and long chains of dependent operations. So the
// positional tests, indices and bilinear weights run in single precision
// where that is exact, bytes become doubles through the bits of 2^52 rather
// than by conversion, and where a layer reads through positions a row's
// steps of four pixels go through each part (mask, overlay, underlay, blend)
// in turn, so that independent steps overlap.

#include "sv/merge/merge_kernel.h"
#include "sv/merge/merge_settled.h"
#include "sv/merge/position_runs.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

// The whole block is compiled for AVX2 (each compiler has its own spelling);
// it only runs where the processor reports it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Everything here works on registers passed between small functions, which
// must all be inlined into the row loop.
#define SV_LANES inline __attribute__((always_inline))

// The parts, each in its own file, in the order they build on one another;
// the row drivers below put them together.
#include "sv/merge/vector_lanes.h"
#include "sv/merge/vector_geometry.h"
#include "sv/merge/vector_layers.h"
#include "sv/merge/vector_settle_limits.h"
#include "sv/merge/vector_mask_layers.h"
#include "sv/merge/vector_pixels.h"
#include "sv/merge/vector_lone_pixel.h"
#include "sv/merge/vector_settled.h"
#include "sv/merge/vector_walk.h"

namespace merge::vec {

template <class S>
inline constexpr bool kPositional = std::is_base_of_v<SourcePosition, S>;

template <class S>
SV_LANES void PlaceAt(S& s, const float* xs, const float* ys, std::size_t j)
{
    if constexpr (kPositional<S>)
        s.Place(xs[j], ys[j]);
}

// Whether the combination has a vector form at all: every sampler, the blend,
// the byte rule, and an underlay read by the plain rule.
template <class Family, class U, class O, class M>
constexpr bool Supported()
{
    if constexpr (!Layer<U>::kVector || !Layer<O>::kVector || !Layer<M>::kVector ||
                  !std::is_same_v<typename Family::Blend, StandardBlend> || !requires { Family::kByteRule; })
        return false;
    else
        return std::is_same_v<typename Layer<U>::ReadRule, PlainRule>;
}

} // namespace merge::vec

#include "sv/merge/merge_settled_bilinear.h"

namespace merge::vec {

// The pixels set in lone (bit j % 64 of word j / 64 for chunk column j) of
// row y's chunk at column cx, one by one (LonePixel): the overlay's reads
// from its footprints f, found for the chunk row's groups, the underlay's
// and the mask's on the samplers u and m that the scalar rule takes; a
// function of its own, called at most once a chunk row, so that the row
// loop's code stays as it is.
template <class Family, class LU, class LO, class LM, class U, class M, class Op>
__attribute__((noinline)) void LonePixels(const MergeDetails& d, const LU& lu, const LO& lo, const LM& lm, U& u, M& m,
                                          const RowPositions& pu, const RowPositions& pm, Op op, std::uint32_t cx,
                                          std::uint32_t y, Pixel* out, const std::uint64_t* lone,
                                          const settled::ChunkFootprints& f)
{
    constexpr bool kMask = !std::is_same_v<M, NoMask>;
    // Called where only whole steps are composed again too, with nothing
    // to do then.
    static_assert(kChunk / 64 == 4);
    if ((lone[0] | lone[1] | lone[2] | lone[3]) == 0)
        return;
    const LoneColours colours = MakeLoneColours(d);
    for (std::uint32_t q = 0; q < kChunk / 64; ++q)
        for (std::uint64_t b = lone[q]; b; b &= b - 1) {
            const std::size_t j = 64 * q + static_cast<std::size_t>(__builtin_ctzll(b));
            const std::uint32_t x = cx + static_cast<std::uint32_t>(j);
            float t = 0.0f;
            if constexpr (kMask)
                t = TintWeightOne(d, lm, m, pm, j, x, y);
            out[x] = LonePixel<Family, kMask, typename LO::ReadRule>(colours, ReadOne(lu, u, pu, j),
                                                                    FootprintRead(lo, f, j), op, t);
        }
}

template <class Family, class U, class O, class Op, class M>
SV_LANES void RowsBody(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0,
                       std::uint32_t y1)
{
    const MergeDetails& d = ctx.details;
    const std::uint32_t w = ctx.output.width;
    const Constants k = MakeConstants(d);
    const settled::Colours colours = settled::MakeColours(d);
    const auto vop = OpacityLanes(op);
    float bg[4];
    for (int i = 0; i < 4; ++i)
        bg[i] = Bytes(d.background)[i];
    // Copies for the pixels left to the scalar rule.
    U u = u0;
    O o = o0;
    M m = m0;
    Layer<U> lu(u0, w);
    Layer<O> lo(o0, w);
    Layer<M> lm(m0, w);
    if constexpr (requires { lm.SetDetails(d); })
        lm.SetDetails(d);
    // Scratch positions: [sampler: underlay, overlay, mask][x, y][row][column].
    alignas(32) float pos[3][2][4][kStride];
    KeptRows kept;
    // A bilinear underlay under a bilinear overlay settles in single
    // precision where it can (merge_settled_bilinear.h).
    constexpr bool kSettledBilinear = settled::kApplies<Layer<U>, Layer<O>>;
    // With an overlay or a mask and no pixel layer read through positions,
    // step by step; otherwise a row's steps in passes.
    constexpr bool kPointSteps = !Layer<U>::kPositional && !Layer<O>::kPositional &&
                                 (!std::is_same_v<O, NoOverlay> || !std::is_same_v<M, NoMask>);
    Step steps[kPointSteps ? 1 : kSteps];
    // A shifted underlay's rows of its own where the source has none
    // (Layer<ShiftSampler>::Pad): the background, and the edges.
    std::vector<Pixel> padRows;
    if constexpr (kPointSteps && requires { lu.Pad(nullptr, nullptr); }) {
        padRows.assign(2 * std::size_t(w), d.background);
        lu.Pad(padRows.data(), padRows.data() + w);
    }
    // Steps taken side by side where every point read is inside.
    constexpr int kPair = 2;
    // Groups of eight pixels taken side by side on the settled path.
    constexpr int kSettled = 2;
    const bool settle = ctx.options.settle;
    const SettledConstants sk = MakeSettledConstants(d, op);
    const auto fop = FloatOpacity(op);
    SettleThrottle throttle;
    ChunkThrottle chunkThrottle;
    // A shifted mask's lanes to tint, one byte a column of a chunk row.
    alignas(32) std::int8_t tintLanes[kPointChunk + 40];
    // Rows are taken four at a time, chunk by chunk, for the walks of the
    // layers read through positions. Without such a layer, one at a time:
    // then every source and the output are read and written straight along
    // their rows, which the processor's prefetch follows far better than
    // four rows' chunks in turn (a fifth less time for shifted layers).
    constexpr std::uint32_t kGroupRows = kPositional<U> || kPositional<O> || kPositional<M> ? 4 : 1;
    // Where no layer reads positions there are none to hold, and a chunk
    // takes a whole row up to kPointChunk columns.
    constexpr std::uint32_t kCols = kGroupRows == 1 && kPointSteps ? kPointChunk : kChunk;
    for (std::uint32_t yg = y0; yg < y1; yg += kGroupRows) {
        const std::uint32_t rows = std::min<std::uint32_t>(kGroupRows, y1 - yg);
        Coordinate coords[6];
        // Each sampler's two coordinates among them (none: the sampler reads
        // no positions).
        const Coordinate* of[3] = {};
        int n = 0;
        if constexpr (kPositional<U>) {
            StartRows(u0, yg, rows, &pos[0][0][0][0], &pos[0][1][0][0], coords + n);
            of[0] = coords + n;
            n += 2;
        }
        if constexpr (kPositional<O>) {
            StartRows(o0, yg, rows, &pos[1][0][0][0], &pos[1][1][0][0], coords + n);
            of[1] = coords + n;
            n += 2;
        }
        if constexpr (kPositional<M>) {
            StartRows(m0, yg, rows, &pos[2][0][0][0], &pos[2][1][0][0], coords + n);
            of[2] = coords + n;
            n += 2;
        }
        kept.Start(coords, n, w);
        for (std::uint32_t cx = 0; cx < w; cx += kCols) {
            const std::uint32_t cw = std::min(kCols, w - cx);
            ChunkPositions(coords, n, cx, cw);
            kept.Chunk(coords, n, cx, cw);
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t y = yg + r;
                Pixel* out = ctx.output.rows[y];
                const auto rowOf = [&](int i) {
                    return of[i] ? RowPositions{ScratchRow(of[i][0], r), ScratchRow(of[i][1], r), cw, cx / kCols}
                                 : RowPositions{};
                };
                const RowPositions pu = rowOf(0), po = rowOf(1), pm = rowOf(2);
                lu.Row(y, pu);
                lo.Row(y, po);
                lm.Row(y, pm);
                auto scalar = [&](std::size_t j) {
                    PlaceAt(u, pu.x, pu.y, j);
                    PlaceAt(o, po.x, po.y, j);
                    PlaceAt(m, pm.x, pm.y, j);
                    const std::uint32_t x = cx + static_cast<std::uint32_t>(j);
                    out[x] = detail::PixelRule<Family>(d, bg, u, o, op, m, x, y);
                };
                const std::uint32_t n4 = cw / 4;
                if constexpr (kPointSteps) {
                    // The steps [i0, i1) lie where the underlay and the mask
                    // read inside; of those, [s0, s1) where the overlay does
                    // too, and outside [t0, t1) where it reads outside (a
                    // shifted layer is inside on one interval of a row, or
                    // nowhere).
                    std::int64_t a = cx, b = std::int64_t(cx) + 4 * n4;
                    lu.Interior(a, b);
                    lm.Interior(a, b);
                    if constexpr (requires { lm.ExpandTint(a, b, true, tintLanes); })
                        lm.ExpandTint(a, b, d.inverse, tintLanes);
                    std::int64_t oa = a, ob = b;
                    lo.Interior(oa, ob);
                    const auto up = [&](std::int64_t p) { return static_cast<std::uint32_t>((p - cx + 3) / 4); };
                    const auto down = [&](std::int64_t p) { return static_cast<std::uint32_t>((p - cx) / 4); };
                    std::uint32_t i0 = n4, i1 = n4, t0 = n4, t1 = n4, s0 = n4, s1 = n4;
                    if (b - a >= 4) {
                        i0 = up(a);
                        i1 = down(b);
                        if (ob > oa) {
                            t0 = std::clamp(down(oa), i0, i1);
                            t1 = std::clamp(up(ob), t0, i1);
                            s0 = std::clamp(up(oa), t0, t1);
                            s1 = std::clamp(down(ob), s0, t1);
                        } else {
                            t0 = t1 = s0 = s1 = i1;
                        }
                    }
                    // The steps [from, to) with the underlay read through ul.
                    const auto span = [&](const Layer<U>& ul, std::uint32_t from, std::uint32_t to)
                                          __attribute__((always_inline)) {
                        const auto in = [&](std::uint32_t e) { return std::clamp(e, from, to); };
                        const auto step = [&](auto inside, std::uint32_t s) {
                            if (!PointPixels4<Family, decltype(inside)::value>(k, ul, lo, vop, lm, cx + 4 * s, 4 * s,
                                                                               out))
                                for (std::size_t i = 4 * s; i < 4 * s + 4; ++i)
                                    scalar(i);
                        };
                        // A step inside for the underlay and the mask where the
                        // overlay reads outside: the underlay as it is, tinted.
                        const auto bare = [&](std::uint32_t s) {
                            if (!PointPixels4<Family, true>(k, ul, Layer<NoOverlay>(NoOverlay{}, 0), vop, lm,
                                                            cx + 4 * s, 4 * s, out))
                                for (std::size_t i = 4 * s; i < 4 * s + 4; ++i)
                                    scalar(i);
                        };
                        const auto pair = [&](std::uint32_t s) __attribute__((always_inline)) {
                            if (!PointPixelsInside<Family, kPair>(k, ul, lo, vop, lm, cx + 4 * s, 4 * s, out))
                                for (std::size_t i = 4 * s; i < 4 * (s + kPair); ++i)
                                    scalar(i);
                        };
                        // Groups of 2 kSettled steps from sp on, before last,
                        // on the settled path; with kOverlay false where the
                        // overlay reads outside. Inlined: out of line the
                        // loop loses RowsAvx2Point's scheduling (straight
                        // families 12% slower where GCC took it out).
                        const auto settled = [&](auto overlay, std::uint32_t sp, std::uint32_t last)
                                                 __attribute__((always_inline)) {
                            constexpr bool kWith = decltype(overlay)::value;
                            if (!settle)
                                return sp;
                            // A group whose halves are left open, and one the
                            // throttle passes by, through the exact rows.
                            const auto exact = [&](std::uint32_t s) { step(std::bool_constant<kWith>{}, s); };
                            const auto coarse = [&](std::uint32_t s) __attribute__((always_inline)) {
                                for (std::uint32_t h = 0; h < 2 * kSettled; h += kPair)
                                    if constexpr (kWith)
                                        pair(s + h);
                                    else
                                        for (std::uint32_t e = 0; e < kPair; ++e)
                                            step(std::false_type{}, s + h + e);
                            };
                            // On copies of the layers that read without
                            // positions, which the stores cannot touch, so
                            // that their fields stay in registers.
                            const Layer<U> u8 = ul;
                            const Layer<O> o8 = lo;
                            if constexpr (Layer<M>::kPositional) {
                                return SettledGroups<Family, kSettled, kWith>(k, sk, u8, o8, fop, lm, cx, sp, last,
                                                                              out, throttle, exact, coarse);
                            } else {
                                const Layer<M> m8 = lm;
                                return SettledGroups<Family, kSettled, kWith>(k, sk, u8, o8, fop, m8, cx, sp, last,
                                                                              out, throttle, exact, coarse);
                            }
                        };
                        std::uint32_t s = from;
                        for (; s < in(i0); ++s)
                            step(std::false_type{}, s);
                        for (s = settled(std::false_type{}, s, in(t0)); s < in(t0); ++s)
                            bare(s);
                        for (; s < in(s0); ++s)
                            step(std::false_type{}, s);
                        for (s = settled(std::true_type{}, s, in(s1)); s + kPair <= in(s1); s += kPair)
                            pair(s);
                        for (; s < in(s1); ++s)
                            step(std::true_type{}, s);
                        for (; s < in(t1); ++s)
                            step(std::false_type{}, s);
                        for (s = settled(std::false_type{}, s, in(i1)); s < in(i1); ++s)
                            bare(s);
                        for (; s < to; ++s)
                            step(std::false_type{}, s);
                    };
                    if constexpr (requires { lu.Edges(); }) {
                        // A padded underlay: its own row on the steps Own
                        // leaves, its edges on the others (none, mostly).
                        std::int64_t e0 = cx, e1 = std::int64_t(cx) + 4 * n4;
                        lu.Own(e0, e1);
                        const Layer<U> edges = lu.Edges();
                        const Layer<U>* under[3] = {&edges, &lu, &edges};
                        const std::uint32_t cut[4] = {0, down(e0), down(e1), n4};
                        for (int p = 0; p < 3; ++p)
                            if (cut[p + 1] > cut[p])
                                span(*under[p], cut[p], cut[p + 1]);
                    } else {
                        span(lu, 0, n4);
                    }
                } else if (kSettledBilinear && settle && chunkThrottle.Tries(cx)) {
                    if constexpr (kSettledBilinear) {
                        // What the single-precision rows do not settle: the
                        // steps (bit s for step s) by the exact rows' parts,
                        // in passes over them as RowSteps takes its steps,
                        // and the lone pixels (bit j % 64 of word j / 64) one
                        // by one, their overlay reads from the footprints of
                        // the groups (feet).
                        auto exact = [&](std::uint64_t redo, const std::uint64_t* lone,
                                         const settled::ChunkFootprints& feet) {
                            constexpr bool kMask = !std::is_same_v<M, NoMask>;
                            const auto each = [redo](auto&& f) __attribute__((always_inline)) {
                                for (std::uint64_t b = redo; b; b &= b - 1)
                                    f(static_cast<std::uint32_t>(__builtin_ctzll(b)));
                            };
                            each([&](std::uint32_t s) {
                                steps[s].edge = false;
                                if constexpr (kMask)
                                    MaskPart(k, lm, cx, s, steps[s]);
                            });
                            each([&](std::uint32_t s) { OverlayPart(lo, cx, s, steps[s]); });
                            each([&](std::uint32_t s) { UnderlayPart<true, kMask>(lu, k, cx, s, steps[s]); });
                            each([&](std::uint32_t s) {
                                if (steps[s].edge)
                                    for (std::size_t i = 4 * s; i < 4 * s + 4; ++i)
                                        scalar(i);
                                else
                                    BlendPart<Family, true, kMask, Layer<U>, Layer<O>, Layer<M>>(k, vop, steps[s],
                                                                                                 out + cx + 4 * s);
                            });
                            LonePixels<Family>(d, lu, lo, lm, u, m, pu, pm, op, cx, y, out, lone, feet);
                        };
                        const std::uint32_t open =
                            settled::RowSteps<Family>(k, colours, lu, lo, op, lm, cx, n4, out, exact);
                        chunkThrottle.Tried(cx, open, n4);
                    }
                } else {
                    RowSteps<Family>(k, lu, lo, vop, lm, cx, n4, out, steps);
                    if constexpr (!std::is_same_v<M, NoMask>) {
                        // The steps a mask read sent to the scalar rule,
                        // found first by a loop that calls nothing (bit s
                        // for step s): what the scalar rule's calls clobber
                        // then weighs on the rare steps alone.
                        std::uint64_t edges = 0;
                        for (std::uint32_t s = 0; s < n4; ++s)
                            edges |= std::uint64_t(steps[s].edge) << s;
                        for (; edges != 0; edges &= edges - 1)
                            for (std::size_t i = 4 * std::size_t(std::countr_zero(edges)), e = i + 4; i < e; ++i)
                                scalar(i);
                    }
                }
                for (std::size_t j = 4 * n4; j < cw; ++j)
                    scalar(j);
            }
        }
        kept.Finish(n);
    }
}

template <class Family, class U, class O, class Op, class M>
void RowsAvx2(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0, std::uint32_t y1)
{
    RowsBody<Family>(ctx, u0, o0, op, m0, y0, y1);
}

// Rows of layers that all read without positions, step by step: each step is
// a long stretch of lanes whose chains are independent, and the processor
// looks for independent work only a short way ahead, so GCC orders them
// before register allocation too (with an eye on the registers it has),
// which interleaves the chains (settled shift rows about 8% faster; rows
// read through positions do not gain by it, the nearest ones lose some).
template <class Family, class U, class O, class Op, class M>
#if !defined(__clang__)
__attribute__((optimize("schedule-insns", "sched-pressure")))
#endif
void RowsAvx2Point(const MergeContext& ctx, const U& u0, const O& o0, Op op, const M& m0, std::uint32_t y0,
                   std::uint32_t y1)
{
    RowsBody<Family>(ctx, u0, o0, op, m0, y0, y1);
}

} // namespace merge::vec

#undef SV_LANES

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace merge::vec {

template <class Family, class U, class O, class Op, class M>
void Rows(const MergeContext& ctx, const U& u, const O& o, Op op, const M& m, std::uint32_t y0, std::uint32_t y1)
{
    if constexpr (Supported<Family, U, O, M>() && !kPositional<U> && !kPositional<O> && !kPositional<M>)
        RowsAvx2Point<Family>(ctx, u, o, op, m, y0, y1);
    else if constexpr (Supported<Family, U, O, M>())
        RowsAvx2<Family>(ctx, u, o, op, m, y0, y1);
    else
        detail::MergeRows<Family>(ctx, u, o, op, m, y0, y1);
}

template <class Family, class U, class O, class Op, class M>
bool Usable(const MergeContext& ctx, const U& u, const O& o, Op op, const M& m)
{
    if constexpr (!Supported<Family, U, O, M>()) {
        return false;
    } else {
        if (!ctx.options.vector || !VectorKernelsAvailable() || ctx.output.width < 4)
            return false;
        if constexpr (std::is_same_v<Op, Translucent>)
            if (!(op.value >= 0.0f && op.value <= 1.0f))
                return false;
        if constexpr (!std::is_same_v<M, NoMask>)
            if (!(ctx.details.maskOpacity >= 0.0f && ctx.details.maskOpacity <= 1.0f))
                return false;
        return Layer<U>::Check(u) && Layer<O>::Check(o) && Layer<M>::Check(m);
    }
}

} // namespace merge::vec

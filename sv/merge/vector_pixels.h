#pragma once
// The pixel rule of merge_kernel.h for four pixels at a time in doubles: the
// constants of a frame, tints, blends, and the steps of a row, part by part.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// --- the pixel rule for four pixels ------------------------------------------------------

// Per-frame values of the rule.
struct Constants {
    __m128i background; // four times
    __m128 bgFloat[4];  // its channels as single-precision values
    __m128i bgInt[4];   // and as 32-bit lanes
    D4 maskOpacity;
    D4 tint[4];         // mask colour channels
    // The tint of a one-bit mask, whose weight is the mask opacity wherever
    // it tints: the share kept and the colour's share of each channel.
    D4 pointKeep;
    D4 pointTint[4];
    D4 pointTintPixel;  // the same four, channel c in lane c
    bool inverse;
    D4 inverseLanes;    // all lanes set for the inverse tint, else none
};

SV_LANES Constants MakeConstants(const MergeDetails& d)
{
    Constants k;
    const std::uint8_t* b = Bytes(d.background);
    const std::uint8_t* t = Bytes(d.maskColour);
    std::uint32_t packed = 0;
    for (int c = 0; c < 4; ++c) {
        packed |= std::uint32_t(b[c]) << (8 * c);
        k.bgFloat[c] = _mm_set1_ps(b[c]);
        k.bgInt[c] = _mm_set1_epi32(b[c]);
        k.tint[c] = Splat(t[c]);
    }
    k.background = _mm_set1_epi32(static_cast<int>(packed));
    k.maskOpacity = Splat(static_cast<double>(d.maskOpacity));
    k.pointKeep = Splat(1.0 - static_cast<double>(d.maskOpacity));
    for (int c = 0; c < 4; ++c)
        k.pointTint[c] = _mm256_mul_pd(k.tint[c], k.maskOpacity);
    k.pointTintPixel = _mm256_mul_pd(_mm256_setr_pd(t[0], t[1], t[2], t[3]), k.maskOpacity);
    k.inverse = d.inverse;
    k.inverseLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(d.inverse ? -1 : 0));
    return k;
}

// detail::TintWeight lane by lane: the weight t and the lanes to tint.
SV_LANES D4 TintWeights(const Constants& k, D4 v, D4 in, D4& t)
{
    if (k.inverse) {
        t = Select(k.maskOpacity, ToFloat(_mm256_mul_pd(_mm256_sub_pd(Splat(1.0), v), k.maskOpacity)), in);
        const D4 out = _mm256_xor_pd(in, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
        return _mm256_or_pd(out, _mm256_cmp_pd(v, Splat(0.99), _CMP_NGE_UQ));
    }
    t = ToFloat(_mm256_mul_pd(v, k.maskOpacity));
    return _mm256_and_pd(in, _mm256_cmp_pd(v, Splat(0.01), _CMP_NLE_UQ));
}

// detail::TintWeight for a one-bit mask: the lanes to tint, each with the
// mask opacity as its weight (a set bit is 1.0, a clear one 0.0).
SV_LANES D4 PointTintLanes(const Constants& k, D4 set, D4 in)
{
    return _mm256_xor_pd(_mm256_and_pd(set, in), k.inverseLanes);
}

// detail::TintValues with the weight of every one-bit mask.
SV_LANES void PointTint(const Constants& k, D4 lanes, D4 c[4])
{
    // A mask's regions are mostly wider than a step: all four lanes alike.
    if (All(lanes)) {
        for (int i = 0; i < 4; ++i)
            c[i] = _mm256_add_pd(_mm256_mul_pd(c[i], k.pointKeep), k.pointTint[i]);
        return;
    }
    for (int i = 0; i < 4; ++i)
        c[i] = Select(c[i], _mm256_add_pd(_mm256_mul_pd(c[i], k.pointKeep), k.pointTint[i]), lanes);
}

// detail::TintValues on the lanes to tint.
SV_LANES void Tint(const Constants& k, D4 lanes, D4 t, D4 c[4])
{
    const D4 keep = _mm256_sub_pd(Splat(1.0), t);
    for (int i = 0; i < 4; ++i)
        c[i] = Select(c[i], _mm256_add_pd(_mm256_mul_pd(c[i], keep), _mm256_mul_pd(k.tint[i], t)), lanes);
}

// The opacity as the rows use it: a translucent one as doubles in lanes,
// converted once per band rather than at every step.
struct TranslucentLanes {
    D4 p;
};
SV_LANES TranslucentLanes OpacityLanes(Translucent op) { return {Splat(static_cast<double>(op.value))}; }
SV_LANES Opaque OpacityLanes(Opaque op) { return op; }

// StandardBlend::Composite, lane by lane.
SV_LANES void Blend(const D4 u[4], const D4 o[4], TranslucentLanes op, D4 c[4])
{
    const D4 p = op.p;
    const D4 a = _mm256_mul_pd(o[3], p);
    const D4 k = _mm256_mul_pd(_mm256_sub_pd(Splat(255.0), a), Splat(static_cast<double>(kInv255)));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_pd(_mm256_mul_pd(u[i], k), _mm256_mul_pd(o[i], p));
    c[3] = _mm256_add_pd(_mm256_mul_pd(u[3], k), a);
}
SV_LANES void Blend(const D4 u[4], const D4 o[4], Opaque, D4 c[4])
{
    const D4 k = _mm256_mul_pd(_mm256_sub_pd(Splat(255.0), o[3]), Splat(static_cast<double>(kInv255)));
    for (int i = 0; i < 3; ++i)
        c[i] = _mm256_add_pd(_mm256_mul_pd(u[i], k), o[i]);
    c[3] = _mm256_add_pd(_mm256_mul_pd(u[3], k), o[3]);
}

// Whether a layer reads bilinearly: the blended rows then pack without
// conversions.
template <class L>
inline constexpr bool kBilinearLayer = [] {
    if constexpr (requires { L::kBilinear; })
        return L::kBilinear;
    else
        return false;
}();

// What a step of four pixels keeps between its parts: the mask's lanes to
// tint and their weights (and whether the step must go through the scalar
// rule), the overlay's inside lanes and read, the underlay's reads. A
// bilinear read is kept as single-precision values (its one rounding), a
// point read as its four packed pixels.
struct Step {
    D4 lanes, t, oin;
    __m128 of[4], uf[4];
    __m128i uq[4];
    __m128i opx, upx;
    bool edge;
};


// The mask's lanes to tint and their weights for output pixels x ... x + 3
// (chunk index j); false when its read must go through the scalar rule.
// inside: the columns lie within the Interior of a mask read without
// positions.
template <class ML>
SV_LANES bool MaskLanes(const Constants& k, const ML& m, std::uint32_t x, std::size_t j, bool inside, D4& lanes,
                        D4& t)
{
    if constexpr (requires { m.UnitTint(0, lanes, t); })
        if (m.UnitTint(j, lanes, t))
            return true;
    D4 v, in;
    if constexpr (requires { m.TintLanes4(x); }) {
        if (inside) {
            lanes = m.TintLanes4(x);
            return true;
        }
    } else if constexpr (requires { m.FetchInside(x); }) {
        if (inside) {
            lanes = PointTintLanes(k, m.FetchInside(x), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
            return true;
        }
    }
    bool edge = false;
    in = m.Fetch(x, j, v, edge);
    if (edge)
        return false;
    if constexpr (ML::kPoint)
        lanes = PointTintLanes(k, v, in);
    else
        lanes = TintWeights(k, v, in, t);
    return true;
}

// The mask's part of step s (columns cx + 4 s ...).
template <class ML>
SV_LANES void MaskPart(const Constants& k, const ML& m, std::uint32_t cx, std::uint32_t s, Step& p)
{
    p.edge = !MaskLanes(k, m, cx + 4 * s, 4 * s, false, p.lanes, p.t);
}

template <class OL>
SV_LANES void OverlayPart(const OL& o, std::uint32_t cx, std::uint32_t s, Step& p)
{
    if constexpr (OL::kBilinear) {
        D4 sums[4];
        p.oin = o.template Sums<typename OL::ReadRule>(4 * s, sums);
        for (int c = 0; c < 4; ++c)
            p.of[c] = _mm256_cvtpd_ps(sums[c]);
    } else {
        p.oin = o.Fetch(cx + 4 * s, 4 * s, p.opx);
    }
}

// With a mask, lanes outside the overlay take the underlay's packed read,
// which for a point read is the float read; a bilinear underlay rounds only
// the sums its lanes need. Which reads a step has (1 float, 2 packed, 3 both).
template <bool kOverlay, bool kMask, class UL>
SV_LANES int UnderlayReads(D4 oin)
{
    if constexpr (!kOverlay)
        return 2;
    else if constexpr (!kMask || !UL::kBilinear)
        return 1;
    else
        return All(oin) ? 1 : None(oin) ? 2 : 3;
}

// The underlay's float read (uf) and packed read (uq) of step s, the
// background colour where the read is outside. The underlay reads by the
// plain rule, so a point read's two are the same bytes.
template <bool kFloat, bool kPacked, class UL>
SV_LANES void ReadUnderlay(const UL& u, const Constants& k, std::uint32_t cx, std::uint32_t s, Step& p)
{
    const std::uint32_t j = 4 * s;
    if constexpr (UL::kBilinear) {
        D4 sums[4];
        const __m128i in = Narrow(u.template Sums<PlainRule>(j, sums));
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                p.uf[c] = _mm_blendv_ps(k.bgFloat[c], _mm256_cvtpd_ps(sums[c]), _mm_castsi128_ps(in));
            if constexpr (kPacked)
                p.uq[c] = _mm_blendv_epi8(k.bgInt[c], RoundLanes<ByteRule::Wrap>(sums[c]), in);
        }
    } else {
        __m128i px;
        const D4 in = u.Fetch(cx + j, j, px);
        p.upx = _mm_blendv_epi8(k.background, px, Narrow(in));
    }
}
template <bool kOverlay, bool kMask, class UL>
SV_LANES void UnderlayPart(const UL& u, const Constants& k, std::uint32_t cx, std::uint32_t s, Step& p)
{
    switch (UnderlayReads<kOverlay, kMask, UL>(p.oin)) {
    case 1: ReadUnderlay<true, false>(u, k, cx, s, p); break;
    case 2: ReadUnderlay<false, true>(u, k, cx, s, p); break;
    default: ReadUnderlay<true, true>(u, k, cx, s, p); break;
    }
}
template <bool kFloat, bool kPacked, class UL>
SV_LANES void UnderlayValues(const Step& p, D4 f[4], D4 q[4])
{
    if constexpr (UL::kBilinear) {
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                f[c] = _mm256_cvtps_pd(p.uf[c]);
            if constexpr (kPacked)
                q[c] = _mm256_cvtepi32_pd(p.uq[c]);
        }
    } else {
        D4 v[4];
        Expand<PlainRule>(p.upx, v);
        for (int c = 0; c < 4; ++c) {
            if constexpr (kFloat)
                f[c] = v[c];
            if constexpr (kPacked)
                q[c] = v[c];
        }
    }
}

// The rest of detail::PixelRule for step s from its parts: the blend, the
// tint, the bytes.
template <class Family, bool kOverlay, bool kMask, class UL, class OL, class ML, class Op>
SV_LANES void BlendPart(const Constants& k, Op op, const Step& p, Pixel* at)
{
    D4 uf[4] = {}, uq[4] = {}, c[4];
    if constexpr (!kOverlay) {
        UnderlayValues<false, true, UL>(p, uf, uq);
        for (int i = 0; i < 4; ++i)
            c[i] = uq[i];
    } else {
        const D4 in = p.oin;
        switch (UnderlayReads<kOverlay, kMask, UL>(in)) {
        case 1:
            UnderlayValues<true, false, UL>(p, uf, uq);
            if constexpr (kMask && !UL::kBilinear)
                for (int i = 0; i < 4; ++i)
                    uq[i] = uf[i];
            break;
        case 2: UnderlayValues<false, true, UL>(p, uf, uq); break;
        default: UnderlayValues<true, true, UL>(p, uf, uq); break;
        }
        if (None(in)) {
            for (int i = 0; i < 4; ++i)
                c[i] = kMask ? uq[i] : uf[i];
        } else {
            D4 of[4];
            if constexpr (OL::kBilinear)
                for (int i = 0; i < 4; ++i)
                    of[i] = _mm256_cvtps_pd(p.of[i]);
            else
                ExpandPoint<typename OL::ReadRule>(p.opx, of);
            D4 b[4];
            Blend(uf, of, op, b);
            if (All(in)) {
                for (int i = 0; i < 4; ++i)
                    c[i] = b[i];
            } else {
                for (int i = 0; i < 4; ++i)
                    c[i] = Select(kMask ? uq[i] : uf[i], b[i], in);
            }
        }
    }
    if constexpr (kMask)
        if (!None(p.lanes)) {
            if constexpr (ML::kPoint)
                PointTint(k, p.lanes, c);
            else
                Tint(k, p.lanes, p.t, c);
        }
    if constexpr (kBilinearLayer<UL> || kBilinearLayer<OL>)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Pack<Family::kByteRule>(c));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), PackConverted<Family::kByteRule>(c));
}

// detail::PixelRule for the columns [cx, cx + 4 steps) of one row: the
// underlay alone step by step; otherwise (a layer reads through positions)
// in passes over the steps (the mask, the overlay, the underlay, then the
// blend), so that the steps of a pass, independent of each other, overlap in
// the processor. Steps whose mask read must go through the scalar rule are
// marked (edge) and left unwritten.
template <class Family, class UL, class OL, class Op, class ML>
SV_LANES void RowSteps(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t cx,
                       std::uint32_t steps, Pixel* out, Step* p)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    if constexpr (!kOverlay && !kMask) {
        // The underlay's packed read, the background outside.
        for (std::uint32_t s = 0; s < steps; ++s) {
            const std::uint32_t j = 4 * s;
            __m128i px;
            D4 in;
            if constexpr (UL::kBilinear) {
                D4 sums[4];
                in = u.template Sums<PlainRule>(j, sums);
                px = PackConverted<ByteRule::Wrap>(sums);
            } else {
                in = u.Fetch(cx + j, j, px);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + cx + j), _mm_blendv_epi8(k.background, px, Narrow(in)));
        }
    } else {
        if constexpr (kMask)
            for (std::uint32_t s = 0; s < steps; ++s)
                MaskPart(k, m, cx, s, p[s]);
        if constexpr (kOverlay)
            for (std::uint32_t s = 0; s < steps; ++s)
                OverlayPart(o, cx, s, p[s]);
        for (std::uint32_t s = 0; s < steps; ++s)
            UnderlayPart<kOverlay, kMask>(u, k, cx, s, p[s]);
        for (std::uint32_t s = 0; s < steps; ++s)
            if (!kMask || !p[s].edge)
                BlendPart<Family, kOverlay, kMask, UL, OL, ML>(k, op, p[s], out + cx + 4 * s);
    }
}

// detail::PixelRule for output pixels x ... x + 3 (chunk index j) where no
// pixel layer reads through positions: read, blended, tinted and stored in
// one go, with no Step kept between parts and no edge flags for a later
// pass. The passes pay only where position reads overlap; here their extra
// bookkeeping made the steps slower. False, with nothing written, when the
// mask read must go through the scalar rule. kInside: the columns lie where
// every layer that reads without positions reads inside (its Interior), so
// those reads need no tests.
template <class Family, bool kInside, class UL, class OL, class Op, class ML>
SV_LANES bool PointPixels4(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t x,
                           std::size_t j, Pixel* out)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    const D4 all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    D4 lanes, t;
    if constexpr (kMask) {
        if (!MaskLanes(k, m, x, j, kInside, lanes, t))
            return false;
    }
    // The underlay's point read: its float and packed reads are the same.
    D4 uv[4], c[4];
    if constexpr (kInside) {
        Expand<PlainRule>(u.FetchInside(x), uv);
    } else {
        __m128i upx;
        const D4 uin = u.Fetch(x, j, upx);
        Expand<PlainRule>(_mm_blendv_epi8(k.background, upx, Narrow(uin)), uv);
    }
    for (int i = 0; i < 4; ++i)
        c[i] = uv[i];
    if constexpr (kOverlay) {
        __m128i opx;
        D4 in;
        if constexpr (kInside) {
            opx = o.FetchInside(x);
            in = all;
        } else {
            in = o.Fetch(x, j, opx);
        }
        if (kInside || !None(in)) {
            D4 of[4], b[4];
            ExpandPoint<typename OL::ReadRule>(opx, of);
            Blend(uv, of, op, b);
            if (kInside || All(in)) {
                for (int i = 0; i < 4; ++i)
                    c[i] = b[i];
            } else {
                for (int i = 0; i < 4; ++i)
                    c[i] = Select(uv[i], b[i], in);
            }
        }
    }
    if constexpr (kMask)
        if (!None(lanes)) {
            if constexpr (ML::kPoint)
                PointTint(k, lanes, c);
            else
                Tint(k, lanes, t, c);
        }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), PackConverted<Family::kByteRule>(c));
    return true;
}

// PointPixels4 for N steps of four pixels, from columns xs[0] ... xs[N - 1]
// on (chunk column cx), all where every layer that reads without positions
// reads inside, each part done for every step before the next part. One
// step is a chain of some forty dependent operations (read, widen, blend,
// tint, round, pack), longer than the stretch of the program in which the
// processor looks for independent work, so steps taken one after the other
// hardly overlap; taken side by side they do. False, with nothing written,
// when a mask read must go through the scalar rule.
template <class Family, int N, class UL, class OL, class Op, class ML>
SV_LANES bool PointPixelsAt(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t cx,
                            const std::uint32_t xs[N], Pixel* out)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    D4 lanes[N], t[N];
    if constexpr (kMask)
        for (int h = 0; h < N; ++h)
            if (!MaskLanes(k, m, xs[h], xs[h] - cx, true, lanes[h], t[h]))
                return false;
    D4 c[N][4];
    for (int h = 0; h < N; ++h)
        Expand<PlainRule>(u.FetchInside(xs[h]), c[h]);
    if constexpr (kOverlay) {
        D4 of[N][4], b[N][4];
        for (int h = 0; h < N; ++h)
            ExpandPoint<typename OL::ReadRule>(o.FetchInside(xs[h]), of[h]);
        for (int h = 0; h < N; ++h)
            Blend(c[h], of[h], op, b[h]);
        for (int h = 0; h < N; ++h)
            for (int i = 0; i < 4; ++i)
                c[h][i] = b[h][i];
    }
    if constexpr (kMask)
        for (int h = 0; h < N; ++h)
            if (!None(lanes[h])) {
                if constexpr (ML::kPoint)
                    PointTint(k, lanes[h], c[h]);
                else
                    Tint(k, lanes[h], t[h], c[h]);
            }
    for (int h = 0; h < N; ++h)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + xs[h]), PackConverted<Family::kByteRule>(c[h]));
    return true;
}

// --- one pixel, its four channels in the lanes of one register ---------------------------
//
// The rule of PointPixelsAt for a lone pixel, as the settled groups leave
// most of those they leave open: lane c computes channel c. The blend's
// alpha, U3 k + a with a = O3 p, is the colours' U k + O p with O3 for O,
// and every other step treats the channels alike, so each lane takes the
// template's operations on its channel in its order, and the bytes are its
// bytes, for well under half the work of the pixel's whole step of four.

// ExpandPoint of the pixel in the low bytes of px, channel c in lane c.
template <class Rule>
SV_LANES D4 ExpandPointOne(__m128i px)
{
    const __m128i b = _mm_cvtepu8_epi32(px);
    if constexpr (!Rule::kPremultiply && !Rule::kInvertAlpha) {
        return _mm256_cvtepi32_pd(b);
    } else {
        __m128i a = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 3, 3, 3));
        if constexpr (Rule::kInvertAlpha)
            a = _mm_sub_epi32(_mm_set1_epi32(255), a);
        if constexpr (Rule::kPremultiply) {
            const __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(_mm_mullo_epi32(b, a)), _mm_set1_ps(kInv255));
            return _mm256_blend_pd(_mm256_cvtps_pd(c), _mm256_cvtepi32_pd(a), 0x8);
        } else {
            return _mm256_cvtepi32_pd(_mm_blend_epi32(b, a, 0x8));
        }
    }
}

// StandardBlend::Composite of one pixel.
SV_LANES D4 BlendOne(D4 u, D4 o, TranslucentLanes op)
{
    const D4 ap = _mm256_mul_pd(o, op.p); // lane 3: a = O3 p
    const D4 a = _mm256_permute4x64_pd(ap, _MM_SHUFFLE(3, 3, 3, 3));
    const D4 k = _mm256_mul_pd(_mm256_sub_pd(Splat(255.0), a), Splat(static_cast<double>(kInv255)));
    return _mm256_add_pd(_mm256_mul_pd(u, k), ap);
}
SV_LANES D4 BlendOne(D4 u, D4 o, Opaque)
{
    const D4 a = _mm256_permute4x64_pd(o, _MM_SHUFFLE(3, 3, 3, 3));
    const D4 k = _mm256_mul_pd(_mm256_sub_pd(Splat(255.0), a), Splat(static_cast<double>(kInv255)));
    return _mm256_add_pd(_mm256_mul_pd(u, k), o);
}

// PackConverted of one pixel: its four bytes.
template <ByteRule R>
SV_LANES int PackOne(D4 c)
{
    const __m128i n = Truncated<R>(c);
    const __m128i w = _mm_packus_epi32(n, n);
    return _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
}

// Whether PointPixelsOneAt takes the mask: none, or one whose tint lanes
// are laid out column by column (Layer<MaskShiftSampler>).
template <class ML>
inline constexpr bool kTintsOnePixel =
    std::is_same_v<ML, Layer<NoMask>> || requires(const ML& m) { m.TintLane1(0u); };

// PointPixelsAt for N single pixels at columns xs[0] ... xs[N - 1], side by
// side (one pixel's chain is some thirty dependent operations), all inside.
template <class Family, int N, class UL, class OL, class Op, class ML>
SV_LANES void PointPixelsOneAt(const Constants& k, const UL& u, const OL& o, Op op, const ML& m,
                               const std::uint32_t xs[N], Pixel* out)
{
    constexpr bool kOverlay = !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    static_assert(kTintsOnePixel<ML>);
    D4 c[N];
    for (int h = 0; h < N; ++h)
        c[h] = ExpandPointOne<PlainRule>(u.PixelInside(xs[h]));
    if constexpr (kOverlay)
        for (int h = 0; h < N; ++h)
            c[h] = BlendOne(c[h], ExpandPointOne<typename OL::ReadRule>(o.PixelInside(xs[h])), op);
    if constexpr (kMask)
        for (int h = 0; h < N; ++h)
            c[h] = Select(c[h], _mm256_add_pd(_mm256_mul_pd(c[h], k.pointKeep), k.pointTintPixel), m.TintLane1(xs[h]));
    for (int h = 0; h < N; ++h) {
        const int word = PackOne<Family::kByteRule>(c[h]);
        std::memcpy(out + xs[h], &word, 4);
    }
}

// PointPixelsAt for the N steps side by side from x on (chunk index j).
template <class Family, int N, class UL, class OL, class Op, class ML>
SV_LANES bool PointPixelsInside(const Constants& k, const UL& u, const OL& o, Op op, const ML& m, std::uint32_t x,
                                std::size_t j, Pixel* out)
{
    std::uint32_t xs[N];
    for (int h = 0; h < N; ++h)
        xs[h] = x + 4 * h;
    return PointPixelsAt<Family, N>(k, u, o, op, m, x - static_cast<std::uint32_t>(j), xs, out);
}

} // namespace merge::vec

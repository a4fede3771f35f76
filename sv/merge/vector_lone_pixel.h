#pragma once
// The pixel rule of merge_kernel.h for one pixel of a bilinear underlay under
// a bilinear overlay, its four channels in the four lanes of one register of
// doubles: for the pixels the settled rows leave open one at a time (nearly
// all of those they leave open), where composing their whole step of four
// again through the exact rows' passes costs nearly twice as much.
//
// The neighbours, the weights and the mask's tint weight are the template's
// own (its samplers' Quad and TintWeight at the pixel, as found); the sums,
// the blend, the tint and the bytes are its expressions in its order, lane c
// computing channel c. The alpha's blend, U3 k + a with a = O3 p, is the
// colour channels' U k + O p with O3 in place of O, and every other step
// treats the four channels alike, so the lanes take the same operations as
// the template's channels, and the bytes are its bytes.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// Rule::Expand of one pixel, channel c in lane c: the bytes as values, the
// alpha turned round where the rule says so (255 - a, exact), and colour
// premultiplied as (c a) (1/255), the product c a of two whole numbers below
// 2^8 exact in double, as the template's integer product converted is.
template <class Rule>
SV_LANES D4 ExpandOne(const Pixel& p)
{
    int word;
    std::memcpy(&word, &p, 4);
    const D4 v = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
    if constexpr (!Rule::kInvertAlpha && !Rule::kPremultiply) {
        return v;
    } else {
        D4 a = _mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 3, 3, 3));
        if constexpr (Rule::kInvertAlpha)
            a = _mm256_sub_pd(Splat(255.0), a);
        if constexpr (Rule::kPremultiply)
            return _mm256_blend_pd(_mm256_mul_pd(_mm256_mul_pd(v, a), Splat(static_cast<double>(kInv255))), a, 0x8);
        else
            return _mm256_blend_pd(v, a, 0x8);
    }
}

// A bilinear read's double sum (((v0 w0 + v1 w1) + v2 w2) + v3 w3) of the
// rule's values of the four neighbours: top[0], top[1], bottom[0], bottom[1].
template <class Rule>
SV_LANES D4 QuadSumOne(const Pixel* top, const Pixel* bottom, const D4 w[4])
{
    const Pixel* const p[4] = {top, top + 1, bottom, bottom + 1};
    D4 s = _mm256_mul_pd(ExpandOne<Rule>(*p[0]), w[0]);
    for (int k = 1; k < 4; ++k)
        s = _mm256_add_pd(s, _mm256_mul_pd(ExpandOne<Rule>(*p[k]), w[k]));
    return s;
}

// StandardBlend::Composite of one pixel (BlendOne of vector_pixels.h, at
// full opacity there too).
SV_LANES D4 BlendOne(D4 u, D4 o, Translucent op) { return BlendOne(u, o, OpacityLanes(op)); }

// detail::TintValues of one pixel: colour holds the mask colour's bytes.
SV_LANES D4 TintValuesOne(D4 c, float t, D4 colour)
{
    const D4 td = Splat(static_cast<double>(t));
    const D4 keep = _mm256_sub_pd(Splat(1.0), td);
    return _mm256_add_pd(_mm256_mul_pd(c, keep), _mm256_mul_pd(colour, td));
}

// What LonePixel takes from the frame: the background as values and as
// whole numbers, and the mask colour's bytes as values.
struct LoneColours {
    D4 background;
    __m128i backgroundBytes;
    D4 tint;
};
SV_LANES LoneColours MakeLoneColours(const MergeDetails& d)
{
    const std::uint8_t* b = Bytes(d.background);
    const std::uint8_t* t = Bytes(d.maskColour);
    const __m128i bb = _mm_setr_epi32(b[0], b[1], b[2], b[3]);
    return LoneColours{_mm256_cvtepi32_pd(bb), bb, _mm256_cvtepi32_pd(_mm_setr_epi32(t[0], t[1], t[2], t[3]))};
}

// A bilinear read of one pixel: its four neighbours, pixels 0 and 1 of top
// and of bottom, and their weights, as the sampler's Quad gives them (each
// single-precision weight in all four lanes of doubles, as the sums take
// it), or none (outside). Two row pointers rather than four: the reads take
// the pixel to the right by their addresses, and fewer values stay live.
struct LoneRead {
    const Pixel* top;
    const Pixel* bottom;
    D4 w[4];
    bool inside;
    // From the sampler's Quad.
    void Set(bool in, const Pixel* const p[4], const float f[4])
    {
        inside = in;
        if (!in)
            return;
        top = p[0];
        bottom = p[2];
        for (int k = 0; k < 4; ++k)
            w[k] = Splat(static_cast<double>(f[k]));
    }
};

// The read of the bilinear layer l at chunk column j of the current row:
// from its run of shared weights (Grid::Run), whose neighbours and weights
// are those the sampler finds there, else by the sampler s placed at the
// pixel.
template <class L, class S>
SV_LANES LoneRead ReadOne(const L& l, S& s, const RowPositions& p, std::size_t j)
{
    LoneRead q;
    if (const Grid::Run* r = l.UnitRun(j)) {
        const unsigned char* b = l.RunPixel(*r, j);
        q.top = reinterpret_cast<const Pixel*>(b);
        q.bottom = reinterpret_cast<const Pixel*>(b + l.step);
        for (int k = 0; k < 4; ++k)
            q.w[k] = r->wd[k];
        q.inside = true;
        return q;
    }
    s.Place(p.x[j], p.y[j]);
    const Pixel* n[4];
    float w[4];
    const bool in = s.Quad(n, w);
    q.Set(in, n, w);
    return q;
}

// The read of the bilinear layer l at chunk column j from the footprints f
// of the chunk row's groups of eight (settled::ChunkFootprints): Footprint8
// and Weights8 take the sampler's single-precision operations lane by lane,
// so the inside test, the neighbours and the weights are the ones its Quad
// gives.
template <class L, class F>
SV_LANES LoneRead FootprintRead(const L& l, const F& f, std::size_t j)
{
    LoneRead q;
    const std::size_t g = j / 8, k = j % 8;
    q.inside = (f.inside[g] >> k & 1u) != 0;
    if (!q.inside)
        return q;
    const auto* b = static_cast<const unsigned char*>(l.base) + static_cast<std::ptrdiff_t>(f.group[g].top[k]);
    q.top = reinterpret_cast<const Pixel*>(b);
    q.bottom = reinterpret_cast<const Pixel*>(b + l.step);
    for (int n = 0; n < 4; ++n)
        q.w[n] = Splat(static_cast<double>(f.group[g].w[n][k]));
    return q;
}

// The tint weight of the pixel at chunk column j (output column x, row y),
// 0 where it does not tint (a tint by 0 keeps every channel as it is): from
// the table of a bilinear mask's run (Layer<MaskBilinearSampler>), else by
// the template's TintWeight with the sampler m placed at the pixel.
template <class ML, class M>
SV_LANES float TintWeightOne(const MergeDetails& d, const ML& l, M& m, const RowPositions& p, std::size_t j,
                       std::uint32_t x, std::uint32_t y)
{
    if constexpr (requires { l.tints; }) {
        // Where the pixel's group of eight reads its run's bits four bytes a
        // row (Layer<MaskBilinearSampler>::UnitBits, as UnitTint8 does): the
        // nine bits from the group's first column c0 on, pixel k's columns
        // c0 + k and c0 + k + 1 at bits 8 - k and 7 - k of them.
        const int q = l.UnitPair(j);
        if (q >= 0 && std::int64_t(j / 8) <= l.bits.lastGroup[q]) {
            const auto& u = l.bits;
            std::uint32_t tw, bw;
            std::memcpy(&tw, reinterpret_cast<const unsigned char*>(u.top[q] + j / 8), 4);
            std::memcpy(&bw, reinterpret_cast<const unsigned char*>(u.bottom[q] + j / 8), 4);
            const unsigned sh = static_cast<unsigned>(u.shift[q]) + 7u - unsigned(j % 8);
            const unsigned idx = (__builtin_bswap32(tw) >> sh & 3u) << 2 | (__builtin_bswap32(bw) >> sh & 3u);
            float t;
            std::memcpy(&t, reinterpret_cast<const unsigned char*>(l.tints[q]) + 4 * idx, 4);
            return t;
        }
        if (const Grid::Run* r = l.UnitRun(j)) {
            const std::int64_t c = r->col0 + std::int64_t(j);
            const auto* top = static_cast<const unsigned char*>(l.base) + std::int64_t(r->top) * l.step;
            const auto bit = [](const unsigned char* row, std::int64_t col) {
                return unsigned(row[col >> 3] >> (7 - (col & 7))) & 1u;
            };
            const unsigned idx = bit(top, c) << 3 | bit(top, c + 1) << 2 | bit(top + l.step, c) << 1 |
                                 bit(top + l.step, c + 1);
            float t;
            std::memcpy(&t, reinterpret_cast<const unsigned char*>(l.tints[r - l.run]) + 4 * idx, 4);
            return t;
        }
    }
    if constexpr (requires { m.Place(0.0f, 0.0f); })
        m.Place(p.x[j], p.y[j]);
    float t;
    return detail::TintWeight(m, x, y, d, t) ? t : 0.0f;
}

// detail::PixelRule of one pixel from its underlay and overlay reads and
// (kMask) its tint weight t, 0 where it does not tint. Without a tint the
// rule keeps c as it is, and so does a tint by 0 (c 1 + K 0 is c, c being at
// least +0); a packed read's whole numbers, tinted by 0 or not, give back
// their own bytes.
template <class Family, bool kMask, class ORule, class Op>
SV_LANES Pixel LonePixel(const LoneColours& col, const LoneRead& u, const LoneRead& o, Op op, float t)
{
    D4 c;
    if (o.inside) {
        const D4 of = ToFloat(QuadSumOne<ORule>(o.top, o.bottom, o.w));
        const D4 uf = u.inside ? ToFloat(QuadSumOne<PlainRule>(u.top, u.bottom, u.w)) : col.background;
        c = BlendOne(uf, of, op);
    } else if constexpr (kMask) {
        // The underlay's packed read: its double sum rounded half away from
        // zero, wrapped (no sum is negative).
        c = _mm256_cvtepi32_pd(u.inside ? RoundLanes<ByteRule::Wrap>(QuadSumOne<PlainRule>(u.top, u.bottom, u.w))
                                        : col.backgroundBytes);
    } else {
        c = u.inside ? ToFloat(QuadSumOne<PlainRule>(u.top, u.bottom, u.w)) : col.background;
    }
    if constexpr (kMask)
        c = TintValuesOne(c, t, col.tint);
    const int word = PackOne<Family::kByteRule>(c);
    Pixel p;
    std::memcpy(&p, &word, 4);
    return p;
}

} // namespace merge::vec

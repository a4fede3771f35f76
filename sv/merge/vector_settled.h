#pragma once
// Settled steps of eight pixels: the point rule in floats (merge_settled.h)
// kept where its bound proves the bytes, the other groups sent back to the
// exact rows; and the throttles that stop trying where most would go back.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// --- settled steps of eight pixels ------------------------------------------------------------

// Eight pixels of a layer that reads without positions, all inside.
template <class L>
SV_LANES __m256i FetchInside8(const L& l, std::uint32_t x)
{
    if constexpr (requires { l.Row8(x); })
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.Row8(x)));
    else
        return _mm256_inserti128_si256(_mm256_castsi128_si256(l.FetchInside(x)), l.FetchInside(x + 4), 1);
}

// Two sets of four 64-bit lanes as eight 32-bit ones.
SV_LANES F8 Lanes8(D4 lo, D4 hi)
{
    return _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(Narrow(lo)), Narrow(hi), 1));
}

// The lanes to tint of eight pixels of a one-bit mask whose bits (the
// first pixel's highest) are bits 8 g to 8 g + 7 of each lane of bits.
SV_LANES F8 BitLanes8(const Constants& k, __m256i bits, int g)
{
    const __m256i sel = _mm256_sllv_epi32(_mm256_setr_epi32(128, 64, 32, 16, 8, 4, 2, 1), _mm256_set1_epi32(8 * g));
    const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(bits, sel), sel);
    return _mm256_xor_ps(_mm256_castsi256_ps(set), _mm256_castpd_ps(k.inverseLanes));
}

// MaskLanes for eight pixels inside every read without positions: the lanes
// to tint and (a mask that is no one-bit read) their weights; false when a
// read must go through the scalar rule.
template <class ML>
SV_LANES bool MaskLanes8(const Constants& k, const ML& m, std::uint32_t x, std::size_t j, F8& lanes, F8& t)
{
    if constexpr (requires { m.BitsInside8(x); }) {
        lanes = BitLanes8(k, _mm256_set1_epi32(int(m.BitsInside8(x))), 0);
        return true;
    } else {
        D4 l0, l1, t0 = _mm256_setzero_pd(), t1 = _mm256_setzero_pd();
        if (!MaskLanes(k, m, x, j, true, l0, t0) || !MaskLanes(k, m, x + 4, j + 4, true, l1, t1))
            return false;
        lanes = Lanes8(l0, l1);
        if constexpr (!ML::kPoint)
            t = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(t0)), _mm256_cvtpd_ps(t1), 1);
        return true;
    }
}

// detail::PixelRule for the N groups of eight pixels from x on (chunk index
// j), all where every layer that reads without positions reads inside (but
// for the overlay when kWithOverlay is false: then where it reads outside),
// in single precision with the point rule's bound (merge_settled.h). All are
// written; bit i of the result is set where the bytes of pixel i are not
// settled, which the exact rows must compose again (by halves of four, see
// OpenHalves): every bit when a mask read must go through the scalar rule.
template <class Family, int N, bool kWithOverlay, class UL, class OL, class Op, class ML>
SV_LANES unsigned SettledInside(const Constants& k, const SettledConstants& f, const UL& u, const OL& o, Op op,
                                const ML& m, std::uint32_t x, std::size_t j, Pixel* out)
{
    constexpr bool kOverlay = kWithOverlay && !std::is_same_v<OL, Layer<NoOverlay>>;
    constexpr bool kMask = !std::is_same_v<ML, Layer<NoMask>>;
    F8 lanes[N], t[N];
    for (int h = 0; h < N; ++h)
        lanes[h] = t[h] = _mm256_setzero_ps();
    if constexpr (requires { m.TintLanes8(x); }) {
        for (int h = 0; h < N; ++h)
            lanes[h] = m.TintLanes8(x + 8 * h);
    } else if constexpr (kMask) {
        for (int h = 0; h < N; ++h)
            if (!MaskLanes8(k, m, x + 8 * h, j + 8 * h, lanes[h], t[h]))
                return (1u << (8 * N)) - 1;
    }
    constexpr TintKind kTint = [] {
        if constexpr (!kMask)
            return TintKind::None;
        else
            return ML::kPoint ? TintKind::Point : TintKind::Weighted;
    }();
    __m256i under[N], over[N], px[N];
    for (int h = 0; h < N; ++h) {
        under[h] = FetchInside8(u, x + 8 * h);
        over[h] = _mm256_setzero_si256();
        if constexpr (kOverlay) {
            static_assert(std::is_same_v<typename OL::ReadRule, typename Family::OverlayRule>);
            over[h] = FetchInside8(o, x + 8 * h);
        }
    }
    const unsigned open = PointRuleFloat<Family, kOverlay, kTint, N>(f, under, over, op, lanes, t, px);
    for (int h = 0; h < N; ++h)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8 * h), px[h]);
    return open;
}

// When settling pays: most groups settle, but some pictures and settings
// put many channels on half-integers (opacity or mask opacity 0.5 over
// opaque or transparent pixels, uniform areas), and there a group left open
// costs its float step as well as the exact one. After two groups tried in
// a row left two or more pixels open the next one goes straight to the
// exact rows, after three the next three, then seven, up to thirty-one,
// until a group tried leaves at most one open. A lone open pixel is how
// ordinary pictures leave a group (a channel that happens to lie near a
// half-integer, about one group in ten at some opacities): redoing its half
// costs far less than the exact rows for the group and those after it,
// while near ties leave most pixels of their groups open.
// (Counted without a branch: whether a group is left open is known only at
// the end of its long chain, too late for a branch on it to be foreseen
// at no cost. The skip is worked out only where a run of two or more has
// just been counted, which is rare.)
struct SettleThrottle {
    std::uint32_t openRun = 0; // groups tried in a row that left two or more open
    std::uint32_t skip = 0;    // groups to pass to the exact rows
    bool fresh = false;        // openRun has just grown to two or more
    // A group tried: whether it left two or more pixels open.
    void Tried(bool open)
    {
        openRun = (openRun + 1) & (0u - open);
        fresh = openRun >= 2;
    }
    // Whether the next group goes to the exact rows.
    bool Skips()
    {
        if (fresh) {
            fresh = false;
            skip = (1u << std::min(openRun - 1, 5u)) - 1;
        }
        if (skip == 0)
            return false;
        --skip;
        return true;
    }
};

// The same choice for the settled bilinear rows, made once per chunk row
// (a test that costs nothing beside the row's 64 steps): a settled step
// costs about half an exact one, a step left open the exact one again, so
// where more than about two fifths of a chunk row's steps are left open
// (measured on frames of near ties) the exact rows alone are cheaper.
// Pictures change slowly down a column, so after a try that leaves more
// than three eighths open the next chunk rows of the same chunk column go
// to the exact rows: one, then three, seven, up to fifteen before each next
// try, until a try leaves fewer open. Which rows a chunk row takes changes
// no byte.
class ChunkThrottle {
public:
    // Whether the chunk row at column cx tries the settled rows.
    bool Tries(std::uint32_t cx)
    {
        Slot& s = slot[cx / kChunk % kSlots];
        if (s.skip == 0)
            return true;
        --s.skip;
        return false;
    }
    // What a try at column cx left open: open of steps.
    void Tried(std::uint32_t cx, std::uint32_t open, std::uint32_t steps)
    {
        Slot& s = slot[cx / kChunk % kSlots];
        if (8 * open <= 3 * steps) {
            s.level = 0;
            return;
        }
        s.level = static_cast<std::uint8_t>(std::min(s.level + 1, 4));
        s.skip = static_cast<std::uint8_t>((1u << s.level) - 1);
    }

private:
    static constexpr std::uint32_t kSlots = 64; // chunk columns apart that share a slot
    struct Slot {
        std::uint8_t skip = 0, level = 0;
    };
    Slot slot[kSlots];
};

// Whether the settled groups compose the halves they leave open by the
// exact rule themselves, on the same copies of the layers: where the mask
// (if any) is read inside without positions, so that its read never has to
// go through the scalar rule. The exact step for the halves of a band is
// the one the rows take there, PointPixels4 inside everywhere (where the
// overlay reads outside, with no overlay: the underlay is then the blend's
// result as it is), here as PointPixelsAt, the same rule for two halves
// side by side, so the bytes are its own; done here it takes the layers in
// the registers they already occupy rather than reloading them.
template <class ML>
inline constexpr bool kRedoesOpenHalves =
    std::is_same_v<ML, Layer<NoMask>> || (!ML::kPositional && requires(const ML& m) { m.FetchInside(0u); });

// The opacity as the exact rows take it, from the settled rows' own: the
// float widened, which is the double of the same value.
SV_LANES TranslucentLanes ExactOpacity(TranslucentFloat op) { return {_mm256_cvtps_pd(_mm256_castps256_ps128(op.p))}; }
SV_LANES Opaque ExactOpacity(Opaque op) { return op; }

// The groups of N 2 steps from step sp on, before step last, of the chunk
// row from column cx, on the settled path: the halves left open go through
// the exact step (above, or exact(step) for other masks), and the groups the
// throttle passes to the exact rows through coarse(first step). Returns the
// first step not taken.
template <class Family, int N, bool kWithOverlay, class UL, class OL, class Op, class ML, class Exact, class Coarse>
SV_LANES std::uint32_t SettledGroups(const Constants& k, const SettledConstants& f, const UL& u, const OL& o, Op op,
                                     const ML& m, std::uint32_t cx, std::uint32_t sp, std::uint32_t last, Pixel* out,
                                     SettleThrottle& throttle, const Exact& exact, const Coarse& coarse)
{
    constexpr std::uint32_t g = 2 * N;
    // The groups left open (their first steps and open bits), noted without
    // a branch and composed again once all are done.
    std::uint32_t openAt[kPointChunk / 4 / g];
    unsigned openBits[kPointChunk / 4 / g];
    std::uint32_t opened = 0;
    // In registers for the loop (the stores of the groups could reach it).
    SettleThrottle t = throttle;
    // The groups tried and those the throttle passes by in loops of their
    // own: in one loop the registers of both went to neither (the exact
    // groups of frames of near ties 4-5% slower).
    while (sp + g <= last) {
        for (; sp + g <= last && !(t.fresh || t.skip); sp += g) {
            const unsigned open =
                SettledInside<Family, N, kWithOverlay>(k, f, u, o, op, m, cx + 4 * sp, 4 * sp, out);
            openAt[opened] = sp;
            openBits[opened] = open;
            opened += open != 0;
            t.Tried((open & (open - 1)) != 0);
        }
        for (; sp + g <= last && (t.fresh || t.skip) && t.Skips(); sp += g)
            coarse(sp);
    }
    throttle = t;
    if constexpr (!kRedoesOpenHalves<ML>) {
        for (std::uint32_t i = 0; i < opened; ++i)
            for (unsigned halves = OpenHalves<N>(openBits[i]); halves; halves &= halves - 1)
                exact(openAt[i] + static_cast<std::uint32_t>(std::countr_zero(halves)));
    } else {
        // The open halves' columns, then the exact step for two of them at
        // a time side by side: one half's chain alone hardly overlaps the
        // next one's. Nearly always one half of a group is open: a walk over
        // the set bits takes a branch the processor foresees, a test of each
        // half one it cannot. A half with one pixel open (nearly every one)
        // composes that pixel alone, four lone pixels side by side.
        constexpr bool kOnePixel = kTintsOnePixel<ML>;
        std::uint32_t at[kPointChunk / 4];
        std::uint32_t lone[kPointChunk / 4 + 4];
        std::uint32_t n = 0, nl = 0;
        for (std::uint32_t i = 0; i < opened; ++i) {
            const unsigned bits = openBits[i];
            const std::uint32_t x0 = cx + 4 * openAt[i];
            for (unsigned halves = OpenHalves<N>(bits); halves; halves &= halves - 1) {
                const unsigned h = static_cast<unsigned>(std::countr_zero(halves));
                const unsigned four = bits >> (4 * h) & 0xfu;
                if (kOnePixel && (four & (four - 1)) == 0)
                    lone[nl++] = x0 + 4 * h + static_cast<std::uint32_t>(std::countr_zero(four));
                else
                    at[n++] = x0 + 4 * h;
            }
        }
        const auto redo = [&](auto count, const std::uint32_t* xs) __attribute__((always_inline)) {
            if constexpr (kWithOverlay)
                PointPixelsAt<Family, decltype(count)::value>(k, u, o, ExactOpacity(op), m, cx, xs, out);
            else
                PointPixelsAt<Family, decltype(count)::value>(k, u, Layer<NoOverlay>(NoOverlay{}, 0),
                                                              ExactOpacity(op), m, cx, xs, out);
        };
        std::uint32_t i = 0;
        for (; i + 2 <= n; i += 2)
            redo(std::integral_constant<int, 2>{}, at + i);
        if (i < n)
            redo(std::integral_constant<int, 1>{}, at + i);
        if constexpr (kOnePixel) {
            // Four at a time, the last repeated to fill the four (the same
            // bytes written again).
            constexpr std::uint32_t kLone = 4;
            if (nl != 0)
                for (std::uint32_t e = nl; e % kLone != 0; ++e)
                    lone[e] = lone[nl - 1];
            for (std::uint32_t e = 0; e < nl; e += kLone) {
                if constexpr (kWithOverlay)
                    PointPixelsOneAt<Family, kLone>(k, u, o, ExactOpacity(op), m, lone + e, out);
                else
                    PointPixelsOneAt<Family, kLone>(k, u, Layer<NoOverlay>(NoOverlay{}, 0), ExactOpacity(op), m,
                                                    lone + e, out);
            }
        }
    }
    return sp;
}

} // namespace merge::vec

#pragma once
// The image layers of the vector rows: an underlay or overlay read through
// its sampler (nearest, bilinear, shift, background or none), four pixels
// at a time, inside or with the scalar rule's edge handling.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// --- image layers ------------------------------------------------------------------

// The vector form of a sampler; kinds without one leave the frame to the
// scalar template.
template <class S>
struct Layer {
    static constexpr bool kVector = false;
};

// What the layers read through positions share: the source as its first
// row and the step between rows (when the rows are that regular, for the
// bytes one row holds), the limits of the inside tests and where the current
// row's positions are.
struct Grid {
    template <class S>
    static bool Fits(const S& s, std::size_t rowBytes)
    {
        int step;
        return s.Width() < (1u << 22) && s.Height() < (1u << 22) && RegularRows(s.Rows(), s.Height(), rowBytes, step);
    }
    template <class S>
    Grid(const S& s, std::size_t rowBytes)
        : base(s.Height() ? s.Rows()[0] : nullptr), wlim(_mm_set1_ps(static_cast<float>(s.Width()) - 0.5f)),
          hlim(_mm_set1_ps(static_cast<float>(s.Height()) - 0.5f))
    {
        RegularRows(s.Rows(), s.Height(), rowBytes, step);
    }
    void Row(std::uint32_t, RowPositions p) { pos = p; }
    // Positional reads have no columns known inside ahead of their tests.
    void Interior(std::int64_t&, std::int64_t&) const {}

    // A bilinear layer whose inverse steps are exactly (1, 0) (a translation,
    // or a shear along the columns) moves its position along a row by one
    // single-precision addition of 1 a column, and its y not at all. From a
    // position x that is a multiple of 2^t, every x + k is a multiple of
    // g = 2^min(t, 0), and so a float, while |x + k| < 2^24 g: up to there
    // each addition is exact and column a + k sits at x + k. Where such a
    // run's footprints are inside, their indices are the first one's plus k
    // and their fractions all the same ((x + k + 0.5) - i is the same real
    // difference for every k): they share the template's four weights,
    // computed once by its own functions. A chunk row is cut into runs at
    // the columns where the walk rounds (a few, where it passes into a new
    // binade); the steps of four inside one run take its weights.
    struct Run {
        std::int64_t col0; // source column of the top-left neighbour, less the chunk column
        std::uint32_t top; // source row of the top neighbours
        float w[4];
        D4 wd[4];
        // The address of chunk column 0's top-left neighbour in a source of
        // four-byte pixels, so that column j reads from read0 + 4 j; an
        // integer, as it may lie before the source (col0 below nought).
        std::uintptr_t read0;
    };
    static constexpr int kRuns = 8;
    template <class S>
    void UnitSteps(const S& s)
    {
        unitStep = s.Inverse().ia == 1.0 && s.Inverse().ic == 0.0;
        srcW = s.Width();
        srcH = s.Height();
    }
    // The exponent of the lowest set bit of a finite float other than 0:
    // v = m 2^(t - k) with m odd.
    static int LowBit(float v)
    {
        const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
        const std::uint32_t e = (b >> 23) & 0xffu, m = b & 0x7fffffu;
        return e == 0 ? std::countr_zero(m) - 149 : std::countr_zero(m | 0x800000u) + int(e) - 150;
    }
    // The runs of a chunk row along x alone, which depend on its first
    // position and its width only: the walk from x is x + 1, + 1 ... each
    // sum rounded to single precision, the same numbers wherever it starts
    // from the same x.
    struct XRun {
        std::int64_t col0;
        double fx;
    };
    struct Columns {
        float x = 0.0f;
        std::uint32_t cols = 0; // none yet
        int runs = 0;
        XRun run[kRuns] = {};
        std::int8_t stepRun[kSteps]; // which run each step lies in, or -1
        std::int8_t pairRun[kSteps / 2];
    };
    // The runs of the chunk row from column position pos.x[0] on, pos.cols
    // columns, along x alone, into c: their steps, first columns and
    // fractions. Out of line: a chunk row takes it only where it starts at
    // another x than the last one at its place along the row, and inlined
    // it would take StartUnitRow, run for every chunk row, out of the row
    // loop.
    __attribute__((noinline)) void UnitColumns(Columns& c) const
    {
        const std::uint32_t cols = pos.cols;
        c.runs = 0;
        c.x = pos.x[0];
        c.cols = cols;
        std::memset(c.stepRun, -1, sizeof c.stepRun);
        constexpr double kMax = 4194304.0; // 2^22: far inside the exact range, every index within 32 bits
        for (std::uint32_t a = 0; a + 4 <= cols && c.runs < kRuns;) {
            const float xf = pos.x[a];
            const double x = xf;
            if (!(std::fabs(x) < kMax))
                break;
            // Up to 2^(min(t, 0) + 24) for x a multiple of 2^t (below 2^24 g
            // for g = 2^min(t, 0), as above); from t = -2 on that is kMax.
            double bound = kMax;
            if (xf != 0.0f) {
                const int t = LowBit(xf);
                if (t < -2)
                    bound = std::bit_cast<double>(std::uint64_t(t + 24 + 1023) << 52);
            }
            // Columns a + k with x + k < bound (k < bound - x, exact), within
            // the chunk; of those, the ones inside.
            const double len = std::min(std::ceil(bound - x), double(cols - a));
            const double k0 = std::max(0.0, std::ceil(0.5 - x));
            const double k1 = std::min(len, std::ceil((double(srcW) - 0.5) - x));
            const std::uint32_t s0 = (a + static_cast<std::uint32_t>(std::min(k0, len)) + 3) / 4;
            const std::uint32_t s1 = k1 > k0 ? (a + static_cast<std::uint32_t>(k1)) / 4 : 0;
            if (s1 > s0) {
                const std::uint32_t j0 = 4 * s0;
                std::uint32_t ix;
                double fx;
                if (detail::BilinearIndex(static_cast<float>(x + double(j0 - a)), srcW, ix, fx)) {
                    c.run[c.runs] = XRun{std::int64_t(ix) - 1 - std::int64_t(j0), fx};
                    for (std::uint32_t st = s0; st < s1; ++st)
                        c.stepRun[st] = static_cast<std::int8_t>(c.runs);
                    ++c.runs;
                }
            }
            a += static_cast<std::uint32_t>(len);
        }
        for (std::uint32_t g = 0; g < kSteps / 2; ++g)
            c.pairRun[g] = c.stepRun[2 * g] == c.stepRun[2 * g + 1] ? c.stepRun[2 * g] : std::int8_t(-1);
    }
    // The runs of the current chunk row, and which run each step lies in.
    // Along x they are kept for each place along the row (Columns): a chunk
    // row that starts where the last one there did (the rows of a
    // translation, one below the other, and so every chunk of its rows)
    // takes only its own row and weights.
    __attribute__((always_inline)) void StartUnitRow()
    {
        runs = 0;
        std::uint32_t iy;
        double fy;
        if (!unitStep || !detail::BilinearIndex(pos.y[0], srcH, iy, fy)) {
            std::memset(pairRun, -1, sizeof pairRun);
            return;
        }
        Columns& c = columns[pos.chunk % kColumnSlots];
        if (c.cols != pos.cols || std::bit_cast<std::uint32_t>(c.x) != std::bit_cast<std::uint32_t>(pos.x[0])) {
            UnitColumns(c);
            weightsOf = nullptr;
        }
        current = &c;
        // The weights depend on the runs along x and the row's fraction fy
        // alone: where both are the last chunk row's (the rows of a
        // translation, one below the other, at the same fraction of a source
        // row), so are they, and only the source row moves.
        if (&c != weightsOf || std::bit_cast<std::uint64_t>(fy) != std::bit_cast<std::uint64_t>(weightsFy)) {
            for (int q = 0; q < c.runs; ++q) {
                Run& r = run[q];
                detail::BilinearWeights(c.run[q].fx, fy, r.w);
                for (int k = 0; k < 4; ++k) {
                    r.wd[k] = Splat(static_cast<double>(r.w[k]));
                    _mm256_store_ps(runW8[q][k], _mm256_set1_ps(r.w[k]));
                }
                r.col0 = c.run[q].col0;
            }
            weightsOf = &c;
            weightsFy = fy;
        }
        const auto origin = reinterpret_cast<std::uintptr_t>(base);
        for (int q = 0; q < c.runs; ++q) {
            Run& r = run[q];
            r.top = iy - 1;
            r.read0 = origin + std::uintptr_t(std::int64_t(r.top) * step + 4 * r.col0);
            runRead0[q] = r.read0;
        }
        runs = c.runs;
        std::memcpy(pairRun, c.pairRun, sizeof pairRun);
    }
    // Where the read of chunk column j in run r begins, its top-left
    // neighbour, in a source of four-byte pixels.
    static const unsigned char* RunPixel(const Run& r, std::size_t j)
    {
        return reinterpret_cast<const unsigned char*>(r.read0 + 4 * j);
    }
    // The run the step at chunk column j lies in, or null.
    const Run* UnitRun(std::size_t j) const
    {
        if (runs == 0)
            return nullptr;
        const int r = current->stepRun[j / 4];
        return r < 0 ? nullptr : &run[r];
    }
    // The run that both steps of four from chunk column j on (j a multiple
    // of eight) lie in, or -1: one look-up for a group of eight pixels.
    int UnitPair(std::size_t j) const { return pairRun[j / 8]; }
    // The byte distance from a pixel's read to the read of the pixel one
    // output row down, to the nearest source pixel: the lines that row will
    // need are asked for while this one is composed, since a turned layer
    // reaches new lines along every row that the processor's own prefetch
    // does not foresee.
    template <class S>
    void Ahead(const S& s)
    {
        const double dx = std::nearbyint(s.Inverse().ib), dy = std::nearbyint(s.Inverse().id);
        if (std::fabs(dx) < 1024 && std::fabs(dy) < 1024)
            ahead = static_cast<std::ptrdiff_t>(dy) * step + static_cast<std::ptrdiff_t>(dx) * 4;
    }

    const void* base;
    int step = 0;
    std::ptrdiff_t ahead = 0;
    __m128 wlim, hlim;
    RowPositions pos;
    bool unitStep = false;
    std::uint32_t srcW = 0, srcH = 0;
    int runs = 0;
    Run run[kRuns] = {};
    // What a settled group of eight reads of run q (settled::RunSums), in
    // arrays of their own that the run's index addresses without a product:
    // its Run::read0, and its weights, eight lanes each.
    std::uintptr_t runRead0[kRuns] = {};
    alignas(32) float runW8[kRuns][4][8] = {};
    std::int8_t pairRun[kSteps / 2];
    // The runs along x of the chunk rows at each place along the row, the
    // places some chunks apart sharing one (each holds the x it was found
    // at, and is found again where a chunk row starts at another).
    static constexpr std::uint32_t kColumnSlots = 16;
    Columns columns[kColumnSlots];
    const Columns* current = nullptr; // the current chunk row's
    // The columns whose runs' weights run holds, at the row fraction
    // weightsFy (none yet).
    const Columns* weightsOf = nullptr;
    double weightsFy = 0.0;
};

inline std::size_t PixelRowBytes(std::uint32_t w) { return 4u * std::size_t(w); }
inline std::size_t MaskRowBytes(std::uint32_t w) { return (std::size_t(w) + 7) / 8; }

// Point reads (nearest, shift, background) give four packed pixels and their
// inside lanes (pixels zero outside); bilinear reads give the four double sums
// of a read rule.

template <class Rule>
struct Layer<NearestSampler<Rule>> : Grid {
    static constexpr bool kVector = true, kPositional = true, kBilinear = false;
    using ReadRule = Rule;
    static bool Check(const NearestSampler<Rule>& s) { return Fits(s, PixelRowBytes(s.Width())); }
    Layer(const NearestSampler<Rule>& s, std::uint32_t) : Grid(s, PixelRowBytes(s.Width())) { Ahead(s); }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t, std::size_t j, __m128i& px) const
    {
        __m128i ix, iy;
        const __m128i in32 =
            _mm_castps_si128(NearestLanes(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy));
        const D4 in = Wide(in32);
        if (None(in)) {
            px = _mm_setzero_si128();
            return in;
        }
        const __m128i off = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(step)), _mm_slli_epi32(ix, 2));
        // Outside lanes read pixel (0, 0), which exists when any lane is inside.
        PrefetchAhead(base, off, ahead);
        // Four inside pixels side by side on one row: one load.
        const __m128i run = _mm_add_epi32(_mm_shuffle_epi32(off, 0), _mm_setr_epi32(0, 4, 8, 12));
        if (All(in) && _mm_movemask_epi8(_mm_cmpeq_epi32(off, run)) == 0xffff)
            px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const unsigned char*>(base) +
                                                                  _mm_cvtsi128_si32(off)));
        else
            px = _mm_and_si128(Load32(base, _mm_and_si128(off, in32)), in32);
        return in;
    }
};

template <class Rule>
struct Layer<BilinearSampler<Rule>> : Grid {
    static constexpr bool kVector = true, kPositional = true, kBilinear = true;
    using ReadRule = Rule;
    static bool Check(const BilinearSampler<Rule>& s) { return Fits(s, PixelRowBytes(s.Width())); }
    Layer(const BilinearSampler<Rule>& s, std::uint32_t) : Grid(s, PixelRowBytes(s.Width()))
    {
        below = base ? static_cast<const unsigned char*>(base) + step : nullptr;
        Ahead(s);
        lastBelow = reinterpret_cast<std::uintptr_t>(base) +
                    static_cast<std::uintptr_t>(ahead + 2 * static_cast<std::ptrdiff_t>(step));
        UnitSteps(s);
        const float w = static_cast<float>(s.Width()) - 0.5f, h = static_cast<float>(s.Height()) - 0.5f;
        for (int k = 0; k < 8; ++k) {
            lanes8.step[k] = step;
            lanes8.xlim[k] = InsideLimit(w);
            lanes8.ylim[k] = InsideLimit(h);
        }
    }
    // The settled groups' constants of a read through positions, eight
    // lanes each, which they read from memory rather than keep in registers:
    // the row step and the limits of the inside tests on the positions' bits
    // (InsideLimit).
    struct Lanes8 {
        alignas(32) std::int32_t step[8];
        alignas(32) std::int32_t xlim[8];
        alignas(32) std::int32_t ylim[8];
    } lanes8;
    // The source's second row (base + step), where the footprints' bottom
    // neighbours are read from their top ones' offsets.
    const void* below = nullptr;
    // Where the settled groups' requests for lines of the rows below
    // (settled::PrefetchBelow) begin, as an address: two rows below the
    // first row, Grid::Ahead on.
    std::uintptr_t lastBelow = 0;
    void Row(std::uint32_t y, RowPositions p)
    {
        Grid::Row(y, p);
        StartUnitRow();
    }
    // The sums of the four neighbours' values by rule R, and the inside lanes.
    template <class R>
    __attribute__((always_inline)) D4 Sums(std::size_t j, D4 s[4]) const
    {
        if (const Run* r = UnitRun(j)) {
            const unsigned char* b = RunPixel(*r, j);
            const __m256i src[4] = {Load128Twice(b), Load128Twice(b + 4), Load128Twice(b + step),
                                    Load128Twice(b + step + 4)};
            SumsOf<R, true>(src, r->wd, s);
            return _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        }
        __m128i ix, iy;
        __m128 fx, fy;
        D4 w[4];
        const __m128i in32 =
            _mm_castps_si128(Footprint(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy, fx, fy));
        const D4 in = Wide(in32);
        if (None(in)) {
            for (int c = 0; c < 4; ++c)
                s[c] = _mm256_setzero_pd();
            return in;
        }
        Weights(fx, fy, w);
        const __m128i one = _mm_set1_epi32(1);
        const __m128i top = _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(iy, one), _mm_set1_epi32(step)),
                                          _mm_slli_epi32(_mm_sub_epi32(ix, one), 2));
        const __m128i bottom = _mm_add_epi32(top, _mm_set1_epi32(step));
        PrefetchAhead(base, bottom, ahead);
        // Where the four footprints lie side by side on one pair of rows
        // (every lane inside, each one pixel right of the one before), two
        // loads a row bring them: the pixels ix - 1 ... and ix ..., each four
        // in both halves of a register.
        const __m128i top0 = _mm_shuffle_epi32(top, 0);
        const __m128i run = _mm_cmpeq_epi32(top, _mm_add_epi32(top0, _mm_setr_epi32(0, 4, 8, 12)));
        if (All(in) && _mm_movemask_epi8(run) == 0xffff) {
            const auto* b = static_cast<const unsigned char*>(base) + _mm_cvtsi128_si32(top);
            const __m256i src[4] = {Load128Twice(b), Load128Twice(b + 4), Load128Twice(b + step),
                                    Load128Twice(b + step + 4)};
            SumsOf<R, true>(src, w, s);
        } else {
            // Each load brings the pixel pair (ix - 1, ix) of one row. Outside
            // lanes read the pair at (0, 0), which exists when any lane is
            // inside.
            const __m256i g0 = Load64(base, _mm_and_si128(top, in32));
            const __m256i g1 = Load64(base, _mm_and_si128(bottom, in32));
            const __m256i src[4] = {g0, g0, g1, g1};
            SumsOf<R, false>(src, w, s);
        }
        return in;
    }
    // The sums from the four neighbours' registers (top left, top right,
    // bottom left, bottom right): pairs of pixels per lane, or (kRun) runs
    // of four pixels, the same in both halves.
    template <class R, bool kRun>
    static __attribute__((always_inline)) void SumsOf(const __m256i src[4], const D4 w[4], D4 s[4])
    {
        D4 a[4] = {};
        if constexpr (R::kPremultiply) {
            // The rule's colour c a (1/255) weighted: (c a) (w (1/255)). The
            // integer c a is below 2^16 and 1/255 and w are single-precision
            // values, so c a (1/255) and w (1/255) are both exact in double,
            // and either product is the one rounding of the same real
            // product c a w / 255 that the template rounds.
            D4 wq[4];
            for (int k = 0; k < 4; ++k) {
                a[k] = AlphaValue<R, kRun>(src[k], k);
                wq[k] = _mm256_mul_pd(w[k], Splat(static_cast<double>(kInv255)));
            }
            s[0] = Sum<R, 0, kRun>(src, a, wq);
            s[1] = Sum<R, 1, kRun>(src, a, wq);
            s[2] = Sum<R, 2, kRun>(src, a, wq);
        } else {
            s[0] = Sum<R, 0, kRun>(src, a, w);
            s[1] = Sum<R, 1, kRun>(src, a, w);
            s[2] = Sum<R, 2, kRun>(src, a, w);
        }
        if constexpr (!R::kPremultiply)
            for (int k = 0; k < 4; ++k)
                a[k] = AlphaValue<R, kRun>(src[k], k);
        s[3] = WeightedSum(a[0], a[1], a[2], a[3], w);
    }
    // Byte C of neighbour k's pixels (k odd: the right ones) as doubles.
    template <int C, bool kRun>
    static __attribute__((always_inline)) D4 Byte(__m256i g, int k)
    {
        if constexpr (kRun)
            return RunByte<C>(g);
        else
            return k & 1 ? LaneByte<C + 4>(g) : LaneByte<C>(g);
    }
    // The rule's alpha of neighbour k's pixels.
    template <class R, bool kRun>
    static __attribute__((always_inline)) D4 AlphaValue(__m256i g, int k)
    {
        const D4 a = Byte<3, kRun>(g, k);
        if constexpr (R::kInvertAlpha)
            return _mm256_sub_pd(Splat(255.0), a);
        else
            return a;
    }
    // Channel C of neighbour k's pixels: the colour byte, or (a rule that
    // premultiplies) its product with the alpha, both whole numbers, so the
    // double product is the integer one; 1/255 is in the weights.
    template <class R, int C, bool kRun>
    static __attribute__((always_inline)) D4 Value(__m256i g, D4 a, int k)
    {
        const D4 v = Byte<C, kRun>(g, k);
        if constexpr (R::kPremultiply)
            return _mm256_mul_pd(v, a);
        else
            return v;
    }
    template <class R, int C, bool kRun>
    static __attribute__((always_inline)) D4 Sum(const __m256i src[4], const D4 a[4], const D4 w[4])
    {
        return WeightedSum(Value<R, C, kRun>(src[0], a[0], 0), Value<R, C, kRun>(src[1], a[1], 1),
                           Value<R, C, kRun>(src[2], a[2], 2), Value<R, C, kRun>(src[3], a[3], 3), w);
    }
};

template <class Rule>
struct Layer<ShiftSampler<Rule>> {
    static constexpr bool kVector = true, kPositional = false, kBilinear = false;
    using ReadRule = Rule;
    static bool Check(const ShiftSampler<Rule>& s) { return SmallSize(s.Width(), s.Height()); }
    Layer(const ShiftSampler<Rule>& s, std::uint32_t outW) : smp(s), outWidth(outW), shift(s.Dx()) {}
    // An underlay read where its source has no pixel is the background
    // colour, in the template as here: a padded underlay reads inside on
    // every column, from rows of its own where the source has none. Rows
    // without a source row read background (outWidth pixels of the
    // background colour); the others read their own row on the columns
    // Own leaves, which start and end at multiples of four, and edges
    // (outWidth pixels, the background colour but for the source's pixels
    // of the steps of four that hold its first and last columns, copied in
    // by Row) on the rest, through Edges().
    void Pad(const Pixel* background, Pixel* edges)
    {
        padBackground = background;
        padEdges = edges;
    }
    void Row(std::uint32_t y, RowPositions)
    {
        std::uint32_t sy;
        row = detail::ShiftIndex(y, smp.Dy(), smp.Height(), sy) ? smp.Rows()[sy] : nullptr;
        ShiftInterval(smp.Dx(), smp.Width(), outWidth, lo, hi);
        shift = smp.Dx();
        if (!padBackground)
            return;
        if (!row) {
            row = padBackground;
            shift = 0;
            lo = 0;
            hi = outWidth;
            return;
        }
        // The source's pixels of the steps that hold its first and last
        // columns (all of them where no step lies inside it whole).
        std::int64_t a = lo, b = hi;
        Own(a, b);
        const auto copy = [&](std::int64_t from, std::int64_t to) {
            if (to > from)
                std::memcpy(padEdges + from, row + (from + shift), std::size_t(to - from) * sizeof(Pixel));
        };
        if (b > a) {
            copy(lo, a);
            copy(b, hi);
        } else {
            copy(lo, hi);
        }
    }
    // Narrows [a, b) to the columns of the current row that read inside; a
    // padded underlay reads inside on all.
    void Interior(std::int64_t& a, std::int64_t& b) const
    {
        if (!padBackground)
            ShiftInterior(row != nullptr, lo, hi, a, b);
    }
    // Of a padded underlay: narrows [a, b) (multiples of four) to the whole
    // steps of four it reads from its current row (nothing, at b, when no
    // step lies inside the source whole).
    void Own(std::int64_t& a, std::int64_t& b) const
    {
        a = std::min(b, std::max(a, (lo + 3) & ~std::int64_t(3)));
        b = std::max(a, std::min(b, hi & ~std::int64_t(3)));
    }
    // Of a padded underlay: the layer for the columns outside Own.
    Layer Edges() const
    {
        Layer e = *this;
        e.row = padEdges;
        e.shift = 0;
        e.lo = 0;
        e.hi = outWidth;
        return e;
    }
    // The four pixels from x on, all inside (within Interior).
    __attribute__((always_inline)) __m128i FetchInside(std::uint32_t x) const
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (std::int64_t(x) + shift)));
    }
    // The pixel at x alone, inside, in the low bytes (a redo of one open
    // pixel must not read past it: it may be the row's last).
    __attribute__((always_inline)) __m128i PixelInside(std::uint32_t x) const
    {
        int word;
        std::memcpy(&word, row + (std::int64_t(x) + shift), 4);
        return _mm_cvtsi32_si128(word);
    }
    // Where the pixels from x on are (all eight inside).
    __attribute__((always_inline)) const Pixel* Row8(std::uint32_t x) const { return row + (std::int64_t(x) + shift); }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, __m128i& px) const
    {
        if (!row || x + 4 <= lo || x >= hi) {
            px = _mm_setzero_si128();
            return _mm256_setzero_pd();
        }
        const Pixel* src = row + (std::int64_t(x) + shift);
        if (x >= lo && x + 4 <= hi) {
            px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            return _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        }
        alignas(16) std::uint32_t p[4] = {0, 0, 0, 0};
        unsigned bits = 0;
        for (std::uint32_t k = 0; k < 4; ++k)
            if (x + k >= lo && x + k < hi) {
                std::memcpy(&p[k], row + (std::int64_t(x) + k + shift), 4);
                bits |= 8u >> k;
            }
        px = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        return FromBits(bits);
    }

    ShiftSampler<Rule> smp;
    std::uint32_t outWidth;
    const Pixel* row = nullptr;
    std::int64_t lo = 0, hi = 0;
    std::int64_t shift; // from an output column to the column of row
    const Pixel* padBackground = nullptr;
    Pixel* padEdges = nullptr;
};

template <>
struct Layer<BackgroundSampler> {
    static constexpr bool kVector = true, kPositional = false, kBilinear = false;
    using ReadRule = PlainRule;
    static bool Check(const BackgroundSampler&) { return true; }
    Layer(const BackgroundSampler& s, std::uint32_t outW)
        : colour(_mm_set1_epi32(static_cast<int>(std::uint32_t(s.Colour().b) | std::uint32_t(s.Colour().g) << 8 |
                                                 std::uint32_t(s.Colour().r) << 16 | std::uint32_t(s.Colour().a) << 24))),
          width(std::min(s.Width(), outW)), height(s.Height())
    {
    }
    void Row(std::uint32_t y, RowPositions) { rowInside = y < height; }
    void Interior(std::int64_t& a, std::int64_t& b) const
    {
        if (!rowInside)
            b = a;
        else
            b = std::min<std::int64_t>(b, width);
    }
    __attribute__((always_inline)) __m128i FetchInside(std::uint32_t) const { return colour; }
    __attribute__((always_inline)) __m128i PixelInside(std::uint32_t) const { return colour; }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, __m128i& px) const
    {
        unsigned bits = 0;
        if (rowInside)
            for (std::uint32_t k = 0; k < 4; ++k)
                if (x + k < width)
                    bits |= 8u >> k;
        const D4 in = FromBits(bits);
        px = _mm_and_si128(colour, Narrow(in));
        return in;
    }

    __m128i colour;
    std::uint32_t width, height;
    bool rowInside = false;
};

template <>
struct Layer<NoOverlay> {
    static constexpr bool kVector = true, kPositional = false;
    static bool Check(const NoOverlay&) { return true; }
    Layer(const NoOverlay&, std::uint32_t) {}
    void Row(std::uint32_t, RowPositions) {}
    void Interior(std::int64_t&, std::int64_t&) const {}
};

} // namespace merge::vec

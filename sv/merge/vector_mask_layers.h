#pragma once
// The mask layers of the vector rows: a mask read through its sampler, four
// or eight pixels at a time, as the tint lanes of the pixel rule.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// --- mask layers ---------------------------------------------------------------------

// The last byte offset (from row 0) at which a four-byte read stays within
// the mask's rows; reads beyond it go through the scalar rule.
template <class S>
SV_LANES int MaskLastSafe(const S& s, int step)
{
    if (s.Height() == 0)
        return std::numeric_limits<int>::min();
    const std::int64_t rowBytes = (std::int64_t(s.Width()) + 7) / 8;
    const std::int64_t last = std::int64_t(step) * (s.Height() - 1u);
    const std::int64_t end = std::max<std::int64_t>(0, last) + rowBytes; // one past the highest byte
    // A block too small for one four-byte read: every read goes scalar.
    if (end - 4 < std::min<std::int64_t>(0, last))
        return std::numeric_limits<int>::min();
    return static_cast<int>(end - 4);
}

// Mask reads give the inside lanes and, for the bilinear kind, the coverage
// (a single-precision value, widened), for the kinds that read one bit
// (kPoint) the lanes whose bit is set; edge is set when the vector read would
// reach past the mask's last bytes, and then nothing is given.

template <>
struct Layer<MaskNearestSampler> : Grid {
    static constexpr bool kVector = true, kPositional = true, kPoint = true;
    static bool Check(const MaskNearestSampler& s) { return Fits(s, MaskRowBytes(s.Width())); }
    Layer(const MaskNearestSampler& s, std::uint32_t) : Grid(s, MaskRowBytes(s.Width()))
    {
        lastSafe = MaskLastSafe(s, step);
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t, std::size_t j, D4& v, bool& edge) const
    {
        __m128i ix, iy;
        const __m128i in32 =
            _mm_castps_si128(NearestLanes(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy));
        const D4 in = Wide(in32);
        v = _mm256_setzero_pd();
        if (None(in))
            return in;
        const __m128i off = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(step)), _mm_srli_epi32(ix, 3));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi32(off, _mm_set1_epi32(lastSafe)), in32))) {
            edge = true;
            return in;
        }
        const __m128i d = Load32Shared(base, _mm_blendv_epi8(_mm_set1_epi32(lastSafe), off, in32));
        const __m128i sh = _mm_sub_epi32(_mm_set1_epi32(7), _mm_and_si128(ix, _mm_set1_epi32(7)));
        const __m128i bit = _mm_and_si128(_mm_srlv_epi32(d, sh), _mm_set1_epi32(1));
        v = _mm256_and_pd(Wide(_mm_cmpgt_epi32(bit, _mm_setzero_si128())), in);
        return in;
    }

    int lastSafe = -1;
};

template <>
struct Layer<MaskBilinearSampler> : Grid {
    static constexpr bool kVector = true, kPositional = true, kPoint = false;
    static bool Check(const MaskBilinearSampler& s) { return Fits(s, MaskRowBytes(s.Width())); }
    Layer(const MaskBilinearSampler& s, std::uint32_t) : Grid(s, MaskRowBytes(s.Width()))
    {
        lastSafe = MaskLastSafe(s, step);
        UnitSteps(s);
        for (auto& w : tableW)
            w[0] = -1; // no table yet
    }
    void SetDetails(const MergeDetails& d) { details = &d; }
    // Along a run of shared weights (Grid::Run) a pixel's coverage, and so
    // its tint, depends on its four bits alone: the sixteen tints of each run
    // are formed by the template's rules (the weight where the value tints,
    // else 0), again only where the run's weights differ from the last ones
    // in its place.
    void Row(std::uint32_t y, RowPositions p)
    {
        Grid::Row(y, p);
        StartUnitRow();
        for (int r = 0; r < runs; ++r) {
            SetBits(r);
            if (std::memcmp(run[r].w, tableW[r], sizeof tableW[r]) == 0)
                continue;
            std::memcpy(tableW[r], run[r].w, sizeof tableW[r]);
            alignas(32) float tab[16];
            for (int q = 0; q < 16; ++q) {
                const bool b[4] = {(q & 8) != 0, (q & 4) != 0, (q & 2) != 0, (q & 1) != 0};
                float t;
                tab[q] = detail::TintOfValue(MaskBilinearSampler::Coverage(b, run[r].w), *details, t) ? t : 0.0f;
            }
            tints[r][0] = _mm256_load_ps(tab);
            tints[r][1] = _mm256_load_ps(tab + 8);
            SetSame(same[r][0], tab[0]);
            SetSame(same[r][1], tab[15]);
        }
    }
    // Eight pixels of a run whose nine bits on both rows are all clear or
    // all set (most groups of a mask of regions) share one weight t: the
    // tint's own products of it, 1 - t and K t (K the colour's byte), formed
    // once a table in single precision, the operations the eight lanes would
    // take (TintZeroElsewhere), so each lane's c (1 - t) + K t is the same;
    // and the settle test's limits at that t and the frame's overlay opacity
    // (vector_settle_limits.h), by whether the overlay's rule premultiplies.
    struct SameTint {
        __m256 keep;
        __m256 kt[4];
        bool tints;
        settled::SettleLimit limit[2];
    };
    // What the groups of eight of run r read, formed once a chunk row (a
    // group reads its run's bits four bytes a row, UnitTint8): the group at
    // chunk column j = 8 g starts at column c0 = col0 + 8 g, whose byte is
    // (col0 >> 3) + g on each row and whose bit is the same one, col0 & 7,
    // for every group; its reads stay within the mask's bytes up to the
    // group lastGroup, the last g with max(top, bottom) + g at most lastSafe
    // (the rows' order in memory may be either). In arrays by run, which a
    // group's run index addresses without a product.
    struct UnitBits {
        std::uintptr_t top[kRuns], bottom[kRuns]; // the addresses of group 0's first bytes
        std::int64_t lastGroup[kRuns];
        const SameTint* clear[kRuns]; // all bits clear
        const SameTint* set[kRuns]; // all set
        std::uint64_t shift[kRuns]; // of the nine bits from c0 on, in the bytes' order
    };
    void SetBits(int r)
    {
        const Run& u = run[r];
        const std::int64_t top = std::int64_t(u.top) * step + (u.col0 >> 3), bottom = top + step;
        const auto origin = reinterpret_cast<std::uintptr_t>(base);
        bits.top[r] = origin + std::uintptr_t(top);
        bits.bottom[r] = origin + std::uintptr_t(bottom);
        bits.lastGroup[r] = std::int64_t(lastSafe) - std::max(top, bottom);
        bits.clear[r] = &same[r][0];
        bits.set[r] = &same[r][1];
        bits.shift[r] = 23u - unsigned(u.col0 & 7);
    }
    // Out of line: it runs only where a run's weights change, and inlined
    // it would take Row out of the row loop.
    __attribute__((noinline)) void SetSame(SameTint& s, float t) const
    {
        s.tints = t != 0.0f;
        const float keep = 1.0f - t;
        s.keep = _mm256_set1_ps(keep);
        const std::uint8_t* k = Bytes(details->maskColour);
        float kt[4];
        for (int i = 0; i < 4; ++i) {
            kt[i] = static_cast<float>(k[i]) * t;
            s.kt[i] = _mm256_set1_ps(kt[i]);
        }
        for (int r = 0; r < 2; ++r) {
            const double eb = settled::UntintedBound(details->overlayOpacity, r);
            const double bound = s.tints ? settled::TintedBound(eb, settled::kBlendTop[r], t, keep, kt, k) : eb;
            s.limit[r] = settled::MakeSettleLimit(settled::LimitFor(bound));
        }
    }
    // The lanes to tint and their weights for the step at chunk column j
    // when it lies in a run and its bits can be read four bytes at a time;
    // false, with nothing given, otherwise. A lane whose value does not tint
    // gets the weight 0, and a tint by 0 keeps every channel as it is
    // (c (1 - 0) + k 0 is c, c being at least +0), so the lanes to tint are
    // those of a weight other than 0.
    __attribute__((always_inline)) bool UnitTint(std::size_t j, D4& lanes, D4& t) const
    {
        const Run* r = UnitRun(j);
        if (!r)
            return false;
        const std::int64_t c0 = r->col0 + std::int64_t(j);
        const std::int64_t top = std::int64_t(r->top) * step + (c0 >> 3), bottom = top + step;
        if (std::max(top, bottom) > lastSafe)
            return false;
        // Five bits a row from column c0 on (the first byte's highest bit is
        // its first column).
        const auto* b = static_cast<const unsigned char*>(base);
        std::uint32_t tw, bw;
        std::memcpy(&tw, b + top, 4);
        std::memcpy(&bw, b + bottom, 4);
        const unsigned sh = 27u - unsigned(c0 & 7);
        const std::uint32_t tb = (__builtin_bswap32(tw) >> sh) & 31u, bb = (__builtin_bswap32(bw) >> sh) & 31u;
        // Pixel k's neighbours are columns c0 + k and c0 + k + 1 of both rows:
        // its table index (top left, top right, bottom left, bottom right from
        // bit 3 down).
        const __m128i v = _mm_and_si128(_mm_srlv_epi32(_mm_set1_epi32(int(tb << 16 | bb)), _mm_setr_epi32(3, 2, 1, 0)),
                                        _mm_set1_epi32(0x30003));
        const __m256i idx = _mm256_castsi128_si256(_mm_or_si128(_mm_srli_epi32(v, 14), _mm_and_si128(v, _mm_set1_epi32(3))));
        const __m256* tab = tints[r - run];
        const __m256 lo = _mm256_permutevar8x32_ps(tab[0], idx), hi = _mm256_permutevar8x32_ps(tab[1], idx);
        const __m256 pick = _mm256_blendv_ps(lo, hi, _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28)));
        t = _mm256_cvtps_pd(_mm256_castps256_ps128(pick));
        lanes = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_NEQ_OQ);
        return true;
    }
    // The two bits (column c0 in bit 1, c0 + 1 in bit 0) of the 16 bits
    // starting at the byte of column c0.
    static __attribute__((always_inline)) __m128i Pair(__m128i d, __m128i shift)
    {
        const char z = -128;
        const __m128i swap = _mm_setr_epi8(1, 0, z, z, 5, 4, z, z, 9, 8, z, z, 13, 12, z, z);
        return _mm_and_si128(_mm_srlv_epi32(_mm_shuffle_epi8(d, swap), shift), _mm_set1_epi32(3));
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t, std::size_t j, D4& v, bool& edge) const
    {
        __m128i ix, iy;
        __m128 fx, fy;
        D4 w[4];
        const __m128i in32 =
            _mm_castps_si128(Footprint(_mm_loadu_ps(pos.x + j), _mm_loadu_ps(pos.y + j), wlim, hlim, ix, iy, fx, fy));
        const D4 in = Wide(in32);
        v = _mm256_setzero_pd();
        if (None(in))
            return in;
        const __m128i one = _mm_set1_epi32(1);
        const __m128i c0 = _mm_sub_epi32(ix, one);
        const __m128i top = _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(iy, one), _mm_set1_epi32(step)),
                                          _mm_srli_epi32(c0, 3));
        const __m128i bottom = _mm_add_epi32(top, _mm_set1_epi32(step));
        const __m128i limit = _mm_set1_epi32(lastSafe);
        const __m128i over = _mm_or_si128(_mm_cmpgt_epi32(top, limit), _mm_cmpgt_epi32(bottom, limit));
        if (_mm_movemask_epi8(_mm_and_si128(over, in32))) {
            edge = true;
            return in;
        }
        const __m128i shift = _mm_sub_epi32(_mm_set1_epi32(14), _mm_and_si128(c0, _mm_set1_epi32(7)));
        const __m128i safe = _mm_set1_epi32(lastSafe);
        const __m128i t = Pair(Load32Shared(base, _mm_blendv_epi8(safe, top, in32)), shift);
        const __m128i b = Pair(Load32Shared(base, _mm_blendv_epi8(safe, bottom, in32)), shift);
        // No bit set: the coverage is +0 without the weights.
        if (_mm_testz_si128(_mm_or_si128(t, b), in32))
            return in;
        Weights(fx, fy, w);
        const __m128i two = _mm_set1_epi32(2);
        const D4 b0 = Wide(_mm_cmpeq_epi32(_mm_and_si128(t, two), two));
        const D4 b1 = Wide(_mm_cmpeq_epi32(_mm_and_si128(t, one), one));
        const D4 b2 = Wide(_mm_cmpeq_epi32(_mm_and_si128(b, two), two));
        const D4 b3 = Wide(_mm_cmpeq_epi32(_mm_and_si128(b, one), one));
        // A set bit contributes its weight (1.0 times it), a clear one +0.
        const D4 s = _mm256_add_pd(_mm256_and_pd(b0, w[0]), _mm256_and_pd(b1, w[1]));
        v = ToFloat(_mm256_add_pd(_mm256_add_pd(s, _mm256_and_pd(b2, w[2])), _mm256_and_pd(b3, w[3])));
        return in;
    }

    int lastSafe = -1;
    const MergeDetails* details = nullptr;
    float tableW[kRuns][4] = {};
    __m256 tints[kRuns][2] = {};
    SameTint same[kRuns][2] = {}; // all bits clear, all set
    UnitBits bits = {};
    // The mask of the two-bit fields of a mixed group's table indices
    // (UnitTint8), which its and reads from here: as a constant, GCC formed
    // it in three instructions a group (a 64-bit immediate, moved into a
    // register and broadcast).
    alignas(32) std::int32_t pairFields[8] = {0x30003, 0x30003, 0x30003, 0x30003,
                                              0x30003, 0x30003, 0x30003, 0x30003};
};

template <>
struct Layer<MaskShiftSampler> {
    static constexpr bool kVector = true, kPositional = false, kPoint = true;
    static bool Check(const MaskShiftSampler& s) { return SmallSize(s.Width(), s.Height()); }
    Layer(const MaskShiftSampler& s, std::uint32_t outW) : smp(s), outWidth(outW) {}
    void Row(std::uint32_t y, RowPositions)
    {
        std::uint32_t sy;
        row = detail::ShiftIndex(y, smp.Dy(), smp.Height(), sy) ? smp.Rows()[sy] : nullptr;
        ShiftInterval(smp.Dx(), smp.Width(), outWidth, lo, hi);
    }
    // Every column reads inside as far as the vector rows go: where the
    // source has no pixel (no row, or a column beyond its edges) the template
    // tints as it does for a clear bit (the inverse tint at the mask
    // opacity, else none), and the tint lanes ExpandTint lays out hold that
    // there, so the settled groups and the exact steps inside take those
    // columns like any other.
    void Interior(std::int64_t&, std::int64_t&) const {}
    // The four bits from column x on, all inside: from the byte of the
    // first and the byte of the last (the same byte or the next), without
    // a branch on which, since the steps that read them come at any column
    // and a branch on it is foreseen no better than by chance. Where both
    // are the same byte its bits come from the high copy alone.
    __attribute__((always_inline)) unsigned BitsInside(std::uint32_t x) const
    {
        const std::uint64_t b = std::uint64_t(std::int64_t(x) + smp.Dx());
        const unsigned word = unsigned(row[b >> 3]) << 8 | row[(b + 3) >> 3];
        return (word >> (12 - (b & 7))) & 0xfu;
    }
    __attribute__((always_inline)) D4 FetchInside(std::uint32_t x) const { return FromBits(BitsInside(x)); }
    // The eight bits from column x on, all inside, the first in bit 7.
    __attribute__((always_inline)) unsigned BitsInside8(std::uint32_t x) const
    {
        const std::uint64_t b = std::uint64_t(std::int64_t(x) + smp.Dx());
        const std::uint64_t i = b >> 3;
        unsigned word = unsigned(row[i]) << 8;
        if (b & 7)
            word |= row[i + 1];
        return (word >> (8 - (b & 7))) & 0xffu;
    }
    // The lanes to tint, one byte each (all ones where the tint applies:
    // the bit, turned round by an inverse tint), of the columns [a, b) of
    // the current row into lanes (b - a + 40 bytes), for TintLanes8 and
    // TintLanes4: column x at byte x - a + 8, the columns without a source
    // pixel as a clear bit. The bytes the others take are read four at a
    // time, straight from the row where the last read stays within it, else
    // from a copy of them (rows end there only at the right edge): a copy
    // costs a call and the reads wait on its stores.
    void ExpandTint(std::int64_t a, std::int64_t b, bool inverse, std::int8_t* lanes)
    {
        tintLanes = lanes;
        tintFirst = a;
        tintShift = 8;
        if (b <= a)
            return;
        const std::int8_t clear = inverse ? -1 : 0;
        const std::int64_t ia = row ? std::min(std::max(a, lo), b) : b, ib = std::max(ia, std::min(b, hi));
        if (ib > ia)
            ExpandBits(ia, ib, inverse, lanes + (8 + (ia - a) - ((ia + smp.Dx()) & 7)));
        // After the bits, whose bytes may hold other columns' bits there.
        std::memset(lanes + 8, clear, std::size_t(ia - a));
        std::memset(lanes + 8 + (ib - a), clear, std::size_t(b - ib));
    }
    // The lanes of the columns [a, b), all with a source pixel, from the
    // first bit of the byte of column a on.
    void ExpandBits(std::int64_t a, std::int64_t b, bool inverse, std::int8_t* lanes) const
    {
        const std::int64_t first = a + smp.Dx(), last = b - 1 + smp.Dx();
        const std::size_t n = std::size_t((last >> 3) - (first >> 3) + 1);
        const unsigned char* bytes = row + (first >> 3);
        alignas(4) unsigned char copy[kPointChunk / 8 + 8];
        if (std::size_t(first >> 3) + ((n + 3) & ~std::size_t(3)) > (std::size_t(smp.Width()) + 7) / 8) {
            std::memset(copy, 0, sizeof copy);
            std::memcpy(copy, bytes, n);
            bytes = copy;
        }
        const char z = 0;
        const __m256i spread = _mm256_setr_epi8(z, z, z, z, z, z, z, z, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                                2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bit = _mm256_set1_epi64x(0x0102040810204080ll);
        const __m256i flip = _mm256_set1_epi8(inverse ? -1 : 0);
        for (std::size_t i = 0; i < n; i += 4) {
            int word;
            std::memcpy(&word, bytes + i, 4);
            const __m256i spreadBytes = _mm256_shuffle_epi8(_mm256_set1_epi32(word), spread);
            const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(spreadBytes, bit), bit);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * i), _mm256_xor_si256(set, flip));
        }
    }
    // The lanes to tint of the eight columns from x on, within the columns
    // ExpandTint was given.
    __attribute__((always_inline)) __m256 TintLanes8(std::uint32_t x) const
    {
        const std::int8_t* p = tintLanes + (std::int64_t(x) - tintFirst + tintShift);
        return _mm256_castsi256_ps(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    // The same for the four columns from x on, as the exact rows' lanes.
    __attribute__((always_inline)) D4 TintLanes4(std::uint32_t x) const
    {
        int four;
        std::memcpy(&four, tintLanes + (std::int64_t(x) - tintFirst + tintShift), 4);
        return _mm256_castsi256_pd(_mm256_cvtepi8_epi64(_mm_cvtsi32_si128(four)));
    }
    // The same for the one column x, in every lane.
    __attribute__((always_inline)) D4 TintLane1(std::uint32_t x) const
    {
        return _mm256_castsi256_pd(_mm256_set1_epi64x(tintLanes[std::int64_t(x) - tintFirst + tintShift]));
    }
    __attribute__((always_inline)) D4 Fetch(std::uint32_t x, std::size_t, D4& v, bool&) const
    {
        v = _mm256_setzero_pd();
        if (!row || x + 4 <= lo || x >= hi)
            return v;
        unsigned bits = 0, in = 0xf;
        if (x >= lo && x + 4 <= hi) {
            bits = BitsInside(x);
        } else {
            in = 0;
            for (std::uint32_t k = 0; k < 4; ++k)
                if (x + k >= lo && x + k < hi) {
                    in |= 8u >> k;
                    const std::uint64_t b = std::uint64_t(std::int64_t(x) + k + smp.Dx());
                    if ((row[b >> 3] >> (7u - (b & 7u))) & 1u)
                        bits |= 8u >> k;
                }
        }
        v = FromBits(bits);
        return FromBits(in);
    }

    MaskShiftSampler smp;
    std::uint32_t outWidth;
    const unsigned char* row = nullptr;
    std::int64_t lo = 0, hi = 0;
    const std::int8_t* tintLanes = nullptr;
    std::int64_t tintFirst = 0, tintShift = 0;
};

template <>
struct Layer<NoMask> {
    static constexpr bool kVector = true, kPositional = false;
    static bool Check(const NoMask&) { return true; }
    Layer(const NoMask&, std::uint32_t) {}
    void Row(std::uint32_t, RowPositions) {}
    void Interior(std::int64_t&, std::int64_t&) const {}
};

} // namespace merge::vec

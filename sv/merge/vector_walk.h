#pragma once
// Position walks of the vector rows: the single-precision positions of four
// rows at once, run by run (position_runs.h) or by the chain, written into
// a chunk's scratch rows.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// --- position walks ---------------------------------------------------------------------

// Floats a row of the scratch positions holds: a chunk's columns and room
// for the seven a run's last store may write past them.
inline constexpr std::uint32_t kStride = kChunk + 8;

// The first eight positions of a run, p + k delta for k = 0 ... 7, each
// formed in double, where k delta and the sum are exact.
SV_LANES __m256 FirstEight(float p, float delta)
{
    const D4 pd = Splat(p), dd = Splat(delta);
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(pd, _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), dd))),
                           _mm256_cvtpd_ps(_mm256_add_pd(pd, _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), dd))));
}

// The positions p + k delta of a run (position_runs.h), k = 0 ... n - 1,
// into out, and garbage into up to seven floats after them. Each is formed
// exactly: the first eight in double (k delta and the sum are exact, the sum
// being a float), every later one as the one eight or sixteen columns before
// plus 8 delta or 16 delta, again a float when it lies in the run, so the
// single-precision sum is exact. (Lanes past the run may round or overflow;
// the next run or step writes over them.)
SV_LANES void FillRun(float* out, float p, float delta, std::uint32_t n)
{
    if (delta == 0) {
        const __m256 v = _mm256_set1_ps(p);
        for (std::uint32_t k = 0; k < n; k += 8)
            _mm256_storeu_ps(out + k, v);
        return;
    }
    __m256 v = FirstEight(p, delta);
    __m256 w = _mm256_add_ps(v, _mm256_set1_ps(8 * delta));
    const __m256 step = _mm256_set1_ps(16 * delta);
    std::uint32_t k = 0;
    for (; k + 8 < n; k += 16) {
        _mm256_storeu_ps(out + k, v);
        _mm256_storeu_ps(out + k + 8, w);
        v = _mm256_add_ps(v, step);
        w = _mm256_add_ps(w, step);
    }
    if (k < n)
        _mm256_storeu_ps(out + k, v);
}

// The runs of the four rows side by side, each n columns long: the rows
// from p[q] by delta[q] into out + q kStride, each formed as FillRun forms
// it, by two sums a row, eight columns apart, each sixteen columns on (the
// adds of one sum follow one another). A run of step 0 stands still: its
// lanes take -0, which leaves every value as it is (a sum with +0 would
// turn -0 into +0).
SV_LANES void FillRuns4(float* out, __m128 p, __m128 delta, std::uint32_t n)
{
    alignas(16) float pv[4], dv[4];
    _mm_store_ps(pv, p);
    _mm_store_ps(dv, delta);
    __m256 v[4], w[4], step[4];
    for (int q = 0; q < 4; ++q) {
        const bool still = dv[q] == 0;
        v[q] = still ? _mm256_set1_ps(pv[q]) : FirstEight(pv[q], dv[q]);
        w[q] = _mm256_add_ps(v[q], _mm256_set1_ps(still ? -0.0f : 8 * dv[q]));
        step[q] = _mm256_set1_ps(still ? -0.0f : 16 * dv[q]);
    }
    std::uint32_t k = 0;
    for (; k + 8 < n; k += 16) {
        float* const o = out + k;
        for (int q = 0; q < 4; ++q) {
            _mm256_storeu_ps(o + q * kStride, v[q]);
            _mm256_storeu_ps(o + q * kStride + 8, w[q]);
            v[q] = _mm256_add_ps(v[q], step[q]);
            w[q] = _mm256_add_ps(w[q], step[q]);
        }
    }
    if (k < n)
        for (int q = 0; q < 4; ++q)
            _mm256_storeu_ps(out + q * kStride + k, v[q]);
}

// --- the runs of position_runs.h for the four rows of a group, lane by lane

// 2^k in each lane (k within the normal exponents).
SV_LANES D4 Pow2Lanes(__m128i k)
{
    return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(k, _mm_set1_epi32(1023))), 52));
}
SV_LANES D4 RoundEvenLanes(D4 v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
SV_LANES D4 AbsLanes(D4 v) { return _mm256_andnot_pd(Splat(-0.0), v); }

// What the lanes' runs share: the step and what follows from it.
struct LaneStep {
    double d = 0;
    bool exact = false;  // d is a float other than 0: exact runs are looked for too
    int lowBit = 0;      // of d, where exact
    float nearZero = 0;  // detail::NearZero
};

// detail::RunLength for the four lanes of p (d other than 0): the run
// lengths (0 where none starts) and steps, by the same operations in double
// lanes (the lengths as whole doubles, below 2^21).
SV_LANES void RunLanes(__m128 p, const LaneStep& k, __m128i& n, __m128& delta)
{
    const double kMax = double(detail::kMaxRun);
    const __m128i bits = _mm_castps_si128(p);
    const __m128i ex = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    const D4 pd = _mm256_cvtps_pd(p), d = Splat(k.d), a = AbsLanes(pd);
    const D4 zero = _mm256_setzero_pd(), one = Splat(1.0);
    // Within the binade (BinadeStep, BinadeLength).
    const D4 dd = RoundEvenLanes(_mm256_mul_pd(d, Pow2Lanes(_mm_sub_epi32(_mm_set1_epi32(179), ex))));
    const D4 units = _mm256_mul_pd(dd, Splat(0x1p-29));
    const D4 m = RoundEvenLanes(units);
    const D4 tie = _mm256_cmp_pd(AbsLanes(_mm256_sub_pd(units, m)), Splat(0.5), _CMP_EQ_OQ);
    const D4 narrow = _mm256_cmp_pd(AbsLanes(m), Splat(0x1p23), _CMP_LT_OQ);
    const __m128i normal = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(ex, _mm_setzero_si128()),
                                                         _mm_cmpeq_epi32(ex, _mm_set1_epi32(0xff))),
                                            _mm_set1_epi32(-1));
    const D4 u = Pow2Lanes(_mm_sub_epi32(ex, _mm_set1_epi32(150)));
    const D4 low = Pow2Lanes(_mm_sub_epi32(ex, _mm_set1_epi32(127)));
    const D4 step = _mm256_mul_pd(m, u);
    // In magnitudes: s takes the sign of p's direction.
    const D4 s = _mm256_xor_pd(step, _mm256_and_pd(pd, Splat(-0.0)));
    const D4 lo = _mm256_add_pd(low, u), hi = _mm256_sub_pd(_mm256_add_pd(low, low), u);
    const D4 within = _mm256_and_pd(_mm256_cmp_pd(a, lo, _CMP_GE_OQ), _mm256_cmp_pd(a, hi, _CMP_LE_OQ));
    const D4 first = _mm256_add_pd(a, s);
    const D4 firstIn = _mm256_and_pd(_mm256_cmp_pd(first, lo, _CMP_GE_OQ), _mm256_cmp_pd(first, hi, _CMP_LE_OQ));
    const D4 up = _mm256_cmp_pd(s, zero, _CMP_GT_OQ);
    const D4 room = Select(_mm256_sub_pd(a, lo), _mm256_sub_pd(hi, a), up);
    D4 nb = _mm256_min_pd(_mm256_floor_pd(_mm256_div_pd(room, AbsLanes(s))), Splat(kMax));
    const D4 last = _mm256_add_pd(a, _mm256_mul_pd(nb, s));
    const D4 over = _mm256_or_pd(_mm256_cmp_pd(last, hi, _CMP_GT_OQ), _mm256_cmp_pd(last, lo, _CMP_LT_OQ));
    nb = _mm256_sub_pd(nb, _mm256_and_pd(_mm256_and_pd(over, _mm256_cmp_pd(nb, zero, _CMP_GT_OQ)), one));
    nb = _mm256_and_pd(nb, firstIn);
    // A step of 0 in the binade: the whole run where p lies within the range.
    nb = Select(nb, _mm256_and_pd(within, Splat(kMax)), _mm256_cmp_pd(s, zero, _CMP_EQ_OQ));
    nb = _mm256_and_pd(nb, _mm256_andnot_pd(tie, narrow));
    nb = _mm256_and_pd(nb, Wide(normal));
    D4 len = nb, dl = step;
    if (k.exact) {
        // ExactRun: the lowest set bit of p (of d where p is 0).
        const __m128i mant = _mm_and_si128(bits, _mm_set1_epi32(0x7fffff));
        const __m128i isSub = _mm_cmpeq_epi32(ex, _mm_setzero_si128());
        const __m128i mm = _mm_or_si128(mant, _mm_andnot_si128(isSub, _mm_set1_epi32(0x800000)));
        const __m128i lowest = _mm_and_si128(mm, _mm_sub_epi32(_mm_setzero_si128(), mm));
        const __m128i ctz =
            _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(lowest)), 23), _mm_set1_epi32(127));
        const __m128i base = _mm_blendv_epi8(_mm_sub_epi32(ex, _mm_set1_epi32(150)), _mm_set1_epi32(-149), isSub);
        const __m128i pzero = _mm_cmpeq_epi32(mm, _mm_setzero_si128());
        const __m128i t = _mm_blendv_epi8(_mm_min_epi32(_mm_add_epi32(base, ctz), _mm_set1_epi32(k.lowBit)),
                                          _mm_set1_epi32(k.lowBit), pzero);
        const D4 bound = Pow2Lanes(_mm_add_epi32(t, _mm_set1_epi32(24)));
        const D4 ok = _mm256_cmp_pd(a, bound, _CMP_LT_OQ);
        const D4 xroom = k.d > 0 ? _mm256_sub_pd(bound, pd) : _mm256_add_pd(bound, pd);
        D4 nx = _mm256_sub_pd(_mm256_ceil_pd(_mm256_div_pd(xroom, Splat(std::fabs(k.d)))), one);
        nx = _mm256_min_pd(_mm256_max_pd(nx, zero), Splat(kMax));
        const D4 xlast = AbsLanes(_mm256_add_pd(pd, _mm256_mul_pd(nx, d)));
        nx = _mm256_sub_pd(nx, _mm256_and_pd(_mm256_cmp_pd(xlast, bound, _CMP_NLT_UQ), one));
        nx = _mm256_and_pd(nx, ok);
        // The longer of the two; the exact one where they tie, as RunLength.
        const D4 takeExact = _mm256_cmp_pd(nx, nb, _CMP_GE_OQ);
        len = Select(nb, nx, takeExact);
        dl = Select(step, d, takeExact);
    }
    // Near 0 the walk steps; from an infinity or a NaN it stands still.
    len = _mm256_andnot_pd(_mm256_cmp_pd(a, Splat(k.nearZero), _CMP_LT_OQ), len);
    const D4 finite = Wide(_mm_cmpeq_epi32(_mm_cmpeq_epi32(ex, _mm_set1_epi32(0xff)), _mm_setzero_si128()));
    len = Select(Splat(kMax), len, finite);
    dl = _mm256_and_pd(dl, finite);
    n = _mm256_cvttpd_epi32(len);
    delta = _mm256_cvtpd_ps(dl);
}

// Runs and single steps a chunk may take for the four rows of a group
// before their coordinate goes back to the chain (a walk that keeps
// falling on ties or passing into new binades, far from any source as a
// rule).
inline constexpr int kWalkBudget = 96;

// The smallest of four lanes.
SV_LANES std::uint32_t MinLane(__m128i v)
{
    v = _mm_min_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

// One coordinate of one sampler along the four rows of a group: walked in
// runs, the four rows side by side, or, where that does not pay, by the
// chain: one single-precision rounding per column. Both hold the rows'
// positions at the next column in the lanes of p.
struct Coordinate {
    LaneStep k;
    bool walk = true;
    __m128 p;
    // The runs: each row's step and the steps left of its run, and the rows
    // whose run has just ended (their next position lies outside that run's
    // range, so they take the next step without looking for a run first).
    __m128 delta;
    __m128i left, ended;
    // Columns [0, still) of the scratch rows hold the lanes of stillAt since
    // the last chunk, which walks that stand still along the rows (the y of a
    // translation, say) need not write again.
    std::uint32_t still = 0;
    __m128 stillAt;
    // The chain's step; a step that is a single-precision value moves the
    // chain by a single-precision sum: the double sum of two floats rounded
    // to single precision is the single-precision sum (where the double sum
    // is inexact, one term is below 2^-29 of the other and both roundings
    // give the larger).
    D4 step;
    __m128 fstep;
    bool floatStep = false;
    float* out = nullptr; // [4][kStride]
    // Where the current chunk's positions are: out, or a row kept whole
    // (KeptRows) from the chunk's first column on.
    const float* rows = nullptr;
    const float* kept = nullptr; // the row kept, if any
    // The four rows walk alike through the current chunk (the x of a
    // translation, say): only the first row is written (ScratchRow).
    bool shared = false;
};

// Where row r of the current chunk's positions of c lies.
SV_LANES const float* ScratchRow(const Coordinate& c, std::uint32_t r) { return c.rows + (c.shared ? 0 : r * kStride); }

// Whether the four rows of c are alike, bit for bit, in position and run:
// each lane then takes the same operations on the same values, so they stay
// alike to the end of the row.
SV_LANES bool Alike(const Coordinate& c)
{
    const auto same = [](__m128i v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, 0))) == 0xffff;
    };
    return same(_mm_castps_si128(c.p)) && same(_mm_castps_si128(c.delta)) && same(c.left) && same(c.ended);
}

SV_LANES bool IsFloat(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

// A coordinate of step d from the positions p of four rows, its positions
// going to out.
SV_LANES void StartCoordinate(Coordinate& c, double d, __m128 p, float* out)
{
    c.k.d = d;
    c.k.exact = d != 0 && IsFloat(d);
    c.k.lowBit = c.k.exact ? detail::runs::LowBit(static_cast<float>(d)) : 0;
    c.k.nearZero = detail::NearZero(d);
    c.walk = detail::Walkable(d);
    c.p = p;
    c.delta = _mm_setzero_ps();
    c.left = c.ended = _mm_setzero_si128();
    c.still = 0;
    c.stillAt = p;
    c.step = Splat(d);
    c.fstep = _mm_set1_ps(static_cast<float>(d));
    c.floatStep = IsFloat(d);
    c.out = out;
    c.rows = out;
    c.kept = nullptr;
    c.shared = false;
}

// The walks of both coordinates of sampler s from column 0 of rows y0 ...
// (rows of them; the lanes past the last row repeat it).
template <class S>
SV_LANES void StartRows(const S& s, std::uint32_t y0, std::uint32_t rows, float* outX, float* outY, Coordinate* c)
{
    S t = s;
    const double steps[2] = {s.Inverse().ia, s.Inverse().ic};
    float* outs[2] = {outX, outY};
    alignas(16) float px[4], py[4];
    for (std::uint32_t r = 0; r < 4; ++r) {
        t.RowStart(y0 + std::min(r, rows - 1));
        px[r] = t.X();
        py[r] = t.Y();
    }
    for (int i = 0; i < 2; ++i)
        StartCoordinate(c[i], steps[i], _mm_load_ps(i ? py : px), outs[i]);
}

// Four columns of one coordinate by the chain: the positions before each
// step, stored row by row; the chain moves four columns on.
template <bool kFloatStep>
SV_LANES void Step4(Coordinate& c, std::uint32_t col)
{
    const auto next = [&] {
        if constexpr (kFloatStep)
            c.p = _mm_add_ps(c.p, c.fstep);
        else
            c.p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(c.p), c.step));
    };
    __m128 c0 = c.p;
    next();
    __m128 c1 = c.p;
    next();
    __m128 c2 = c.p;
    next();
    __m128 c3 = c.p;
    next();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(c.out + col, c0);
    _mm_storeu_ps(c.out + kStride + col, c1);
    _mm_storeu_ps(c.out + 2 * kStride + col, c2);
    _mm_storeu_ps(c.out + 3 * kStride + col, c3);
}

// The positions of columns [0, cols) of the four rows into the scratch rows,
// run by run (FillRun, FillRuns4), the rows side by side: where a row's run
// ends or none starts, every row takes one step of the walk (which holds
// along any run), or four where every such row is near 0 (NearZero), no run
// starting there; otherwise every row takes as many columns of its run as the
// shortest run has left. Rows alike (Alike) write the first scratch row
// alone. False when that takes more than kWalkBudget runs and steps.
SV_LANES bool WalkLanes(Coordinate& c, std::uint32_t cols)
{
    const __m128i zero = _mm_setzero_si128();
    alignas(16) float v[4], dv[4];
    c.shared = false;
    if (c.k.d == 0) {
        // Every row stands still, but for -0 with a step of +0, which the
        // first step turns into +0.
        _mm_store_ps(v, c.p);
        bool turn = false;
        for (int q = 0; q < 4; ++q)
            turn |= v[q] == 0 && std::signbit(v[q]) && !std::signbit(c.k.d);
        if (turn) {
            for (int q = 0; q < 4; ++q) {
                c.out[q * kStride] = v[q];
                v[q] = detail::WalkStep(v[q], c.k.d);
                FillRun(c.out + q * kStride + 1, v[q], 0, cols - 1);
            }
            c.p = _mm_load_ps(v);
            c.still = 0;
            return true;
        }
        if (c.still < cols ||
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(c.stillAt), _mm_castps_si128(c.p))) != 0xffff) {
            for (int q = 0; q < 4; ++q)
                FillRun(c.out + q * kStride, v[q], 0, cols);
            c.still = cols;
            c.stillAt = c.p;
        }
        return true;
    }
    c.shared = Alike(c);
    const int rowsOut = c.shared ? 1 : 4;
    int budget = kWalkBudget;
    for (std::uint32_t j = 0; j < cols;) {
        const __m128i need = _mm_andnot_si128(c.ended, _mm_cmpeq_epi32(c.left, zero));
        // Within NearZero of 0 no run starts: those lanes step unsearched.
        const __m128i near =
            _mm_castps_si128(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), c.p), _mm_set1_ps(c.k.nearZero)));
        if (!_mm_testc_si128(near, need)) {
            if (--budget < 0)
                return false;
            __m128i n;
            __m128 delta;
            RunLanes(c.p, c.k, n, delta);
            c.left = _mm_blendv_epi8(c.left, n, need);
            c.delta = _mm_blendv_ps(c.delta, delta, _mm_castsi128_ps(need));
        }
        c.ended = zero;
        const __m128i stuck = _mm_cmpeq_epi32(c.left, zero);
        if (!_mm_testz_si128(stuck, stuck)) {
            if (--budget < 0)
                return false;
            if (j + 4 <= cols && _mm_testc_si128(near, stuck)) {
                // Every row without a run is near 0, where the walk keeps
                // stepping: four columns of the chain at once. A run that
                // ends among them is looked for again from where it ended.
                if (c.floatStep)
                    Step4<true>(c, j);
                else
                    Step4<false>(c, j);
                c.left = _mm_sub_epi32(_mm_max_epu32(c.left, _mm_set1_epi32(4)), _mm_set1_epi32(4));
                j += 4;
                continue;
            }
            _mm_store_ps(v, c.p);
            for (int q = 0; q < rowsOut; ++q)
                c.out[q * kStride + j] = v[q];
            c.p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(c.p), c.step));
            c.left = _mm_sub_epi32(c.left, _mm_andnot_si128(stuck, _mm_set1_epi32(1)));
            ++j;
            continue;
        }
        // As many columns as the shortest run has left (n); where that run
        // ends before the chunk does, one column more, and then one step of
        // the walk for every row: column j + n is p + n delta in every run
        // (n steps are left in each), and the step from there is the next
        // run position where a run goes on and leaves the shortest ones.
        const std::uint32_t shortest = MinLane(c.left);
        const bool step = shortest < cols - j;
        const std::uint32_t n = step ? shortest : cols - j;
        if (step && --budget < 0)
            return false;
        _mm_store_ps(v, c.p);
        _mm_store_ps(dv, c.delta);
        if (c.shared)
            FillRun(c.out + j, v[0], dv[0], n + step);
        else
            FillRuns4(c.out + j, c.p, c.delta, n + step);
        // p + n delta, exact; a run of step 0 leaves p as it is (-0 too).
        const D4 moved =
            _mm256_add_pd(_mm256_cvtps_pd(c.p), _mm256_mul_pd(Splat(double(n)), _mm256_cvtps_pd(c.delta)));
        c.p = _mm_blendv_ps(_mm256_cvtpd_ps(moved), c.p, _mm_cmpeq_ps(c.delta, _mm_setzero_ps()));
        if (step) {
            // The rows whose run ended with the step search from where it
            // took them; those it took to their run's last position go on
            // as ended ones.
            c.p = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(c.p), c.step));
            const __m128i taken = _mm_set1_epi32(static_cast<int>(n + 1));
            c.ended = _mm_cmpeq_epi32(c.left, taken);
            c.left = _mm_max_epi32(_mm_sub_epi32(c.left, taken), zero);
            j += n + 1;
        } else {
            c.left = _mm_sub_epi32(c.left, _mm_set1_epi32(static_cast<int>(n)));
            c.ended = _mm_cmpeq_epi32(c.left, zero);
            j += n;
        }
    }
    c.still = 0;
    return true;
}

// The positions of columns [cx, cx + cols) (the chunk) for n coordinates:
// each taken from its row kept where it has one, walked row by row where it
// can be; the others (from the first chunk row whose walk runs over its
// budget to the end of the group) by the chain, all side by side so that
// their steps overlap.
SV_LANES void ChunkPositions(Coordinate* cs, int n, std::uint32_t cx, std::uint32_t cols)
{
    Coordinate* chained[6];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        Coordinate& c = cs[i];
        if (c.kept) {
            c.rows = c.kept + cx;
            c.shared = true;
            continue;
        }
        if (c.walk) {
            const __m128 start = c.p;
            c.walk = WalkLanes(c, cols);
            if (!c.walk)
                c.p = start;
        }
        if (!c.walk) {
            c.shared = false;
            chained[m++] = &c;
        }
    }
    for (std::uint32_t b = 0; m > 0 && b < (cols + 3) / 4; ++b)
        for (int i = 0; i < m; ++i) {
            if (chained[i]->floatStep)
                Step4<true>(*chained[i], 4 * b);
            else
                Step4<false>(*chained[i], 4 * b);
        }
}

// Rows of positions kept through a band. A coordinate whose four rows are
// alike (Alike) walks from its start by its step alone, so a group that
// starts where an earlier one did walks the same positions again: the x of
// a translation, which starts every row at the same place. The first such
// group of a band keeps its whole row (each chunk's first scratch row, as
// long as the rows stay alike and walk by runs); a later group that starts
// at the same position, bit for bit, takes its positions from there and
// walks nothing.
class KeptRows {
public:
    // The n coordinates of a new group of rows, w columns wide.
    void Start(Coordinate* cs, int n, std::uint32_t w)
    {
        for (int i = 0; i < n; ++i) {
            Row& k = row[i];
            Coordinate& c = cs[i];
            k.keeping = false;
            // A step of 0 writes its scratch rows once a group already.
            if (c.k.d == 0 || !c.walk || !Alike(c))
                continue;
            const std::uint32_t start = std::bit_cast<std::uint32_t>(_mm_cvtss_f32(c.p));
            if (k.whole && k.start == start) {
                c.kept = k.at.data();
                continue;
            }
            // Room for the seven floats a run's last store writes past.
            if (k.at.size() < std::size_t(w) + 8)
                k.at.resize(std::size_t(w) + 8);
            k.keeping = true;
            k.whole = false;
            k.start = start;
        }
    }
    // After the chunk [cx, cx + cols): the rows being kept take its
    // positions, or stop being kept where the walk's rows were not alike.
    void Chunk(const Coordinate* cs, int n, std::uint32_t cx, std::uint32_t cols)
    {
        for (int i = 0; i < n; ++i) {
            Row& k = row[i];
            if (!k.keeping)
                continue;
            if (cs[i].shared && !cs[i].kept)
                std::memcpy(k.at.data() + cx, cs[i].out, cols * sizeof(float));
            else
                k.keeping = false;
        }
    }
    // At the end of the group's rows: the rows kept to the end are whole.
    void Finish(int n)
    {
        for (int i = 0; i < n; ++i)
            if (row[i].keeping)
                row[i].whole = true;
    }

private:
    struct Row {
        std::vector<float> at;
        std::uint32_t start = 0;
        bool whole = false, keeping = false;
    };
    Row row[6];
};

} // namespace merge::vec

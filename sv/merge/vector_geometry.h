#pragma once
// Source geometry of the vector rows: regular row strides, the chunk a band
// walks by, and the inside tests, indices and weights of the nearest and
// bilinear reads in single precision where that is exact.
//
// Included by merge_vector.h inside its AVX2 block (which also brings the
// standard headers and SV_LANES); not for inclusion on its own.

namespace merge::vec {

// --- source geometry --------------------------------------------------------------

// The rows of a source as first row + row * step, when the table is that
// regular and every byte the reads can reach lies within a signed 32-bit
// offset of the first row.
template <class T>
SV_LANES bool RegularRows(T* const* rows, std::uint32_t h, std::size_t rowBytes, int& step)
{
    step = 0;
    if (h == 0)
        return true;
    const auto* r0 = reinterpret_cast<const unsigned char*>(rows[0]);
    const std::ptrdiff_t s = h > 1 ? reinterpret_cast<const unsigned char*>(rows[1]) - r0 : 0;
    for (std::uint32_t y = 2; y < h; ++y)
        if (reinterpret_cast<const unsigned char*>(rows[y]) - r0 != static_cast<std::ptrdiff_t>(y) * s)
            return false;
    const unsigned long long span = static_cast<unsigned long long>(std::llabs(s)) * (h - 1u) + rowBytes + 8u;
    if (span > 0x7fffffffull)
        return false;
    step = static_cast<int>(s);
    return true;
}

SV_LANES bool SmallSize(std::uint32_t w, std::uint32_t h) { return w < (1u << 30) && h < (1u << 30); }

// Columns per chunk of the scratch buffers, and steps of four in a chunk.
inline constexpr std::uint32_t kChunk = 256;
inline constexpr std::uint32_t kSteps = kChunk / 4;
// Columns per chunk of rows whose layers all read without positions: they
// keep no positions, so a chunk is a whole row of a frame up to this width,
// and what a chunk row sets up (the layers' rows and intervals, the mask's
// tint lanes, the settled groups' state) is paid once a row rather than
// every 256 columns.
inline constexpr std::uint32_t kPointChunk = 2048;

// Where positions of the current row are read from: the scratch buffer of
// this sampler and row, indexed by the column within the current chunk.
struct RowPositions {
    const float* x = nullptr;
    const float* y = nullptr;
    std::uint32_t cols = 0; // columns of the chunk
    std::uint32_t chunk = 0; // its place along the row: 0, 1 ... from column 0
};

// The positional tests and indices run in single precision, on the
// positions as they are. Within the limits Grid::Fits sets (sources below
// 2^22 pixels a side) every limit n - 0.5 is exact in single precision, so
// each comparison is the template's; the indices and fractions below are
// formed so that they are exact too.

// Inside lanes of a nearest read and the rounded indices (garbage outside).
// From 0.5 on, pos + 0.5 rounded to single precision truncates to the index
// the exact sum does (where the sum is inexact it has just passed a power of
// two); below, where the rounding could reach 1, the index is 0.
SV_LANES __m128 NearestLanes(__m128 px, __m128 py, __m128 wlim, __m128 hlim, __m128i& ix, __m128i& iy)
{
    const __m128 lo = _mm_set1_ps(-0.5f), half = _mm_set1_ps(0.5f);
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmp_ps(px, lo, _CMP_GT_OQ), _mm_cmp_ps(px, wlim, _CMP_LT_OQ)),
                                 _mm_and_ps(_mm_cmp_ps(py, lo, _CMP_GT_OQ), _mm_cmp_ps(py, hlim, _CMP_LT_OQ)));
    ix = _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(px, half)), _mm_castps_si128(_mm_cmp_ps(px, half, _CMP_GE_OQ)));
    iy = _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(py, half)), _mm_castps_si128(_mm_cmp_ps(py, half, _CMP_GE_OQ)));
    return in;
}

// Inside lanes of a bilinear footprint, the rounded indices (as for the
// nearest read, every inside position being at least 0.5) and the fractions
// f = (pos + 0.5) - i, formed as (pos - i) + 0.5: pos - i is exact (pos lies
// within [i - 0.5, i + 0.5), i >= 1), and so is the sum, a multiple of
// pos's spacing within [0, 1).
SV_LANES __m128 Footprint(__m128 px, __m128 py, __m128 wlim, __m128 hlim, __m128i& ix, __m128i& iy, __m128& fx,
                          __m128& fy)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmp_ps(px, half, _CMP_GE_OQ), _mm_cmp_ps(px, wlim, _CMP_LT_OQ)),
                                 _mm_and_ps(_mm_cmp_ps(py, half, _CMP_GE_OQ), _mm_cmp_ps(py, hlim, _CMP_LT_OQ)));
    ix = _mm_cvttps_epi32(_mm_add_ps(px, half));
    iy = _mm_cvttps_epi32(_mm_add_ps(py, half));
    fx = _mm_add_ps(_mm_sub_ps(px, _mm_cvtepi32_ps(ix)), half);
    fy = _mm_add_ps(_mm_sub_ps(py, _mm_cvtepi32_ps(iy)), half);
    return in;
}

// The inside test of a footprint (0.5 <= p < n - 0.5 on both axes, false at
// NaN) on the positions' bits. Let b be p's bits as an unsigned whole number,
// h those of 0.5 and m those of the limit (a float at or above 0.5, as made
// by InsideLimit). Floats of the sign bit clear (+0, subnormals, +infinity
// and NaN too) order as their bits, NaN above infinity above m; every float
// with the sign bit set (-0, -infinity, NaN of that sign) has b >= 2^31 > m.
// So the test holds exactly where h <= b < m, that is (b - h) mod 2^32 < m - h
// unsigned, and an unsigned order is the signed one of both sides with the
// top bit turned, which adds 2^31: b + (2^31 - h) below m + (2^31 - h) as
// signed 32-bit numbers, one wrapping addition and one comparison an axis
// (for eight positions, in the settled rows: two instructions fewer than
// four comparisons of floats and their three ands).
inline constexpr std::uint32_t kInsideBias = 0x80000000u - 0x3f000000u; // 2^31 - h (h: 0.5's bits)
inline std::int32_t InsideLimit(float limit)
{
    return static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(std::max(limit, 0.5f)) + kInsideBias);
}
SV_LANES __m256i InsideLanes(__m256 p, __m256i limit)
{
    return _mm256_cmpgt_epi32(limit, _mm256_add_epi32(_mm256_castps_si256(p), _mm256_set1_epi32(int(kInsideBias))));
}

// The four weights of the footprint, each rounded to single precision. The
// fractions are multiples of 2^-24 within [0, 1), so 1 - f is exact in single
// precision, each product of two is exact in double and nought or at least
// 2^-48: the single-precision product is that double product rounded once,
// as the template rounds it.
SV_LANES void Weights(__m128 fx, __m128 fy, D4 w[4])
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    w[0] = _mm256_cvtps_pd(_mm_mul_ps(gx, gy));
    w[1] = _mm256_cvtps_pd(_mm_mul_ps(fx, gy));
    w[2] = _mm256_cvtps_pd(_mm_mul_ps(gx, fy));
    w[3] = _mm256_cvtps_pd(_mm_mul_ps(fx, fy));
}

// ((v0 w0 + v1 w1) + v2 w2) + v3 w3
SV_LANES D4 WeightedSum(D4 v0, D4 v1, D4 v2, D4 v3, const D4 w[4])
{
    const D4 s = _mm256_add_pd(_mm256_mul_pd(v0, w[0]), _mm256_mul_pd(v1, w[1]));
    return _mm256_add_pd(_mm256_add_pd(s, _mm256_mul_pd(v2, w[2])), _mm256_mul_pd(v3, w[3]));
}

// Columns [lo, hi) of the output that a shift by dx reads inside a source of
// width n.
SV_LANES void ShiftInterval(std::int32_t dx, std::uint32_t n, std::uint32_t outW, std::int64_t& lo, std::int64_t& hi)
{
    lo = std::clamp<std::int64_t>(-std::int64_t(dx), 0, outW);
    hi = std::clamp<std::int64_t>(std::int64_t(n) - dx, lo, outW);
}

// Narrows columns [a, b) to [lo, hi), those a shift reads inside on a row
// the source has; to nothing without that row.
SV_LANES void ShiftInterior(bool hasRow, std::int64_t lo, std::int64_t hi, std::int64_t& a, std::int64_t& b)
{
    if (!hasRow) {
        b = a;
        return;
    }
    a = std::max(a, lo);
    b = std::min(b, hi);
}

} // namespace merge::vec

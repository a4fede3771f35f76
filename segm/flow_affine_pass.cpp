#include "segm/flow_affine_pass.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SEGM_FLOW_AVX2 1
#endif

namespace segm {

namespace {
std::atomic<bool> g_general{false};
} // namespace

void use_general_flow_pass(bool general) { g_general.store(general, std::memory_order_relaxed); }

void pack_affine_samples(const flow_sample* samples, const gradient_entry* entries, std::size_t n,
                         std::vector<affine_sample_group>& out)
{
    out.assign((n + kFlowGroup - 1) / kFlowGroup, affine_sample_group{});
    for (std::size_t j = 0; j < n; ++j) {
        affine_sample_group& g = out[j / kFlowGroup];
        const std::size_t l = j % kFlowGroup;
        const flow_sample& s = samples[j];
        // Exact: frame coordinates are far below 2^24.
        g.x[l] = float(s.x);
        g.y[l] = float(s.y);
        for (int c = 0; c < 4; ++c)
            g.value[c][l] = s.value[c];
        g.energy[l] = s.energy;
        for (int k = 0; k < 3; ++k) {
            const gradient_entry& e = entries[3 * j + std::size_t(k)];
            g.ux[k][l] = e.ux;
            g.uy[k][l] = e.uy;
            g.inv[k][l] = e.inv;
            g.w[k][l] = e.w;
        }
    }
}

#if defined(SEGM_FLOW_AVX2)

bool affine_reading_kernel_available()
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 && !g_general.load(std::memory_order_relaxed);
}

namespace {

// The target at four samples' positions, one vector per channel; bit l of
// the result set for lane l inside the target (lanes of valid alone are
// read), the others four zeros.
__attribute__((target("avx2"))) inline unsigned read_four(const float* xs4, const float* ys4, unsigned valid,
                                                          const __m256d m[6], const img::Pixel4f* const* rows,
                                                          __m128 right, __m128 bottom, __m128 ch[4])
{
    const __m256d dx = _mm256_cvtps_pd(_mm_load_ps(xs4)), dy = _mm256_cvtps_pd(_mm_load_ps(ys4));
    // The transformed position in double precision, rounded to single.
    const __m128 X =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m[0], dx), _mm256_mul_pd(m[1], dy)), m[4]));
    const __m128 Y =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m[2], dx), _mm256_mul_pd(m[3], dy)), m[5]));
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 xs = _mm_sub_ps(X, half), ys = _mm_sub_ps(Y, half);
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmp_ps(xs, zero, _CMP_GE_OQ), _mm_cmp_ps(xs, right, _CMP_LT_OQ)),
                                 _mm_and_ps(_mm_cmp_ps(ys, zero, _CMP_GE_OQ), _mm_cmp_ps(ys, bottom, _CMP_LT_OQ)));
    const unsigned bits = unsigned(_mm_movemask_ps(in)) & valid;
    const __m128 flx = _mm_floor_ps(xs), fly = _mm_floor_ps(ys);
    alignas(16) float fx[4], fy[4];
    alignas(16) std::int32_t ix[4], iy[4];
    _mm_store_ps(fx, _mm_sub_ps(xs, flx));
    _mm_store_ps(fy, _mm_sub_ps(ys, fly));
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_cvttps_epi32(flx));
    _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm_cvttps_epi32(fly));
    __m128 tv[4];
    for (int l = 0; l < 4; ++l) {
        tv[l] = zero;
        if (!(bits & (1u << l)))
            continue;
        const img::Pixel4f* r0 = rows[iy[l]];
        const img::Pixel4f* r1 = rows[iy[l] + 1];
        const std::int32_t i = ix[l];
        const __m128 gx = _mm_set1_ps(1 - fx[l]), gy = _mm_set1_ps(1 - fy[l]);
        const __m128 vx = _mm_set1_ps(fx[l]), vy = _mm_set1_ps(fy[l]);
        const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r0[i].c), gx), gy);
        const __m128 b = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r1[i].c), gx), vy);
        const __m128 c = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r0[i + 1].c), vx), gy);
        const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r1[i + 1].c), vx), vy);
        tv[l] = _mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d);
    }
    _MM_TRANSPOSE4_PS(tv[0], tv[1], tv[2], tv[3]);
    for (int c = 0; c < 4; ++c)
        ch[c] = tv[c];
    return bits;
}

// Lane l of four vectors, as the vector of their lanes l.
struct transposed4 {
    __m256d lane[4];
};

__attribute__((target("avx2"))) inline transposed4 transpose4(__m256d r0, __m256d r1, __m256d r2, __m256d r3)
{
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    return {{_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
             _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)}};
}

__attribute__((target("avx2"))) inline __m128 low4(__m256 v) { return _mm256_castps256_ps128(v); }
__attribute__((target("avx2"))) inline __m128 high4(__m256 v) { return _mm256_extractf128_ps(v, 1); }
// Lanes 4·h to 4·h + 3 widened.
__attribute__((target("avx2"))) inline __m256d widen(__m256 v, int h)
{
    return _mm256_cvtps_pd(h ? high4(v) : low4(v));
}

constexpr std::size_t kPrefetchGroups = 4;

// The three lines from the first sample's position on, in the two rows its
// reading takes.
__attribute__((target("avx2"), always_inline)) inline void prefetch_rows(const affine_sample_group& g,
                                                                         const types::affine& t,
                                                                         const img::Pixel4f* const* rows,
                                                                         double xmax, double ymax)
{
    const double X = t.xx * g.x[0] + t.xy * g.y[0] + t.x, Y = t.yx * g.x[0] + t.yy * g.y[0] + t.y;
    const auto at = [](double v, double top) { return std::size_t(!(v >= 0) ? 0 : v > top ? top : v); };
    const std::size_t ix = at(X, xmax), iy = at(Y, ymax);
    for (std::size_t r = 0; r < 2; ++r) {
        const char* p = reinterpret_cast<const char*>(rows[iy + r] + ix);
        _mm_prefetch(p, _MM_HINT_T0);
        _mm_prefetch(p + 64, _MM_HINT_T0);
        _mm_prefetch(p + 128, _MM_HINT_T0);
    }
}

} // namespace

__attribute__((target("avx2"))) void affine_reading_block(const affine_sample_group* groups, std::size_t count,
                                                          const Frame& target, const types::affine& t,
                                                          float portion, affine_block_sums& out)
{
    const __m256d m[6] = {_mm256_set1_pd(t.xx), _mm256_set1_pd(t.xy),       _mm256_set1_pd(t.yx),
                          _mm256_set1_pd(t.yy), _mm256_set1_pd(t.x + 0.5), _mm256_set1_pd(t.y + 0.5)};
    const __m128 right = _mm_set1_ps(float(target.width) - 1), bottom = _mm_set1_ps(float(target.height) - 1);
    const img::Pixel4f* const* rows = target.rows.data();
    const __m256 zero = _mm256_setzero_ps(), vportion = _mm256_set1_ps(portion);
    __m128d su = _mm_setzero_pd();
    __m256d sq = _mm256_setzero_pd();
    __m128d error = _mm_setzero_pd();
    std::size_t outliers = 0, inside = 0;
    // Lines of the target for a group further on are asked for early: the
    // reads of one group are too few to hide the wait for them.
    const bool ahead = target.width >= 16 && target.height >= 2;
    const double xmax = double(target.width) - 12, ymax = double(target.height) - 2;
    for (std::size_t first = 0; first < count; first += kFlowGroup) {
        const affine_sample_group& g = groups[first / kFlowGroup];
        if (ahead && first + kPrefetchGroups * kFlowGroup < count)
            prefetch_rows(groups[first / kFlowGroup + kPrefetchGroups], t, rows, xmax, ymax);
        const std::size_t n = std::min(kFlowGroup, count - first);
        const unsigned valid = (1u << n) - 1;
        __m128 lo[4], hi[4];
        const unsigned in = read_four(g.x, g.y, valid & 15, m, rows, right, bottom, lo) |
                            read_four(g.x + 4, g.y + 4, valid >> 4, m, rows, right, bottom, hi) << 4;
        inside += unsigned(__builtin_popcount(in));

        __m256 d[4];
        for (int c = 0; c < 4; ++c)
            d[c] = _mm256_sub_ps(_mm256_set_m128(hi[c], lo[c]), _mm256_load_ps(g.value[c]));
        __m256 e = _mm256_add_ps(_mm256_mul_ps(d[0], d[0]), _mm256_mul_ps(d[1], d[1]));
        e = _mm256_add_ps(e, _mm256_mul_ps(d[2], d[2]));
        e = _mm256_add_ps(e, _mm256_mul_ps(d[3], d[3]));
        const __m256 energy = _mm256_load_ps(g.energy);
        const __m256 outlier = _mm256_cmp_ps(e, _mm256_mul_ps(energy, vportion), _CMP_GT_OQ);
        outliers += unsigned(__builtin_popcount(unsigned(_mm256_movemask_ps(outlier)) & valid));
        const __m256 truncated = _mm256_blendv_ps(e, energy, _mm256_cmp_ps(energy, e, _CMP_LE_OQ));
        const __m256 x = _mm256_load_ps(g.x), y = _mm256_load_ps(g.y);

        // The products of every entry, lane l of sample l, for the two
        // halves of the group.
        transposed4 q[2][3];
        __m128d u[2][3][4];
        for (int k = 0; k < 3; ++k) {
            const __m256 ux = _mm256_load_ps(g.ux[k]), uy = _mm256_load_ps(g.uy[k]);
            const __m256 w = _mm256_load_ps(g.w[k]), inv = _mm256_load_ps(g.inv[k]);
            // Entry k holds channel 2 - k; an outlier's residual counts as 0.
            const __m256 delta = _mm256_andnot_ps(outlier, d[2 - k]);
            const __m256 q0 = _mm256_add_ps(_mm256_mul_ps(ux, x), _mm256_mul_ps(uy, y));
            // Entries of no weight take part in nothing: their r is +0.0, and
            // a sum that starts at +0.0 is never -0.0, so adding the zero
            // products leaves it as it was.
            const __m256 r = _mm256_and_ps(_mm256_mul_ps(w, _mm256_sub_ps(q0, _mm256_mul_ps(delta, inv))),
                                           _mm256_cmp_ps(w, zero, _CMP_GT_OQ));
            const __m256 p[4] = {_mm256_mul_ps(ux, x), _mm256_mul_ps(ux, y), _mm256_mul_ps(uy, x),
                                 _mm256_mul_ps(uy, y)};
            for (int h = 0; h < 2; ++h) {
                const __m256d rd = widen(r, h);
                q[h][k] = transpose4(_mm256_mul_pd(rd, widen(p[0], h)), _mm256_mul_pd(rd, widen(p[1], h)),
                                     _mm256_mul_pd(rd, widen(p[2], h)), _mm256_mul_pd(rd, widen(p[3], h)));
                const __m256d a = _mm256_mul_pd(rd, widen(ux, h)), b = _mm256_mul_pd(rd, widen(uy, h));
                const __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
                u[h][k][0] = _mm256_castpd256_pd128(ab0);
                u[h][k][1] = _mm256_castpd256_pd128(ab1);
                u[h][k][2] = _mm256_extractf128_pd(ab0, 1);
                u[h][k][3] = _mm256_extractf128_pd(ab1, 1);
            }
        }
        // The sums, sample by sample, entry by entry.
        for (int h = 0; h < 2; ++h) {
            const __m256d tr = widen(truncated, h);
            const __m128d tr01 = _mm256_castpd256_pd128(tr), tr23 = _mm256_extractf128_pd(tr, 1);
            const __m128d trl[4] = {tr01, _mm_unpackhi_pd(tr01, tr01), tr23, _mm_unpackhi_pd(tr23, tr23)};
            const std::size_t lanes = n > std::size_t(4 * h) ? std::min<std::size_t>(4, n - std::size_t(4 * h)) : 0;
            for (std::size_t l = 0; l < lanes; ++l) {
                error = _mm_add_sd(error, trl[l]);
                for (int k = 0; k < 3; ++k) {
                    sq = _mm256_add_pd(sq, q[h][k].lane[l]);
                    su = _mm_add_pd(su, u[h][k][l]);
                }
            }
        }
    }
    alignas(32) double qs[4];
    alignas(16) double us[2];
    _mm256_store_pd(qs, sq);
    _mm_store_pd(us, su);
    out.s[0] = us[0];
    out.s[1] = us[1];
    for (int i = 0; i < 4; ++i)
        out.s[2 + i] = qs[i];
    out.error = _mm_cvtsd_f64(error);
    out.outliers = outliers;
    out.inside = inside;
}

#else

bool affine_reading_kernel_available() { return false; }

void affine_reading_block(const affine_sample_group*, std::size_t, const Frame&, const types::affine&, float,
                          affine_block_sums&)
{
}

#endif

} // namespace segm

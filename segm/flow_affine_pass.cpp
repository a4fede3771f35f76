#include "segm/flow_affine_pass.h"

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

#if defined(SEGM_FLOW_AVX2)

bool affine_reading_kernel_available()
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 && !g_general.load(std::memory_order_relaxed);
}

__attribute__((target("avx2"))) void affine_reading_block(const flow_sample* samples, const gradient_entry* entries,
                                                          std::size_t count, const Frame& target,
                                                          const types::affine& t, float portion,
                                                          affine_block_sums& out)
{
    const __m128d cx = _mm_set_pd(t.yx, t.xx), cy = _mm_set_pd(t.yy, t.xy);
    const __m128d co = _mm_set_pd(t.y + 0.5, t.x + 0.5);
    const float right = float(target.width) - 1, bottom = float(target.height) - 1;
    const img::Pixel4f* const* rows = target.rows.data();
    __m128d su = _mm_setzero_pd();
    __m256d sq = _mm256_setzero_pd();
    double error = 0;
    std::size_t outliers = 0, inside = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const flow_sample& s = samples[j];
        // The transformed position in double precision, rounded to single.
        const __m128d pos = _mm_add_pd(_mm_add_pd(_mm_mul_pd(cx, _mm_set1_pd(double(s.x))),
                                                  _mm_mul_pd(cy, _mm_set1_pd(double(s.y)))),
                                       co);
        const __m128 pf = _mm_cvtpd_ps(pos);
        const float xs = _mm_cvtss_f32(pf) - 0.5f;
        const float ys = _mm_cvtss_f32(_mm_shuffle_ps(pf, pf, 1)) - 0.5f;
        __m128 tv = _mm_setzero_ps();
        if (xs >= 0 && xs < right && ys >= 0 && ys < bottom) {
            const float flx = std::floor(xs), fly = std::floor(ys);
            const std::uint32_t ix = std::uint32_t(flx), iy = std::uint32_t(fly);
            const float fx = xs - flx, fy = ys - fly;
            const img::Pixel4f* r0 = rows[iy];
            const img::Pixel4f* r1 = rows[iy + 1];
            const __m128 gx = _mm_set1_ps(1 - fx), gy = _mm_set1_ps(1 - fy);
            const __m128 vx = _mm_set1_ps(fx), vy = _mm_set1_ps(fy);
            const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r0[ix].c), gx), gy);
            const __m128 b = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r1[ix].c), gx), vy);
            const __m128 c = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r0[ix + 1].c), vx), gy);
            const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(r1[ix + 1].c), vx), vy);
            tv = _mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d);
            ++inside;
        }
        const __m128 dv = _mm_sub_ps(tv, _mm_loadu_ps(s.value));
        const __m128 dd = _mm_mul_ps(dv, dv);
        float e = _mm_cvtss_f32(dd) + _mm_cvtss_f32(_mm_shuffle_ps(dd, dd, 1));
        e += _mm_cvtss_f32(_mm_shuffle_ps(dd, dd, 2));
        e += _mm_cvtss_f32(_mm_shuffle_ps(dd, dd, 3));
        const bool outlier = e > s.energy * portion;
        outliers += outlier ? 1 : 0;
        error += s.energy <= e ? s.energy : e;

        const float xf = float(s.x), yf = float(s.y);
        const gradient_entry* en = entries + 3 * j;
        const __m128 e0 = _mm_loadu_ps(&en[0].ux), e1 = _mm_loadu_ps(&en[1].ux), e2 = _mm_loadu_ps(&en[2].ux);
        __m128 ux = e0, uy = e1, inv = e2, w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(ux, uy, inv, w);
        // Entry k holds channel 2 - k: residuals (d2, d1, d0).
        const __m128 delta = outlier ? _mm_setzero_ps() : _mm_shuffle_ps(dv, dv, _MM_SHUFFLE(3, 0, 1, 2));
        const __m128 q0 = _mm_add_ps(_mm_mul_ps(ux, _mm_set1_ps(xf)), _mm_mul_ps(uy, _mm_set1_ps(yf)));
        const __m128 rf = _mm_mul_ps(w, _mm_sub_ps(q0, _mm_mul_ps(delta, inv)));
        // Entries of no weight take part in nothing: their r is +0.0, and a
        // sum that starts at +0.0 is never -0.0, so adding the zero
        // products leaves it as it was.
        const __m256d keep =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(_mm_cmpgt_ps(w, _mm_setzero_ps()))));
        const __m256d r = _mm256_and_pd(_mm256_cvtps_pd(rf), keep);
        const __m128 xy = _mm_set_ps(yf, xf, yf, xf);
        const __m128 es[3] = {e0, e1, e2};
        const __m128d r01 = _mm256_castpd256_pd128(r), r23 = _mm256_extractf128_pd(r, 1);
        const __m128d rk[3] = {_mm_unpacklo_pd(r01, r01), _mm_unpackhi_pd(r01, r01), _mm_unpacklo_pd(r23, r23)};
        for (int k = 0; k < 3; ++k) {
            const __m128 q = _mm_mul_ps(_mm_shuffle_ps(es[k], es[k], _MM_SHUFFLE(1, 1, 0, 0)), xy);
            const __m256d rr = _mm256_set_m128d(rk[k], rk[k]);
            sq = _mm256_add_pd(sq, _mm256_mul_pd(rr, _mm256_cvtps_pd(q)));
            su = _mm_add_pd(su, _mm_mul_pd(rk[k], _mm_cvtps_pd(es[k])));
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
    out.error = error;
    out.outliers = outliers;
    out.inside = inside;
}

#else

bool affine_reading_kernel_available() { return false; }

void affine_reading_block(const flow_sample*, const gradient_entry*, std::size_t, const Frame&,
                          const types::affine&, float, affine_block_sums&)
{
}

#endif

} // namespace segm

#pragma once
// The bilinear read of the optic flow's target at a sample's transformed
// position, shared by the refiner and the solvers' passes that read the
// target themselves.

#include "segm/flow_solver.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace segm {

void bilinear4_scalar(const float* p00, const float* p01, const float* p10, const float* p11, float fx, float fy,
                      float out[4]);

namespace flow_detail {

// The same operations in the same order on all four channels at once.
inline void bilinear4_inline(const float* p00, const float* p01, const float* p10, const float* p11, float fx,
                             float fy, float out[4])
{
#if defined(__SSE2__)
    const __m128 gx = _mm_set1_ps(1 - fx), gy = _mm_set1_ps(1 - fy);
    const __m128 vx = _mm_set1_ps(fx), vy = _mm_set1_ps(fy);
    const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p00), gx), gy);
    const __m128 b = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p01), gx), vy);
    const __m128 c = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p10), vx), gy);
    const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p11), vx), vy);
    _mm_storeu_ps(out, _mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d));
#else
    bilinear4_scalar(p00, p01, p10, p11, fx, fy, out);
#endif
}

enum class side { low, inside, high };

// Where xs falls among the n pixel centres 0 .. n − 1; a value that is not a
// number counts as outside.
inline side locate(float xs, std::uint32_t n, std::uint32_t& i, float& f)
{
    if (!(xs >= 0))
        return side::low;
    if (xs >= float(n) - 1)
        return side::high;
    const float fl = std::floor(xs);
    i = std::uint32_t(fl);
    f = xs - fl;
    return side::inside;
}

// The inside case of sample_bilinear alone: false, writing nothing, for a
// position outside.
inline bool read_inside(const Frame& image, float X, float Y, float out[4])
{
    std::uint32_t ix = 0, iy = 0;
    float fx = 0, fy = 0;
    if (locate(X - 0.5f, image.width, ix, fx) != side::inside || locate(Y - 0.5f, image.height, iy, fy) != side::inside)
        return false;
    const img::Pixel4f* r0 = image.rows[iy];
    const img::Pixel4f* r1 = image.rows[iy + 1];
    bilinear4_inline(r0[ix].c, r1[ix].c, r0[ix + 1].c, r1[ix + 1].c, fx, fy, out);
    return true;
}

} // namespace flow_detail

} // namespace segm

#include "segm/profile_exact.h"

#include "pool/thread_pool.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SEGM_HAVE_AVX2_KERNEL 1
#endif

namespace segm {

namespace {

std::atomic<bool> g_exact{true};
std::atomic<bool> g_base{false};

// A whole number in [0, 255] as its 16-bit lane; -1 otherwise (NaN too).
inline std::int32_t byte_value(float v)
{
    if (!(v >= 0.0f && v <= 255.0f))
        return -1;
    const std::int32_t i = std::int32_t(v);
    return float(i) == v ? i : -1;
}

// One segment pixel: where its window starts in the region's planes and its
// colour as the planes' lane pairs.
struct ExactPixel {
    std::int32_t offset;
    std::int32_t c01, c2;
};

// Per-pixel costs are at most 3 · 255² = 195075, so 8192 of them fit in an
// int32 lane; longer segments are summed in chunks into int64.
constexpr std::size_t kChunk = 8192;

using SumsKernel = void (*)(const ExactPixel*, std::size_t, const ExactRegion&, std::int32_t, std::int64_t*);

// sums[v · groups · 16 + u] += Σ over the pixels of the squared colour
// difference at window cell (u, v), u < groups · 16.
void window_sums_base(const ExactPixel* px, std::size_t count, const ExactRegion& region, std::int32_t n,
                      std::int64_t* sums)
{
    const std::int32_t groups = (n + kExactGroup - 1) / kExactGroup, row = groups * kExactGroup;
    for (std::int32_t v = 0; v < n; ++v) {
        const std::size_t line = std::size_t(v) * std::size_t(region.stride);
        for (std::int32_t u = 0; u < n; ++u) {
            std::int64_t sum = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t at = std::size_t(px[k].offset) + line + std::size_t(u);
                const std::int32_t t01 = region.p01[at], t2 = region.p2[at];
                const std::int32_t d0 = (px[k].c01 & 0xFFFF) - (t01 & 0xFFFF);
                const std::int32_t d1 = (px[k].c01 >> 16) - (t01 >> 16);
                const std::int32_t d2 = px[k].c2 - t2;
                sum += d0 * d0 + d1 * d1 + d2 * d2;
            }
            sums[std::size_t(v) * std::size_t(row) + std::size_t(u)] += sum;
        }
    }
}

#if defined(SEGM_HAVE_AVX2_KERNEL)
__attribute__((target("avx2"))) void window_sums_avx2(const ExactPixel* px, std::size_t count,
                                                      const ExactRegion& region, std::int32_t n, std::int64_t* sums)
{
    const std::int32_t groups = (n + kExactGroup - 1) / kExactGroup, row = groups * kExactGroup;
    const std::int32_t* p01 = region.p01.data();
    const std::int32_t* p2 = region.p2.data();
    for (std::size_t first = 0; first < count; first += kChunk) {
        const std::size_t last = std::min(count, first + kChunk);
        for (std::int32_t v = 0; v < n; ++v) {
            const std::size_t line = std::size_t(v) * std::size_t(region.stride);
            for (std::int32_t g = 0; g < groups; ++g) {
                const std::size_t off = line + std::size_t(g) * kExactGroup;
                __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
                for (std::size_t k = first; k < last; ++k) {
                    const std::int32_t* q01 = p01 + std::size_t(px[k].offset) + off;
                    const std::int32_t* q2 = p2 + std::size_t(px[k].offset) + off;
                    const __m256i c01 = _mm256_set1_epi32(px[k].c01), c2 = _mm256_set1_epi32(px[k].c2);
                    __m256i d = _mm256_sub_epi16(c01, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q01)));
                    a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(d, d));
                    d = _mm256_sub_epi16(c01, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q01 + 8)));
                    a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(d, d));
                    d = _mm256_sub_epi16(c2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q2)));
                    a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(d, d));
                    d = _mm256_sub_epi16(c2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q2 + 8)));
                    a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(d, d));
                }
                alignas(32) std::int32_t lanes[kExactGroup];
                _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), a0);
                _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), a1);
                std::int64_t* out = sums + std::size_t(v) * std::size_t(row) + std::size_t(g) * kExactGroup;
                for (std::int32_t u = 0; u < kExactGroup; ++u)
                    out[u] += lanes[u];
            }
        }
    }
}
#endif

SumsKernel sums_kernel()
{
#if defined(SEGM_HAVE_AVX2_KERNEL)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2 && !g_base.load(std::memory_order_relaxed))
        return window_sums_avx2;
#endif
    return window_sums_base;
}

} // namespace

void use_exact_profiles(bool on) { g_exact.store(on, std::memory_order_relaxed); }
bool exact_profiles_enabled() { return g_exact.load(std::memory_order_relaxed); }
void use_base_exact_kernel(bool base) { g_base.store(base, std::memory_order_relaxed); }

bool exact_region(const Frame& target, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  ExactRegion& region, pool::ThreadPool* pool)
{
    region.x0 = x0;
    region.y0 = y0;
    region.w = std::max(0, x1 - x0);
    region.h = std::max(0, y1 - y0);
    // Spare columns for the last group of a window row, and one spare group
    // at the end for the last row.
    region.stride = region.w + kExactGroup;
    const std::size_t size = std::size_t(region.stride) * std::size_t(region.h) + kExactGroup;
    // Storage kept from an earlier build serves as it is: every entry is
    // written below, the spare ones with zeros.
    region.p01.resize(size);
    region.p2.resize(size);
    std::fill(region.p01.end() - kExactGroup, region.p01.end(), 0);
    std::fill(region.p2.end() - kExactGroup, region.p2.end(), 0);
    std::atomic<bool> whole{true};
    const auto rows = [&](std::size_t begin, std::size_t end) {
        bool ok = true;
        for (std::size_t y = begin; y < end; ++y) {
            const img::Pixel4f* src = target.rows[std::uint32_t(y0 + std::int32_t(y))] + x0;
            std::int32_t* d01 = region.p01.data() + y * std::size_t(region.stride);
            std::int32_t* d2 = region.p2.data() + y * std::size_t(region.stride);
            for (std::int32_t x = 0; x < region.w; ++x) {
                const std::int32_t a = byte_value(src[x].c[0]), b = byte_value(src[x].c[1]),
                                   c = byte_value(src[x].c[2]);
                ok &= (a | b | c) >= 0;
                d01[x] = a | (b << 16);
                d2[x] = c;
            }
            std::fill(d01 + region.w, d01 + region.stride, 0);
            std::fill(d2 + region.w, d2 + region.stride, 0);
        }
        if (!ok)
            whole.store(false, std::memory_order_relaxed);
    };
    if (pool)
        pool->ForRanges(std::size_t(region.h), 16, rows);
    else
        rows(0, std::size_t(region.h));
    return whole.load(std::memory_order_relaxed);
}

bool window_inside(const SegmentRecord& r, const PixelRun* begin, const PixelRun* end, std::int32_t R,
                   std::int32_t W, std::int32_t H)
{
    if (begin == end)
        return true;
    std::int32_t lx = begin->x_begin, hx = begin->x_end - 1;
    for (const PixelRun* run = begin; run != end; ++run) {
        lx = std::min(lx, run->x_begin);
        hx = std::max(hx, run->x_end - 1);
    }
    const std::int64_t ly = begin->y, hy = (end - 1)->y;
    return std::int64_t(lx) + r.bx - R >= 0 && std::int64_t(hx) + r.bx + R <= W - 1 && ly + r.by - R >= 0 &&
           hy + r.by + R <= H - 1;
}

bool exact_profile(const SegmentRecord& r, const PixelRun* begin, const PixelRun* end, const Frame& reference,
                   const ExactRegion& region, std::int32_t R, double* profile, std::int32_t& count)
{
    thread_local std::vector<ExactPixel> pixels;
    thread_local std::vector<std::int64_t> sums;
    pixels.clear();
    for (const PixelRun* run = begin; run != end; ++run) {
        const img::Pixel4f* ref_row = reference.rows[std::uint32_t(run->y)];
        const std::int32_t line = (run->y + r.by - R - region.y0) * region.stride;
        for (std::int32_t x = run->x_begin; x < run->x_end; ++x) {
            const std::int32_t a = byte_value(ref_row[x].c[0]), b = byte_value(ref_row[x].c[1]),
                               c = byte_value(ref_row[x].c[2]);
            if ((a | b | c) < 0)
                return false;
            pixels.push_back(ExactPixel{line + x + r.bx - R - region.x0, a | (b << 16), c});
        }
    }
    if (pixels.empty() || pixels.size() > std::size_t(INT32_MAX))
        return false;
    const std::int32_t n = 2 * R + 1;
    const std::int32_t row = (n + kExactGroup - 1) / kExactGroup * kExactGroup;
    sums.assign(std::size_t(n) * std::size_t(row), 0);
    sums_kernel()(pixels.data(), pixels.size(), region, n, sums.data());
    count = std::int32_t(pixels.size());
    const double pixels_in = double(count);
    for (std::int32_t v = 0; v < n; ++v) {
        double* prow = profile + std::size_t(v) * std::size_t(n);
        const std::int64_t* srow = sums.data() + std::size_t(v) * std::size_t(row);
        // 0.0 minus the sum, as the general kernel starts from 0.0 (a zero
        // sum stays +0.0), then the mean over the pixels, every one of
        // which reached the cell.
        for (std::int32_t u = 0; u < n; ++u)
            prow[u] = (0.0 - double(srow[u])) / pixels_in;
    }
    return true;
}

} // namespace segm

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

// Per-pixel costs are at most 3 · 255² = 195075, so the cost sums of 8192
// pixels fit in 31 bits; longer segments are summed in chunks into int64.
constexpr std::int32_t kChunk = 8192;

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
                const std::int32_t t01 = region.p01[at], t2 = region.p22[at] & 0xFFFF;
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
// Two horizontally neighbouring pixels of one run (or its last pixel alone,
// the second colour 0): where the first one's window starts in the planes
// and the colours as the planes' lane pairs.
struct ExactPair {
    std::int32_t offset;
    std::int32_t c01a, c01b; // channels 0 and 1 of each pixel
    std::int32_t c22;        // channel 2 of both
};

// A piece of a pixel run: where the prefix sums at its first pixel's window
// and at its end's start.
struct ExactRun {
    std::int32_t begin, end;
};

// A part of a segment whose cost sums fit in 31 bits: its pairs and run
// pieces and the sum of its pixels' squared colours.
struct ExactChunk {
    std::size_t pair_begin = 0, pair_end = 0, run_begin = 0, run_end = 0;
    std::uint32_t colour_squares = 0;
};

constexpr std::int32_t kPiece = 4096; // pixels of a run piece at most, even

// The AVX2 kernel sums each cell's cost as Σ c² + Σ t² - 2 Σ c·t over the
// chunk's pixels (every term a whole number, so the order does not matter):
// the cross term with 16-bit multiply-adds, a pair of pixels sharing one for
// channel 2, and Σ t² from each row's prefix sums, two reads per run piece.
// out[v · 8 K + u] for the K groups of 8 cells from group g0.
template <int K>
__attribute__((target("avx2"))) void chunk_groups(const ExactPair* pairs, std::size_t pair_count,
                                                  const ExactRun* runs, std::size_t run_count,
                                                  std::uint32_t colour_squares, const ExactRegion& region,
                                                  std::int32_t n, std::int32_t g0, std::int32_t* out,
                                                  std::int32_t row)
{
    const std::int32_t* p01 = region.p01.data() + 8 * g0;
    const std::int32_t* p22 = region.p22.data() + 8 * g0;
    const std::uint32_t* h = region.squares.data() + 8 * g0;
    const __m256i squares = _mm256_set1_epi32(std::int32_t(colour_squares));
    for (std::int32_t v = 0; v < n; ++v) {
        const std::int32_t* a01 = p01 + std::size_t(v) * std::size_t(region.stride);
        const std::int32_t* b22 = p22 + std::size_t(v) * std::size_t(region.stride);
        const std::uint32_t* hv = h + std::size_t(v) * std::size_t(region.hstride);
        __m256i cross[K], t2[K];
        for (int k = 0; k < K; ++k)
            cross[k] = t2[k] = _mm256_setzero_si256();
        for (std::size_t q = 0; q < pair_count; ++q) {
            const ExactPair& p = pairs[q];
            const __m256i ca = _mm256_set1_epi32(p.c01a), cb = _mm256_set1_epi32(p.c01b),
                          cc = _mm256_set1_epi32(p.c22);
            const std::int32_t* qa = a01 + p.offset;
            const std::int32_t* qc = b22 + p.offset;
            for (int k = 0; k < K; ++k) {
                const __m256i x = _mm256_madd_epi16(ca, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qa + 8 * k)));
                const __m256i y =
                    _mm256_madd_epi16(cb, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qa + 8 * k + 1)));
                const __m256i z = _mm256_madd_epi16(cc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qc + 8 * k)));
                cross[k] = _mm256_add_epi32(cross[k], _mm256_add_epi32(_mm256_add_epi32(x, y), z));
            }
        }
        for (std::size_t q = 0; q < run_count; ++q) {
            const std::uint32_t* hb = hv + runs[q].begin;
            const std::uint32_t* he = hv + runs[q].end;
            for (int k = 0; k < K; ++k)
                t2[k] = _mm256_add_epi32(
                    t2[k], _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(he + 8 * k)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hb + 8 * k))));
        }
        // Σ c² + Σ t² - 2 Σ c·t: each term may pass 2^31, the result does
        // not, and the lanes wrap.
        for (int k = 0; k < K; ++k) {
            const __m256i cost =
                _mm256_sub_epi32(_mm256_add_epi32(squares, t2[k]), _mm256_add_epi32(cross[k], cross[k]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(v) * std::size_t(row) + 8 * k), cost);
        }
    }
}

// Every group of the window rows, up to five at a time (the window of the
// first search radius is five groups wide).
__attribute__((target("avx2"))) void chunk_sums_avx2(const ExactPair* pairs, std::size_t pair_count,
                                                     const ExactRun* runs, std::size_t run_count,
                                                     std::uint32_t colour_squares, const ExactRegion& region,
                                                     std::int32_t n, std::int32_t* out, std::int32_t row)
{
    const std::int32_t groups = (n + 7) / 8;
    for (std::int32_t g0 = 0; g0 < groups; g0 += 5) {
        std::int32_t* o = out + 8 * g0;
        switch (std::min(5, groups - g0)) {
        case 1:
            chunk_groups<1>(pairs, pair_count, runs, run_count, colour_squares, region, n, g0, o, row);
            break;
        case 2:
            chunk_groups<2>(pairs, pair_count, runs, run_count, colour_squares, region, n, g0, o, row);
            break;
        case 3:
            chunk_groups<3>(pairs, pair_count, runs, run_count, colour_squares, region, n, g0, o, row);
            break;
        case 4:
            chunk_groups<4>(pairs, pair_count, runs, run_count, colour_squares, region, n, g0, o, row);
            break;
        default:
            chunk_groups<5>(pairs, pair_count, runs, run_count, colour_squares, region, n, g0, o, row);
            break;
        }
    }
}

// profile[v · n + u] = (0.0 - cost[v · row + u]) / pixels, four cells at a
// time with the scalar operations (the last four of a row taken again).
__attribute__((target("avx2"))) void mean_costs_avx2(const std::int32_t* cost, std::int32_t row, std::int32_t n,
                                                     double pixels, double* profile)
{
    const __m256d zero = _mm256_setzero_pd(), divisor = _mm256_set1_pd(pixels);
    for (std::int32_t v = 0; v < n; ++v) {
        const std::int32_t* c = cost + std::size_t(v) * std::size_t(row);
        double* p = profile + std::size_t(v) * std::size_t(n);
        if (n < 4) {
            for (std::int32_t u = 0; u < n; ++u)
                p[u] = (0.0 - double(c[u])) / pixels;
            continue;
        }
        for (std::int32_t next = 0;; next += 4) {
            const std::int32_t u = std::min(next, n - 4);
            const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + u)));
            _mm256_storeu_pd(p + u, _mm256_div_pd(_mm256_sub_pd(zero, x), divisor));
            if (u + 4 >= n)
                break;
        }
    }
}

// The AVX2 path of exact_profile.
__attribute__((target("avx2"))) bool exact_profile_avx2(const SegmentRecord& r, const PixelRun* begin,
                                                        const PixelRun* end, const ExactColours& colours,
                                                        const ExactRegion& region, std::int32_t R, double* profile,
                                                        std::int32_t& count)
{
    thread_local std::vector<ExactPair> pairs;
    thread_local std::vector<ExactRun> runs;
    thread_local std::vector<ExactChunk> chunks;
    thread_local std::vector<std::int32_t> cost;
    thread_local std::vector<std::int64_t> sums;
    pairs.clear();
    runs.clear();
    chunks.assign(1, ExactChunk{});
    std::int64_t pixels = 0;
    std::int32_t in_chunk = 0;
    for (const PixelRun* run = begin; run != end; ++run) {
        const std::size_t from = std::size_t(run->y - colours.y0) * std::size_t(colours.w) - std::size_t(colours.x0);
        const std::int32_t* ref01 = colours.c01.data() + from;
        const std::int32_t* ref2 = colours.c2.data() + from;
        const std::int32_t dy = run->y + r.by - R - region.y0, dx = r.bx - R - region.x0;
        const std::int32_t line = dy * region.stride, hline = dy * region.hstride;
        for (std::int32_t piece = run->x_begin; piece < run->x_end; piece += kPiece) {
            const std::int32_t piece_end = std::min(run->x_end, piece + kPiece);
            if (in_chunk + (piece_end - piece) > kChunk) {
                chunks.back().pair_end = pairs.size();
                chunks.back().run_end = runs.size();
                chunks.push_back(ExactChunk{pairs.size(), 0, runs.size(), 0, 0});
                in_chunk = 0;
            }
            in_chunk += piece_end - piece;
            pixels += piece_end - piece;
            runs.push_back(ExactRun{hline + piece + dx, hline + piece_end + dx});
            for (std::int32_t x = piece; x < piece_end; x += 2) {
                const bool two = x + 1 < piece_end;
                const std::int32_t a01 = ref01[x], a2 = ref2[x], b01 = two ? ref01[x + 1] : 0,
                                   b2 = two ? ref2[x + 1] : 0;
                if ((a01 | b01) < 0)
                    return false;
                const std::int32_t a0 = a01 & 0xFFFF, a1 = a01 >> 16, b0 = b01 & 0xFFFF, b1 = b01 >> 16;
                chunks.back().colour_squares +=
                    std::uint32_t(a0 * a0 + a1 * a1 + a2 * a2 + b0 * b0 + b1 * b1 + b2 * b2);
                pairs.push_back(ExactPair{line + x + dx, a01, b01, a2 | (b2 << 16)});
            }
        }
    }
    chunks.back().pair_end = pairs.size();
    chunks.back().run_end = runs.size();
    if (pixels == 0 || pixels > INT32_MAX)
        return false;
    count = std::int32_t(pixels);
    const std::int32_t n = 2 * R + 1, row = (n + 7) / 8 * 8;
    cost.resize(std::size_t(n) * std::size_t(row));
    if (chunks.size() == 1) {
        chunk_sums_avx2(pairs.data(), pairs.size(), runs.data(), runs.size(), chunks[0].colour_squares, region, n,
                        cost.data(), row);
        mean_costs_avx2(cost.data(), row, n, double(count), profile);
        return true;
    }
    sums.assign(std::size_t(n) * std::size_t(row), 0);
    for (const ExactChunk& k : chunks) {
        chunk_sums_avx2(pairs.data() + k.pair_begin, k.pair_end - k.pair_begin, runs.data() + k.run_begin,
                        k.run_end - k.run_begin, k.colour_squares, region, n, cost.data(), row);
        for (std::size_t i = 0; i < sums.size(); ++i)
            sums[i] += cost[i];
    }
    for (std::int32_t v = 0; v < n; ++v)
        for (std::int32_t u = 0; u < n; ++u)
            profile[std::size_t(v) * std::size_t(n) + std::size_t(u)] =
                (0.0 - double(sums[std::size_t(v) * std::size_t(row) + std::size_t(u)])) / double(count);
    return true;
}
#endif

// One row of pixels as lane pairs: d01[x] = channel 0 | channel 1 << 16,
// d2[x] = channel 2, both -1 where a channel is not a whole number in
// [0, 255]; true when every pixel's are.
bool bytes_of_row_base(const img::Pixel4f* src, std::int32_t n, std::int32_t* d01, std::int32_t* d2)
{
    bool all = true;
    for (std::int32_t x = 0; x < n; ++x) {
        const std::int32_t a = byte_value(src[x].c[0]), b = byte_value(src[x].c[1]), c = byte_value(src[x].c[2]);
        const bool whole = (a | b | c) >= 0;
        all &= whole;
        d01[x] = whole ? a | (b << 16) : -1;
        d2[x] = whole ? c : -1;
    }
    return all;
}

#if defined(SEGM_HAVE_AVX2_KERNEL)
// The same a pixel at a time in one vector: a channel is whole when it lies
// in [0, 255] and converts to an integer and back unchanged (never a NaN).
__attribute__((target("avx2"))) bool bytes_of_row_avx2(const img::Pixel4f* src, std::int32_t n, std::int32_t* d01,
                                                       std::int32_t* d2)
{
    static_assert(sizeof(img::Pixel4f) == 4 * sizeof(float));
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    bool all = true;
    for (std::int32_t x = 0; x < n; ++x) {
        const __m128 v = _mm_loadu_ps(src[x].c);
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(v, top));
        const __m128i i = _mm_cvttps_epi32(_mm_and_ps(v, inside));
        const __m128 same = _mm_and_ps(inside, _mm_cmpeq_ps(_mm_cvtepi32_ps(i), v));
        const bool whole = (_mm_movemask_ps(same) & 7) == 7;
        all &= whole;
        const __m128i packed = _mm_packus_epi32(i, i);
        d01[x] = whole ? _mm_cvtsi128_si32(packed) : -1;
        d2[x] = whole ? _mm_extract_epi16(packed, 2) : -1;
    }
    return all;
}
#endif

bool bytes_of_row(const img::Pixel4f* src, std::int32_t n, std::int32_t* d01, std::int32_t* d2)
{
#if defined(SEGM_HAVE_AVX2_KERNEL)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2 && !g_base.load(std::memory_order_relaxed))
        return bytes_of_row_avx2(src, n, d01, d2);
#endif
    return bytes_of_row_base(src, n, d01, d2);
}

template <class Box>
void set_box(Box& box, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    box.x0 = x0;
    box.y0 = y0;
    box.w = std::max(0, x1 - x0);
    box.h = std::max(0, y1 - y0);
}

// rows(begin, end) over [0, h), in bands of 16 rows on the pool if any.
void for_rows(pool::ThreadPool* pool, std::int32_t h, pool::FunctionRef<void(std::size_t, std::size_t)> rows)
{
    if (pool)
        pool->ForRanges(std::size_t(h), 16, rows);
    else
        rows(0, std::size_t(h));
}

} // namespace

void use_exact_profiles(bool on) { g_exact.store(on, std::memory_order_relaxed); }
bool exact_profiles_enabled() { return g_exact.load(std::memory_order_relaxed); }
void use_base_exact_kernel(bool base) { g_base.store(base, std::memory_order_relaxed); }

bool exact_region(const Frame& target, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  ExactRegion& region, pool::ThreadPool* pool)
{
    set_box(region, x0, y0, x1, y1);
    // Spare columns for the last group of a window row, and one spare group
    // at the end for the last row.
    region.stride = region.w + kExactGroup;
    region.hstride = region.stride + 1;
    const std::size_t size = std::size_t(region.stride) * std::size_t(region.h) + kExactGroup;
    const std::size_t hsize = std::size_t(region.hstride) * std::size_t(region.h) + kExactGroup;
    // Storage kept from an earlier build serves as it is: every entry is
    // written below, the spare ones with zeros (the prefix sums with the
    // row's total).
    region.p01.resize(size);
    region.p22.resize(size);
    region.squares.resize(hsize);
    std::fill(region.p01.end() - kExactGroup, region.p01.end(), 0);
    std::fill(region.p22.end() - kExactGroup, region.p22.end(), 0);
    std::fill(region.squares.end() - kExactGroup, region.squares.end(), 0u);
    std::atomic<bool> whole{true};
    const auto rows = [&](std::size_t begin, std::size_t end) {
        bool ok = true;
        for (std::size_t y = begin; y < end; ++y) {
            const img::Pixel4f* src = target.rows[std::uint32_t(y0 + std::int32_t(y))] + x0;
            std::int32_t* d01 = region.p01.data() + y * std::size_t(region.stride);
            std::int32_t* d22 = region.p22.data() + y * std::size_t(region.stride);
            std::uint32_t* hrow = region.squares.data() + y * std::size_t(region.hstride);
            ok &= bytes_of_row(src, region.w, d01, d22);
            std::uint32_t prefix = 0;
            // In unsigned arithmetic: a pixel that is not whole holds -1,
            // and the region is then not used.
            for (std::int32_t x = 0; x < region.w; ++x) {
                const std::uint32_t a = std::uint32_t(d01[x]) & 0xFFFFu, b = std::uint32_t(d01[x]) >> 16,
                                    c = std::uint32_t(d22[x]) & 0xFFFFu;
                hrow[x] = prefix;
                prefix += a * a + b * b + c * c;
            }
            std::fill(d01 + region.w, d01 + region.stride, 0);
            std::fill(d22 + region.w, d22 + region.stride, 0);
            std::fill(hrow + region.w, hrow + region.hstride, prefix);
            // Channel 2 of the pixel and of its right neighbour.
            for (std::int32_t x = 0; x < region.w; ++x)
                d22[x] = std::int32_t((std::uint32_t(d22[x]) & 0xFFFFu) | (std::uint32_t(d22[x + 1]) << 16));
        }
        if (!ok)
            whole.store(false, std::memory_order_relaxed);
    };
    for_rows(pool, region.h, rows);
    return whole.load(std::memory_order_relaxed);
}

void exact_colours(const Frame& reference, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                   ExactColours& colours, pool::ThreadPool* pool)
{
    set_box(colours, x0, y0, x1, y1);
    const std::size_t size = std::size_t(colours.w) * std::size_t(colours.h);
    colours.c01.resize(size);
    colours.c2.resize(size);
    const auto rows = [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            const img::Pixel4f* src = reference.rows[std::uint32_t(y0 + std::int32_t(y))] + x0;
            std::int32_t* d01 = colours.c01.data() + y * std::size_t(colours.w);
            std::int32_t* d2 = colours.c2.data() + y * std::size_t(colours.w);
            bytes_of_row(src, colours.w, d01, d2);
        }
    };
    for_rows(pool, colours.h, rows);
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

bool exact_profile(const SegmentRecord& r, const PixelRun* begin, const PixelRun* end, const ExactColours& colours,
                   const ExactRegion& region, std::int32_t R, double* profile, std::int32_t& count)
{
#if defined(SEGM_HAVE_AVX2_KERNEL)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2 && !g_base.load(std::memory_order_relaxed))
        return exact_profile_avx2(r, begin, end, colours, region, R, profile, count);
#endif
    thread_local std::vector<ExactPixel> pixels;
    thread_local std::vector<std::int64_t> sums;
    pixels.clear();
    for (const PixelRun* run = begin; run != end; ++run) {
        const std::size_t from = std::size_t(run->y - colours.y0) * std::size_t(colours.w) - std::size_t(colours.x0);
        const std::int32_t line = (run->y + r.by - R - region.y0) * region.stride;
        for (std::int32_t x = run->x_begin; x < run->x_end; ++x) {
            const std::int32_t c01 = colours.c01[from + std::size_t(x)], c2 = colours.c2[from + std::size_t(x)];
            if (c01 < 0)
                return false;
            pixels.push_back(ExactPixel{line + x + r.bx - R - region.x0, c01, c2});
        }
    }
    if (pixels.empty() || pixels.size() > std::size_t(INT32_MAX))
        return false;
    const std::int32_t n = 2 * R + 1;
    const std::int32_t row = (n + kExactGroup - 1) / kExactGroup * kExactGroup;
    sums.assign(std::size_t(n) * std::size_t(row), 0);
    window_sums_base(pixels.data(), pixels.size(), region, n, sums.data());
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

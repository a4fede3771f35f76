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
// pixels (kExactChunk) fit in 31 bits; longer segments are summed in chunks
// into int64.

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
// A column of pairs for one build: where its first pair's window starts in
// the planes, how many pairs and where their colours start.
struct ExactChain {
    std::int32_t offset, length, first;
};

// A run piece's rectangle for one build: where the sums over the rows above
// its first row at its first pixel's window and at its end's start, and how
// far below those its last row's are.
struct ExactRun {
    std::int32_t begin, end, rows;
};

using v8i = __m256i;

[[gnu::always_inline]] inline __attribute__((target("avx2"))) v8i load8(const std::int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// A lane pair in every lane, read by a broadcast from memory (one load, no
// vector operation).
[[gnu::always_inline]] inline __attribute__((target("avx2"))) v8i splat_at(const std::int32_t* p)
{
    return _mm256_castps_si256(_mm256_broadcast_ss(reinterpret_cast<const float*>(p)));
}

// acc[k] += the cross term of pair c with the 8 cells of group k whose
// target lane pairs start at a (channels 0, 1) and b (channel 2 pairs).
template <int K>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void cross_one(v8i* acc, const ExactPair& c,
                                                                             const std::int32_t* a,
                                                                             const std::int32_t* b)
{
    const v8i ca = splat_at(&c.c01a), cb = splat_at(&c.c01b), cc = splat_at(&c.c22);
    for (int k = 0; k < K; ++k)
        acc[k] = _mm256_add_epi32(acc[k], _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(ca, load8(a + 8 * k)),
                                                                            _mm256_madd_epi16(cb, load8(a + 8 * k + 1))),
                                                           _mm256_madd_epi16(cc, load8(b + 8 * k))));
}

// The same for two pairs over one set of target lanes: c0 into acc0, c1
// (the pair one row up) into acc1, each target vector read once.
template <int K>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void cross_two(v8i* acc0, v8i* acc1,
                                                                             const ExactPair& c0,
                                                                             const ExactPair& c1,
                                                                             const std::int32_t* a,
                                                                             const std::int32_t* b)
{
    for (int k = 0; k < K; ++k) {
        v8i ta = load8(a + 8 * k), tb = load8(a + 8 * k + 1), tc = load8(b + 8 * k);
        // Kept in registers: folded into each multiply-add, the loads
        // (many of which cross a cache line) would be made twice.
        asm("" : "+x"(ta), "+x"(tb), "+x"(tc));
        acc0[k] = _mm256_add_epi32(acc0[k], _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(splat_at(&c0.c01a), ta),
                                                                              _mm256_madd_epi16(splat_at(&c0.c01b), tb)),
                                                             _mm256_madd_epi16(splat_at(&c0.c22), tc)));
        acc1[k] = _mm256_add_epi32(acc1[k], _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(splat_at(&c1.c01a), ta),
                                                                              _mm256_madd_epi16(splat_at(&c1.c01b), tb)),
                                                             _mm256_madd_epi16(splat_at(&c1.c22), tc)));
    }
}

// Σ t² of one window row over the run pieces' rectangles, four reads of the
// sums over the rows above (hv: of the window row) per rectangle and group.
template <int K>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void target_squares(v8i* t2, const ExactRun* runs,
                                                                                  std::size_t run_count,
                                                                                  const std::uint32_t* hv)
{
    for (int k = 0; k < K; ++k)
        t2[k] = _mm256_setzero_si256();
    for (std::size_t q = 0; q < run_count; ++q) {
        const std::int32_t* hb = reinterpret_cast<const std::int32_t*>(hv + runs[q].begin);
        const std::int32_t* he = reinterpret_cast<const std::int32_t*>(hv + runs[q].end);
        const std::size_t below = std::size_t(runs[q].rows);
        for (int k = 0; k < K; ++k)
            t2[k] = _mm256_add_epi32(
                t2[k], _mm256_sub_epi32(_mm256_sub_epi32(load8(he + below + 8 * k), load8(he + 8 * k)),
                                        _mm256_sub_epi32(load8(hb + below + 8 * k), load8(hb + 8 * k))));
    }
}

// Σ c² + Σ t² - 2 Σ c·t into out: each term may pass 2^31, the result does
// not, and the lanes wrap.
template <int K>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void store_costs(std::int32_t* out, v8i squares,
                                                                               const v8i* t2, const v8i* cross)
{
    for (int k = 0; k < K; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * k),
                            _mm256_sub_epi32(_mm256_add_epi32(squares, t2[k]), _mm256_add_epi32(cross[k], cross[k])));
}

// The AVX2 kernel sums each cell's cost as Σ c² + Σ t² - 2 Σ c·t over the
// chunk's pixels (every term a whole number, so the order does not matter):
// the cross term with 16-bit multiply-adds, a pair of pixels sharing one for
// channel 2, two window rows at a time so that each target vector read
// serves a pair and the pair below it; Σ t² from each row's prefix sums, two
// reads per run piece. out[v · row + u] for the K groups of 8 cells from
// group g0, window rows [v0, v1).
template <int K>
__attribute__((target("avx2"))) void chunk_groups(const ExactChain* chains, std::size_t chain_count,
                                                  const ExactPair* colours, const ExactRun* runs,
                                                  std::size_t run_count, std::uint32_t colour_squares,
                                                  const ExactRegion& region, std::int32_t v0, std::int32_t v1,
                                                  std::int32_t g0, std::int32_t* out, std::int32_t row)
{
    const std::int32_t* p01 = region.p01.data() + 8 * g0;
    const std::int32_t* p22 = region.p22.data() + 8 * g0;
    const std::uint32_t* h = region.area.data() + 8 * g0;
    const std::size_t stride = std::size_t(region.stride), hstride = std::size_t(region.hstride);
    const v8i squares = _mm256_set1_epi32(std::int32_t(colour_squares));
    std::int32_t v = v0;
    for (; v + 2 <= v1; v += 2) {
        v8i acc0[K], acc1[K], t2[K];
        for (int k = 0; k < K; ++k)
            acc0[k] = acc1[k] = _mm256_setzero_si256();
        for (std::size_t c = 0; c < chain_count; ++c) {
            const ExactChain& ch = chains[c];
            const ExactPair* pc = colours + ch.first;
            // Target row s of the chain from window row v: pair s at window
            // row v, pair s - 1 at row v + 1.
            std::size_t o = std::size_t(ch.offset) + std::size_t(v) * stride;
            cross_one<K>(acc0, pc[0], p01 + o, p22 + o);
            for (std::int32_t s = 1; s < ch.length; ++s) {
                o += stride;
                cross_two<K>(acc0, acc1, pc[s], pc[s - 1], p01 + o, p22 + o);
            }
            o += stride;
            cross_one<K>(acc1, pc[ch.length - 1], p01 + o, p22 + o);
        }
        target_squares<K>(t2, runs, run_count, h + std::size_t(v) * hstride);
        store_costs<K>(out + std::size_t(v) * std::size_t(row), squares, t2, acc0);
        target_squares<K>(t2, runs, run_count, h + std::size_t(v + 1) * hstride);
        store_costs<K>(out + std::size_t(v + 1) * std::size_t(row), squares, t2, acc1);
    }
    if (v < v1) {
        v8i acc0[K], t2[K];
        for (int k = 0; k < K; ++k)
            acc0[k] = _mm256_setzero_si256();
        for (std::size_t c = 0; c < chain_count; ++c) {
            const ExactChain& ch = chains[c];
            std::size_t o = std::size_t(ch.offset) + std::size_t(v) * stride;
            for (std::int32_t s = 0; s < ch.length; ++s, o += stride)
                cross_one<K>(acc0, colours[ch.first + s], p01 + o, p22 + o);
        }
        target_squares<K>(t2, runs, run_count, h + std::size_t(v) * hstride);
        store_costs<K>(out + std::size_t(v) * std::size_t(row), squares, t2, acc0);
    }
}

// Every group of the window rows [v0, v1) of n cells, two at a time (the
// registers hold the sums of two rows of two groups).
__attribute__((target("avx2"))) void chunk_sums_avx2(const ExactChain* chains, std::size_t chain_count,
                                                     const ExactPair* colours, const ExactRun* runs,
                                                     std::size_t run_count, std::uint32_t colour_squares,
                                                     const ExactRegion& region, std::int32_t n, std::int32_t v0,
                                                     std::int32_t v1, std::int32_t* out, std::int32_t row)
{
    const std::int32_t groups = (n + 7) / 8;
    std::int32_t g0 = 0;
    for (; g0 + 2 <= groups; g0 += 2)
        chunk_groups<2>(chains, chain_count, colours, runs, run_count, colour_squares, region, v0, v1, g0,
                        out + 8 * g0, row);
    if (g0 < groups)
        chunk_groups<1>(chains, chain_count, colours, runs, run_count, colour_squares, region, v0, v1, g0,
                        out + 8 * g0, row);
}

// profile[v · n + u] = (0.0 - cost[v · row + u]) / pixels for the rows
// [v0, v1), four cells at a time with the scalar operations (the last four
// of a row taken again).
__attribute__((target("avx2"))) void mean_costs_avx2(const std::int32_t* cost, std::int32_t row, std::int32_t n,
                                                     std::int32_t v0, std::int32_t v1, double pixels,
                                                     double* profile)
{
    const __m256d zero = _mm256_setzero_pd(), divisor = _mm256_set1_pd(pixels);
    for (std::int32_t v = v0; v < v1; ++v) {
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

// The AVX2 path of exact_profile: the layout's columns and pieces placed in
// the region for the window at (bx, by), then the chunks' sums.
__attribute__((target("avx2"))) bool exact_profile_avx2(std::int32_t bx, std::int32_t by,
                                                        const ExactSegment& layout, const ExactBlock& block,
                                                        const ExactRegion& region, std::int32_t R, double* profile,
                                                        std::int32_t& count, pool::ThreadPool* pool)
{
    if (!layout.whole || layout.pixels == 0 || layout.pixels > INT32_MAX)
        return false;
    thread_local std::vector<ExactChain> chains;
    thread_local std::vector<ExactRun> runs;
    const std::int32_t dx = bx - R - region.x0, dy = by - R - region.y0;
    chains.resize(layout.column_end - layout.column_begin);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const ExactColumn& c = block.columns[layout.column_begin + i];
        chains[i] = ExactChain{(c.y + dy) * region.stride + c.x + dx, c.length, c.first};
    }
    runs.resize(layout.piece_end - layout.piece_begin);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ExactPiece& p = block.pieces[layout.piece_begin + i];
        const std::int32_t line = (p.y + dy) * region.hstride + dx;
        runs[i] = ExactRun{line + p.x_begin, line + p.x_end, p.rows * region.hstride};
    }
    count = std::int32_t(layout.pixels);
    const std::int32_t n = 2 * R + 1, row = (n + 7) / 8 * 8;
    const ExactChunk* chunks = block.chunks.data() + layout.chunk_begin;
    const std::size_t chunk_count = layout.chunk_end - layout.chunk_begin;
    // The window rows [v0, v1), with the buffers of the thread that runs
    // them: every row's sums are its own, so rows can go to other threads
    // (which read this thread's chains and runs: a thread-local name in the
    // lambda would be the running thread's own).
    const std::vector<ExactChain>& placed_chains = chains;
    const std::vector<ExactRun>& placed_runs = runs;
    const auto rows = [&](std::int32_t v0, std::int32_t v1) {
        thread_local std::vector<std::int32_t> cost;
        thread_local std::vector<std::int64_t> sums;
        cost.resize(std::size_t(n) * std::size_t(row));
        const auto chunk_sums = [&](const ExactChunk& k) {
            chunk_sums_avx2(placed_chains.data() + k.column_begin, k.column_end - k.column_begin,
                            block.colours.data(), placed_runs.data() + k.piece_begin, k.piece_end - k.piece_begin,
                            k.colour_squares, region, n, v0, v1, cost.data(), row);
        };
        if (chunk_count == 1) {
            chunk_sums(chunks[0]);
            mean_costs_avx2(cost.data(), row, n, v0, v1, double(count), profile);
            return;
        }
        sums.resize(std::size_t(n) * std::size_t(row));
        const std::size_t first = std::size_t(v0) * std::size_t(row), last = std::size_t(v1) * std::size_t(row);
        std::fill(sums.begin() + std::ptrdiff_t(first), sums.begin() + std::ptrdiff_t(last), 0);
        for (std::size_t q = 0; q < chunk_count; ++q) {
            chunk_sums(chunks[q]);
            for (std::size_t i = first; i < last; ++i)
                sums[i] += cost[i];
        }
        for (std::int32_t v = v0; v < v1; ++v)
            for (std::int32_t u = 0; u < n; ++u)
                profile[std::size_t(v) * std::size_t(n) + std::size_t(u)] =
                    (0.0 - double(sums[std::size_t(v) * std::size_t(row) + std::size_t(u)])) / double(count);
    };
    // A segment of many pixels would hold up the loop over the segments on
    // one thread: its window rows are shared out, two at a time. The
    // chains and runs stay this thread's while the others read them (it
    // waits for the rows and runs nothing else meanwhile).
    if (pool && layout.pixels >= kExactSplit && n > 2) {
        pool->ForRanges(std::size_t(n + 1) / 2, 1, [&](std::size_t b, std::size_t e) {
            rows(std::int32_t(2 * b), std::min(n, std::int32_t(2 * e)));
        });
        return true;
    }
    rows(0, n);
    return true;
}
#endif

// A reference pixel's colour as lane pairs (channels 0 and 1 in c01, 2 in
// c2); false when a channel is not a whole number in [0, 255].
inline bool colour_of(const img::Pixel4f& p, std::int32_t& c01, std::int32_t& c2)
{
    const std::int32_t a = byte_value(p.c[0]), b = byte_value(p.c[1]), c = byte_value(p.c[2]);
    c01 = std::int32_t(std::uint32_t(a) | std::uint32_t(b) << 16);
    c2 = c;
    return (a | b | c) >= 0;
}

// Storage of lay_out kept by each thread from one segment to the next: per
// pair column, the row, chunk and pair (in the order met) of its last pair;
// per pair in the order met, its column and place there, and its colours.
struct LayoutScratch {
    std::vector<std::int32_t> last_row, last_chunk, last_pair;
    struct Met {
        std::int32_t column, at;
    };
    std::vector<Met> met;
    std::vector<ExactPair> colours;
};

// Lays out the runs [begin, end) (not empty) with the reference colours at
// the end of block B: the pairs of every column in consecutive rows one
// after the other, and the run pieces, in chunks of kExactChunk pixels at
// most. A segment with a colour that is not a whole number keeps nothing.
void lay_out(const PixelRun* begin, const PixelRun* end, const Frame& reference, ExactBlock& B, ExactSegment& L,
             LayoutScratch& t)
{
    const std::size_t columns0 = B.columns.size(), pieces0 = B.pieces.size(), chunks0 = B.chunks.size();
    const std::size_t colours0 = B.colours.size();
    L.whole = false;
    L.pixels = 0;
    t.met.clear();
    t.colours.clear();
    std::int32_t left = begin->x_begin, right = begin->x_end;
    for (const PixelRun* run = begin; run != end; ++run) {
        left = std::min(left, run->x_begin);
        right = std::max(right, run->x_end);
    }
    const std::size_t columns = std::size_t(right - left + 1) / 2;
    t.last_row.assign(columns, INT32_MIN);
    t.last_chunk.assign(columns, -1);
    t.last_pair.assign(columns, -1);
    B.chunks.push_back(ExactChunk{});
    const auto chunk_end = [&] {
        B.chunks.back().column_end = std::uint32_t(B.columns.size() - columns0);
        B.chunks.back().piece_end = std::uint32_t(B.pieces.size() - pieces0);
    };
    const auto give_up = [&] {
        B.columns.resize(columns0);
        B.pieces.resize(pieces0);
        B.chunks.resize(chunks0);
        L.pixels = 0;
    };
    std::int32_t chunk = 0, in_chunk = 0;
    for (const PixelRun* run = begin; run != end; ++run) {
        const img::Pixel4f* ref = reference.rows[std::uint32_t(run->y)];
        for (std::int32_t piece = run->x_begin; piece < run->x_end; piece += kExactPiece) {
            const std::int32_t piece_end = std::min(run->x_end, piece + kExactPiece);
            if (in_chunk + (piece_end - piece) > kExactChunk) {
                chunk_end();
                B.chunks.push_back(ExactChunk{std::uint32_t(B.columns.size() - columns0), 0,
                                              std::uint32_t(B.pieces.size() - pieces0), 0, 0});
                ++chunk;
                in_chunk = 0;
            }
            in_chunk += piece_end - piece;
            L.pixels += piece_end - piece;
            // The piece right below the chunk's last one, of the same
            // columns, makes its rectangle a row taller.
            ExactPiece* above = B.pieces.size() > pieces0 + B.chunks.back().piece_begin ? &B.pieces.back() : nullptr;
            if (above && above->x_begin == piece && above->x_end == piece_end && above->y + above->rows == run->y)
                ++above->rows;
            else
                B.pieces.push_back(ExactPiece{run->y, piece, piece_end, 1});
            std::uint32_t squares = 0;
            for (std::int32_t x = piece; x < piece_end; ++x) {
                std::int32_t c01, c2;
                if (!colour_of(ref[x], c01, c2))
                    return give_up();
                const std::int32_t c0 = c01 & 0xFFFF, c1 = c01 >> 16;
                squares += std::uint32_t(c0 * c0 + c1 * c1 + c2 * c2);
                const std::size_t j = std::size_t(x - left) >> 1;
                std::int32_t at;
                if (t.last_row[j] == run->y && t.last_chunk[j] == chunk) {
                    at = t.last_pair[j]; // the other pixel of a pair met already
                } else {
                    if (t.last_row[j] == run->y - 1 && t.last_chunk[j] == chunk) {
                        const std::int32_t c = t.met[std::size_t(t.last_pair[j])].column;
                        t.met.push_back({c, B.columns[columns0 + std::size_t(c)].length++});
                    } else {
                        t.met.push_back({std::int32_t(B.columns.size() - columns0), 0});
                        B.columns.push_back(ExactColumn{run->y, left + 2 * std::int32_t(j), 1, 0});
                    }
                    t.colours.push_back(ExactPair{});
                    at = std::int32_t(t.met.size()) - 1;
                    t.last_row[j] = run->y;
                    t.last_chunk[j] = chunk;
                    t.last_pair[j] = at;
                }
                ExactPair& p = t.colours[std::size_t(at)];
                if (((x - left) & 1) != 0) {
                    p.c01b = c01;
                    p.c22 |= c2 << 16;
                } else {
                    p.c01a = c01;
                    p.c22 |= c2;
                }
            }
            B.chunks.back().colour_squares += squares;
        }
    }
    chunk_end();
    // Each column's colours one after the other.
    std::int32_t first = std::int32_t(colours0);
    for (std::size_t c = columns0; c < B.columns.size(); ++c) {
        B.columns[c].first = first;
        first += B.columns[c].length;
    }
    B.colours.resize(colours0 + t.met.size());
    for (std::size_t i = 0; i < t.met.size(); ++i)
        B.colours[std::size_t(B.columns[columns0 + std::size_t(t.met[i].column)].first + t.met[i].at)] =
            t.colours[i];
    L.whole = true;
    L.column_begin = std::uint32_t(columns0);
    L.column_end = std::uint32_t(B.columns.size());
    L.piece_begin = std::uint32_t(pieces0);
    L.piece_end = std::uint32_t(B.pieces.size());
    L.chunk_begin = std::uint32_t(chunks0);
    L.chunk_end = std::uint32_t(B.chunks.size());
}

// One row of n pixels as lane pairs, d01[x] = channel 0 | channel 1 << 16
// and d2[x] = channel 2, and the prefix sums of their squared colours
// (h[x]: of the pixels left of x, total: of all); false when a channel is
// not a whole number in [0, 255] (the row is then not used, and what it
// holds does not matter).
bool row_lanes_base(const img::Pixel4f* src, std::int32_t n, std::int32_t* d01, std::int32_t* d2, std::uint32_t* h,
                    std::uint32_t& total)
{
    bool all = true;
    std::uint32_t prefix = 0;
    for (std::int32_t x = 0; x < n; ++x) {
        const std::int32_t a = byte_value(src[x].c[0]), b = byte_value(src[x].c[1]), c = byte_value(src[x].c[2]);
        all &= (a | b | c) >= 0;
        d01[x] = std::int32_t(std::uint32_t(a) | std::uint32_t(b) << 16);
        d2[x] = c;
        h[x] = prefix;
        // In unsigned arithmetic: a pixel that is not whole holds -1.
        prefix += std::uint32_t(a) * std::uint32_t(a) + std::uint32_t(b) * std::uint32_t(b) +
                  std::uint32_t(c) * std::uint32_t(c);
    }
    total = prefix;
    return all;
}

#if defined(SEGM_HAVE_AVX2_KERNEL)
// The same eight pixels at a time: a channel is whole when it lies in
// [0, 255] and converts to an integer and back unchanged (never a NaN); the
// channels packed to 16 bits, the pixels put back in order, the squares by
// multiply-adds and their prefix sums by two shifted additions per half and
// the first half's total carried into the second.
__attribute__((target("avx2"))) bool row_lanes_avx2(const img::Pixel4f* src, std::int32_t n, std::int32_t* d01,
                                                    std::int32_t* d2, std::uint32_t* h, std::uint32_t& total)
{
    static_assert(sizeof(img::Pixel4f) == 4 * sizeof(float));
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7), low = _mm256_set1_epi32(0xFFFF);
    const __m256i last = _mm256_set1_epi32(7), three = _mm256_set1_epi32(3);
    __m256i carry = _mm256_setzero_si256();
    std::uint32_t whole = 0x77777777u;
    std::int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i i[4];
        for (int j = 0; j < 4; ++j) {
            const __m256 v = _mm256_loadu_ps(src[x + 2 * j].c);
            const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GE_OQ), _mm256_cmp_ps(v, top, _CMP_LE_OQ));
            i[j] = _mm256_cvttps_epi32(_mm256_and_ps(v, inside));
            const __m256 same = _mm256_and_ps(inside, _mm256_cmp_ps(_mm256_cvtepi32_ps(i[j]), v, _CMP_EQ_OQ));
            whole &= std::uint32_t(_mm256_movemask_ps(same)) << (8 * j) | ~(0xFFu << (8 * j));
        }
        const __m256 p = _mm256_castsi256_ps(_mm256_packus_epi32(i[0], i[1]));
        const __m256 q = _mm256_castsi256_ps(_mm256_packus_epi32(i[2], i[3]));
        const __m256i c01 =
            _mm256_permutevar8x32_epi32(_mm256_castps_si256(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0))), order);
        const __m256i c2 = _mm256_and_si256(
            _mm256_permutevar8x32_epi32(_mm256_castps_si256(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1))), order),
            low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d01 + x), c01);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d2 + x), c2);
        const __m256i sq = _mm256_add_epi32(_mm256_madd_epi16(c01, c01), _mm256_madd_epi16(c2, c2));
        __m256i inc = _mm256_add_epi32(sq, _mm256_slli_si256(sq, 4));
        inc = _mm256_add_epi32(inc, _mm256_slli_si256(inc, 8));
        inc = _mm256_add_epi32(inc, _mm256_blend_epi32(_mm256_setzero_si256(), _mm256_permutevar8x32_epi32(inc, three), 0xF0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + x), _mm256_add_epi32(carry, _mm256_sub_epi32(inc, sq)));
        carry = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(inc, last));
    }
    std::uint32_t rest = 0;
    const bool tail = row_lanes_base(src + x, n - x, d01 + x, d2 + x, h + x, rest);
    const std::uint32_t before = std::uint32_t(_mm256_cvtsi256_si32(carry));
    for (std::int32_t k = x; k < n; ++k)
        h[k] += before;
    total = before + rest;
    return tail && whole == 0x77777777u;
}
#endif

bool row_lanes(const img::Pixel4f* src, std::int32_t n, std::int32_t* d01, std::int32_t* d2, std::uint32_t* h,
               std::uint32_t& total)
{
#if defined(SEGM_HAVE_AVX2_KERNEL)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2 && !g_base.load(std::memory_order_relaxed))
        return row_lanes_avx2(src, n, d01, d2, h, total);
#endif
    return row_lanes_base(src, n, d01, d2, h, total);
}

template <class Box>
void set_box(Box& box, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    box.x0 = x0;
    box.y0 = y0;
    box.w = std::max(0, x1 - x0);
    box.h = std::max(0, y1 - y0);
}

// v with n elements, their values unspecified: made anew, not copied, when
// it cannot hold them.
template <class T>
void renew(LineVector<T>& v, std::size_t n)
{
    if (v.capacity() < n) {
        LineVector<T>().swap(v);
        v.reserve(n);
    }
    v.resize(n);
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
    const std::size_t hs = std::size_t(region.hstride);
    const std::size_t size = std::size_t(region.stride) * std::size_t(region.h) + kExactGroup;
    const std::size_t hsize = hs * (std::size_t(region.h) + 1) + kExactGroup;
    // Every entry is written below (the spare ones with zeros, the rows'
    // spare columns with their totals): storage that grows is made anew,
    // nothing copied, and faults its pages in on the threads that write
    // the rows.
    renew(region.p01, size);
    renew(region.p22, size);
    renew(region.area, hsize);
    std::fill(region.p01.end() - kExactGroup, region.p01.end(), 0);
    std::fill(region.p22.end() - kExactGroup, region.p22.end(), 0);
    std::fill(region.area.begin(), region.area.begin() + std::ptrdiff_t(hs), 0u);
    std::fill(region.area.end() - kExactGroup, region.area.end(), 0u);
    std::atomic<bool> whole{true};
    // Each row's lanes and the sums of its squared colours left of each
    // pixel, in the area's row below it.
    const auto rows = [&](std::size_t begin, std::size_t end) {
        bool ok = true;
        for (std::size_t y = begin; y < end; ++y) {
            const img::Pixel4f* src = target.rows[std::uint32_t(y0 + std::int32_t(y))] + x0;
            std::int32_t* d01 = region.p01.data() + y * std::size_t(region.stride);
            std::int32_t* d22 = region.p22.data() + y * std::size_t(region.stride);
            std::uint32_t* hrow = region.area.data() + (y + 1) * hs;
            std::uint32_t prefix = 0;
            ok &= row_lanes(src, region.w, d01, d22, hrow, prefix);
            std::fill(d01 + region.w, d01 + region.stride, 0);
            std::fill(d22 + region.w, d22 + region.stride, 0);
            std::fill(hrow + region.w, hrow + hs, prefix);
            // Channel 2 of the pixel and of its right neighbour.
            for (std::int32_t x = 0; x < region.w; ++x)
                d22[x] = std::int32_t((std::uint32_t(d22[x]) & 0xFFFFu) | (std::uint32_t(d22[x + 1]) << 16));
        }
        if (!ok)
            whole.store(false, std::memory_order_relaxed);
    };
    for_rows(pool, region.h, rows);
    if (!whole.load(std::memory_order_relaxed))
        return false;
    // Then the sums over the rows above, down each band of columns.
    const auto columns = [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = 1; y < std::size_t(region.h); ++y) {
            const std::uint32_t* above = region.area.data() + y * hs;
            std::uint32_t* out = region.area.data() + (y + 1) * hs;
            for (std::size_t x = begin; x < end; ++x)
                out[x] += above[x];
        }
    };
    if (pool)
        pool->ForRanges(hs, 64, columns);
    else
        columns(0, hs);
    return true;
}


std::shared_ptr<const ExactSegments> make_exact_segments(const Segmentation& s, const SegmentRuns& runs,
                                                         const Frame& reference, pool::ThreadPool* pool)
{
    // Blocks of this many consecutive segments, each laid out by one thread.
    constexpr std::size_t kBlock = 32;
    auto out = std::make_shared<ExactSegments>();
    out->reference = &reference;
    const std::size_t n = s.segments.size();
    out->segments.resize(n);
    out->blocks.resize((n + kBlock - 1) / kBlock);
    const auto blocks = [&](std::size_t first, std::size_t last) {
        thread_local LayoutScratch t;
        for (std::size_t k = first; k < last; ++k) {
            ExactBlock& B = out->blocks[k];
            for (std::size_t i = k * kBlock; i < std::min(n, (k + 1) * kBlock); ++i) {
                const PixelRun* b = runs.runs.data() + runs.first[i];
                const PixelRun* e = runs.runs.data() + runs.first[i + 1];
                // The next segment's pixels asked for now: the segments lie
                // one below the other, each row of them a frame row apart.
                if (i + 1 < n)
                    for (const PixelRun* q = e; q != runs.runs.data() + runs.first[i + 2]; ++q) {
                        const img::Pixel4f* row = reference.rows[std::uint32_t(q->y)];
                        for (std::int32_t x = q->x_begin; x < q->x_end; x += 4)
                            __builtin_prefetch(row + x);
                        __builtin_prefetch(row + q->x_end - 1);
                    }
                out->segments[i].block = std::uint32_t(k);
                if (b != e)
                    lay_out(b, e, reference, B, out->segments[i], t);
            }
        }
    };
    if (pool)
        pool->ForRanges(out->blocks.size(), 1, blocks);
    else
        blocks(0, out->blocks.size());
    return out;
}

bool exact_profile(std::int32_t bx, std::int32_t by, const PixelRun* begin, const PixelRun* end,
                   const Frame& reference, const ExactSegments& layouts, std::size_t i, const ExactRegion& region,
                   std::int32_t R, double* profile, std::int32_t& count, pool::ThreadPool* pool)
{
#if defined(SEGM_HAVE_AVX2_KERNEL)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2 && !g_base.load(std::memory_order_relaxed)) {
        const ExactSegment& layout = layouts.segments[i];
        return exact_profile_avx2(bx, by, layout, layouts.blocks[layout.block], region, R, profile, count, pool);
    }
#else
    (void)layouts;
    (void)i;
    (void)pool;
#endif
    thread_local std::vector<ExactPixel> pixels;
    thread_local std::vector<std::int64_t> sums;
    pixels.clear();
    for (const PixelRun* run = begin; run != end; ++run) {
        const img::Pixel4f* ref = reference.rows[std::uint32_t(run->y)];
        const std::int32_t line = (run->y + by - R - region.y0) * region.stride;
        for (std::int32_t x = run->x_begin; x < run->x_end; ++x) {
            std::int32_t c01, c2;
            if (!colour_of(ref[x], c01, c2))
                return false;
            pixels.push_back(ExactPixel{line + x + bx - R - region.x0, c01, c2});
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

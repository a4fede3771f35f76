#include "segm/flow_affine_pass.h"

#include "pool/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SEGM_FLOW_AVX2 1
#endif

namespace segm {

namespace {

std::atomic<bool> g_general{false};

// Samples of block b of n.
std::size_t block_length(std::size_t b, std::size_t n)
{
    return b * kFlowBlock >= n ? 0 : std::min(kFlowBlock, n - b * kFlowBlock);
}

// Samples of the block in lane l of chunk c.
std::size_t lane_length(std::size_t chunk, std::size_t l, std::size_t n)
{
    return block_length(chunk * kFlowLanes + l, n);
}

// Rows of a pair of blocks: four samples of each per row.
constexpr std::size_t kPairRows = kFlowBlock / 4;

} // namespace

void use_general_flow_pass(bool general) { g_general.store(general, std::memory_order_relaxed); }

namespace {

// Whether v is, to the bit, a whole number from 0 to 255 (not −0.0).
bool whole_byte(float v) { return v >= 0 && v <= 255 && float(std::uint8_t(v)) == v && !std::signbit(v); }

template <class Row>
Row* rows_for(std::unique_ptr<Row[]>& rows, std::size_t& capacity, std::size_t count)
{
    if (count > capacity) {
        rows.reset(new Row[count]);
        capacity = count;
    }
    return rows.get();
}

// The three entries of a sample into lane l of a row; false when the row
// cannot hold them.
template <class Row>
bool put_entries(Row& g, std::size_t l, const gradient_entry* e)
{
    for (std::size_t k = 0; k < 3; ++k) {
        g.ux[k][l] = e[k].ux;
        g.uy[k][l] = e[k].uy;
        g.inv[k][l] = e[k].inv;
        g.w[k][l] = e[k].w;
    }
    return true;
}

bool put_entries(affine_table_row& g, std::size_t l, const gradient_entry* e)
{
    unsigned signs = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        bool sx = false, sy = false;
        if (!table_entry_of(e[k], g.entry[k][l], sx, sy))
            return false;
        signs |= (sx ? 1u : 0u) << k | (sy ? 1u : 0u) << (3 + k);
    }
    g.sign[l] = std::uint8_t(signs);
    g.unused[l] = 0;
    return true;
}

// Whether a sample's values and position fit compact rows: every value a
// whole number from 0 to 255, the position below 65536.
bool fits_compact(const flow_sample& s)
{
    return s.x < 65536 && s.y < 65536 && std::all_of(s.value, s.value + 4, whole_byte);
}

template <class Row>
inline constexpr bool compact_rows = !std::is_same_v<Row, affine_sample_row>;

// False when a sample or an entry does not fit the rows (the chunks then
// stop early).
// put(g, l, i, here) puts the entries of sample i (of none when not here)
// into lane l of row g, false when the row cannot hold them.
template <class Row, class Put>
bool pack_rows(const flow_sample* samples, std::size_t n, std::size_t rows, Row* out, ThreadPool* pool,
               bool pair_rows, const Put& put)
{
    std::atomic<bool> fits{true};
    constexpr std::size_t kPart = kFlowBlock / kFlowLanes;
    pool::parallel_for(pool, (rows + kPart - 1) / kPart, [&](std::size_t part) {
        for (std::size_t row = part * kPart; row < std::min(rows, (part + 1) * kPart) &&
                                             fits.load(std::memory_order_relaxed);
             ++row) {
            Row& g = out[row];
            const std::size_t c = row / kFlowBlock, j = row % kFlowBlock;
            for (std::size_t l = 0; l < kFlowLanes; ++l) {
                // In rows of pairs lane l holds sample 4·j + l / 2 of block
                // l % 2 of the pair, the pair's rows j from 0 to kPairRows.
                const std::size_t i = pair_rows ? (row / kPairRows * 2 + l % 2) * kFlowBlock + row % kPairRows * 4 + l / 2
                                                : (c * kFlowLanes + l) * kFlowBlock + j;
                const bool here = pair_rows ? i < n : j < lane_length(c, l, n);
                const flow_sample s = here ? samples[i] : flow_sample{};
                if (compact_rows<Row> && !fits_compact(s)) {
                    // Converting such a value to a byte is not defined.
                    fits.store(false, std::memory_order_relaxed);
                    return;
                }
                // Exact: frame coordinates are far below 2^24 (and below
                // 2^16 in compact rows).
                using Position = std::remove_reference_t<decltype(g.x[0])>;
                using Value = std::remove_reference_t<decltype(g.value[0][0])>;
                g.x[l] = Position(s.x);
                g.y[l] = Position(s.y);
                for (int ch = 0; ch < 4; ++ch)
                    g.value[ch][l] = Value(s.value[ch]);
                g.energy[l] = s.energy;
                if (!put(g, l, i, here))
                    fits.store(false, std::memory_order_relaxed);
            }
        }
    });
    return fits.load();
}

template <class Row>
bool pack_rows(const flow_sample* samples, const gradient_entry* entries, std::size_t n, std::size_t rows, Row* out,
               ThreadPool* pool, bool pair_rows)
{
    return pack_rows(samples, n, rows, out, pool, pair_rows, [&](Row& g, std::size_t l, std::size_t i, bool here) {
        const gradient_entry none[3] = {};
        return put_entries(g, l, here ? entries + 3 * i : none);
    });
}

} // namespace

void affine_sample_rows::set_size(std::size_t n, bool pair_rows)
{
    const std::size_t chunks = affine_chunk_count(n);
    const std::size_t pairs = affine_pair_count(n);
    size_ = pair_rows ? pairs ? (pairs - 1) * kPairRows + (block_length(2 * (pairs - 1), n) + 3) / 4 : 0
            : chunks  ? (chunks - 1) * kFlowBlock + lane_length(chunks - 1, 0, n)
                      : 0;
    pair_rows_ = pair_rows;
}

void affine_sample_rows::pack(const flow_sample* samples, const gradient_entry* entries, std::size_t n,
                              ThreadPool* pool, bool pair_rows)
{
    set_size(n, pair_rows);
    // Most frames come from 8-bit pictures: their rows are tried first,
    // and what does not fit is packed again in wider rows.
    table_ = pack_rows(samples, entries, n, size_, rows_for(table_rows_, table_capacity_, size_), pool, pair_rows);
    if (table_)
        keep_used_entries(pool);
    bytes_ = table_ ||
             pack_rows(samples, entries, n, size_, rows_for(byte_, byte_capacity_, size_), pool, pair_rows);
    if (!bytes_)
        pack_rows(samples, entries, n, size_, rows_for(float_, float_capacity_, size_), pool, pair_rows);
}

bool affine_sample_rows::pack_indexed(const flow_sample* samples, const table_indices* indices,
                                      const std::atomic<std::uint8_t>* used, std::size_t n, ThreadPool* pool,
                                      bool pair_rows)
{
    set_size(n, pair_rows);
    std::vector<std::uint8_t> flags(256 * 256);
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = used[i].load(std::memory_order_relaxed);
    // Places of the rows without a sample hold the entry of no gradient,
    // entry 0, as pack puts them.
    if (size_ * kFlowLanes > n)
        flags[0] = 1;
    std::vector<std::uint16_t> rank(256 * 256);
    keep_entries(flags.data(), rank.data());
    table_ = pack_rows(samples, n, size_, rows_for(table_rows_, table_capacity_, size_), pool, pair_rows,
                       [&](affine_table_row& g, std::size_t l, std::size_t i, bool here) {
                           const table_indices none{};
                           const table_indices& t = here ? indices[i] : none;
                           for (std::size_t k = 0; k < 3; ++k)
                               g.entry[k][l] = rank[t.entry[k]];
                           g.sign[l] = t.sign;
                           g.unused[l] = 0;
                           return true;
                       });
    bytes_ = table_;
    return table_;
}

void affine_sample_rows::keep_entries(const std::uint8_t* used, std::uint16_t* rank)
{
    used_.clear();
    const gradient_entry* table = gradient_table();
    for (std::size_t i = 0; i < 256 * 256; ++i) {
        rank[i] = std::uint16_t(used_.size());
        if (used[i])
            used_.push_back(aligned_entry{table[i]});
    }
}

void affine_sample_rows::keep_used_entries(ThreadPool* pool)
{
    constexpr std::size_t kTable = 256 * 256, kPart = kFlowBlock / kFlowLanes;
    const std::size_t parts = (size_ + kPart - 1) / kPart;
    std::unique_ptr<std::atomic<std::uint8_t>[]> used(new std::atomic<std::uint8_t>[kTable]);
    for (std::size_t i = 0; i < kTable; ++i)
        used[i].store(0, std::memory_order_relaxed);
    affine_table_row* rows = table_rows_.get();
    const auto each_index = [&](std::size_t part, auto f) {
        for (std::size_t j = part * kPart; j < std::min(size_, (part + 1) * kPart); ++j)
            for (auto& entry : rows[j].entry)
                for (std::uint16_t& i : entry)
                    f(i);
    };
    // A flag is mostly set already: written only when not, so the threads
    // do not take its line from one another.
    pool::parallel_for(pool, parts, [&](std::size_t part) {
        each_index(part, [&](std::uint16_t& i) {
            if (!used[i].load(std::memory_order_relaxed))
                used[i].store(1, std::memory_order_relaxed);
        });
    });
    // Ranks in the table's order: the same whatever the threads did.
    std::vector<std::uint8_t> flags(kTable);
    for (std::size_t i = 0; i < kTable; ++i)
        flags[i] = used[i].load(std::memory_order_relaxed);
    std::vector<std::uint16_t> rank(kTable);
    keep_entries(flags.data(), rank.data());
    pool::parallel_for(pool, parts, [&](std::size_t part) { each_index(part, [&](std::uint16_t& i) { i = rank[i]; }); });
}

const gradient_entry* gradient_table()
{
    struct alignas(64) table {
        gradient_entry e[256 * 256];
    };
    static const std::unique_ptr<table> t = [] {
        auto made = std::make_unique<table>();
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                made->e[256 * a + b] = make_gradient_entry(float(a) * 0.5f, float(b) * 0.5f);
        return made;
    }();
    return t->e;
}

namespace {
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
} // namespace

bool table_entry_of(const gradient_entry& e, std::uint16_t& i, bool& sx, bool& sy)
{
    sx = std::signbit(e.ux);
    sy = std::signbit(e.uy);
    const float ax = std::fabs(e.ux), ay = std::fabs(e.uy);
    // ux = gx / |g| and inv = 1 / |g|: the differences are near 2·ux / inv.
    float a = 0, b = 0;
    if (e.w != 0) {
        a = 2 * ax / e.inv;
        b = 2 * ay / e.inv;
    }
    if (!(a >= 0 && b >= 0 && a < 255.5f && b < 255.5f))
        return false;
    i = std::uint16_t(256 * int(a + 0.5f) + int(b + 0.5f));
    static const gradient_entry* const table = gradient_table();
    const gradient_entry& t = table[i];
    return same_bits(t.ux, ax) && same_bits(t.uy, ay) && same_bits(t.inv, e.inv) && same_bits(t.w, e.w);
}

#if defined(SEGM_FLOW_AVX2)


namespace {

#define SEGM_AVX2 __attribute__((target("avx2,fma")))

// Eight rows of two pixels each (a pixel's four channels, then its right
// neighbour's) as channel c of the left pixels in left[c] and of the right
// ones in right[c], lane l from row l.
SEGM_AVX2 inline void transpose8(const __m256 a[8], __m256 left[4], __m256 right[4])
{
    const __m256 t0 = _mm256_unpacklo_ps(a[0], a[1]), t1 = _mm256_unpackhi_ps(a[0], a[1]);
    const __m256 t2 = _mm256_unpacklo_ps(a[2], a[3]), t3 = _mm256_unpackhi_ps(a[2], a[3]);
    const __m256 t4 = _mm256_unpacklo_ps(a[4], a[5]), t5 = _mm256_unpackhi_ps(a[4], a[5]);
    const __m256 t6 = _mm256_unpacklo_ps(a[6], a[7]), t7 = _mm256_unpackhi_ps(a[6], a[7]);
    const __m256 u[8] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                         _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE),
                         _mm256_shuffle_ps(t4, t6, 0x44), _mm256_shuffle_ps(t4, t6, 0xEE),
                         _mm256_shuffle_ps(t5, t7, 0x44), _mm256_shuffle_ps(t5, t7, 0xEE)};
    for (int c = 0; c < 4; ++c) {
        left[c] = _mm256_permute2f128_ps(u[c], u[4 + c], 0x20);
        right[c] = _mm256_permute2f128_ps(u[c], u[4 + c], 0x31);
    }
}

// Rows of a chunk are taken in strips, in steps that are loops of their own
// over the strip: where each row reads the target; the target there and the
// residuals; what the sums take, in single precision; the sums. Short loops
// let the processor overlap their rows, and the single-precision values
// reach the double-precision sums through memory, the cheap way to widen
// them, while the sums stay in registers.
constexpr std::size_t kStrip = 16;

// Where the rows of a strip read the target: the fractions, which lanes lie
// inside, and the upper left pixel (its byte offset from the top row's
// first); a lane outside reads the top left pixels and is cleared.
struct strip_reading {
    alignas(32) float fx[kStrip][kFlowLanes];
    alignas(32) float fy[kStrip][kFlowLanes];
    alignas(32) float in[kStrip][kFlowLanes];
    alignas(32) std::int32_t offset[kStrip][kFlowLanes];
};

struct strip_values {
    alignas(32) float d[kStrip][4][kFlowLanes]; // the residuals
    alignas(32) float truncated[kStrip][kFlowLanes];
    alignas(32) float r[kStrip][3][kFlowLanes];
    alignas(32) float p[kStrip][3][4][kFlowLanes]; // ux·x, ux·y, uy·x, uy·y
    alignas(32) float u[kStrip][3][2][kFlowLanes]; // ux, uy of rows that do not hold them
};

template <class Row>
inline constexpr bool holds_entries = !std::is_same_v<Row, affine_table_row>;

struct chunk_constants {
    __m256d m[6];
    __m256 half, one, zero, right, bottom, portion;
    __m256i lengths, step;
    const char* top;
    std::ptrdiff_t step_bytes;
    const float* table;
};

struct entry_vectors {
    __m256 ux, uy, inv, w;
};

template <class Row>
SEGM_AVX2 inline entry_vectors entry_of(const Row& g, int e3, const chunk_constants&)
{
    return {_mm256_load_ps(g.ux[e3]), _mm256_load_ps(g.uy[e3]), _mm256_load_ps(g.inv[e3]), _mm256_load_ps(g.w[e3])};
}

// The eight lanes' entries read from the table (lanes l and l + 4 side by
// side, then transposed), their signs set.
SEGM_AVX2 inline entry_vectors entry_of(const affine_table_row& g, int e3, const chunk_constants& k)
{
    const std::uint16_t* at = g.entry[e3];
    __m256 t[4];
    for (int l = 0; l < 4; ++l)
        t[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(k.table + 4 * std::size_t(at[l]))),
                                    _mm_load_ps(k.table + 4 * std::size_t(at[l + 4])), 1);
    const __m256 u0 = _mm256_unpacklo_ps(t[0], t[1]), u1 = _mm256_unpackhi_ps(t[0], t[1]);
    const __m256 u2 = _mm256_unpacklo_ps(t[2], t[3]), u3 = _mm256_unpackhi_ps(t[2], t[3]);
    const __m256i signs = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.sign)));
    const __m256i top_bit = _mm256_set1_epi32(std::int32_t(0x80000000u));
    const __m256 sx = _mm256_castsi256_ps(_mm256_and_si256(_mm256_sll_epi32(signs, _mm_cvtsi32_si128(31 - e3)), top_bit));
    const __m256 sy =
        _mm256_castsi256_ps(_mm256_and_si256(_mm256_sll_epi32(signs, _mm_cvtsi32_si128(28 - e3)), top_bit));
    return {_mm256_xor_ps(_mm256_shuffle_ps(u0, u2, 0x44), sx), _mm256_xor_ps(_mm256_shuffle_ps(u0, u2, 0xEE), sy),
            _mm256_shuffle_ps(u1, u3, 0x44), _mm256_shuffle_ps(u1, u3, 0xEE)};
}

SEGM_AVX2 inline __m256 valid_lanes(const chunk_constants& k, std::size_t j)
{
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(k.lengths, _mm256_set1_epi32(std::int32_t(j))));
}

// The eight values of a lane row.
SEGM_AVX2 inline __m256 load_values(const float* v) { return _mm256_load_ps(v); }
SEGM_AVX2 inline __m256 load_values(const std::uint8_t* v)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
}

// Lanes 4·h to 4·h + 3 of eight floats in memory, widened.
SEGM_AVX2 inline __m256d widen_at(const float* v, int h) { return _mm256_cvtps_pd(_mm_load_ps(v + 4 * h)); }

// The eight positions of a lane row, and lanes 4·h to 4·h + 3 of them in
// double precision.
SEGM_AVX2 inline __m256 load_positions(const float* v) { return _mm256_load_ps(v); }
SEGM_AVX2 inline __m256 load_positions(const std::uint16_t* v)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(v))));
}
SEGM_AVX2 inline __m256d widen_positions(const float* v, int h) { return widen_at(v, h); }
SEGM_AVX2 inline __m256d widen_positions(const std::uint16_t* v, int h)
{
    return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 4 * h))));
}

// With Pairs the rows hold consecutive samples of one block.
template <bool Pairs = false, class Row>
SEGM_AVX2 inline void locate_strip(const Row* g, std::size_t first, std::size_t rows,
                                   const chunk_constants& k, strip_reading& out)
{
    for (std::size_t i = 0; i < rows; ++i) {
        // The transformed position in double precision, rounded to single.
        __m128 X[2], Y[2];
        for (int h = 0; h < 2; ++h) {
            const __m256d dx = widen_positions(g[i].x, h), dy = widen_positions(g[i].y, h);
            X[h] = _mm256_cvtpd_ps(
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m[0], dx), _mm256_mul_pd(k.m[1], dy)), k.m[4]));
            Y[h] = _mm256_cvtpd_ps(
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m[2], dx), _mm256_mul_pd(k.m[3], dy)), k.m[5]));
        }
        const __m256 xs = _mm256_sub_ps(_mm256_set_m128(X[1], X[0]), k.half);
        const __m256 ys = _mm256_sub_ps(_mm256_set_m128(Y[1], Y[0]), k.half);
        const __m256 in = _mm256_and_ps(
            _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(xs, k.zero, _CMP_GE_OQ), _mm256_cmp_ps(xs, k.right, _CMP_LT_OQ)),
                _mm256_and_ps(_mm256_cmp_ps(ys, k.zero, _CMP_GE_OQ), _mm256_cmp_ps(ys, k.bottom, _CMP_LT_OQ))),
            valid_lanes(k, first + i));
        const __m256 flx = _mm256_floor_ps(xs), fly = _mm256_floor_ps(ys);
        _mm256_store_ps(out.fx[i], _mm256_sub_ps(xs, flx));
        _mm256_store_ps(out.fy[i], _mm256_sub_ps(ys, fly));
        _mm256_store_ps(out.in[i], in);
        const __m256i mask = _mm256_castps_si256(in);
        const __m256i ix = _mm256_and_si256(_mm256_cvttps_epi32(flx), mask);
        const __m256i iy = _mm256_and_si256(_mm256_cvttps_epi32(fly), mask);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.offset[i]),
                           _mm256_add_epi32(_mm256_mullo_epi32(iy, k.step), _mm256_slli_epi32(ix, 4)));
    }
    // The lines the strip will read are asked for a strip ahead: a block's
    // samples lie mostly side by side, a pixel further right per row, so
    // two lines of each of a lane's two rows cover four rows; in rows of
    // pairs a block's four samples of a row are mostly four pixels side by
    // side, two lines of each of the two rows.
    if constexpr (Pairs) {
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t l = 0; l < 2; ++l) {
                const char* p = k.top + out.offset[i][l];
                _mm_prefetch(p, _MM_HINT_T0);
                _mm_prefetch(p + 64, _MM_HINT_T0);
                _mm_prefetch(p + k.step_bytes, _MM_HINT_T0);
                _mm_prefetch(p + k.step_bytes + 64, _MM_HINT_T0);
            }
        return;
    }
    for (std::size_t i = 0; i < rows; i += 4)
        for (std::size_t l = 0; l < kFlowLanes; ++l) {
            const char* p = k.top + out.offset[i][l];
            _mm_prefetch(p, _MM_HINT_T0);
            _mm_prefetch(p + 64, _MM_HINT_T0);
            _mm_prefetch(p + k.step_bytes, _MM_HINT_T0);
            _mm_prefetch(p + k.step_bytes + 64, _MM_HINT_T0);
        }
}

// The target at the rows' positions, and the residuals; counts the lanes
// inside.
template <class Row>
SEGM_AVX2 inline void read_strip(const Row* g, std::size_t rows, const chunk_constants& k,
                                 const strip_reading& at, strip_values& out, __m256i& inside)
{
    for (std::size_t i = 0; i < rows; ++i) {
        const __m256 in = _mm256_load_ps(at.in[i]);
        inside = _mm256_sub_epi32(inside, _mm256_castps_si256(in));
        __m256 top[kFlowLanes], below[kFlowLanes];
        for (std::size_t l = 0; l < kFlowLanes; ++l) {
            const char* p = k.top + at.offset[i][l];
            top[l] = _mm256_loadu_ps(reinterpret_cast<const float*>(p));
            below[l] = _mm256_loadu_ps(reinterpret_cast<const float*>(p + k.step_bytes));
        }
        __m256 p00[4], p10[4], p01[4], p11[4];
        transpose8(top, p00, p10);
        transpose8(below, p01, p11);
        const __m256 fx = _mm256_load_ps(at.fx[i]), fy = _mm256_load_ps(at.fy[i]);
        const __m256 gx = _mm256_sub_ps(k.one, fx), gy = _mm256_sub_ps(k.one, fy);
        for (int c = 0; c < 4; ++c) {
            const __m256 a = _mm256_mul_ps(_mm256_mul_ps(p00[c], gx), gy);
            const __m256 b = _mm256_mul_ps(_mm256_mul_ps(p01[c], gx), fy);
            const __m256 cc = _mm256_mul_ps(_mm256_mul_ps(p10[c], fx), gy);
            const __m256 dd = _mm256_mul_ps(_mm256_mul_ps(p11[c], fx), fy);
            const __m256 v = _mm256_and_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a, b), cc), dd), in);
            _mm256_store_ps(out.d[i][c], _mm256_sub_ps(v, load_values(g[i].value[c])));
        }
    }
}

// The truncated errors, and what the sums take; counts the outliers.
template <class Row>
SEGM_AVX2 inline void weigh_strip(const Row* g, std::size_t first, std::size_t rows, const chunk_constants& k,
                                  strip_values& v, __m256i& outliers)
{
    for (std::size_t i = 0; i < rows; ++i) {
        const __m256 d[4] = {_mm256_load_ps(v.d[i][0]), _mm256_load_ps(v.d[i][1]), _mm256_load_ps(v.d[i][2]),
                             _mm256_load_ps(v.d[i][3])};
        __m256 e = _mm256_add_ps(_mm256_mul_ps(d[0], d[0]), _mm256_mul_ps(d[1], d[1]));
        e = _mm256_add_ps(e, _mm256_mul_ps(d[2], d[2]));
        e = _mm256_add_ps(e, _mm256_mul_ps(d[3], d[3]));
        const __m256 energy = _mm256_load_ps(g[i].energy);
        const __m256 outlier = _mm256_cmp_ps(e, _mm256_mul_ps(energy, k.portion), _CMP_GT_OQ);
        outliers = _mm256_sub_epi32(outliers, _mm256_castps_si256(_mm256_and_ps(outlier, valid_lanes(k, first + i))));
        _mm256_store_ps(v.truncated[i], _mm256_blendv_ps(e, energy, _mm256_cmp_ps(energy, e, _CMP_LE_OQ)));

        const __m256 x = load_positions(g[i].x), y = load_positions(g[i].y);
        for (int e3 = 0; e3 < 3; ++e3) {
            const entry_vectors en = entry_of(g[i], e3, k);
            const __m256 ux = en.ux, uy = en.uy, w = en.w, inv = en.inv;
            if constexpr (!holds_entries<Row>) {
                _mm256_store_ps(v.u[i][e3][0], ux);
                _mm256_store_ps(v.u[i][e3][1], uy);
            }
            const __m256 p[4] = {_mm256_mul_ps(ux, x), _mm256_mul_ps(ux, y), _mm256_mul_ps(uy, x),
                                 _mm256_mul_ps(uy, y)};
            // Entry e3 holds channel 2 − e3; an outlier's residual counts as
            // 0; an entry of no weight takes part in nothing: its r is +0.0,
            // and a sum that starts at +0.0 is never −0.0, so adding the zero
            // products leaves it as it was (so do a lane's zeros past its
            // block's end).
            const __m256 delta = _mm256_andnot_ps(outlier, d[2 - e3]);
            const __m256 q0 = _mm256_add_ps(p[0], p[3]);
            _mm256_store_ps(v.r[i][e3],
                            _mm256_and_ps(_mm256_mul_ps(w, _mm256_sub_ps(q0, _mm256_mul_ps(delta, inv))),
                                          _mm256_cmp_ps(w, k.zero, _CMP_GT_OQ)));
            for (int q = 0; q < 4; ++q)
                _mm256_store_ps(v.p[i][e3][q], p[q]);
        }
    }
}

template <class Row>
inline const float* entry_ux(const Row& g, int e3)
{
    return g.ux[e3];
}
inline const float* entry_ux(const affine_table_row&, int) { return nullptr; }
template <class Row>
inline const float* entry_uy(const Row& g, int e3)
{
    return g.uy[e3];
}
inline const float* entry_uy(const affine_table_row&, int) { return nullptr; }

// The products of a strip's rows added into lanes 4·h to 4·h + 3 of the
// sums, row by row, entry by entry.
template <class Row>
SEGM_AVX2 inline void add_strip(const Row* g, std::size_t rows, const strip_values& v, int h, __m256d sum[6],
                                __m256d& error)
{
    for (std::size_t i = 0; i < rows; ++i) {
        error = _mm256_add_pd(error, widen_at(v.truncated[i], h));
        for (int e3 = 0; e3 < 3; ++e3) {
            // A product of two single-precision values is exact in double
            // precision, so the fused step rounds once, as the addition of
            // the product does.
            const __m256d r = widen_at(v.r[i][e3], h);
            const float* ux = holds_entries<Row> ? entry_ux(g[i], e3) : v.u[i][e3][0];
            const float* uy = holds_entries<Row> ? entry_uy(g[i], e3) : v.u[i][e3][1];
            sum[0] = _mm256_fmadd_pd(r, widen_at(ux, h), sum[0]);
            sum[1] = _mm256_fmadd_pd(r, widen_at(uy, h), sum[1]);
            for (int q = 0; q < 4; ++q)
                sum[2 + q] = _mm256_fmadd_pd(r, widen_at(v.p[i][e3][q], h), sum[2 + q]);
        }
    }
}

// Whether the rows of the target lie one step apart (returned in step), the
// farthest pixel within a 32-bit byte offset of the first row.
bool rows_evenly_spaced(const Frame& target, std::ptrdiff_t& step)
{
    const std::size_t h = target.height;
    if (h < 2)
        return false;
    const char* top = reinterpret_cast<const char*>(target.rows[0]);
    step = reinterpret_cast<const char*>(target.rows[1]) - top;
    for (std::size_t i = 2; i < h; ++i)
        if (reinterpret_cast<const char*>(target.rows[i]) - top != std::ptrdiff_t(i) * step)
            return false;
    const std::ptrdiff_t limit = std::ptrdiff_t(1) << 31;
    const std::ptrdiff_t reach = std::ptrdiff_t(h) * (step < 0 ? -step : step) +
                                 std::ptrdiff_t(target.width) * std::ptrdiff_t(sizeof(img::Pixel4f));
    return reach < limit;
}

} // namespace

bool affine_reading_kernel_available(const Frame& target)
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    std::ptrdiff_t step = 0;
    return has_avx2 && !g_general.load(std::memory_order_relaxed) && target.width >= 2 &&
           rows_evenly_spaced(target, step);
}

namespace {

// The constants of a pass over rows whose lane l holds length[l] samples.
SEGM_AVX2 chunk_constants constants_of(const float* table, const std::int32_t length[kFlowLanes], const Frame& target,
                                       const types::affine& t, float portion)
{
    chunk_constants k;
    k.m[0] = _mm256_set1_pd(t.xx);
    k.m[1] = _mm256_set1_pd(t.xy);
    k.m[2] = _mm256_set1_pd(t.yx);
    k.m[3] = _mm256_set1_pd(t.yy);
    k.m[4] = _mm256_set1_pd(t.x + 0.5);
    k.m[5] = _mm256_set1_pd(t.y + 0.5);
    k.half = _mm256_set1_ps(0.5f);
    k.one = _mm256_set1_ps(1.0f);
    k.zero = _mm256_setzero_ps();
    k.right = _mm256_set1_ps(float(target.width) - 1);
    k.bottom = _mm256_set1_ps(float(target.height) - 1);
    k.portion = _mm256_set1_ps(portion);
    k.lengths = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(length));
    k.top = reinterpret_cast<const char*>(target.rows[0]);
    k.step_bytes = reinterpret_cast<const char*>(target.rows[1]) - k.top;
    k.step = _mm256_set1_epi32(std::int32_t(k.step_bytes));
    k.table = table;
    return k;
}

template <class Row>
SEGM_AVX2 void reading_chunk(const Row* rows_in, const float* table, std::size_t chunk, std::size_t n,
                             const Frame& target, const types::affine& t, float portion,
                             affine_block_sums out[kFlowLanes])
{
    alignas(32) std::int32_t length[kFlowLanes];
    for (std::size_t l = 0; l < kFlowLanes; ++l)
        length[l] = std::int32_t(lane_length(chunk, l, n));
    const std::size_t count = std::size_t(length[0]);
    const Row* chunk_rows = rows_in + chunk * kFlowBlock;
    chunk_constants k;
    k.m[0] = _mm256_set1_pd(t.xx);
    k.m[1] = _mm256_set1_pd(t.xy);
    k.m[2] = _mm256_set1_pd(t.yx);
    k.m[3] = _mm256_set1_pd(t.yy);
    k.m[4] = _mm256_set1_pd(t.x + 0.5);
    k.m[5] = _mm256_set1_pd(t.y + 0.5);
    k.half = _mm256_set1_ps(0.5f);
    k.one = _mm256_set1_ps(1.0f);
    k.zero = _mm256_setzero_ps();
    k.right = _mm256_set1_ps(float(target.width) - 1);
    k.bottom = _mm256_set1_ps(float(target.height) - 1);
    k.portion = _mm256_set1_ps(portion);
    k.lengths = _mm256_load_si256(reinterpret_cast<const __m256i*>(length));
    k.top = reinterpret_cast<const char*>(target.rows[0]);
    k.step_bytes = reinterpret_cast<const char*>(target.rows[1]) - k.top;
    k.step = _mm256_set1_epi32(std::int32_t(k.step_bytes));
    k.table = table;

    // Lane l of every sum is block kFlowLanes·chunk + l's, lanes 0 to 3 in
    // the first of each pair, 4 to 7 in the second.
    __m256d sum[2][6], error[2];
    for (int h = 0; h < 2; ++h) {
        error[h] = _mm256_setzero_pd();
        for (int i = 0; i < 6; ++i)
            sum[h][i] = _mm256_setzero_pd();
    }
    __m256i outliers = _mm256_setzero_si256(), inside = _mm256_setzero_si256();
    // Each strip is located a strip ahead.
    strip_reading reading[2];
    strip_values values;
    if (count)
        locate_strip(chunk_rows, 0, std::min(kStrip, count), k, reading[0]);
    for (std::size_t first = 0, s = 0; first < count; first += kStrip, s ^= 1) {
        const std::size_t rows = std::min(kStrip, count - first);
        const Row* g = chunk_rows + first;
        // The rows themselves are asked for two strips ahead.
        if (first + 3 * kStrip <= count) {
            const char* ahead = reinterpret_cast<const char*>(g + 2 * kStrip);
            for (std::size_t b = 0; b < kStrip * sizeof(Row); b += 64)
                _mm_prefetch(ahead + b, _MM_HINT_T0);
        }
        if (first + kStrip < count)
            locate_strip(g + kStrip, first + kStrip, std::min(kStrip, count - first - kStrip), k, reading[s ^ 1]);
        read_strip(g, rows, k, reading[s], values, inside);
        weigh_strip(g, first, rows, k, values, outliers);
        for (int h = 0; h < 2; ++h)
            add_strip(g, rows, values, h, sum[h], error[h]);
    }
    alignas(32) double s[2][6][4], err[2][4];
    alignas(32) std::int32_t outlier_count[kFlowLanes], inside_count[kFlowLanes];
    for (int h = 0; h < 2; ++h) {
        _mm256_store_pd(err[h], error[h]);
        for (int i = 0; i < 6; ++i)
            _mm256_store_pd(s[h][i], sum[h][i]);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(outlier_count), outliers);
    _mm256_store_si256(reinterpret_cast<__m256i*>(inside_count), inside);
    for (std::size_t l = 0; l < kFlowLanes; ++l) {
        affine_block_sums& o = out[l];
        for (int i = 0; i < 6; ++i)
            o.s[i] = s[l / 4][i][l % 4];
        o.error = err[l / 4][l % 4];
        o.outliers = std::size_t(outlier_count[l]);
        o.inside = std::size_t(inside_count[l]);
    }
}

// Lanes 2·q and 2·q + 1 of eight floats in memory, widened.
SEGM_AVX2 inline __m128d widen_quarter(const float* v, int q)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 2 * q))));
}

// The products of a strip's rows of a pair added into the sums of its two
// blocks, block b's in lane b of each: lane 2·q + b of row j holds sample
// 4·j + q of block b, so a row's quarters are added one after the other,
// each entry by entry, in sample order (products and fused steps as in
// add_strip).
template <class Row>
SEGM_AVX2 inline void add_pair_strip(const Row* g, std::size_t rows, const strip_values& v, __m128d sum[6],
                                     __m128d& error)
{
    for (std::size_t i = 0; i < rows; ++i)
        for (int q = 0; q < 4; ++q) {
            error = _mm_add_pd(error, widen_quarter(v.truncated[i], q));
            for (int e3 = 0; e3 < 3; ++e3) {
                const __m128d r = widen_quarter(v.r[i][e3], q);
                const float* ux = holds_entries<Row> ? entry_ux(g[i], e3) : v.u[i][e3][0];
                const float* uy = holds_entries<Row> ? entry_uy(g[i], e3) : v.u[i][e3][1];
                sum[0] = _mm_fmadd_pd(r, widen_quarter(ux, q), sum[0]);
                sum[1] = _mm_fmadd_pd(r, widen_quarter(uy, q), sum[1]);
                for (int k = 0; k < 4; ++k)
                    sum[2 + k] = _mm_fmadd_pd(r, widen_quarter(v.p[i][e3][k], q), sum[2 + k]);
            }
        }
}

// The loop of reading_chunk over the rows of a pair. (Written out again:
// with the two loops one function that takes the sums' step, the chunk
// pass is a tenth slower on one thread.)
template <class Row>
SEGM_AVX2 void reading_pair(const Row* rows_in, const float* table, std::size_t pair, std::size_t n,
                            const Frame& target, const types::affine& t, float portion, affine_block_sums out[2])
{
    // Lane l's sample of row j is there when 4·j + l / 2 < its block's
    // samples.
    alignas(32) std::int32_t length[kFlowLanes];
    for (std::size_t l = 0; l < kFlowLanes; ++l) {
        const std::size_t samples = block_length(2 * pair + l % 2, n), q = l / 2;
        length[l] = std::int32_t(samples > q ? (samples - q + 3) / 4 : 0);
    }
    const std::size_t count = std::size_t(length[0]);
    const Row* pair_rows = rows_in + pair * kPairRows;
    const chunk_constants k = constants_of(table, length, target, t, portion);
    __m128d sum[6], error = _mm_setzero_pd();
    for (__m128d& x : sum)
        x = _mm_setzero_pd();
    __m256i outliers = _mm256_setzero_si256(), inside = _mm256_setzero_si256();
    strip_reading reading[2];
    strip_values values;
    if (count)
        locate_strip<true>(pair_rows, 0, std::min(kStrip, count), k, reading[0]);
    for (std::size_t first = 0, s = 0; first < count; first += kStrip, s ^= 1) {
        const std::size_t rows = std::min(kStrip, count - first);
        const Row* g = pair_rows + first;
        if (first + 3 * kStrip <= count) {
            const char* ahead = reinterpret_cast<const char*>(g + 2 * kStrip);
            for (std::size_t b = 0; b < kStrip * sizeof(Row); b += 64)
                _mm_prefetch(ahead + b, _MM_HINT_T0);
        }
        if (first + kStrip < count)
            locate_strip<true>(g + kStrip, first + kStrip, std::min(kStrip, count - first - kStrip), k,
                               reading[s ^ 1]);
        read_strip(g, rows, k, reading[s], values, inside);
        weigh_strip(g, first, rows, k, values, outliers);
        add_pair_strip(g, rows, values, sum, error);
    }
    alignas(16) double s[6][2], err[2];
    for (int i = 0; i < 6; ++i)
        _mm_store_pd(s[i], sum[i]);
    _mm_store_pd(err, error);
    alignas(32) std::int32_t outlier_count[kFlowLanes], inside_count[kFlowLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(outlier_count), outliers);
    _mm256_store_si256(reinterpret_cast<__m256i*>(inside_count), inside);
    for (std::size_t b = 0; b < 2; ++b) {
        affine_block_sums& o = out[b];
        for (int i = 0; i < 6; ++i)
            o.s[i] = s[i][b];
        o.error = err[b];
        o.outliers = o.inside = 0;
        for (std::size_t l = b; l < kFlowLanes; l += 2) {
            o.outliers += std::size_t(outlier_count[l]);
            o.inside += std::size_t(inside_count[l]);
        }
    }
}

} // namespace

SEGM_AVX2 void affine_reading_chunk(const affine_sample_rows& rows, std::size_t chunk, std::size_t n,
                                    const Frame& target, const types::affine& t, float portion,
                                    affine_block_sums out[kFlowLanes])
{
    if (rows.pair_rows())
        return;
    if (rows.table())
        reading_chunk(rows.table_rows(), &rows.entry_table()->ux, chunk, n, target, t, portion, out);
    else if (rows.bytes())
        reading_chunk(rows.byte_rows(), nullptr, chunk, n, target, t, portion, out);
    else
        reading_chunk(rows.float_rows(), nullptr, chunk, n, target, t, portion, out);
}

SEGM_AVX2 void affine_reading_pair(const affine_sample_rows& rows, std::size_t pair, std::size_t n,
                                   const Frame& target, const types::affine& t, float portion,
                                   affine_block_sums out[2])
{
    if (!rows.pair_rows())
        return;
    if (rows.table())
        reading_pair(rows.table_rows(), &rows.entry_table()->ux, pair, n, target, t, portion, out);
    else if (rows.bytes())
        reading_pair(rows.byte_rows(), nullptr, pair, n, target, t, portion, out);
    else
        reading_pair(rows.float_rows(), nullptr, pair, n, target, t, portion, out);
}

namespace {

SEGM_AVX2 void matrix_sums(const flow_sample* samples, const table_indices* indices, const gradient_entry* entries,
                           std::size_t n, double T[3], double C[8], double L[10])
{
    const gradient_entry* const table = gradient_table();
    // The sign bits of ux (bit 0) and uy (bit 3) of an entry, for each of
    // their four settings.
    __m128 sign_masks[10];
    for (int b = 0; b < 10; ++b)
        sign_masks[b] = _mm_castsi128_ps(_mm_setr_epi32(b & 1 ? std::int32_t(0x80000000u) : 0,
                                                        b & 8 ? std::int32_t(0x80000000u) : 0, 0, 0));
    // Every term is (w·a)·b: for each left factor a (ux, uy, q0 .. q3) its
    // products with u = (ux, uy, q0, q1) and v = (q2, q3, 0, 0), the lanes
    // of the terms the matrix has (b of a later place than a, or a colour
    // direction) kept, the others unused.
    enum { ux_u, uy_u, q0_u, q0_v, q1_u, q1_v, q2_u, q2_v, q3_u, q3_v, kSums };
    alignas(32) double start[kSums][4] = {};
    start[ux_u][0] = T[0], start[ux_u][1] = T[1], start[uy_u][1] = T[2];
    for (int i = 0; i < 4; ++i) {
        start[q0_u + 2 * i][0] = C[2 * i];
        start[q0_u + 2 * i][1] = C[2 * i + 1];
    }
    start[q0_u][2] = L[0], start[q0_u][3] = L[1], start[q0_v][0] = L[2], start[q0_v][1] = L[3];
    start[q1_u][3] = L[4], start[q1_v][0] = L[5], start[q1_v][1] = L[6];
    start[q2_v][0] = L[7], start[q2_v][1] = L[8], start[q3_v][1] = L[9];
    __m256d acc[kSums];
    for (int j = 0; j < kSums; ++j)
        acc[j] = _mm256_load_pd(start[j]);
    for (std::size_t i = 0; i < n; ++i) {
        const __m128 xy = _mm_setr_ps(float(samples[i].x), float(samples[i].y), float(samples[i].x),
                                      float(samples[i].y));
        const bool in_table = indices && indices[i].in_table;
        for (std::size_t k = 0; k < 3; ++k) {
            // The entry as a vector (ux uy inv w), from the table with its
            // signs set or from the entries.
            __m128 en;
            float w;
            if (in_table) {
                const table_indices& t = indices[i];
                const gradient_entry& e = table[t.entry[k]];
                w = e.w;
                // Bits k and 3 + k of the signs pick the mask.
                en = _mm_xor_ps(_mm_load_ps(&e.ux), sign_masks[t.sign >> k & 9]);
            } else {
                const gradient_entry& e = entries[3 * i + k];
                w = e.w;
                en = _mm_loadu_ps(&e.ux);
            }
            if (!(w > 0))
                continue;
            // q = (ux·x, ux·y, uy·x, uy·y) in single precision.
            const __m128 q = _mm_mul_ps(_mm_shuffle_ps(en, en, _MM_SHUFFLE(1, 1, 0, 0)), xy);
            const __m256d u = _mm256_cvtps_pd(_mm_shuffle_ps(en, q, _MM_SHUFFLE(1, 0, 1, 0)));
            const __m256d v = _mm256_cvtps_pd(_mm_movehl_ps(_mm_setzero_ps(), q));
            alignas(32) double f[8];
            _mm256_store_pd(f, u);
            _mm256_store_pd(f + 4, v);
            const __m256d dw = _mm256_set1_pd(double(w));
            const __m256d left[6] = {_mm256_mul_pd(dw, _mm256_broadcast_sd(f)), _mm256_mul_pd(dw, _mm256_broadcast_sd(f + 1)),
                                     _mm256_mul_pd(dw, _mm256_broadcast_sd(f + 2)), _mm256_mul_pd(dw, _mm256_broadcast_sd(f + 3)),
                                     _mm256_mul_pd(dw, _mm256_broadcast_sd(f + 4)), _mm256_mul_pd(dw, _mm256_broadcast_sd(f + 5))};
            acc[ux_u] = _mm256_add_pd(acc[ux_u], _mm256_mul_pd(left[0], u));
            acc[uy_u] = _mm256_add_pd(acc[uy_u], _mm256_mul_pd(left[1], u));
            for (int g = 0; g < 4; ++g) {
                acc[q0_u + 2 * g] = _mm256_add_pd(acc[q0_u + 2 * g], _mm256_mul_pd(left[2 + g], u));
                acc[q0_v + 2 * g] = _mm256_add_pd(acc[q0_v + 2 * g], _mm256_mul_pd(left[2 + g], v));
            }
        }
    }
    alignas(32) double out[kSums][4];
    for (int j = 0; j < kSums; ++j)
        _mm256_store_pd(out[j], acc[j]);
    T[0] = out[ux_u][0], T[1] = out[ux_u][1], T[2] = out[uy_u][1];
    for (int i = 0; i < 4; ++i) {
        C[2 * i] = out[q0_u + 2 * i][0];
        C[2 * i + 1] = out[q0_u + 2 * i][1];
    }
    L[0] = out[q0_u][2], L[1] = out[q0_u][3], L[2] = out[q0_v][0], L[3] = out[q0_v][1];
    L[4] = out[q1_u][3], L[5] = out[q1_v][0], L[6] = out[q1_v][1];
    L[7] = out[q2_v][0], L[8] = out[q2_v][1], L[9] = out[q3_v][1];
}

} // namespace

bool affine_matrix_sums(const flow_sample* samples, const table_indices* indices, const gradient_entry* entries,
                        std::size_t n, double T[3], double C[8], double L[10])
{
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (!has_avx2 || g_general.load(std::memory_order_relaxed))
        return false;
    matrix_sums(samples, indices, entries, n, T, C, L);
    return true;
}

#undef SEGM_AVX2

#else

bool affine_reading_kernel_available(const Frame&) { return false; }

void affine_reading_chunk(const affine_sample_rows&, std::size_t, std::size_t, const Frame&, const types::affine&,
                          float, affine_block_sums*)
{
}

bool affine_matrix_sums(const flow_sample*, const table_indices*, const gradient_entry*, std::size_t, double*, double*,
                        double*)
{
    return false;
}

void affine_reading_pair(const affine_sample_rows&, std::size_t, std::size_t, const Frame&, const types::affine&,
                         float, affine_block_sums*)
{
}

#endif

} // namespace segm

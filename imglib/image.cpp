#include "imglib/image.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace img {

namespace detail {

std::size_t checked_mul(std::size_t a, std::size_t b)
{
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        throw std::length_error("image size overflow");
    return a * b;
}

std::size_t padded_stride(std::size_t row_bytes, std::uint32_t alignment)
{
    if (alignment > 1 && row_bytes % alignment != 0) {
        const std::size_t units = row_bytes / alignment + 1;
        return checked_mul(units, alignment);
    }
    return row_bytes;
}

unsigned char* allocate_block(std::size_t n)
{
    if (n == 0)
        return nullptr;
    // Far beyond any real frame; refusing here keeps a bogus size from
    // reaching the allocator at all.
    if (n > (std::size_t(1) << 40))
        throw std::length_error("image size overflow");
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A frame's block is written whole right after it is allocated, and a
    // fresh page costs a fault each: 4 KB pages make a new 33 MB
    // floating-point frame cost several times the writing itself. Large
    // blocks are laid on 2 MB boundaries and offered huge pages (the kernel
    // falls back to small ones when it has none); the tail of the last huge
    // page is the only extra memory.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (n >= 2 * kHuge) {
        const std::size_t rounded = (n + kHuge - 1) / kHuge * kHuge;
        void* p = std::aligned_alloc(kHuge, rounded);
        if (!p)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<unsigned char*>(p);
    }
#endif
    void* p = std::malloc(n);
    if (!p)
        throw std::bad_alloc();
    return static_cast<unsigned char*>(p);
}

void free_block(unsigned char* p) noexcept { std::free(p); }

void convert_row_scalar(Pixel4f* d, const Bgra* s, std::size_t n)
{
    for (std::size_t x = 0; x < n; ++x)
        convert_pixel(d[x], s[x]);
}

} // namespace detail

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Four pixels a step: 16 bytes widened to 16 integers and converted
// exactly. Streaming stores need 32-byte aligned addresses, so a pixel
// starting on an odd 16 bytes goes first on its own.
__attribute__((target("avx2"))) void convert_row_streaming(Pixel4f* d, const Bgra* s, std::size_t n)
{
    std::size_t x = 0;
    if ((reinterpret_cast<std::uintptr_t>(d) & 31u) != 0 && n > 0) {
        convert_pixel(d[0], s[0]);
        x = 1;
    }
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m256 lo = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v));
        const __m256 hi = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(v, 8)));
        float* o = d[x].c;
        _mm256_stream_ps(o, lo);
        _mm256_stream_ps(o + 8, hi);
    }
    for (; x < n; ++x)
        convert_pixel(d[x], s[x]);
    // The streamed stores are ordered before whatever hands the row on.
    _mm_sfence();
}

} // namespace
#endif

void convert_row(Pixel4f* d, const Bgra* s, std::size_t n, bool streaming)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (streaming && has_avx2) {
        convert_row_streaming(d, s, n);
        return;
    }
#endif
    (void)streaming;
    detail::convert_row_scalar(d, s, n);
}

// --- Bitmap ------------------------------------------------------------------

Bitmap::Bitmap(const Bitmap& other) : Bitmap() { *this = other; }

Bitmap::Bitmap(Bitmap&& other) noexcept : Bitmap() { Swap(other); }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    if (this != &other) {
        Bitmap tmp(std::move(other));
        Swap(tmp);
    }
    return *this;
}

Bitmap& Bitmap::operator=(const Bitmap& src)
{
    if (this == &src)
        return *this;
    Resize(src.width, src.height, 4);
    copy_pixels(src, RowBytes());
    return *this;
}

void Bitmap::SetGeometry(std::uint32_t w, std::uint32_t h, std::uint32_t align)
{
    const std::size_t row = (std::size_t(w) + 7u) / 8u;
    const std::size_t new_stride = detail::padded_stride(row, align);
    const std::size_t new_size = detail::checked_mul(h, new_stride);
    width = w;
    height = h;
    alignment = align;
    stride = new_stride;
    size = new_size;
}

void Bitmap::Resize(std::uint32_t w, std::uint32_t h, std::uint32_t align)
{
    if (align == 0)
        align = alignment;
    if (owns && w == width && h == height && align == alignment)
        return;
    relayout(w, h, align, (std::size_t(w) + 7u) / 8u);
}

unsigned char* Bitmap::Detach()
{
    unsigned char* p = block;
    SetGeometry(0, 0, 0);
    block = nullptr;
    rows.clear();
    return p;
}

void Bitmap::Fill(bool set)
{
    if (block)
        std::memset(block, set ? 0xFF : 0x00, size);
}

void Bitmap::Invert()
{
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<unsigned char>(~block[i]);
}

void Bitmap::Swap(Bitmap& o) noexcept
{
    if (this != &o)
        swap_fields(o);
}

std::size_t Bitmap::CountSet() const
{
    const std::size_t whole = width / 8u;
    const unsigned rest = width % 8u;
    const unsigned rest_mask = rest ? (0xFFu << (8u - rest)) & 0xFFu : 0u;
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* r = rows[y];
        for (std::size_t i = 0; i < whole; ++i)
            n += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(r[i])));
        if (rest)
            n += static_cast<std::size_t>(std::popcount(r[whole] & rest_mask));
    }
    return n;
}

// --- morphology --------------------------------------------------------------

namespace {

// Floor division and modulo for a possibly negative numerator.
long long floor_div8(long long v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

} // namespace

void OrBlit(Bitmap& target, int tx_in, int ty_in, int w_in, int h_in,
            const Bitmap& source, int sx_in, int sy_in)
{
    // 64-bit arithmetic: the clipping adds and subtracts offsets that may be
    // near the int limits.
    long long tx = tx_in, ty = ty_in, width = w_in, height = h_in, sx = sx_in, sy = sy_in;
    if (tx < 0) { sx -= tx; width += tx; tx = 0; }
    if (ty < 0) { sy -= ty; height += ty; ty = 0; }
    if (sx < 0) { tx -= sx; width += sx; sx = 0; }
    if (sy < 0) { ty -= sy; height += sy; sy = 0; }
    width = std::min({width, (long long)target.width - tx, (long long)source.width - sx});
    if (width < 1)
        return;
    height = std::min({height, (long long)target.height - ty, (long long)source.height - sy});
    if (height < 1)
        return;

    const long long first = tx / 8;
    const long long end = tx + width;
    long long last = end / 8;
    long long bits_in_last = end % 8;
    if (bits_in_last == 0) {
        --last;
        bits_in_last = 8;
    }
    const unsigned first_mask = 0xFFu >> (tx % 8);
    const unsigned last_mask = (0xFFu << (8 - bits_in_last)) & 0xFFu;

    const long long d = sx - tx; // source pixel = target pixel + d
    const long long dbyte = floor_div8(d);
    const unsigned s = static_cast<unsigned>(d - dbyte * 8); // 0..7
    const long long src_len = static_cast<long long>(source.RowBytes());

    for (long long y = 0; y < height; ++y) {
        unsigned char* t = target.rows[static_cast<std::size_t>(ty + y)];
        const unsigned char* src = source.rows[static_cast<std::size_t>(sy + y)];
        auto at = [&](long long k) -> unsigned {
            return (k >= 0 && k < src_len) ? src[k] : 0u;
        };
        for (long long j = first; j <= last; ++j) {
            unsigned mask = 0xFFu;
            if (j == first)
                mask &= first_mask;
            if (j == last)
                mask &= last_mask;
            const long long k = j + dbyte;
            const unsigned value = s ? ((at(k) << s) | (at(k + 1) >> (8 - s))) & 0xFFu : at(k);
            t[j] = static_cast<unsigned char>(t[j] | (value & mask));
        }
    }
}

void Dilate(Bitmap& target, const Bitmap& source)
{
    // Dilating in place would read pixels the earlier shifts already set and
    // grow the mask by more than one step; work from a copy then.
    if (&target == &source) {
        const Bitmap copy(source);
        Dilate(target, copy);
        return;
    }
    target = source;
    const int w = static_cast<int>(std::min<std::uint32_t>(source.width, std::numeric_limits<int>::max()));
    const int h = static_cast<int>(std::min<std::uint32_t>(source.height, std::numeric_limits<int>::max()));
    OrBlit(target, 1, 0, w, h, source, 0, 0);
    OrBlit(target, -1, 0, w, h, source, 0, 0);
    OrBlit(target, 0, 1, w, h, source, 0, 0);
    OrBlit(target, 0, -1, w, h, source, 0, 0);
}

void DilateTimes(Bitmap& target, const Bitmap& source, unsigned count)
{
    if (count == 1) {
        Dilate(target, source);
        return;
    }
    Bitmap scratch;
    if (&target != &source)
        target = source;
    for (unsigned i = 0; i < count; ++i) {
        target.Swap(scratch);
        Dilate(target, scratch);
    }
}

} // namespace img

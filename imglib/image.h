#pragma once
// Pixel containers of the image library: img::ImageBuffer<P> for pixels of one
// type and img::Bitmap for 1-bit masks. Both keep their pixels in one block and
// a table of row pointers (row 0 is always the top row of the picture), so the
// same block can be laid out top-down or bottom-up without the pixel loops
// caring; only code that hands the raw block to the outside looks at `topdown`
// and `stride`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace img {

// --- pixel types -----------------------------------------------------------

// Blue, green, red, alpha in memory order (the little-endian word 0xAARRGGBB).
struct Bgra {
    std::uint8_t b, g, r, a;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};

// Blue, green, red: 24-bit file data.
struct Bgr {
    std::uint8_t b, g, r;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// 15/16-bit file data: blue in bits 0-4, green 5-9, red 10-14, bit 15 ignored.
struct Rgb555 {
    std::uint16_t value;
    friend bool operator==(const Rgb555&, const Rgb555&) = default;
};

// Four single-precision channels: 0 to 2 colour, 3 alpha (working frames of
// the motion estimation).
struct Pixel4f {
    float c[4];
    friend bool operator==(const Pixel4f&, const Pixel4f&) = default;
};

static_assert(sizeof(Bgra) == 4 && sizeof(Bgr) == 3 && sizeof(Rgb555) == 2 &&
              sizeof(Pixel4f) == 16);

// Per-pixel conversions used by the converting assignment of ImageBuffer. A
// 5-bit channel c becomes c * 255 / 31 (31 -> 255, 16 -> 131).
inline std::uint8_t expand5(unsigned c) { return static_cast<std::uint8_t>((c & 31u) * 255u / 31u); }
inline void convert_pixel(Bgra& d, const Bgr& s) { d = Bgra{s.b, s.g, s.r, 0}; }
inline void convert_pixel(Bgr& d, const Bgra& s) { d = Bgr{s.b, s.g, s.r}; }
inline void convert_pixel(Bgra& d, const Rgb555& s)
{
    d = Bgra{expand5(s.value), expand5(s.value >> 5u), expand5(s.value >> 10u), 0};
}
// Each of the four bytes, in stored order, as a float of the same value.
inline void convert_pixel(Pixel4f& d, const Bgra& s)
{
    d = Pixel4f{{float(s.b), float(s.g), float(s.r), float(s.a)}};
}
// convert_pixel over a row of n pixels. With streaming, on processors with
// AVX2 the floats bypass the caches (for frames far larger than the caches,
// whose rows are not read again soon): about half the memory traffic, the
// same values.
void convert_row(Pixel4f* d, const Bgra* s, std::size_t n, bool streaming);

namespace detail {
// Bytes from one row to the next: row_bytes rounded up to a multiple of the
// alignment when it is above 1. Throws std::length_error on overflow.
std::size_t padded_stride(std::size_t row_bytes, std::uint32_t alignment);
// width * pixel_size and height * stride, with overflow checks (std::length_error).
std::size_t checked_mul(std::size_t a, std::size_t b);
// convert_row one pixel at a time: the reference for the vector path.
void convert_row_scalar(Pixel4f* d, const Bgra* s, std::size_t n);
// Uninitialised block of n bytes (null for 0); freed with free_block.
unsigned char* allocate_block(std::size_t n);
void free_block(unsigned char* p) noexcept;
} // namespace detail

// --- shared geometry -----------------------------------------------------------

namespace detail {

// What ImageBuffer and Bitmap share: the fields, in this order, and the
// steps of their resize, copy, swap and orientation change. Row is the type
// a row pointer points to.
template <class Row>
class Raster {
public:
    unsigned char* block = nullptr; // first byte of the pixel block; null when size is 0
    bool owns = true;               // the object frees the block when it gives it up
    std::uint32_t width = 0;        // pixels per row
    std::uint32_t height = 0;       // rows
    std::uint32_t alignment = 1;    // stride is a multiple of this (0 and 1: no padding)
    std::uint32_t topdown = 1;      // 1: row 0 is the first row of the block
    std::size_t stride = 0;         // bytes from one row to the next
    std::size_t size = 0;           // height * stride
    std::vector<Row*> rows;         // exactly height entries, rows[0] is the top row

    // Rebuild the row table from block, stride, height and the top-down flag.
    void UpdateRows()
    {
        rows.resize(height);
        for (std::uint32_t i = 0; i < height; ++i) {
            const std::size_t r = topdown ? i : height - 1u - i;
            rows[i] = reinterpret_cast<Row*>(block + r * stride);
        }
    }

    // Change the orientation of the block (the rows are re-pointed, the bytes
    // stay where they are).
    void SetTopDown(bool top_down)
    {
        topdown = top_down ? 1u : 0u;
        UpdateRows();
    }

    // Refer to pixels owned elsewhere (a decoder's or a device's buffer);
    // they are never freed by this object. The stride must hold a row.
    void Attach(void* data, std::uint32_t w, std::uint32_t h, std::size_t row_stride, bool top_down)
    {
        const std::size_t new_size = checked_mul(h, row_stride);
        if (owns)
            free_block(block);
        block = static_cast<unsigned char*>(data);
        owns = false;
        width = w;
        height = h;
        alignment = 1;
        topdown = top_down ? 1u : 0u;
        stride = row_stride;
        size = new_size;
        UpdateRows();
    }

    bool Empty() const { return width == 0 || height == 0; }

protected:
    Raster() = default;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
    ~Raster()
    {
        if (owns)
            free_block(block);
    }

    void swap_fields(Raster& o) noexcept
    {
        std::swap(block, o.block);
        std::swap(owns, o.owns);
        std::swap(width, o.width);
        std::swap(height, o.height);
        std::swap(alignment, o.alignment);
        std::swap(topdown, o.topdown);
        std::swap(stride, o.stride);
        std::swap(size, o.size);
        rows.swap(o.rows);
    }

    // The resize steps for rows of row_bytes bytes. Pixels survive only when
    // just the alignment changes. Always leaves the object owning its block:
    // a block it did not own is never reused or freed. Throws
    // std::length_error when the size does not fit in memory and
    // std::bad_alloc when it cannot be had; the object is unchanged then.
    void relayout(std::uint32_t w, std::uint32_t h, std::uint32_t align, std::size_t row_bytes)
    {
        const std::size_t new_stride = padded_stride(row_bytes, align);
        const std::size_t new_size = checked_mul(h, new_stride);
        unsigned char* const old_block = block;
        const bool old_owned = owns;
        const bool survive = old_block != nullptr && w == width && h == height;
        std::vector<Row*> old_rows;
        if (survive)
            old_rows = rows;
        rows.reserve(h);
        unsigned char* new_block = old_block;
        if (new_size != size || !owns)
            new_block = allocate_block(new_size);
        block = new_block;
        width = w;
        height = h;
        alignment = align;
        stride = new_stride;
        size = new_size;
        UpdateRows();
        // The block is reused only when the byte size (so, with the same
        // height, the stride) is unchanged: then the rows did not move.
        if (survive && new_block != old_block) {
            for (std::uint32_t i = 0; i < h; ++i)
                std::memcpy(rows[i], old_rows[i], row_bytes);
        }
        if (old_owned && old_block != nullptr && old_block != block)
            free_block(old_block);
        owns = true;
    }

    // Copy the pixels of a source of the same geometry: the whole block when
    // stride and orientation agree, else row_bytes of every row.
    void copy_pixels(const Raster& src, std::size_t row_bytes)
    {
        if (stride == src.stride && topdown == src.topdown) {
            if (size)
                std::memcpy(block, src.block, size);
        } else {
            for (std::uint32_t i = 0; i < height; ++i)
                std::memcpy(rows[i], src.rows[i], row_bytes);
        }
    }
};

} // namespace detail

// --- ImageBuffer ---------------------------------------------------------------

template <class P>
class ImageBuffer : public detail::Raster<P> {
    using Base = detail::Raster<P>;

public:
    using pixel_type = P;
    using Base::block;
    using Base::height;
    using Base::owns;
    using Base::rows;
    using Base::width;

    ImageBuffer() { Resize(0, 0, 4); }
    ImageBuffer(std::uint32_t w, std::uint32_t h, std::uint32_t align = 4) { Resize(w, h, align); }
    ImageBuffer(const ImageBuffer& other) : ImageBuffer() { *this = other; }
    ImageBuffer(ImageBuffer&& other) noexcept : ImageBuffer() { Swap(other); }
    ImageBuffer& operator=(ImageBuffer&& other) noexcept
    {
        if (this != &other) {
            ImageBuffer tmp(std::move(other));
            Swap(tmp);
        }
        return *this;
    }
    ~ImageBuffer() = default;

    // Re-lay the image as w x h with rows padded to the alignment; pixels
    // survive only when just the alignment changes.
    void Resize(std::uint32_t w, std::uint32_t h, std::uint32_t align)
    {
        if (w == width && h == height && align == this->alignment && owns)
            return;
        this->relayout(w, h, align, detail::checked_mul(w, sizeof(P)));
    }

    // Copy: the target keeps its orientation and, when the sizes already
    // match, its alignment.
    ImageBuffer& operator=(const ImageBuffer& src)
    {
        if (this == &src)
            return *this;
        if (width != src.width || height != src.height || !owns)
            Resize(src.width, src.height, 4);
        this->copy_pixels(src, RowBytes());
        return *this;
    }

    // Converting copy through convert_pixel(P&, const Q&).
    template <class Q>
        requires(!std::is_same_v<P, Q>) &&
                requires(P& d, const Q& s) { convert_pixel(d, s); }
    ImageBuffer& operator=(const ImageBuffer<Q>& src)
    {
        if (width != src.width || height != src.height || !owns)
            Resize(src.width, src.height, 4);
        for (std::uint32_t i = 0; i < height; ++i) {
            P* d = rows[i];
            const Q* s = src.rows[i];
            for (std::uint32_t x = 0; x < width; ++x)
                convert_pixel(d[x], s[x]);
        }
        return *this;
    }

    void Swap(ImageBuffer& o) noexcept { this->swap_fields(o); }

    // Bytes of pixels in one row (width * sizeof(P)), without padding.
    std::size_t RowBytes() const { return std::size_t(width) * sizeof(P); }
    P* operator[](std::uint32_t y) const { return rows[y]; }
    P& At(std::uint32_t x, std::uint32_t y) const { return rows[y][x]; }
};

// --- Bitmap ------------------------------------------------------------------

// 1-bit mask: pixel x of a row is bit (7 - x % 8) of byte x / 8 (most
// significant bit leftmost); a set bit is inside the mask. Bits beyond the
// width in the last byte and the padding bytes carry no meaning. The stride
// is ceil(width / 8) rounded up to the alignment.
class Bitmap : public detail::Raster<unsigned char> {
public:
    Bitmap() { Resize(0, 0, 4); }
    Bitmap(std::uint32_t w, std::uint32_t h, std::uint32_t align = 4) { Resize(w, h, align); }
    Bitmap(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(const Bitmap& src); // the target keeps its orientation
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap() = default;

    // As ImageBuffer::Resize; alignment 0 stands for the current alignment.
    void Resize(std::uint32_t w, std::uint32_t h, std::uint32_t align = 0);
    // Store the geometry and derive stride and byte size (no allocation).
    void SetGeometry(std::uint32_t w, std::uint32_t h, std::uint32_t align);
    // Hand the block to the caller without freeing it; leaves an empty bitmap
    // of alignment 0 (the owns flag is left as it was). Free the block with
    // detail::free_block.
    unsigned char* Detach();
    // Every byte of the block (padding included) to 0xFF or 0x00.
    void Fill(bool set);
    // Complement every byte of the block.
    void Invert();
    void Swap(Bitmap& other) noexcept;
    // Set pixels, counting only bits inside the width.
    std::size_t CountSet() const;

    // ceil(width / 8): bytes of one row that carry pixels.
    std::size_t RowBytes() const { return (std::size_t(width) + 7u) / 8u; }
    bool Get(std::uint32_t x, std::uint32_t y) const { return (rows[y][x >> 3] >> (7u - (x & 7u))) & 1u; }
    void Set(std::uint32_t x, std::uint32_t y, bool on)
    {
        unsigned char& b = rows[y][x >> 3];
        const unsigned char m = static_cast<unsigned char>(0x80u >> (x & 7u));
        b = on ? static_cast<unsigned char>(b | m) : static_cast<unsigned char>(b & ~m);
    }
};

// --- morphology --------------------------------------------------------------

// target(tx + x, ty + y) |= source(sx + x, sy + y) over the rectangle width x
// height, clipped to both bitmaps (negative offsets allowed).
void OrBlit(Bitmap& target, int tx, int ty, int width, int height,
            const Bitmap& source, int sx, int sy);
// One dilation step with the cross of the four neighbours: target becomes the
// source with every edge neighbour of a set pixel set. Target and source may
// be the same bitmap.
void Dilate(Bitmap& target, const Bitmap& source);
// count dilation steps (0: a plain copy).
void DilateTimes(Bitmap& target, const Bitmap& source, unsigned count);

} // namespace img

#pragma once
// Internal: the format libraries behind the general image handler. Each
// library reads and writes through callbacks on our streams; a failure inside
// a library is recorded in the context, the library unwinds by its own means
// (longjmp for libpng and libjpeg, return codes for libtiff and giflib), and
// only then, back in C++ frames, is it turned into an exception.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

#include "imglib/image.h"

namespace img::codec {

// State the library callbacks reach through their user pointer. Only plain
// data: a longjmp may pass over frames that see it.
struct StreamContext {
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    char message[256] = {};
    // Set by a read that got fewer bytes than asked for: a failure after it
    // is data that ended early, not undecodable data.
    bool ended = false;
    // What the data is, for the text of data that ends early ("PNG data").
    const char* data_name = "image data";
};

// Never throw: report the bytes moved / success. stream_read is for
// libraries that ask for exactly the bytes they need: a short read sets
// `ended`. stream_read_some fills a buffer and leaves `ended` alone.
std::size_t stream_read(StreamContext& ctx, void* dst, std::size_t n) noexcept;
std::size_t stream_read_some(StreamContext& ctx, void* dst, std::size_t n) noexcept;
bool stream_write(StreamContext& ctx, const void* src, std::size_t n) noexcept;
// Seek the input (whence 0/1/2 as SEEK_SET/CUR/END); -1 on failure, which
// also sets `ended`.
std::int64_t stream_seek_in(StreamContext& ctx, std::int64_t offset, int whence) noexcept;
std::int64_t stream_seek_out(StreamContext& ctx, std::int64_t offset, int whence) noexcept;
std::int64_t stream_size_in(StreamContext& ctx) noexcept;
std::int64_t stream_size_out(StreamContext& ctx) noexcept;
void set_message(StreamContext& ctx, const char* text) noexcept;

// Refuse a header whose picture no compressed data of the stream's length
// could fill (more than 65536 pixels a byte, far beyond what PNG, GIF and
// JPEG reach), before memory is sized from it: the data was cut off, and
// detail::data_ended ("file ends inside the PNG data") is raised.
void check_pixels_for_bytes(StreamContext& ctx, std::uint64_t pixels);

// A failed decoding: detail::data_ended when the data ended early (ended is
// set), else io_error "Gdiplus::Bitmap reading failure" with the context's
// message as detail.
[[noreturn]] void fail_read(const StreamContext& ctx, const char* fallback);
// io_error "Gdiplus::Bitmap::Save failure" with the context's message as
// detail.
[[noreturn]] void fail_write(const StreamContext& ctx, const char* fallback);

// What a file's headers say, read without decoding its pixels. Each
// *_header function runs the checks its decoder runs before it sizes the
// image (dimensions, pixels against the file's bytes) and raises what the
// decoder would raise for a header it refuses.
struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;
};

void png_header(std::istream& in, ImageHeader& header);
void jpeg_header(std::istream& in, ImageHeader& header);
void gif_header(std::istream& in, ImageHeader& header);
void tiff_header(std::istream& in, ImageHeader& header);

void png_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha);
void png_write(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha);
// 1-bit grey or palette PNG straight into the mask; false (stream rewound)
// for any other kind of PNG.
bool png_read_bits(std::istream& in, Bitmap& mask);
void png_write_bits(std::ostream& out, const Bitmap& mask);

void jpeg_read(std::istream& in, ImageBuffer<Bgra>& image);
void jpeg_write(std::ostream& out, const ImageBuffer<Bgra>& image);

void tiff_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha);
void tiff_write(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha);

void gif_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha);
void gif_write(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha);

} // namespace img::codec

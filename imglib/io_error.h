#pragma once
// Errors of the image library's codecs and file handlers, and the binary
// streams the codecs work on.

#include <cstdint>
#include <exception>
#include <istream>
#include <ostream>
#include <string>

namespace img {

// what() is the message, ": " and the file name; a detail, when given, follows
// after one space in parentheses and says what exactly was wrong with the
// file ("corrupt image file format: (palette of 300 colours)" without a file
// name).
class io_error : public std::exception {
public:
    explicit io_error(std::string message_, std::string file_name_ = {}, std::string detail_ = {});
    const char* what() const noexcept override;

    std::string message;
    std::string file_name;
    std::string detail;

protected:
    mutable std::string text;
};

// "unsupported image file format mode": a file this codec does not decode.
class unsupported : public io_error {
public:
    unsupported(std::uint32_t code_, std::uint32_t value_, std::string detail_ = {}, std::string file_name_ = {});
    std::uint32_t code;
    std::uint32_t value;
};

// "corrupt image file format": a file that contradicts itself.
class bad : public io_error {
public:
    bad(std::uint32_t code_, std::uint32_t value_, std::string detail_ = {}, std::string file_name_ = {});
    std::uint32_t code;
    std::uint32_t value;
};

// Codes of img::bad beyond those of colour maps (0: colour map with 24/32-bit
// pixels, 1: colour index out of range). All of them are raised before any
// memory is sized from the offending field.
enum bad_code : std::uint32_t {
    bad_colormap_depth = 0,
    bad_color_index = 1,
    bad_dimensions = 2,   // zero, negative or oversized width or height (value: the field)
    bad_header_size = 4,  // information header size not one of the BMP headers (value: the size)
    bad_palette = 5,      // palette count above 256 or beyond the data (value: the count)
    bad_planes = 6,       // BMP planes field not 1 (value: the field)
    bad_data_offset = 7,  // pixel data offset inside the headers or past the file (value: the offset)
};

// Largest picture the decoders accept: 65536 pixels a side and 2^28 pixels
// (1 GiB of 32-bit pixels) in all.
inline constexpr std::uint32_t max_side = 65536;
inline constexpr std::uint64_t max_pixels = std::uint64_t(1) << 28;
// Throws img::bad(bad_dimensions) when width x height is outside those limits
// or empty.
void check_dimensions(std::int64_t width, std::int64_t height);

} // namespace img

namespace xtd {

// Binary streams over files: the standard streams of char, with failures
// (short reads, failed writes, files that did not open) raised as
// std::ios_base::failure at the first transfer.
class basic_bistream : public std::istream {
public:
    explicit basic_bistream(std::streambuf* buf) : std::istream(buf) { exceptions(badbit | failbit); }
};

class basic_bostream : public std::ostream {
public:
    explicit basic_bostream(std::streambuf* buf) : std::ostream(buf) { exceptions(badbit | failbit); }
};

} // namespace xtd

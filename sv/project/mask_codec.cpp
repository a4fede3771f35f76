#include "sv/project/mask_codec.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "imglib/gdiplus.h"

namespace SV {

namespace {

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int png_format_index = 4;

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string hex_to_bytes(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_blank(c))
            continue;
        const int digit = hex_digit(c);
        if (digit < 0)
            throw std::runtime_error("mask text is not hexadecimal (character " + std::to_string(i) + ")");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>((high << 4) | digit));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::runtime_error("mask text has an odd number of digits");
    return bytes;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The signature, then the header chunk (length 13, "IHDR", width, height).
void check_png_header(const std::string& bytes, const MaskSize* expected)
{
    if (bytes.size() < 8 + 8 + 13 ||
        bytes.compare(0, 8, reinterpret_cast<const char*>(png_signature), 8) != 0)
        throw std::runtime_error("mask is not a PNG image");
    if (big_endian(bytes, 8) != 13 || bytes.compare(12, 4, "IHDR") != 0)
        throw std::runtime_error("mask PNG image has no header");
    const std::uint32_t width = big_endian(bytes, 16);
    const std::uint32_t height = big_endian(bytes, 20);
    if (expected && (width != expected->width || height != expected->height))
        throw std::runtime_error(MaskSizeError(width, height));
}

} // namespace

std::string MaskSizeError(unsigned width, unsigned height)
{
    return "incompatible segment mask dimensions (" + std::to_string(width) + ", " + std::to_string(height) + ")";
}

void EncodeBitmap(const img::Bitmap& mask, std::string& text)
{
    // The bits after the width in each row's last byte are not pixels, but
    // the PNG file carries them: cleared, the same mask always gives the
    // same text.
    img::Bitmap clean = mask;
    if (const unsigned tail = clean.width % 8u) {
        const auto keep = static_cast<unsigned char>(0xFFu << (8u - tail));
        const std::size_t last = clean.RowBytes() - 1;
        for (std::uint32_t y = 0; y < clean.height; ++y)
            clean.rows[y][last] = static_cast<unsigned char>(clean.rows[y][last] & keep);
    }
    std::ostringstream png(std::ios::out | std::ios::binary);
    img::WriteMask(png, clean, png_format_index);
    const std::string bytes = png.str();
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        hex[2 * i] = digits[b >> 4];
        hex[2 * i + 1] = digits[b & 15];
    }
    text = std::move(hex);
}

void DecodeBitmap(img::Bitmap& mask, const std::string& text, const MaskSize* expected)
{
    const std::string bytes = hex_to_bytes(text);
    check_png_header(bytes, expected);
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    img::Bitmap decoded;
    img::ReadMask(in, decoded);
    if (expected && (decoded.width != expected->width || decoded.height != expected->height))
        throw std::runtime_error(MaskSizeError(decoded.width, decoded.height));
    mask = std::move(decoded);
}

xml::archive& SerializeBitmap(xml::archive& ar, img::Bitmap& mask, const MaskSize* expected)
{
    if (!ar.loading) {
        if (mask.width == 0 || mask.height == 0)
            return ar;
        std::string text;
        EncodeBitmap(mask, text);
        ar.current.write_attribute("encoded", text);
        return ar;
    }
    std::string text;
    xml::optional_attribute(ar, "encoded", text, std::string());
    if (!text.empty()) {
        DecodeBitmap(mask, text, expected);
        return ar;
    }
    if (expected && (expected->width != 0 || expected->height != 0))
        throw std::runtime_error(MaskSizeError(0, 0));
    mask = img::Bitmap();
    return ar;
}

} // namespace SV

#pragma once
// A 32-bit pixel buffer, the layer's bitmap and the retained surface of every window.
// A pixel is four bytes in memory order blue, green, red, alpha, like a 32-bit DIB; read
// as a little-endian 32-bit number it is 0xAARRGGBB. Rows are kept top-down. The DIB
// calls below translate to and from the platform's layout: a 40-byte information header
// whose positive height means bottom-up rows and negative height top-down rows.

#include "platform/ui/colour.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <vector>

namespace ui {

using Pixel = std::uint32_t;  // 0xAARRGGBB

// The pixel of a colour reference, with the given alpha byte (drawing writes 0, as the
// platform's drawing calls do on a 32-bit bitmap).
constexpr Pixel pixelOf(ColorRef c, std::uint8_t alpha = 0) {
    return (Pixel(alpha) << 24) | (Pixel(redOf(c)) << 16) | (Pixel(greenOf(c)) << 8) | blueOf(c);
}
constexpr ColorRef colorOf(Pixel p) {
    return rgb(std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p));
}
constexpr std::uint8_t alphaOf(Pixel p) { return std::uint8_t(p >> 24); }

// The platform's BITMAPINFOHEADER, field for field (40 bytes).
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // > 0: bottom-up rows; < 0: top-down rows
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 32;
    std::uint32_t compression = 0;  // 0: uncompressed RGB, the only one supported
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

class Bitmap {
public:
    Bitmap() = default;
    // Every pixel set to fill (0: black with alpha 0, as a new compatible bitmap).
    Bitmap(std::int32_t width, std::int32_t height, Pixel fill = 0);

    bool isNull() const { return width_ <= 0 || height_ <= 0; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    Size size() const { return {width_, height_}; }
    Rect rect() const { return {0, 0, width_, height_}; }

    Pixel* row(std::int32_t y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const Pixel* row(std::int32_t y) const {
        return pixels_.data() + std::size_t(y) * std::size_t(width_);
    }
    Pixel* data() { return pixels_.data(); }
    const Pixel* data() const { return pixels_.data(); }
    // Bounds-checked: 0 outside.
    Pixel pixel(std::int32_t x, std::int32_t y) const;
    // Bounds-checked: nothing outside.
    void setPixel(std::int32_t x, std::int32_t y, Pixel p);
    void fill(Pixel p);
    // New size, every pixel set to fill; the old pixels are gone.
    void reset(std::int32_t width, std::int32_t height, Pixel fill = 0);

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<Pixel> pixels_;
};

// The platform's bitmap-bits query for 32-bit pixels. With bits null, only fills the header
// (width, height as bottom-up, 32 bits, image size) and returns the bitmap's height. Else
// header.width must be the bitmap's width, header.bitCount 32 and compression 0; copies
// the scan lines [startScan, startScan + scanCount) counted in the header's row order
// (from the bottom for a positive height) into bits and returns how many were copied;
// 0 on a header it cannot serve.
int getDIBits(const Bitmap& bitmap, int startScan, int scanCount, void* bits,
              BitmapInfoHeader& header);
// The reverse: writes scan lines from bits laid out as header says. Returns the count.
int setDIBits(Bitmap& bitmap, int startScan, int scanCount, const void* bits,
              const BitmapInfoHeader& header);

}  // namespace ui

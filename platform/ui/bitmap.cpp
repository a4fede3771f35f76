#include "platform/ui/bitmap.h"

#include <algorithm>
#include <cstring>

namespace ui {

Bitmap::Bitmap(std::int32_t width, std::int32_t height, Pixel fill) { reset(width, height, fill); }

void Bitmap::reset(std::int32_t width, std::int32_t height, Pixel fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    pixels_.assign(std::size_t(width_) * std::size_t(height_), fill);
}

Pixel Bitmap::pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return row(y)[x];
}

void Bitmap::setPixel(std::int32_t x, std::int32_t y, Pixel p) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    row(y)[x] = p;
}

void Bitmap::fill(Pixel p) { std::fill(pixels_.begin(), pixels_.end(), p); }

namespace {

// The bitmap row that holds scan line `scan` of a DIB laid out as `header` says.
std::int32_t rowOfScan(const Bitmap& bitmap, const BitmapInfoHeader& header, int scan) {
    return header.height > 0 ? bitmap.height() - 1 - scan : scan;
}

bool serves(const Bitmap& bitmap, const BitmapInfoHeader& header) {
    const std::int32_t rows = header.height < 0 ? -header.height : header.height;
    return header.size >= 40 && header.bitCount == 32 && header.compression == 0 &&
           header.width == bitmap.width() && rows == bitmap.height() && !bitmap.isNull();
}

}  // namespace

int getDIBits(const Bitmap& bitmap, int startScan, int scanCount, void* bits,
              BitmapInfoHeader& header) {
    if (!bits) {
        header.size = 40;
        header.width = bitmap.width();
        header.height = bitmap.height();
        header.planes = 1;
        header.bitCount = 32;
        header.compression = 0;
        header.sizeImage = std::uint32_t(bitmap.width()) * std::uint32_t(bitmap.height()) * 4;
        return bitmap.height();
    }
    if (!serves(bitmap, header) || startScan < 0 || scanCount <= 0) return 0;
    const int end = std::min(startScan + scanCount, int(bitmap.height()));
    auto* out = static_cast<Pixel*>(bits);
    for (int scan = startScan; scan < end; ++scan) {
        std::memcpy(out + std::size_t(scan - startScan) * std::size_t(bitmap.width()),
                    bitmap.row(rowOfScan(bitmap, header, scan)),
                    std::size_t(bitmap.width()) * sizeof(Pixel));
    }
    return std::max(end - startScan, 0);
}

int setDIBits(Bitmap& bitmap, int startScan, int scanCount, const void* bits,
              const BitmapInfoHeader& header) {
    if (!bits || !serves(bitmap, header) || startScan < 0 || scanCount <= 0) return 0;
    const int end = std::min(startScan + scanCount, int(bitmap.height()));
    const auto* in = static_cast<const Pixel*>(bits);
    for (int scan = startScan; scan < end; ++scan) {
        std::memcpy(bitmap.row(rowOfScan(bitmap, header, scan)),
                    in + std::size_t(scan - startScan) * std::size_t(bitmap.width()),
                    std::size_t(bitmap.width()) * sizeof(Pixel));
    }
    return std::max(end - startScan, 0);
}

}  // namespace ui

#pragma once
// Composed frames drawn onto a device context: a 32-bit pixel block stretched
// from a source rectangle into a destination rectangle with a raster
// operation. Below 1:1 the DC's stretch mode decides how source pixels are
// reduced (Halftone: the rounded mean of each box); at and above 1:1 every
// destination pixel is exactly one source pixel.
//
// The image type is a template parameter so that this layer stays free of the
// image library: any 32-bit image with width, height, stride (bytes),
// topdown, block, SetTopDown, Resize(w, h, alignment) and a row-by-row
// assignment will do (img::ImageBuffer<img::Bgra>).

#include <cstddef>
#include <cstdint>

#include "platform/ui/dc.h"

namespace img {

// Source coordinates count rows from the top of the picture whatever the
// orientation of the block. Returns the rows drawn, 0 on failure.
int DrawDib(ui::DC& dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx,
            std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint16_t bitCount, std::int32_t imageWidth,
            std::int32_t imageHeight, bool topDown, const void* block, std::uint32_t rop3);

// A DIB's 32-bit rows follow each other without padding, so an image whose
// stride is exactly 4 bytes a pixel (any alignment up to 4) is drawn straight
// from its block. Any other stride (an alignment of 3, or of 8 with an odd
// width) is first laid out again in a temporary: handing such a block over as
// it is would shear the picture by the padding of every row.
template <class Image>
void DrawImage(ui::DC& dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx,
               std::int32_t sy, std::int32_t sw, std::int32_t sh, const Image& image, std::uint32_t rop3)
{
    if (image.stride == std::size_t(image.width) * 4u) {
        DrawDib(dc, x, y, w, h, sx, sy, sw, sh, 32, std::int32_t(image.width), std::int32_t(image.height),
                image.topdown != 0, image.block, rop3);
        return;
    }
    Image aligned;
    aligned.SetTopDown(image.topdown != 0);
    aligned.Resize(image.width, image.height, 4);
    aligned = image;
    DrawDib(dc, x, y, w, h, sx, sy, sw, sh, 32, std::int32_t(aligned.width), std::int32_t(aligned.height),
            aligned.topdown != 0, aligned.block, rop3);
}

} // namespace img

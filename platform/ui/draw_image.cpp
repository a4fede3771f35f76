#include "platform/ui/draw_image.h"

#include "platform/ui/bitmap.h"

namespace img {

int DrawDib(ui::DC& dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx,
            std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint16_t bitCount, std::int32_t imageWidth,
            std::int32_t imageHeight, bool topDown, const void* block, std::uint32_t rop3)
{
    ui::BitmapInfoHeader header;
    header.width = imageWidth;
    header.height = topDown ? -imageHeight : imageHeight;
    header.bitCount = bitCount;
    // The DC counts source rows from the bottom of the picture.
    return dc.stretchDIBits(x, y, w, h, sx, imageHeight - (sy + sh), sw, sh, block, header, 0, rop3);
}

} // namespace img

// Composed frames drawn onto a device context as the preview shows them.

#include "platform/ui/draw_image.h"

#include "imglib/image.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Image = img::ImageBuffer<img::Bgra>;

img::Bgra ColourAt(std::uint32_t x, std::uint32_t y)
{
    return img::Bgra{std::uint8_t(x * 37 + y), std::uint8_t(y * 11 + 3), std::uint8_t(x ^ (y * 5)), 255};
}

ui::Pixel PixelOf(img::Bgra c)
{
    return ui::Pixel(c.b) | ui::Pixel(c.g) << 8 | ui::Pixel(c.r) << 16 | ui::Pixel(c.a) << 24;
}

Image Picture(std::uint32_t w, std::uint32_t h, std::uint32_t alignment, bool topdown)
{
    Image im;
    im.SetTopDown(topdown);
    im.Resize(w, h, alignment);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = ColourAt(x, y);
    return im;
}

// Every layout of the same picture (orientation, alignments that leave the
// rows unpadded and ones that pad them) draws the same pixels: at 1:1 the
// picture itself, enlarged each pixel repeated.
TEST(DrawImage, EveryLayoutDrawsThePictureExactlyAtAndAboveOneToOne)
{
    struct Layout {
        std::uint32_t width, alignment;
        bool topdown;
    };
    const Layout layouts[] = {{5, 4, false}, {5, 4, true}, {5, 1, true}, {1, 3, false},
                              {3, 8, true},  {3, 8, false}, {6, 16, true}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::to_string(l.width) + " align " + std::to_string(l.alignment) +
                     (l.topdown ? " top-down" : " bottom-up"));
        const std::uint32_t h = 4;
        const Image image = Picture(l.width, h, l.alignment, l.topdown);
        for (const int zoom : {1, 2, 3}) {
            const std::int32_t w = std::int32_t(l.width) * zoom, hh = std::int32_t(h) * zoom;
            ui::Bitmap surface(w, hh, 0);
            ui::DC dc(surface);
            img::DrawImage(dc, 0, 0, w, hh, 0, 0, std::int32_t(l.width), std::int32_t(h), image,
                           ui::rop::SrcCopy);
            for (std::int32_t y = 0; y < hh; ++y)
                for (std::int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(surface.pixel(x, y), PixelOf(ColourAt(std::uint32_t(x / zoom), std::uint32_t(y / zoom))))
                        << "zoom " << zoom << " at " << x << "," << y;
        }
    }
}

// Source rows count from the top of the picture: the top ten rows of a
// hundred, in either orientation.
TEST(DrawImage, TheSourceRectangleCountsRowsFromTheTop)
{
    for (const bool topdown : {false, true}) {
        const Image image = Picture(4, 100, 4, topdown);
        ui::Bitmap surface(4, 10, 0);
        ui::DC dc(surface);
        img::DrawImage(dc, 0, 0, 4, 10, 0, 0, 4, 10, image, ui::rop::SrcCopy);
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                ASSERT_EQ(surface.pixel(x, y), PixelOf(ColourAt(std::uint32_t(x), std::uint32_t(y)))) << topdown;
        // A part further down, drawn at an offset into the destination.
        ui::Bitmap part(6, 3, 0);
        ui::DC pdc(part);
        img::DrawImage(pdc, 2, 1, 2, 2, 1, 50, 2, 2, image, ui::rop::SrcCopy);
        EXPECT_EQ(part.pixel(0, 0), 0u);
        EXPECT_EQ(part.pixel(2, 1), PixelOf(ColourAt(1, 50)));
        EXPECT_EQ(part.pixel(3, 2), PixelOf(ColourAt(2, 51)));
    }
}

// Below 1:1 under Halftone each destination pixel is the rounded mean of its
// source box, channel by channel.
TEST(DrawImage, ReducedFramesAreTheMeanOfEachBoxUnderHalftone)
{
    const Image image = Picture(8, 6, 4, true);
    ui::Bitmap surface(4, 3, 0);
    ui::DC dc(surface);
    dc.setStretchBltMode(ui::Halftone);
    img::DrawImage(dc, 0, 0, 4, 3, 0, 0, 8, 6, image, ui::rop::SrcCopy);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            std::uint32_t sum[4] = {};
            for (std::uint32_t dy = 0; dy < 2; ++dy)
                for (std::uint32_t dx = 0; dx < 2; ++dx) {
                    const img::Bgra c = ColourAt(2 * x + dx, 2 * y + dy);
                    sum[0] += c.b, sum[1] += c.g, sum[2] += c.r, sum[3] += c.a;
                }
            const img::Bgra mean{std::uint8_t((sum[0] + 2) / 4), std::uint8_t((sum[1] + 2) / 4),
                                 std::uint8_t((sum[2] + 2) / 4), std::uint8_t((sum[3] + 2) / 4)};
            EXPECT_EQ(surface.pixel(std::int32_t(x), std::int32_t(y)), PixelOf(mean)) << x << "," << y;
        }
}

} // namespace

// GIF through giflib: the first frame on its logical screen. giflib reports
// errors by return codes, so nothing unwinds through it.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>

#include "imglib/codecs.h"
#include "imglib/file_io.h"
#include "imglib/io_error.h"

namespace img::codec {

namespace {

int on_read(GifFileType* gif, GifByteType* buf, int n)
{
    StreamContext& c = *static_cast<StreamContext*>(gif->UserData);
    return n <= 0 ? 0 : static_cast<int>(stream_read(c, buf, static_cast<std::size_t>(n)));
}

int on_write(GifFileType* gif, const GifByteType* buf, int n)
{
    StreamContext& c = *static_cast<StreamContext*>(gif->UserData);
    return n <= 0 ? 0 : (stream_write(c, buf, static_cast<std::size_t>(n)) ? n : 0);
}

struct Decoder {
    GifFileType* gif = nullptr;
    ~Decoder()
    {
        if (gif)
            DGifCloseFile(gif, nullptr);
    }
};

struct Encoder {
    GifFileType* gif = nullptr;
    ~Encoder()
    {
        if (gif)
            EGifCloseFile(gif, nullptr);
    }
};

[[noreturn]] void gif_fail_read(StreamContext& ctx, int code)
{
    set_message(ctx, GifErrorString(code));
    fail_read(ctx, "invalid GIF data");
}

[[noreturn]] void gif_fail_write(StreamContext& ctx, int code)
{
    set_message(ctx, GifErrorString(code));
    fail_write(ctx, "GIF encoding failed");
}

} // namespace

namespace {

// The first frame's descriptor, read, and the size of the screen it lies on.
struct FirstFrame {
    int transparent = -1; // the transparent colour index, or -1
    const ColorMapObject* map = nullptr;
    std::int64_t screen_width = 0;
    std::int64_t screen_height = 0;
};

// Reads up to the first frame's descriptor and checks the sizes before
// anything is allocated from them: the frame against the file's bytes, and
// the screen too, since a screen far larger than the frame would be
// allocated in full for the transparent margin alone.
FirstFrame open_first_frame(Decoder& d, StreamContext& ctx)
{
    int err = 0;
    d.gif = DGifOpen(&ctx, on_read, &err);
    if (!d.gif)
        gif_fail_read(ctx, err);
    GifFileType* gif = d.gif;
    FirstFrame f;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            gif_fail_read(ctx, gif->Error);
        if (type == TERMINATE_RECORD_TYPE)
            fail_read(ctx, "GIF file holds no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                gif_fail_read(ctx, gif->Error);
            bool first = true;
            while (block) {
                if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4)
                    f.transparent = (block[1] & 1) ? block[4] : -1;
                first = false;
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    gif_fail_read(ctx, gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            gif_fail_read(ctx, gif->Error);
        const GifImageDesc& desc = gif->Image;
        f.map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!f.map)
            fail_read(ctx, "GIF image without a colour map");
        check_dimensions(desc.Width, desc.Height);
        f.screen_width = gif->SWidth;
        f.screen_height = gif->SHeight;
        if (f.screen_width <= 0 || f.screen_height <= 0) {
            f.screen_width = std::int64_t(desc.Left) + desc.Width;
            f.screen_height = std::int64_t(desc.Top) + desc.Height;
        }
        check_dimensions(f.screen_width, f.screen_height);
        check_pixels_for_bytes(ctx, std::uint64_t(desc.Width) * std::uint64_t(desc.Height));
        check_pixels_for_bytes(ctx, std::uint64_t(f.screen_width) * std::uint64_t(f.screen_height));
        return f;
    }
}

} // namespace

void gif_header(std::istream& in, ImageHeader& header)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "GIF data";
    Decoder d;
    const FirstFrame f = open_first_frame(d, ctx);
    header = ImageHeader{static_cast<std::uint32_t>(f.screen_width), static_cast<std::uint32_t>(f.screen_height),
                         f.transparent >= 0};
}

void gif_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "GIF data";
    Decoder d;
    const FirstFrame f = open_first_frame(d, ctx);
    GifFileType* gif = d.gif;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = f.map;
    const int transparent = f.transparent;
    const std::int64_t sw = f.screen_width, sh = f.screen_height;
    image.Resize(static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh), 4);
    // Outside the first frame the screen shows nothing.
    for (std::uint32_t y = 0; y < image.height; ++y)
        std::fill(image.rows[y], image.rows[y] + image.width, Bgra{0, 0, 0, 0});
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int p = 0; p < passes; ++p) {
        const int y0 = desc.Interlace ? start[p] : 0;
        const int dy = desc.Interlace ? step[p] : 1;
        for (int row = y0; row < desc.Height; row += dy) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                gif_fail_read(ctx, gif->Error);
            const std::int64_t y = std::int64_t(desc.Top) + row;
            if (y >= sh)
                continue;
            Bgra* dst = image.rows[static_cast<std::size_t>(y)];
            for (int col = 0; col < desc.Width; ++col) {
                const std::int64_t x = std::int64_t(desc.Left) + col;
                if (x >= sw)
                    break;
                // The transparent entry keeps its colour with alpha 0.
                const int i = line[static_cast<std::size_t>(col)];
                const std::uint8_t a = i == transparent ? 0 : 255;
                if (i < map->ColorCount) {
                    const GifColorType& c = map->Colors[i];
                    dst[x] = Bgra{c.Blue, c.Green, c.Red, a};
                } else {
                    dst[x] = Bgra{0, 0, 0, a};
                }
            }
        }
    }
    if (has_alpha)
        *has_alpha = transparent >= 0;
}

void gif_write(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha)
{
    StreamContext ctx;
    ctx.out = &out;
    if (image.width > 0xFFFF || image.height > 0xFFFF)
        fail_write(ctx, "image too large for a GIF file");

    // Exact palette when the picture has few enough colours, else a fixed
    // 6 x 7 x 6 cube. With alpha, pixels below half opacity are transparent.
    auto key = [](const Bgra& p) { return std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b; };
    bool any_transparent = false;
    std::unordered_map<std::uint32_t, int> index;
    std::vector<GifColorType> colors;
    bool exact = true;
    for (std::uint32_t y = 0; y < image.height && exact; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Bgra& p = image.rows[y][x];
            if (alpha && p.a < 128) {
                any_transparent = true;
                continue;
            }
            if (index.emplace(key(p), int(colors.size())).second) {
                colors.push_back(GifColorType{p.r, p.g, p.b});
                if (colors.size() > 255) {
                    exact = false;
                    break;
                }
            }
        }
    if (!exact) {
        colors.clear();
        index.clear();
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    colors.push_back(GifColorType{GifByteType(r * 51), GifByteType(g * 255 / 6), GifByteType(b * 51)});
    }
    const int transparent_index = static_cast<int>(colors.size());
    int count = 2;
    while (count < transparent_index + (any_transparent ? 1 : 0))
        count *= 2;
    colors.resize(static_cast<std::size_t>(count), GifColorType{0, 0, 0});

    auto lookup = [&](const Bgra& p) -> GifPixelType {
        if (alpha && p.a < 128)
            return static_cast<GifPixelType>(transparent_index);
        if (exact)
            return static_cast<GifPixelType>(index.at(key(p)));
        const int r = (p.r * 5 + 127) / 255, g = (p.g * 6 + 127) / 255, b = (p.b * 5 + 127) / 255;
        return static_cast<GifPixelType>((r * 7 + g) * 6 + b);
    };

    Encoder e;
    int err = 0;
    e.gif = EGifOpen(&ctx, on_write, &err);
    if (!e.gif)
        gif_fail_write(ctx, err);
    GifFileType* gif = e.gif;
    ColorMapObject* map = GifMakeMapObject(count, colors.data());
    if (!map)
        throw std::bad_alloc();
    EGifSetGifVersion(gif, any_transparent);
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    const int screen = EGifPutScreenDesc(gif, w, h, bits, 0, map);
    GifFreeMapObject(map);
    if (screen == GIF_ERROR)
        gif_fail_write(ctx, gif->Error);
    if (any_transparent) {
        const GifByteType gce[4] = {0x01, 0, 0, static_cast<GifByteType>(transparent_index)};
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_ERROR)
            gif_fail_write(ctx, gif->Error);
    }
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR)
        gif_fail_write(ctx, gif->Error);
    std::vector<GifPixelType> line(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x)
            line[x] = lookup(image.rows[y][x]);
        if (EGifPutLine(gif, line.data(), w) == GIF_ERROR)
            gif_fail_write(ctx, gif->Error);
    }
    GifFileType* g = e.gif;
    e.gif = nullptr;
    if (EGifCloseFile(g, &err) == GIF_ERROR)
        gif_fail_write(ctx, err);
}

} // namespace img::codec

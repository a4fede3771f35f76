// PNG through libpng. Every libpng call happens inside a small stage function
// that holds the setjmp and nothing with a destructor; a libpng error longjmps
// back there, the stage answers false, and the C++ caller throws.

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

#include "imglib/codecs.h"
#include "imglib/file_io.h"
#include "imglib/io_error.h"

namespace img::codec {

namespace {

constexpr png_alloc_size_t chunk_limit = 64u << 20;

void on_error(png_structp png, png_const_charp text)
{
    set_message(*static_cast<StreamContext*>(png_get_error_ptr(png)), text);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep data, size_t n)
{
    StreamContext& ctx = *static_cast<StreamContext*>(png_get_io_ptr(png));
    if (stream_read(ctx, data, n) != n)
        png_error(png, "file ends inside the PNG data");
}

void on_write(png_structp png, png_bytep data, size_t n)
{
    StreamContext& ctx = *static_cast<StreamContext*>(png_get_io_ptr(png));
    if (!stream_write(ctx, data, n))
        png_error(png, "write error");
}

void on_flush(png_structp) {}

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int color_type;
    bool alpha;
};

// Owns the libpng structures on the C++ side.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit ReadStructs(StreamContext& ctx)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw std::bad_alloc();
        png_set_read_fn(png, &ctx, on_read);
        // The library's own guards against decompression bombs.
        png_set_user_limits(png, max_side, max_side);
        png_set_chunk_malloc_max(png, chunk_limit);
        png_set_chunk_cache_max(png, 1000);
        // Text chunks are never used here, and each compressed one would be
        // inflated in full: they are skipped unread.
        static const png_byte text_chunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, text_chunks, 3);
    }
    ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit WriteStructs(StreamContext& ctx)
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw std::bad_alloc();
        png_set_write_fn(png, &ctx, on_write, on_flush);
    }
    ~WriteStructs() { png_destroy_write_struct(&png, &info); }
};

// Header; when `bgra`, set the transformations that give 8-bit BGRA rows.
bool stage_header(png_structp png, png_infop info, PngHeader* h, bool bgra)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    h->width = png_get_image_width(png, info);
    h->height = png_get_image_height(png, info);
    h->bit_depth = png_get_bit_depth(png, info);
    h->color_type = png_get_color_type(png, info);
    h->alpha = (h->color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (bgra) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        if (!h->alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != std::size_t(h->width) * 4u)
            png_error(png, "unexpected row layout");
    } else {
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
    }
    return true;
}

bool stage_rows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool stage_write(png_structp png, png_infop info, png_uint_32 w, png_uint_32 h, int depth, int type,
                 bool strip_filler, png_colorp palette, int palette_size, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, palette_size);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(png);
    if (strip_filler)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

template <class Image>
std::vector<png_bytep> row_table(const Image& image)
{
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image.rows[y]);
    return rows;
}

} // namespace

void png_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "PNG data";
    ReadStructs s(ctx);
    PngHeader h{};
    if (!stage_header(s.png, s.info, &h, true))
        fail_read(ctx, "invalid PNG header");
    check_dimensions(h.width, h.height);
    check_pixels_for_bytes(ctx, std::uint64_t(h.width) * h.height);
    image.Resize(h.width, h.height, 4);
    std::vector<png_bytep> rows = row_table(image);
    if (!stage_rows(s.png, s.info, rows.data()))
        fail_read(ctx, "invalid PNG data");
    if (has_alpha)
        *has_alpha = h.alpha;
}

void png_header(std::istream& in, ImageHeader& header)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "PNG data";
    ReadStructs s(ctx);
    PngHeader h{};
    if (!stage_header(s.png, s.info, &h, false))
        fail_read(ctx, "invalid PNG header");
    check_dimensions(h.width, h.height);
    check_pixels_for_bytes(ctx, std::uint64_t(h.width) * h.height);
    header = ImageHeader{h.width, h.height, h.alpha};
}

bool png_read_bits(std::istream& in, Bitmap& mask)
{
    const std::streampos start = in.tellg();
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "PNG data";
    ReadStructs s(ctx);
    PngHeader h{};
    if (!stage_header(s.png, s.info, &h, false))
        fail_read(ctx, "invalid PNG header");
    if (h.bit_depth != 1 || (h.color_type != PNG_COLOR_TYPE_GRAY && h.color_type != PNG_COLOR_TYPE_PALETTE)) {
        in.clear();
        in.seekg(start);
        return false;
    }
    check_dimensions(h.width, h.height);
    check_pixels_for_bytes(ctx, std::uint64_t(h.width) * h.height);
    mask.Resize(h.width, h.height, 4);
    std::vector<png_bytep> rows = row_table(mask);
    if (!stage_rows(s.png, s.info, rows.data()))
        fail_read(ctx, "invalid PNG data");
    return true;
}

void png_write(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha)
{
    StreamContext ctx;
    ctx.out = &out;
    WriteStructs s(ctx);
    std::vector<png_bytep> rows = row_table(image);
    if (!stage_write(s.png, s.info, image.width, image.height, 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, !alpha, nullptr, 0, rows.data()))
        fail_write(ctx, "PNG encoding failed");
}

void png_write_bits(std::ostream& out, const Bitmap& mask)
{
    StreamContext ctx;
    ctx.out = &out;
    WriteStructs s(ctx);
    std::vector<png_bytep> rows = row_table(mask);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (!stage_write(s.png, s.info, mask.width, mask.height, 1, PNG_COLOR_TYPE_PALETTE, false, palette, 2,
                     rows.data()))
        fail_write(ctx, "PNG encoding failed");
}

} // namespace img::codec

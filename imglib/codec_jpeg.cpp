// JPEG through libjpeg-turbo. The error manager longjmps back into the stage
// function that holds the setjmp; source and destination managers move bytes
// between the library and our streams.

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imglib/codecs.h"
#include "imglib/file_io.h"
#include "imglib/io_error.h"

namespace img::codec {

namespace {

constexpr std::size_t buffer_size = 64 * 1024;
constexpr long memory_limit = 512L << 20;
// A progressive file has about ten scans; each one more is another pass over
// the whole picture, so thousands of tiny scans cost minutes.
constexpr int max_scans = 256;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    StreamContext* ctx;
    bool truncated; // the data ended early: the library went on with grey
};

void on_emit_message(j_common_ptr cinfo, int level)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

struct Progress {
    jpeg_progress_mgr pub;
};

void on_progress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > max_scans) {
        ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        set_message(*err->ctx, "more than 256 scans in the JPEG data");
        std::longjmp(err->jump, 1);
    }
}

void on_error_exit(j_common_ptr cinfo)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    set_message(*err->ctx, text);
    std::longjmp(err->jump, 1);
}

void on_output_message(j_common_ptr) {}

struct Source {
    jpeg_source_mgr pub;
    StreamContext* ctx;
    JOCTET buffer[buffer_size];
};

void init_source(j_decompress_ptr) {}

boolean fill_input(j_decompress_ptr cinfo)
{
    Source* src = reinterpret_cast<Source*>(cinfo->src);
    std::size_t n = stream_read_some(*src->ctx, src->buffer, buffer_size);
    if (n == 0) {
        // A truncated file ends with a fake end-of-image marker, as the
        // library's own source managers do; the library warns and stops,
        // and fails only when it had not come to the pixels yet.
        src->ctx->ended = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
        WARNMS(cinfo, JWRN_JPEG_EOF);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void skip_input(j_decompress_ptr cinfo, long count)
{
    Source* src = reinterpret_cast<Source*>(cinfo->src);
    while (count > 0) {
        if (count <= static_cast<long>(src->pub.bytes_in_buffer)) {
            src->pub.next_input_byte += count;
            src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
            return;
        }
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fill_input(cinfo);
    }
}

void term_source(j_decompress_ptr) {}

struct Destination {
    jpeg_destination_mgr pub;
    StreamContext* ctx;
    JOCTET buffer[buffer_size];
};

void init_destination(j_compress_ptr cinfo)
{
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = buffer_size;
}

boolean empty_output(j_compress_ptr cinfo)
{
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!stream_write(*d->ctx, d->buffer, buffer_size))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = buffer_size;
    return TRUE;
}

void term_destination(j_compress_ptr cinfo)
{
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t n = buffer_size - d->pub.free_in_buffer;
    if (n && !stream_write(*d->ctx, d->buffer, n))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    Source src{};
    Progress progress{};
    bool created = false;
    explicit Decoder(StreamContext& ctx)
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = on_error_exit;
        err.pub.output_message = on_output_message;
        err.pub.emit_message = on_emit_message;
        progress.pub.progress_monitor = on_progress;
        err.ctx = &ctx;
        src.ctx = &ctx;
        src.pub.init_source = init_source;
        src.pub.fill_input_buffer = fill_input;
        src.pub.skip_input_data = skip_input;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = term_source;
    }
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    Destination dest{};
    bool created = false;
    explicit Encoder(StreamContext& ctx)
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = on_error_exit;
        err.pub.output_message = on_output_message;
        err.ctx = &ctx;
        dest.ctx = &ctx;
        dest.pub.init_destination = init_destination;
        dest.pub.empty_output_buffer = empty_output;
        dest.pub.term_destination = term_destination;
    }
    ~Encoder()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

bool stage_header(Decoder* d)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    // Set after creation, which clears every field but the error manager.
    d->cinfo.progress = &d->progress.pub;
    d->cinfo.src = &d->src.pub;
    d->src.pub.bytes_in_buffer = 0;
    d->src.pub.next_input_byte = nullptr;
    d->cinfo.mem->max_memory_to_use = memory_limit;
    jpeg_read_header(&d->cinfo, TRUE);
    if (d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK)
        d->cinfo.out_color_space = JCS_CMYK;
    else
        d->cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&d->cinfo);
    return true;
}

// rows: one pointer per output row, each with room for width pixels of
// out_color_components bytes.
bool stage_decode(Decoder* d, JSAMPARRAY rows, JDIMENSION height)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_start_decompress(&d->cinfo);
    while (d->cinfo.output_scanline < height)
        jpeg_read_scanlines(&d->cinfo, rows + d->cinfo.output_scanline, height - d->cinfo.output_scanline);
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

bool stage_encode(Encoder* e, JSAMPARRAY rows, JDIMENSION width, JDIMENSION height)
{
    if (setjmp(e->err.jump))
        return false;
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    e->cinfo.dest = &e->dest.pub;
    e->cinfo.image_width = width;
    e->cinfo.image_height = height;
    e->cinfo.input_components = 4;
    e->cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, 90, TRUE);
    jpeg_start_compress(&e->cinfo, TRUE);
    while (e->cinfo.next_scanline < height)
        jpeg_write_scanlines(&e->cinfo, rows + e->cinfo.next_scanline, height - e->cinfo.next_scanline);
    jpeg_finish_compress(&e->cinfo);
    return true;
}

} // namespace

namespace {

// Data that ended early: the library would fill the rest with grey.
void check_not_truncated(const Decoder& d)
{
    if (d.err.truncated)
        detail::truncated("JPEG data");
}

std::unique_ptr<Decoder> read_jpeg_header(StreamContext& ctx)
{
    auto d = std::make_unique<Decoder>(ctx);
    if (!stage_header(d.get()))
        fail_read(ctx, "invalid JPEG header");
    check_not_truncated(*d);
    check_dimensions(d->cinfo.output_width, d->cinfo.output_height);
    check_pixels_for_bytes(ctx, std::uint64_t(d->cinfo.output_width) * d->cinfo.output_height);
    return d;
}

} // namespace

void jpeg_header(std::istream& in, ImageHeader& header)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "JPEG data";
    const auto d = read_jpeg_header(ctx);
    header = ImageHeader{d->cinfo.output_width, d->cinfo.output_height, false};
}

void jpeg_read(std::istream& in, ImageBuffer<Bgra>& image)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "JPEG data";
    const auto d = read_jpeg_header(ctx);
    image.Resize(d->cinfo.output_width, d->cinfo.output_height, 4);
    const bool cmyk = d->cinfo.out_color_space == JCS_CMYK;
    // CMYK pixels have four bytes too, so they decode in place.
    std::vector<JSAMPROW> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(image.rows[y]);
    if (!stage_decode(d.get(), rows.data(), image.height))
        fail_read(ctx, "invalid JPEG data");
    check_not_truncated(*d);
    if (cmyk) {
        // Adobe writes CMYK inverted; the usual reading of it.
        const bool inv = d->cinfo.saw_Adobe_marker != 0;
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                unsigned char* p = reinterpret_cast<unsigned char*>(&image.rows[y][x]);
                unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inv) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                image.rows[y][x] = Bgra{std::uint8_t(yy * k / 255), std::uint8_t(m * k / 255),
                                        std::uint8_t(c * k / 255), 255};
            }
    }
}

void jpeg_write(std::ostream& out, const ImageBuffer<Bgra>& image)
{
    StreamContext ctx;
    ctx.out = &out;
    auto e = std::make_unique<Encoder>(ctx);
    std::vector<JSAMPROW> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(image.rows[y]);
    if (!stage_encode(e.get(), rows.data(), image.width, image.height))
        fail_write(ctx, "JPEG encoding failed");
}

} // namespace img::codec

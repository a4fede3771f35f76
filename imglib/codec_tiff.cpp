// TIFF through libtiff, over our streams by TIFFClientOpenExt. libtiff reports
// errors through the handler and return codes, so nothing unwinds through it.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imglib/codecs.h"
#include "imglib/file_io.h"
#include "imglib/io_error.h"

namespace img::codec {

namespace {

constexpr tmsize_t alloc_limit = tmsize_t(512) << 20;

StreamContext& context(thandle_t h) { return *static_cast<StreamContext*>(h); }

tmsize_t on_read(thandle_t h, void* buf, tmsize_t n)
{
    StreamContext& c = context(h);
    if (!c.in || n < 0)
        return 0;
    return static_cast<tmsize_t>(stream_read(c, buf, static_cast<std::size_t>(n)));
}

tmsize_t on_write(thandle_t h, void* buf, tmsize_t n)
{
    StreamContext& c = context(h);
    if (!c.out || n < 0)
        return -1;
    return stream_write(c, buf, static_cast<std::size_t>(n)) ? n : -1;
}

toff_t on_seek(thandle_t h, toff_t off, int whence)
{
    StreamContext& c = context(h);
    const std::int64_t r = c.in ? stream_seek_in(c, static_cast<std::int64_t>(off), whence)
                                : stream_seek_out(c, static_cast<std::int64_t>(off), whence);
    return static_cast<toff_t>(r);
}

toff_t on_size(thandle_t h)
{
    StreamContext& c = context(h);
    const std::int64_t r = c.in ? stream_size_in(c) : stream_size_out(c);
    return r < 0 ? 0 : static_cast<toff_t>(r);
}

int on_close(thandle_t) { return 0; }
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    StreamContext& c = *static_cast<StreamContext*>(user);
    if (c.message[0] == 0)
        std::vsnprintf(c.message, sizeof c.message, fmt, ap);
    (void)module;
    return 1; // handled: nothing goes to stderr
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    ~Options() { TIFFOpenOptionsFree(opts); }
};

struct Handle {
    TIFF* tif = nullptr;
    ~Handle()
    {
        if (tif)
            TIFFClose(tif);
    }
};

TIFF* open(StreamContext& ctx, const char* mode)
{
    Options o;
    if (!o.opts)
        throw std::bad_alloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(o.opts, alloc_limit);
    TIFFOpenOptionsSetErrorHandlerExtR(o.opts, on_error, &ctx);
    TIFFOpenOptionsSetWarningHandlerExtR(o.opts, on_warning, &ctx);
    return TIFFClientOpenExt("stream", mode, &ctx, on_read, on_write, on_seek, on_close, on_size, on_map,
                             on_unmap, o.opts);
}

std::uint8_t unpremultiply(unsigned c, unsigned a)
{
    if (a == 0)
        return 0;
    const unsigned v = (c * 255u + a / 2u) / a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

} // namespace

namespace {

// The fields of the first directory that decide how it decodes.
struct TiffLayout {
    std::uint32_t w = 0, ht = 0;
    std::uint16_t spp = 1, bps = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
                  orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    std::uint16_t alpha_kind = EXTRASAMPLE_UNSPECIFIED;

    bool rgb() const { return photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4); }
    bool grey() const { return photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2); }
    bool alpha() const
    {
        const bool alpha_channel = (spp == 4 && rgb()) || (spp == 2 && grey());
        return alpha_channel && alpha_kind != EXTRASAMPLE_UNSPECIFIED;
    }
};

// Opens the stream and reads the layout, with the checks made before any
// memory is sized from it: the dimensions, and the pixels against the
// file's bytes (exactly for uncompressed data, by the bound every decoder
// shares for compressed data).
TiffLayout open_layout(Handle& h, StreamContext& ctx)
{
    h.tif = open(ctx, "rm");
    if (!h.tif)
        fail_read(ctx, "invalid TIFF header");
    TiffLayout l;
    TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &l.w);
    TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &l.ht);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_COMPRESSION, &l.compression);
    if (!TIFFGetField(h.tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    l.alpha_kind = extra_count > 0 && extra ? extra[0] : EXTRASAMPLE_UNSPECIFIED;
    check_dimensions(l.w, l.ht);
    const std::uint64_t pixels = std::uint64_t(l.w) * l.ht;
    if (l.compression == COMPRESSION_NONE) {
        const std::uint64_t row_bits = std::uint64_t(l.w) * l.spp * l.bps;
        const std::uint64_t need = (row_bits + 7) / 8 * l.ht;
        const std::int64_t have = stream_size_in(ctx);
        if (have >= 0 && need > static_cast<std::uint64_t>(have))
            detail::truncated(ctx.data_name);
    } else {
        check_pixels_for_bytes(ctx, pixels);
    }
    return l;
}

} // namespace

void tiff_header(std::istream& in, ImageHeader& header)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "TIFF data";
    Handle h;
    const TiffLayout l = open_layout(h, ctx);
    header = ImageHeader{l.w, l.ht, l.alpha()};
}

void tiff_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha)
{
    StreamContext ctx;
    ctx.in = &in;
    ctx.data_name = "TIFF data";
    Handle h;
    const TiffLayout l = open_layout(h, ctx);
    const std::uint32_t w = l.w, ht = l.ht;
    const std::uint16_t spp = l.spp, bps = l.bps, planar = l.planar, orientation = l.orientation;
    image.Resize(w, ht, 4);

    const bool rgb = l.rgb();
    const bool grey = l.grey();
    const bool alpha = l.alpha();
    const bool associated = alpha && l.alpha_kind == EXTRASAMPLE_ASSOCALPHA;
    if (has_alpha)
        *has_alpha = alpha;

    if ((rgb || grey) && bps == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(h.tif) &&
        orientation == ORIENTATION_TOPLEFT) {
        // The common layouts, scanline by scanline: exact straight alpha.
        const tmsize_t line = TIFFScanlineSize(h.tif);
        if (line < tmsize_t(std::size_t(w) * spp))
            fail_read(ctx, "invalid TIFF scanline size");
        std::vector<unsigned char> buf(static_cast<std::size_t>(line));
        for (std::uint32_t y = 0; y < ht; ++y) {
            if (TIFFReadScanline(h.tif, buf.data(), y, 0) < 0)
                fail_read(ctx, "invalid TIFF data");
            Bgra* d = image.rows[y];
            for (std::uint32_t x = 0; x < w; ++x) {
                const unsigned char* p = buf.data() + std::size_t(x) * spp;
                unsigned r, g, b, a;
                if (rgb) {
                    r = p[0];
                    g = p[1];
                    b = p[2];
                    a = spp == 4 ? p[3] : 255;
                } else {
                    r = g = b = p[0];
                    a = spp == 2 ? p[1] : 255;
                }
                if (!alpha)
                    a = 255;
                if (associated) {
                    r = unpremultiply(r, a);
                    g = unpremultiply(g, a);
                    b = unpremultiply(b, a);
                }
                d[x] = Bgra{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)};
            }
        }
        return;
    }

    // Everything else through libtiff's RGBA interface, which gives
    // premultiplied pixels for files with alpha.
    char why[1024] = {};
    if (!TIFFRGBAImageOK(h.tif, why)) {
        set_message(ctx, why);
        fail_read(ctx, "unsupported TIFF layout");
    }
    std::vector<std::uint32_t> raster(std::size_t(w) * ht);
    // Stopping at the first damaged strip or tile: a file read only in part
    // is an error, not a picture with holes.
    if (!TIFFReadRGBAImageOriented(h.tif, w, ht, raster.data(), ORIENTATION_TOPLEFT, 1))
        fail_read(ctx, "invalid TIFF data");
    for (std::uint32_t y = 0; y < ht; ++y) {
        Bgra* d = image.rows[y];
        const std::uint32_t* s = raster.data() + std::size_t(y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned r = TIFFGetR(s[x]), g = TIFFGetG(s[x]), b = TIFFGetB(s[x]);
            const unsigned a = alpha ? TIFFGetA(s[x]) : 255u;
            if (alpha)
                d[x] = Bgra{unpremultiply(b, a), unpremultiply(g, a), unpremultiply(r, a), std::uint8_t(a)};
            else
                d[x] = Bgra{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 255};
        }
    }
}

void tiff_write(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha)
{
    StreamContext ctx;
    ctx.out = &out;
    Handle h;
    h.tif = open(ctx, "w");
    if (!h.tif)
        fail_write(ctx, "TIFF encoding failed");
    const std::uint16_t spp = alpha ? 4 : 3;
    TIFFSetField(h.tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(h.tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(h.tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(h.tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(h.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(h.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(h.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(h.tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (alpha) {
        const std::uint16_t kind[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(h.tif, TIFFTAG_EXTRASAMPLES, 1, kind);
    }
    TIFFSetField(h.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(h.tif, 0));
    std::vector<unsigned char> line(std::size_t(image.width) * spp);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const Bgra* s = image.rows[y];
        for (std::uint32_t x = 0; x < image.width; ++x) {
            unsigned char* p = line.data() + std::size_t(x) * spp;
            p[0] = s[x].r;
            p[1] = s[x].g;
            p[2] = s[x].b;
            if (alpha)
                p[3] = s[x].a;
        }
        if (TIFFWriteScanline(h.tif, line.data(), y, 0) < 0)
            fail_write(ctx, "TIFF encoding failed");
    }
    if (!TIFFWriteDirectory(h.tif))
        fail_write(ctx, "TIFF encoding failed");
    TIFF* t = h.tif;
    h.tif = nullptr;
    TIFFClose(t);
    if (ctx.message[0])
        fail_write(ctx, "TIFF encoding failed");
}

} // namespace img::codec

#include "imglib/gdiplus.h"

#include <cctype>
#include <cstring>
#include <fstream>

#include "imglib/bmp_tga.h"
#include "imglib/codecs.h"
#include "imglib/file_io.h"

namespace img {

namespace {

const char* const reading_failure = "could not open image file for reading or read error";
const char* const writing_failure = "could not open image file for writing or write error";
const char* const decoding_failure = "Gdiplus::Bitmap reading failure";

bool raises_failures(const std::istream& in)
{
    return (in.exceptions() & (std::ios::failbit | std::ios::badbit)) != 0;
}

// Decode with `decode`, giving its failures the handler's own texts: a
// picture this handler cannot decode (the BMP decoder's refusals and the
// size limits included) is "Gdiplus::Bitmap reading failure", with what was
// wrong as detail. Data that ended early is the stream's own failure when
// the stream raises failures, as the library's file streams do; on a stream
// that does not, it is a picture that could not be decoded.
template <class Decode>
void decoding(std::istream& in, Decode decode)
{
    try {
        decode();
    } catch (const detail::data_ended& e) {
        if (raises_failures(in))
            throw;
        throw io_error(decoding_failure, {}, e.what());
    } catch (const io_error& e) {
        if (e.message == decoding_failure)
            throw;
        throw io_error(decoding_failure, e.file_name, e.detail);
    }
}

enum class Kind { unknown, bmp, png, jpeg, gif, tiff };

// The format by the first bytes; the stream is left where it was.
Kind sniff(std::istream& in)
{
    unsigned char m[8] = {};
    const std::streampos start = in.tellg();
    try {
        in.read(reinterpret_cast<char*>(m), sizeof m);
    } catch (const std::ios_base::failure&) {
        if (!in.eof())
            throw;
    }
    const std::streamsize got = in.gcount();
    in.clear();
    in.seekg(start);
    if (got >= 8 && std::memcmp(m, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Kind::png;
    if (got >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF)
        return Kind::jpeg;
    if (got >= 6 && (std::memcmp(m, "GIF87a", 6) == 0 || std::memcmp(m, "GIF89a", 6) == 0))
        return Kind::gif;
    if (got >= 4 && ((m[0] == 'I' && m[1] == 'I' && (m[2] == 42 || m[2] == 43) && m[3] == 0) ||
                     (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && (m[3] == 42 || m[3] == 43))))
        return Kind::tiff;
    if (got >= 2 && m[0] == 'B' && m[1] == 'M')
        return Kind::bmp;
    return Kind::unknown;
}

void fill_image_info(ImageInfo* info, const std::string& file, const codec::ImageHeader& header)
{
    if (!info)
        return;
    info->file_name = file;
    info->format = "???";
    info->width = header.width;
    info->height = header.height;
    info->bits_per_pixel = header.alpha ? 32 : 24;
    info->uncompressed = false;
}

// What the headers say, by content. The format libraries read only their
// headers; a BMP beyond the own codec is decoded, since its alpha is known
// only from its pixels (and its size is bounded by its bytes).
// The header functions fail as the decoders do.
void gdiplus_header(std::istream& in, codec::ImageHeader& header)
{
    decoding(in, [&] {
        switch (sniff(in)) {
        case Kind::png: codec::png_header(in, header); return;
        case Kind::jpeg: codec::jpeg_header(in, header); return;
        case Kind::gif: codec::gif_header(in, header); return;
        case Kind::tiff: codec::tiff_header(in, header); return;
        default: {
            ImageBuffer<Bgra> image;
            bool alpha = false;
            gdiplus_read(in, image, &alpha);
            header = codec::ImageHeader{image.width, image.height, alpha};
        }
        }
    });
}

// Read a file with `decode`, naming the file in any image error.
template <class Decode>
void with_input_file(const std::string& file, Decode decode)
{
    const auto buf = detail::open_input(file);
    if (!buf)
        throw io_error(reading_failure, file);
    xtd::basic_bistream in(buf.get());
    try {
        decode(in);
    } catch (io_error& e) {
        if (e.file_name.empty())
            e.file_name = file;
        throw;
    } catch (const detail::data_ended& e) {
        throw io_error(reading_failure, file, e.what());
    } catch (const std::ios_base::failure&) {
        throw io_error(reading_failure, file);
    }
}

} // namespace

int GdiplusFormatIndex(const std::string& name)
{
    std::string u = name;
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == "BMP")
        return 0;
    if (u == "JPEG" || u == "JPG")
        return 1;
    if (u == "GIF")
        return 2;
    if (u == "TIFF" || u == "TIF")
        return 3;
    if (u == "PNG")
        return 4;
    return -1;
}

namespace {

void decode_picture(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha)
{
    bool alpha = false;
    switch (sniff(in)) {
    case Kind::png: codec::png_read(in, image, &alpha); break;
    case Kind::jpeg: codec::jpeg_read(in, image); break;
    case Kind::gif: codec::gif_read(in, image, &alpha); break;
    case Kind::tiff: codec::tiff_read(in, image, &alpha); break;
    case Kind::bmp: {
        ReadBmpAny(in, image);
        for (std::uint32_t y = 0; y < image.height && !alpha; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                if (image.rows[y][x].a != 255) {
                    alpha = true;
                    break;
                }
        break;
    }
    default:
        throw io_error(decoding_failure, {}, "not an image file of a known format");
    }
    if (has_alpha)
        *has_alpha = alpha;
}

void decode_mask(std::istream& in, Bitmap& mask, bool* has_alpha)
{
    const Kind kind = sniff(in);
    if (kind == Kind::png && codec::png_read_bits(in, mask)) {
        if (has_alpha)
            *has_alpha = false;
        return;
    }
    if (kind == Kind::bmp) {
        // A 1-bit BMP keeps its bits; any other goes through the picture.
        const std::streampos start = in.tellg();
        try {
            ReadBmp(in, mask);
            if (has_alpha)
                *has_alpha = false;
            return;
        } catch (const unsupported&) {
            in.clear();
            in.seekg(start);
        }
    }
    ImageBuffer<Bgra> image;
    decode_picture(in, image, has_alpha);
    mask.Resize(image.width, image.height, 4);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Bgra p = image.rows[y][x];
            mask.Set(x, y, (299u * p.r + 587u * p.g + 114u * p.b) >= 128u * 1000u);
        }
}

} // namespace

void gdiplus_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha)
{
    decoding(in, [&] { decode_picture(in, image, has_alpha); });
}

void gdiplus_write(std::ostream& out, const ImageBuffer<Bgra>& image, int format_index, bool alpha)
{
    if (image.width == 0 || image.height == 0)
        throw io_error("Gdiplus::Bitmap::Save failure", {}, "empty image");
    switch (format_index) {
    case 0: WriteBmp(out, image, alpha); break;
    case 1: codec::jpeg_write(out, image); break;
    case 2: codec::gif_write(out, image, alpha); break;
    case 3: codec::tiff_write(out, image, alpha); break;
    case 4: codec::png_write(out, image, alpha); break;
    default: throw io_error("Gdiplus::Bitmap::Save failure", {}, "no encoder for the format");
    }
}

void ReadMask(std::istream& in, Bitmap& mask, bool* has_alpha)
{
    decoding(in, [&] { decode_mask(in, mask, has_alpha); });
}

void WriteMask(std::ostream& out, const Bitmap& mask, int format_index)
{
    if (mask.width == 0 || mask.height == 0)
        throw io_error("Gdiplus::Bitmap::Save failure", {}, "empty image");
    if (format_index == 4) {
        codec::png_write_bits(out, mask);
        return;
    }
    if (format_index == 0) {
        WriteBmp(out, mask);
        return;
    }
    // Formats without 1-bit pictures get black and white pixels.
    ImageBuffer<Bgra> image(mask.width, mask.height, 4);
    for (std::uint32_t y = 0; y < mask.height; ++y)
        for (std::uint32_t x = 0; x < mask.width; ++x) {
            const std::uint8_t v = mask.Get(x, y) ? 255 : 0;
            image.rows[y][x] = Bgra{v, v, v, 255};
        }
    gdiplus_write(out, image, format_index, false);
}

// --- handlers ----------------------------------------------------------------

void GdiplusReader::Extensions(ExtensionList& list) const
{
    list = {"BMP", "JPEG", "JPG", "GIF", "TIF", "TIFF", "PNG"};
}

std::string GdiplusReader::Filter() const { return "*.BMP;*.JPEG;*.JPG;*.GIF;*.TIF;*.TIFF;*.PNG"; }

bool GdiplusReader::Info(const std::string& file, const std::string&, ImageInfo* info)
{
    return Info(file, info);
}

bool GdiplusReader::Info(const std::string& file, ImageInfo* info)
{
    codec::ImageHeader header;
    with_input_file(file, [&](std::istream& in) { gdiplus_header(in, header); });
    fill_image_info(info, file, header);
    return true;
}

void GdiplusReader::Read(const std::string& file, const std::string&, ImageBuffer<Bgra>& image)
{
    Read(file, image);
}

void GdiplusReader::Read(const std::string& file, ImageBuffer<Bgra>& image)
{
    with_input_file(file, [&](std::istream& in) { gdiplus_read(in, image, nullptr); });
}

void GdiplusWriter::Extensions(ExtensionList& list) const
{
    list = {"BMP", "JPEG", "JPG", "GIF", "TIF", "TIFF", "PNG"};
}

std::string GdiplusWriter::Filter() const { return "*.BMP;*.JPEG;*.JPG;*.GIF;*.TIF;*.TIFF;*.PNG"; }

std::uint64_t GdiplusWriter::Write(const std::string& file, const std::string& format,
                                   const ImageBuffer<Bgra>& image, bool alpha)
{
    const int index = GdiplusFormatIndex(format);
    if (index < 0)
        throw io_error("file format is not supported", format);
    detail::AtomicOutput target(file);
    if (!target.Open())
        throw io_error(writing_failure, file);
    std::uint64_t bytes = 0;
    try {
        xtd::basic_bostream out(target.buffer());
        gdiplus_write(out, image, index, alpha);
        // Some encoders seek back to patch headers: the size is the end.
        out.seekp(0, std::ios::end);
        bytes = static_cast<std::uint64_t>(out.tellp());
        out.flush();
    } catch (const std::ios_base::failure&) {
        throw io_error(writing_failure, file);
    }
    if (!target.Commit())
        throw io_error(writing_failure, file);
    return bytes;
}

} // namespace img

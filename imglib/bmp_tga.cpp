/*
 * Decodes BMP and TGA streams into 32-bit images or 1-bit masks, and encodes such images again. A
 * decoder first reads and checks the header, then the palette or colour map, then compares the
 * pixel data's size with what the stream holds, and only after that sizes its destination. The
 * header record carries a reference to the stream, so the later steps read through it and depend
 * on where the earlier ones left the position. Encoders write a header and then the pixel block as
 * it lies in memory, copying first when the layout differs from the file's. Problems are thrown as
 * exceptions, which the two Info functions turn into false.
 */
#include "imglib/bmp_tga.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "imglib/file_io.h"
#include "imglib/image_file.h"

namespace img {

namespace {

using detail::read_exact;
using detail::remaining_bytes;
using detail::truncated;

// Assembles the value byte by byte, so the result does not depend on the host's byte order: bytes
// 01 02 give 0x0201.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened to 32 unsigned bits before its shift; a byte of 0x80 or more shifted
    // left by 24 would not fit in an int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
// Bits of v above the low 16 are dropped. put32 relies on that when it passes its whole value for
// the lower half.
void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// ---------------------------------------------------------------- BMP -------

constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t info_header_size = 40;

// The decoder's record: both headers as read, where the file header began and
// how many bytes the stream holds from there.
struct BmpHeader {
    // The record is tied to one stream, which must outlive it. The start is kept because offsets
    // in the headers count from the file header, so a BMP that begins in the middle of a stream
    // still decodes.
    BmpHeader(std::istream& s, std::streampos at) : in(s), start(at) {}
    std::istream& in;
    std::streampos start;
    std::uint64_t length = 0; // bytes from start to the end of the stream
    std::uint16_t type = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t header_size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // as stored: negative for top-down rows
    std::uint16_t planes = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t colors_used = 0;
    unsigned char info[124] = {}; // the information header, as much as the file has

    // Widened before the negation, since the negative of INT_MIN does not fit in 32 bits; the
    // header check refuses that height only later. A stored height of -2 gives 2 rows.
    std::uint32_t rows() const { return static_cast<std::uint32_t>(height < 0 ? -std::int64_t(height) : height); }
    bool top_down() const { return height < 0; }
    // Where the information header ends. The name fits indexed files; the same position also holds
    // the bit-field masks when the header has 40 bytes, and it is the lowest offset allowed for
    // pixel data.
    std::uint64_t palette_offset() const { return std::uint64_t(file_header_size) + header_size; }
    // Bytes of one stored row: bit_count bits a pixel, padded to 4 bytes.
    std::uint64_t file_stride() const { return ((std::uint64_t(width) * bit_count + 31u) / 32u) * 4u; }
};

// Read both headers and check them. `wide` admits what only ReadBmpAny
// decodes (bit fields, 4 and 16 bits); the codec's own checks come
// first and in the codec's order.
BmpHeader read_bmp_header(std::istream& in, bool wide)
{
    BmpHeader h(in, in.tellg());
    // Taken before anything is read, so that it counts from the file header as data_offset does
    // and the two can be compared directly.
    h.length = remaining_bytes(in);
    unsigned char fh[file_header_size + info_header_size];
    read_exact(in, fh, sizeof fh, "BMP headers");
    h.type = le16(fh);
    h.data_offset = le32(fh + 10);
    const unsigned char* ih = fh + file_header_size;
    std::copy(ih, ih + info_header_size, h.info);
    h.header_size = le32(ih);
    h.width = static_cast<std::int32_t>(le32(ih + 4));
    h.height = static_cast<std::int32_t>(le32(ih + 8));
    h.planes = le16(ih + 12);
    h.bit_count = le16(ih + 14);
    h.compression = le32(ih + 16);
    h.colors_used = le32(ih + 32);

    if (h.type != 0x4D42)
        throw unsupported(0, h.type, "not a BMP file");
    const bool bitfields = h.compression == 3 || h.compression == 6;
    // Without `wide`, any compression other than 0 ends here, so callers passing false can take
    // the pixels as stored plainly.
    if (h.compression != 0 && !(wide && bitfields))
        throw unsupported(1, h.compression, "compressed BMP");
    // Once this has passed, later casts of the width to unsigned keep its value.
    if (h.width < 0)
        throw unsupported(4, static_cast<std::uint32_t>(h.width), "negative width");
    const bool plain = h.bit_count == 1 || h.bit_count == 8 || h.bit_count == 24 || h.bit_count == 32;
    const bool extra = h.bit_count == 4 || h.bit_count == 16;
    if (!plain && !(wide && extra))
        throw unsupported(2, h.bit_count, "bit count " + std::to_string(h.bit_count));

    // Besides refusing unknown layouts, this list bounds the read further down: the largest size
    // let through, 124, is exactly the length of info.
    switch (h.header_size) {
    case 40: case 52: case 56: case 108: case 124: break;
    default:
        throw bad(bad_header_size, h.header_size, "information header size " + std::to_string(h.header_size));
    }
    if (h.planes != 1)
        throw bad(bad_planes, h.planes, "planes " + std::to_string(h.planes));
    if (h.height == INT_MIN)
        throw bad(bad_dimensions, static_cast<std::uint32_t>(h.height), "height out of range");
    check_dimensions(h.width, h.rows());
    // The first 40 bytes were read together with the file header, so only the rest is fetched
    // here. Longer headers leave the stream just past themselves, at palette_offset().
    if (h.header_size > info_header_size) {
        if (h.palette_offset() > h.length)
            truncated("information header");
        read_exact(in, h.info + info_header_size, h.header_size - info_header_size, "information header");
    }
    // Pixel data that would start inside the headers contradicts them; data
    // that would start past the end of the file was cut off, which the
    // decoders find when they come to it.
    if (h.data_offset < h.palette_offset())
        throw bad(bad_data_offset, h.data_offset, "pixel data offset " + std::to_string(h.data_offset));
    return h;
}

// Refuses, before anything is sized from the header, pixel data that would
// run past the end of the file. Only the decoders ask, once the palette has
// been read: the header check accepts a file whose pixels were cut off, and
// its decoding then ends the read.
void check_bmp_extent(const BmpHeader& h)
{
    // The offset is compared first because the subtraction on the right is unsigned and would wrap
    // for an offset beyond the end. Missing padding after the last row counts as truncation too,
    // since whole strides are demanded.
    if (h.data_offset > h.length || h.file_stride() * h.rows() > h.length - h.data_offset)
        truncated("pixel data");
}

// Palette of `count` 4-byte entries, read where the header says it starts;
// it must end before the pixel data.
std::vector<Bgra> read_bmp_palette(BmpHeader& h, std::uint32_t count)
{
    // Checked before the vector is allocated, because the count can come straight from the file.
    if (count > 256)
        throw bad(bad_palette, count, "palette of " + std::to_string(count) + " colours");
    // Ending exactly where the pixels begin is allowed. With a 40-byte header and 256 colours the
    // palette ends at 54 + 1024 = 1078, the smallest offset accepted.
    if (h.palette_offset() + std::uint64_t(count) * 4u > h.data_offset)
        throw bad(bad_palette, count, "palette overlaps the pixel data");
    std::vector<Bgra> pal(count);
    h.in.seekg(h.start + std::streamoff(h.palette_offset()));
    // Entries land in Bgra unchanged, so the fourth byte of each becomes its alpha. map_bits and
    // map_indices pass that on, while ReadBmpAny replaces it with 255.
    read_exact(h.in, pal.data(), count * 4u, "palette");
    return pal;
}

// Read the pixel block, which matches a 4-aligned image of the file's
// orientation byte for byte.
template <class Image>
void read_bmp_pixels(BmpHeader& h, Image& dst)
{
    // Must precede Resize, so that a header claiming a huge picture in a short file is refused
    // before memory is set aside for it.
    check_bmp_extent(h);
    dst.SetTopDown(h.top_down());
    // The alignment of 4 makes the block's stride equal the file's, which is what lets a single
    // read fill all rows including their padding.
    dst.Resize(static_cast<std::uint32_t>(h.width), h.rows(), 4);
    const std::streampos at = h.start + std::streamoff(h.data_offset);
    if (h.in.tellg() != at)
        h.in.seekg(at);
    read_exact(h.in, dst.block, dst.size, "pixel data");
}

// 24-bit pixel data straight into the 32-bit image (alpha 0), laid out as a
// 4-aligned image of the file's orientation, as the conversion of a whole
// 24-bit image would give; the rows pass through a small buffer a band at a
// time, so no second frame-sized block is allocated and touched.
void read_bmp_24(BmpHeader& h, ImageBuffer<Bgra>& image)
{
    check_bmp_extent(h);
    const auto w = static_cast<std::uint32_t>(h.width);
    const std::uint32_t rows = h.rows();
    image.SetTopDown(h.top_down());
    image.Resize(w, rows, 4);
    const std::streampos at = h.start + std::streamoff(h.data_offset);
    if (h.in.tellg() != at)
        h.in.seekg(at);
    const auto file_stride = static_cast<std::size_t>(h.file_stride());
    // A width of 0 gives a stride of 0, which would otherwise be the divisor in the next step. The
    // image has already been given its empty size by then.
    if (file_stride == 0 || rows == 0)
        return;
    // As many rows as fit in 64 KiB, but at least one. A width of 1000 has a stride of 3000 and so
    // a band of 21 rows; a row longer than 64 KiB is read by itself.
    const std::size_t band = std::max<std::size_t>(1, (std::size_t(1) << 16) / file_stride);
    std::vector<unsigned char> buf(std::min<std::size_t>(band, rows) * file_stride);
    for (std::uint32_t r = 0; r < rows;) {
        // The last band may be short: 50 rows in bands of 21 are read as 21, 21 and 8.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(band, rows - r));
        read_exact(h.in, buf.data(), std::size_t(n) * file_stride, "pixel data");
        for (std::uint32_t k = 0; k < n; ++k) {
            // Row r + k of the file is row r + k of the block.
            unsigned char* d = image.block + std::size_t(r + k) * image.stride;
            const unsigned char* src = buf.data() + std::size_t(k) * file_stride;
            std::uint32_t x = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // Four bytes at a time, the fourth (the next pixel's) cleared
                // as the alpha; the last pixel of a row may end its buffer.
                for (; x + 1 < w; ++x) {
                    std::uint32_t v;
                    // Copied through memcpy because a 3-byte pixel seldom starts on a 4-byte
                    // boundary.
                    std::memcpy(&v, src + std::size_t(x) * 3, 4);
                    v &= 0x00FFFFFFu;
                    std::memcpy(d + std::size_t(x) * 4, &v, 4);
                }
            }
            // Finishes the last pixel, or does the whole row on a big-endian host. At width 4 the
            // row is 12 bytes and the last pixel starts at byte 9, so a 4-byte load there would
            // reach one byte past the row.
            for (; x < w; ++x) {
                const Bgra p{src[std::size_t(x) * 3], src[std::size_t(x) * 3 + 1], src[std::size_t(x) * 3 + 2], 0};
                std::memcpy(d + std::size_t(x) * 4, &p, 4);
            }
        }
        r += n;
    }
}

// The destination takes the temporary's size, alignment and orientation,
// then its pixels converted.
template <class Q>
void take_converted(const ImageBuffer<Q>& tmp, ImageBuffer<Bgra>& image)
{
    image.SetTopDown(tmp.topdown != 0);
    // Orientation and size are settled before the assignment, which then has only the pixel
    // conversion left to do.
    image.Resize(tmp.width, tmp.height, tmp.alignment);
    image = tmp;
}

// Looks each bit up in the palette, a clear bit taking pal[0] and a set bit pal[1], so the caller
// must supply two entries. The colours are copied with whatever alpha the palette holds.
void map_bits(const Bitmap& bits, const Bgra pal[2], ImageBuffer<Bgra>& image)
{
    image.SetTopDown(bits.topdown != 0);
    image.Resize(bits.width, bits.height, 4);
    for (std::uint32_t y = 0; y < bits.height; ++y)
        for (std::uint32_t x = 0; x < bits.width; ++x)
            image.rows[y][x] = pal[bits.Get(x, y) ? 1 : 0];
}

// Turns an image of indices, 8 or 16 bits wide, into colours. The destination is resized before
// the indices are checked, so an index outside the palette throws with the image already changed
// and partly filled.
template <class Index>
void map_indices(const ImageBuffer<Index>& idx, const std::vector<Bgra>& pal, ImageBuffer<Bgra>& image,
                 bool opaque = false)
{
    image.SetTopDown(idx.topdown != 0);
    image.Resize(idx.width, idx.height, idx.alignment);
    for (std::uint32_t y = 0; y < idx.height; ++y)
        for (std::uint32_t x = 0; x < idx.width; ++x) {
            const unsigned i = idx.rows[y][x];
            // Needed because a palette may have fewer entries than the index type can express:
            // with 16 colours, an index of 16 is the first one refused.
            if (i >= pal.size())
                throw bad(bad_color_index, i, "colour index " + std::to_string(i) + " beyond the colour map");
            Bgra p = pal[i];
            if (opaque)
                p.a = 255;
            image.rows[y][x] = p;
        }
}

// Bits of a channel mask: shift to its lowest bit and its width.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;
    explicit Channel(std::uint32_t m) : mask(m)
    {
        // For a zero mask, bits stays 0. The scale in get would then be 0 as well, so get has to
        // return before it divides.
        if (m) {
            shift = static_cast<unsigned>(std::countr_zero(m));
            bits = static_cast<unsigned>(std::popcount(m));
        }
    }
    std::uint8_t get(std::uint32_t v, std::uint8_t absent) const
    {
        if (!mask)
            return absent;
        // The arithmetic is in 64 bits because a mask may cover all 32 bits, and neither 1 << 32
        // nor the product with 255 would fit in 32. For mask 0x7C00 the shift is 10 and the top
        // value 31, so a field of 31 becomes 255 and one of 16 becomes 16 * 255 / 31 = 131.
        const std::uint64_t c = (v & mask) >> shift;
        const std::uint64_t top = (std::uint64_t(1) << bits) - 1u;
        return static_cast<std::uint8_t>(c * 255u / top);
    }
};

// ---------------------------------------------------------------- TGA -------

struct TgaHeader {
    // The 18 header bytes stay raw and the accessors pick fields out on demand. Colour map entries
    // are converted to 24 bits while reading, so the pixel code need not know their stored size.
    explicit TgaHeader(std::istream& s) : in(s) {}
    std::istream& in;
    unsigned char raw[18] = {};
    std::vector<Bgr> colormap;
    unsigned entry_size = 0;

    unsigned id_length() const { return raw[0]; }
    unsigned colormap_type() const { return raw[1]; }
    unsigned image_type() const { return raw[2]; }
    unsigned colormap_length() const { return le16(raw + 5); }
    unsigned width() const { return le16(raw + 12); }
    unsigned height() const { return le16(raw + 14); }
    unsigned depth() const { return raw[16]; }
    unsigned descriptor() const { return raw[17]; }
    bool top_down() const { return (descriptor() & 0x20) != 0; }
    bool rle() const { return image_type() >= 9; }
    bool mapped() const { return colormap_type() != 0; }
    // Bytes of one stored pixel value.
    unsigned value_bytes() const
    {
        // With a colour map the stored value is an index, 2 bytes for depths 15 and 16 and
        // otherwise 1. Without one the depth is rounded up to whole bytes, so 15 bits take (15 +
        // 7) / 8 = 2.
        if (mapped())
            return (depth() == 15 || depth() == 16) ? 2 : 1;
        return (depth() + 7) / 8;
    }
};

// Blue sits in the low five bits, green in the next five and red above them. The fields are
// shifted but not masked here, so the higher ones are still present in what expand5 receives.
Bgr from555(unsigned w)
{
    return Bgr{expand5(w), expand5(w >> 5), expand5(w >> 10)};
}

// Reads the fixed header, skips the image ID and loads the colour map if there is one. On return
// the stream stands at the first pixel byte, and both check_tga_extent and the pixel readers count
// on that, as they do not seek.
TgaHeader read_tga_header(std::istream& in)
{
    TgaHeader h(in);
    read_exact(in, h.raw, sizeof h.raw, "TGA header");
    if (h.image_type() == 0 || h.image_type() > 11)
        throw unsupported(0, h.image_type(), "TGA image type " + std::to_string(h.image_type()));
    if (h.descriptor() & 0xC0)
        throw unsupported(3, 0, "interleaved TGA");
    if (h.mapped() && (h.depth() == 24 || h.depth() == 32))
        throw bad(bad_colormap_depth, 0, "colour map with " + std::to_string(h.depth()) + "-bit pixels");
    if (!h.mapped() && h.depth() != 15 && h.depth() != 16 && h.depth() != 24 && h.depth() != 32)
        throw unsupported(6, 0, "pixel depth " + std::to_string(h.depth()));
    check_dimensions(h.width(), h.height());

    // Compared beforehand because moving a stream past its end need not fail by itself; the
    // shortage would show up only in a later read.
    if (h.id_length() > remaining_bytes(in))
        truncated("image ID");
    in.seekg(h.id_length(), std::ios::cur);
    if (h.mapped()) {
        h.entry_size = h.raw[7];
        // Entry sizes other than 15, 16, 24 and 32 are read as one byte, used below as a grey
        // level for all three channels.
        const unsigned bytes = (h.entry_size == 15 || h.entry_size == 16) ? 2 : h.entry_size == 24 ? 3 : h.entry_size == 32 ? 4 : 1;
        const std::size_t n = h.colormap_length();
        std::vector<unsigned char> raw(n * bytes);
        read_exact(in, raw.data(), raw.size(), "colour map");
        h.colormap.assign(n, Bgr{0, 0, 0});
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* p = raw.data() + i * bytes;
            switch (bytes) {
            case 2: h.colormap[i] = from555(le16(p)); break;
            // Four-byte entries share this path and lose their last byte, so mapped pixels get
            // alpha 0 whatever the map stores.
            case 3:
            case 4: h.colormap[i] = Bgr{p[0], p[1], p[2]}; break;
            default: h.colormap[i] = Bgr{p[0], p[0], p[0]}; break;
            }
        }
    }
    return h;
}

// The decoder's check before sizing anything: the smallest possible pixel
// data must fit in what is left of the file (raw, every value stored;
// run-length, one 128-pixel run per header byte and value).
void check_tga_extent(TgaHeader& h)
{
    // For 300 pixels of 24 bits the raw form needs 900 bytes, while the run-length form needs at
    // least (300 + 127) / 128 = 3 packets of 1 + 3 bytes, or 12. Passing this does not prove
    // run-length data complete; read_exact finds a shortage during decoding.
    const std::uint64_t pixels = std::uint64_t(h.width()) * h.height();
    const std::uint64_t need = h.rle() ? (pixels + 127u) / 128u * (1u + h.value_bytes()) : pixels * h.value_bytes();
    if (need > remaining_bytes(h.in))
        truncated("pixel data");
}

Bgra map_index(const TgaHeader& h, unsigned i)
{
    // An empty colour map is accepted by the header reader, and then every index is refused here.
    if (i >= h.colormap.size())
        throw bad(bad_color_index, i, "colour index " + std::to_string(i) + " beyond the colour map");
    const Bgr c = h.colormap[i];
    return Bgra{c.b, c.g, c.r, 0};
}

// One pixel value as stored in the file.
Bgra tga_value(const TgaHeader& h, const unsigned char* p)
{
    if (h.mapped())
        return map_index(h, h.value_bytes() == 2 ? le16(p) : p[0]);
    switch (h.depth()) {
    case 32: return Bgra{p[0], p[1], p[2], p[3]};
    case 24: return Bgra{p[0], p[1], p[2], 0};
    default: {
        const Bgr c = from555(le16(p));
        return Bgra{c.b, c.g, c.r, 0};
    }
    }
}

// Expands packets by a running pixel number rather than row by row, so a packet may continue from
// one row into the next. With a width of 100, pixel 250 goes to row 2, column 50.
void read_tga_rle(TgaHeader& h, ImageBuffer<Bgra>& image)
{
    const std::uint32_t w = h.width(), ht = h.height();
    image.SetTopDown(h.top_down());
    image.Resize(w, ht, 1);
    const unsigned vb = h.value_bytes();
    const std::uint64_t total = std::uint64_t(w) * ht;
    std::uint64_t n = 0;
    // Large enough for the longest literal packet: 7 bits of count give at most 128 values, and a
    // value has at most 4 bytes.
    unsigned char buf[128 * 4];
    while (n < total) {
        unsigned char head;
        read_exact(h.in, &head, 1, "run-length data");
        // The low seven bits hold the count minus one, so 0x83 repeats one value four times. The
        // count is cut to the pixels still missing, so a final packet that runs over cannot write
        // past the image.
        const unsigned count = std::min<std::uint64_t>((head & 0x7Fu) + 1u, total - n);
        if (head & 0x80) {
            read_exact(h.in, buf, vb, "run-length data");
            const Bgra v = tga_value(h, buf);
            for (unsigned k = 0; k < count; ++k, ++n)
                image.rows[n / w][n % w] = v;
        } else {
            // Reads only the clipped count, so surplus values of an overlong last packet stay in
            // the stream.
            read_exact(h.in, buf, std::size_t(count) * vb, "run-length data");
            for (unsigned k = 0; k < count; ++k, ++n)
                image.rows[n / w][n % w] = tga_value(h, buf + k * vb);
        }
    }
    // Run-length pictures are handed over in top-down orientation, whereas the uncompressed path
    // keeps the file's. Callers should consult topdown instead of assuming either.
    if (!image.topdown)
        image.SetTopDown(true);
}

// Alignment 1 because TGA rows have no padding; the block then matches the file and one read fills
// it.
template <class P>
void read_tga_raw(TgaHeader& h, ImageBuffer<P>& tmp)
{
    tmp.SetTopDown(h.top_down());
    tmp.Resize(h.width(), h.height(), 1);
    read_exact(h.in, tmp.block, tmp.size, "pixel data");
}

std::vector<Bgra> tga_palette(const TgaHeader& h)
{
    std::vector<Bgra> pal(h.colormap.size());
    for (std::size_t i = 0; i < pal.size(); ++i)
        pal[i] = Bgra{h.colormap[i].b, h.colormap[i].g, h.colormap[i].r, 0};
    return pal;
}

// The pixel type of the temporary is chosen to match the stored value size, and only 32-bit data
// goes directly into the destination. The default case covers depths 15 and 16, as the header
// check lets no other unmapped depth through.
void read_tga_uncompressed(TgaHeader& h, ImageBuffer<Bgra>& image)
{
    if (h.mapped()) {
        if (h.value_bytes() == 2) {
            ImageBuffer<std::uint16_t> idx;
            read_tga_raw(h, idx);
            map_indices(idx, tga_palette(h), image);
        } else {
            ImageBuffer<std::uint8_t> idx;
            read_tga_raw(h, idx);
            map_indices(idx, tga_palette(h), image);
        }
        return;
    }
    switch (h.depth()) {
    case 32: read_tga_raw(h, image); return;
    case 24: {
        ImageBuffer<Bgr> tmp;
        read_tga_raw(h, tmp);
        take_converted(tmp, image);
        return;
    }
    default: {
        ImageBuffer<Rgb555> tmp;
        read_tga_raw(h, tmp);
        take_converted(tmp, image);
        return;
    }
    }
}

// The writers call this before anything else, so an empty image fails without a byte having been
// written.
void require_nonempty(std::uint32_t w, std::uint32_t h)
{
    if (w == 0 || h == 0)
        throw io_error("cannot write an empty image");
}

void write_block(std::ostream& out, const unsigned char* p, std::size_t n)
{
    out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
}

void write_bmp_headers(std::ostream& out, std::uint32_t w, std::uint32_t h, unsigned bits,
                       std::uint64_t pixel_bytes, std::uint32_t palette_bytes)
{
    const std::uint64_t offset = file_header_size + info_header_size + palette_bytes;
    // Width and height are signed fields in the file, and a height above INT32_MAX would read back
    // as negative, meaning top-down. The total must also fit the 32-bit size field; it is summed
    // in 64 bits so that the comparison cannot wrap.
    if (w > INT32_MAX || h > INT32_MAX || offset + pixel_bytes > UINT32_MAX)
        throw io_error("image too large for a BMP file");
    unsigned char hd[file_header_size + info_header_size] = {};
    hd[0] = 'B';
    hd[1] = 'M';
    put32(hd + 2, static_cast<std::uint32_t>(offset + pixel_bytes));
    put32(hd + 10, static_cast<std::uint32_t>(offset));
    unsigned char* ih = hd + file_header_size;
    put32(ih, info_header_size);
    put32(ih + 4, w);
    // Stored positive, which declares bottom-up rows; the writers therefore have to supply a
    // bottom-up block. Fields not set here, compression among them, stay 0 from the initialiser.
    put32(ih + 8, h);
    put16(ih + 12, 1);
    put16(ih + 14, bits);
    write_block(out, hd, sizeof hd);
}

// Runs an encoder against a file and returns the stream position afterwards as the byte count. If
// the encoder throws, Commit is not reached.
std::uint64_t stream_file(const std::string& file_name, const std::function<void(std::ostream&)>& encode)
{
    detail::AtomicOutput file(file_name);
    const bool opened = file.Open();
    xtd::basic_bostream out(opened ? file.buffer() : nullptr);
    encode(out); // a stream without a buffer fails at its first write
    const std::uint64_t bytes = static_cast<std::uint64_t>(out.tellp());
    // Flushed before Commit, so that bytes still held by the stream are passed on before the file
    // is put in place.
    out.flush();
    if (!file.Commit())
        throw std::ios_base::failure("could not replace " + file_name);
    return bytes;
}

template <class Image, class Decode>
void read_file(const std::string& file_name, Image& image, Decode decode)
{
    // Declared before the stream that uses it, so it is destroyed after that stream.
    const auto buf = detail::open_input(file_name);
    xtd::basic_bistream in(buf.get());
    decode(in, image);
}

} // namespace

// ---------------------------------------------------------------- public ----

void ReadBmp(std::istream& in, ImageBuffer<Bgra>& image)
{
    BmpHeader h = read_bmp_header(in, false);
    switch (h.bit_count) {
    case 1: {
        const std::vector<Bgra> pal = read_bmp_palette(h, 2);
        Bitmap bits;
        read_bmp_pixels(h, bits);
        map_bits(bits, pal.data(), image);
        break;
    }
    case 8: {
        // A colour count of 0 in the header means the full 256 entries. A smaller count gives a
        // short palette, and map_indices then refuses indices beyond it.
        const std::vector<Bgra> pal = read_bmp_palette(h, h.colors_used ? h.colors_used : 256u);
        ImageBuffer<std::uint8_t> idx;
        read_bmp_pixels(h, idx);
        map_indices(idx, pal, image);
        break;
    }
    case 24:
        read_bmp_24(h, image);
        break;
    // Only 32 bits can arrive here after the strict header check. The fourth byte of a pixel is
    // kept as its alpha without interpretation, unlike in ReadBmpAny.
    default:
        read_bmp_pixels(h, image);
        break;
    }
}

void ReadBmp(std::istream& in, Bitmap& mask)
{
    BmpHeader h = read_bmp_header(in, false);
    if (h.bit_count != 1)
        throw unsupported(2, h.bit_count, "a mask needs a 1-bit BMP");
    const std::vector<Bgra> pal = read_bmp_palette(h, 2);
    read_bmp_pixels(h, mask);
    auto black = [](const Bgra& c) { return c.b == 0 && c.g == 0 && c.r == 0; };
    // Normalises masks so that a set bit is the light one. With the palette white, black the bits
    // are inverted; if both colours are black or neither is, they stay as stored.
    if (!black(pal[0]) && black(pal[1]))
        mask.Invert();
}

void ReadBmpAny(std::istream& in, ImageBuffer<Bgra>& image)
{
    BmpHeader h = read_bmp_header(in, true);
    const unsigned bpp = h.bit_count;
    std::vector<Bgra> pal;
    if (bpp <= 8) {
        // Number of indices the depth can express: 2, 16 or 256. This is stricter than the limit
        // of 256 in read_bmp_palette, so a 4-bit file claiming 17 colours is refused.
        const std::uint32_t full = 1u << bpp;
        const std::uint32_t count = h.colors_used ? h.colors_used : full;
        if (count > full)
            throw bad(bad_palette, count, "palette of " + std::to_string(count) + " colours");
        pal = read_bmp_palette(h, count);
    }
    // Channel masks: from the header (V2 and later), after it (bit fields
    // with a 40-byte header), or the defaults of the depth.
    std::uint32_t mr = 0, mg = 0, mb = 0, ma = 0;
    if (bpp == 16) {
        mr = 0x7C00;
        mg = 0x03E0;
        mb = 0x001F;
    } else if (bpp == 32 || bpp == 24) {
        mr = 0xFF0000;
        mg = 0xFF00;
        mb = 0xFF;
    }
    if (h.compression == 3 || h.compression == 6) {
        if (bpp != 16 && bpp != 32)
            throw unsupported(1, h.compression, "bit fields with " + std::to_string(bpp) + " bits");
        unsigned char m[16] = {};
        // A 52-byte header holds three masks and no alpha mask, so ma ends as 0 and the picture
        // comes out opaque.
        if (h.header_size >= 52) {
            std::copy(h.info + 40, h.info + 56, m);
            if (h.header_size < 56)
                std::fill(m + 12, m + 16, 0);
        } else {
            // Compression 6 stores a fourth mask, for alpha. After a 40-byte header the pixels may
            // thus start no earlier than 54 + 12 = 66 for compression 3, or 70 for compression 6.
            const unsigned n = h.compression == 6 ? 16 : 12;
            if (h.palette_offset() + n > h.data_offset)
                throw bad(bad_data_offset, h.data_offset, "bit-field masks overlap the pixel data");
            h.in.seekg(h.start + std::streamoff(h.palette_offset()));
            read_exact(h.in, m, n, "bit-field masks");
        }
        mr = le32(m);
        mg = le32(m + 4);
        mb = le32(m + 8);
        ma = le32(m + 12);
    }
    // A plain 32-bit file has no declared alpha; its fourth bytes are taken
    // as alpha unless they are all zero (then the picture is opaque).
    const bool guess_alpha = bpp == 32 && h.compression == 0;
    const Channel cr(mr), cg(mg), cb(mb), ca(guess_alpha ? 0xFF000000u : ma);

    check_bmp_extent(h);
    image.SetTopDown(h.top_down());
    image.Resize(static_cast<std::uint32_t>(h.width), h.rows(), 4);
    std::vector<unsigned char> row(static_cast<std::size_t>(h.file_stride()));
    // The palette or the masks may have left the stream elsewhere, so the position is set
    // explicitly; from here on the rows are read in sequence.
    h.in.seekg(h.start + std::streamoff(h.data_offset));
    for (std::uint32_t r = 0; r < image.height; ++r) {
        read_exact(h.in, row.data(), row.size(), "pixel data");
        // Addressed through the block, not through rows, because row r of the file is row r in
        // memory whichever orientation was set.
        Bgra* d = reinterpret_cast<Bgra*>(image.block + std::size_t(r) * image.stride);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (bpp <= 8) {
                const unsigned bit = x * bpp;
                // The leftmost pixel is in the highest bits of a byte. At 4 bits, pixel 3 starts
                // at bit 12, so it comes from byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                const unsigned i = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1u);
                if (i >= pal.size())
                    throw bad(bad_color_index, i, "colour index " + std::to_string(i) + " beyond the palette");
                d[x] = Bgra{pal[i].b, pal[i].g, pal[i].r, 255};
            } else {
                const unsigned char* p = row.data() + std::size_t(x) * (bpp / 8);
                const std::uint32_t v = bpp == 16 ? le16(p) : bpp == 24 ? (p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16)) : le32(p);
                // A missing colour mask gives 0 and a missing alpha mask 255, so 24-bit files and
                // 16-bit files without bit fields become opaque.
                d[x] = Bgra{cb.get(v, 0), cg.get(v, 0), cr.get(v, 0), ca.get(v, 255)};
            }
        }
    }
    // Can be decided only after the last row, since a single nonzero alpha anywhere means that all
    // alphas are kept, zeros included.
    if (guess_alpha) {
        bool any = false;
        for (std::uint32_t y = 0; y < image.height && !any; ++y)
            for (std::uint32_t x = 0; x < image.width && !any; ++x)
                any = image.rows[y][x].a != 0;
        if (!any)
            for (std::uint32_t y = 0; y < image.height; ++y)
                for (std::uint32_t x = 0; x < image.width; ++x)
                    image.rows[y][x].a = 255;
    }
}

void WriteBmp(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha)
{
    require_nonempty(image.width, image.height);
    if (alpha) {
        const ImageBuffer<Bgra>* src = &image;
        ImageBuffer<Bgra> tmp;
        // The block can be written directly only if it is already bottom-up and without gaps. Rows
        // of 4-byte pixels are multiples of 4 by nature, so no padding is needed.
        if (image.topdown || image.stride != image.RowBytes()) {
            tmp.SetTopDown(false);
            tmp = image;
            src = &tmp;
        }
        write_bmp_headers(out, src->width, src->height, 32, src->size, 0);
        write_block(out, src->block, src->size);
    } else {
        ImageBuffer<Bgr> tmp;
        tmp.SetTopDown(false);
        tmp = image;
        // The size given to the header and the length written next come from the same image, so
        // the offsets and total recorded match the bytes that follow.
        write_bmp_headers(out, tmp.width, tmp.height, 24, tmp.size, 0);
        write_block(out, tmp.block, tmp.size);
    }
}

void WriteBmp(std::ostream& out, const Bitmap& mask)
{
    require_nonempty(mask.width, mask.height);
    const Bitmap* src = &mask;
    Bitmap tmp;
    // Writes a mask as a 1-bit BMP. The stored rows must be padded to 4 bytes, so a mask with any
    // other stride, or with top-down rows, goes through a copy.
    if (mask.topdown || mask.stride != detail::padded_stride(mask.RowBytes(), 4)) {
        tmp.SetTopDown(false);
        tmp = mask;
        src = &tmp;
    }
    write_bmp_headers(out, src->width, src->height, 1, src->size, 8);
    // Black for clear bits and white for set ones, the order that reading into a Bitmap leaves
    // uninverted. These 8 bytes are the palette size passed to the header above, which puts the
    // pixels at 54 + 8 = 62.
    const unsigned char palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    write_block(out, palette, sizeof palette);
    write_block(out, src->block, src->size);
}

void ReadTga(std::istream& in, ImageBuffer<Bgra>& image)
{
    TgaHeader h = read_tga_header(in);
    // Comes before either reader, because both size their images from the header.
    check_tga_extent(h);
    if (h.rle())
        read_tga_rle(h, image);
    else
        read_tga_uncompressed(h, image);
}

void WriteTga(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha)
{
    require_nonempty(image.width, image.height);
    // The header's width and height are 16-bit fields, and put16 would silently drop the higher
    // bits.
    if (image.width > 0xFFFF || image.height > 0xFFFF)
        throw io_error("image too large for a TGA file");
    unsigned char hd[18] = {};
    hd[2] = 2;
    put16(hd + 12, image.width);
    put16(hd + 14, image.height);
    hd[16] = alpha ? 32 : 24;
    // The orientation is recorded rather than changed, so unlike the BMP writers this one does not
    // need to turn a top-down image over.
    hd[17] = image.topdown ? 0x20 : 0;
    write_block(out, hd, sizeof hd);
    if (alpha) {
        const ImageBuffer<Bgra>* src = &image;
        ImageBuffer<Bgra> tmp;
        if (image.stride != image.RowBytes()) {
            tmp.SetTopDown(image.topdown != 0);
            tmp = image;
            src = &tmp;
        }
        write_block(out, src->block, src->size);
    } else {
        ImageBuffer<Bgr> tmp;
        tmp.SetTopDown(image.topdown != 0);
        // Alignment 1 is set before the pixels are assigned because file rows are packed: five
        // pixels take 15 bytes, not 16.
        tmp.Resize(image.width, image.height, 1);
        tmp = image;
        write_block(out, tmp.block, tmp.size);
    }
}

// Applies the strict header check, so a 16-bit or bit-field BMP gives false even though ReadBmpAny
// may decode it. `info` may be null when only the answer matters, and a file that fails the check
// leaves it untouched.
bool BmpInfo(const std::string& file_name, ImageInfo* info)
{
    try {
        const auto buf = detail::open_input(file_name);
        xtd::basic_bistream in(buf.get());
        const BmpHeader h = read_bmp_header(in, false);
        if (info) {
            info->file_name = file_name;
            info->format = "BMP";
            info->width = static_cast<std::uint32_t>(h.width);
            info->height = h.rows();
            info->bits_per_pixel = h.bit_count;
            info->uncompressed = h.compression == 0;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True means that the header and any colour map could be read; pixel data is not examined. For a
// mapped file bits_per_pixel is the size of the index, not of the colours.
bool TgaInfo(const std::string& file_name, ImageInfo* info)
{
    try {
        const auto buf = detail::open_input(file_name);
        xtd::basic_bistream in(buf.get());
        const TgaHeader h = read_tga_header(in);
        if (info) {
            info->file_name = file_name;
            info->format = "TGA";
            info->width = h.width();
            info->height = h.height();
            info->bits_per_pixel = h.depth();
            info->uncompressed = h.image_type() < 9;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Judges by the last four characters alone, ignoring case: 1 for BMP, 2 for TGA, 0 for anything
// else. "photo.Tga" gives 2, and names shorter than four characters give 0.
int FormatOfName(const std::string& file_name)
{
    if (file_name.size() < 4)
        return 0;
    std::string ext = file_name.substr(file_name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".BMP" ? 1 : ext == ".TGA" ? 2 : 0;
}

void ReadBmpFile(const std::string& file_name, ImageBuffer<Bgra>& image)
{
    // The lambda's parameter types pick the overload; the bare name ReadBmp would be ambiguous as
    // a template argument. This is the strict decoder, so files that only ReadBmpAny accepts are
    // refused.
    read_file(file_name, image, [](std::istream& in, ImageBuffer<Bgra>& im) { ReadBmp(in, im); });
}

void ReadBmpFile(const std::string& file_name, Bitmap& mask)
{
    read_file(file_name, mask, [](std::istream& in, Bitmap& m) { ReadBmp(in, m); });
}

void ReadTgaFile(const std::string& file_name, ImageBuffer<Bgra>& image)
{
    read_file(file_name, image, [](std::istream& in, ImageBuffer<Bgra>& im) { ReadTga(in, im); });
}

std::uint64_t WriteBmpFile(const std::string& file_name, const ImageBuffer<Bgra>& image, bool alpha)
{
    // Capturing by reference is enough, as stream_file runs the encoder before it returns.
    return stream_file(file_name, [&](std::ostream& out) { WriteBmp(out, image, alpha); });
}

std::uint64_t WriteBmpFile(const std::string& file_name, const Bitmap& mask)
{
    return stream_file(file_name, [&](std::ostream& out) { WriteBmp(out, mask); });
}

std::uint64_t WriteTgaFile(const std::string& file_name, const ImageBuffer<Bgra>& image, bool alpha)
{
    return stream_file(file_name, [&](std::ostream& out) { WriteTga(out, image, alpha); });
}

} // namespace img

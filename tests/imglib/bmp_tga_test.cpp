/*
 * Checks the BMP and TGA readers and writers in memory, by decoding files assembled byte by byte
 * and by decoding what the writers produced. The spec structs hold header fields, which MakeBmp
 * and MakeTgaHeader turn into bytes without checking that they agree, so one changed default is
 * enough to describe a broken file. Decode and Encode wrap those bytes in string streams that
 * throw on failure, and Mismatches compares the resulting pictures. Refusals are checked by
 * exception type, code and text. A few tests go through a temporary directory instead, because the
 * functions they call take a file name.
 */
#include "imglib/bmp_tga.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <sstream>

#include "imglib/image_file.h"
#include "test_util.h"

namespace {

using img::Bgra;
using img::Bitmap;
using img::ImageBuffer;
using imgtest::Mismatches;
using imgtest::Pattern;

// Appends the low 16 bits, low byte first, as both formats store their numbers. Higher bits are
// masked off, which Put32 relies on when it passes its whole value for the lower half.
void Put16(std::string& s, std::uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// Low half first, so 0x00000122 becomes the bytes 22 01 00 00.
void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, v);
    Put16(s, v >> 16);
}

// A BMP file built field by field; data_offset 0 means "right after the
// palette", pixels empty means "as many zero bytes as the rows need".
struct BmpSpec {
    // The defaults describe a valid 4 x 2 file with 24-bit pixels: 12 bytes a row, 24 bytes of
    // pixels. The size is signed because a negative height marks a file stored top row first.
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colors_used = 0;
    std::uint32_t header_size = 40;
    std::uint16_t planes = 1;
    // Because 0 selects the computed offset, a file whose offset field really is 0 cannot be
    // described.
    std::uint32_t data_offset = 0;
    std::string palette;
    std::string pixels;
    // Set to false, it keeps an empty pixels string empty, for cases whose header promises data
    // that must not be there.
    bool auto_pixels = true;
};

// Builds the information header first, since the file header in front of it needs the sizes of the
// parts that follow. The size field counts the bytes really present, whatever the other fields
// claim.
std::string MakeBmp(const BmpSpec& s)
{
    std::string info;
    Put32(info, s.header_size);
    Put32(info, static_cast<std::uint32_t>(s.width));
    Put32(info, static_cast<std::uint32_t>(s.height));
    Put16(info, s.planes);
    Put16(info, s.bits);
    Put32(info, s.compression);
    Put32(info, 0);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.colors_used);
    Put32(info, 0);
    // Larger headers are padded with zeros to their stated size, so 124 gives 84 more bytes.
    // Absurd sizes such as 0 or 0xFFFFFFF0 are only written into the field, and the header stays
    // at 40 bytes.
    if (s.header_size > 40 && s.header_size < 1000)
        info.append(s.header_size - 40, '\0');
    std::string pixels = s.pixels;
    if (s.auto_pixels && pixels.empty()) {
        // Widened before the sign is changed, because negating INT_MIN does not fit in 32 bits.
        const std::int64_t h = s.height < 0 ? -std::int64_t(s.height) : s.height;
        // Rows are padded to whole 32-bit words: 3 pixels of 1 bit give (3 + 31) / 32 = 1 word, so
        // 4 bytes. Below, totals of 1 MB or more are not filled in, so a large size in the header
        // costs no memory here.
        const std::int64_t stride = ((std::int64_t(s.width) * s.bits + 31) / 32) * 4;
        if (stride * h < 1 << 20)
            pixels.assign(static_cast<std::size_t>(stride * h), '\0');
    }
    const std::uint32_t offset = s.data_offset ? s.data_offset
                                               : static_cast<std::uint32_t>(14 + info.size() + s.palette.size());
    std::string f = "BM";
    Put32(f, static_cast<std::uint32_t>(14 + info.size() + s.palette.size() + pixels.size()));
    Put32(f, 0);
    Put32(f, offset);
    return f + info + s.palette + pixels;
}

// The defaults describe an uncompressed 2 x 2 image with 32-bit pixels. Descriptor bit 0x20 means
// the top row comes first; with 0 the bottom row does.
struct TgaFields {
    std::uint8_t id_length = 0;
    std::uint8_t map_type = 0;
    std::uint8_t type = 2;
    std::uint16_t map_length = 0;
    std::uint8_t entry_size = 0;
    std::uint16_t width = 2;
    std::uint16_t height = 2;
    std::uint8_t depth = 32;
    std::uint8_t descriptor = 0x20;
};

// Yields exactly 18 bytes, with the descriptor last at index 17. Image ID, colour map and pixels
// are left to the caller, who appends them in that order.
std::string MakeTgaHeader(const TgaFields& s)
{
    std::string h;
    h += char(s.id_length);
    h += char(s.map_type);
    h += char(s.type);
    Put16(h, 0);
    Put16(h, s.map_length);
    h += char(s.entry_size);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, s.width);
    Put16(h, s.height);
    h += char(s.depth);
    h += char(s.descriptor);
    return h;
}

// Four bytes an entry in the order blue, green, red, reserved. The reserved byte is taken from the
// alpha field, so a test can see whether a reader carries it over.
std::string Palette(std::initializer_list<Bgra> entries)
{
    std::string p;
    for (const Bgra& e : entries) {
        p += char(e.b);
        p += char(e.g);
        p += char(e.r);
        p += char(e.a);
    }
    return p;
}

// Runs the reader that matches the image type; the tga flag has no effect for a Bitmap, which is
// read as BMP.
template <class Image>
void Decode(const std::string& bytes, Image& image, bool tga = false)
{
    std::istringstream in(bytes);
    // With these bits set, a read past the end throws std::ios_base::failure, so a test cannot
    // carry on with a half-read image.
    in.exceptions(std::ios::badbit | std::ios::failbit);
    if constexpr (std::is_same_v<Image, Bitmap>)
        img::ReadBmp(in, image);
    else if (tga)
        img::ReadTga(in, image);
    else
        img::ReadBmp(in, image);
}

std::string Encode(const ImageBuffer<Bgra>& image, bool alpha, bool tga)
{
    std::ostringstream out;
    out.exceptions(std::ios::badbit | std::ios::failbit);
    if (tga)
        img::WriteTga(out, image, alpha);
    else
        img::WriteBmp(out, image, alpha);
    return out.str();
}

// Takes the image by value, so the caller's picture keeps its alpha and only the returned copy is
// changed.
ImageBuffer<Bgra> WithAlpha(ImageBuffer<Bgra> im, std::uint8_t a)
{
    for (auto* r : im.rows)
        for (std::uint32_t x = 0; x < im.width; ++x)
            r[x].a = a;
    return im;
}

// The writers must leave out any padding the image has in memory, and the readers must restore the
// same picture from either row order.
TEST(BmpTga, RoundTripsEveryLayout)
{
    for (bool tga : {false, true})
        for (bool alpha : {false, true})
            for (bool topdown : {false, true})
                for (std::uint32_t alignment : {1u, 2u, 4u, 8u})
                    for (std::uint32_t w : {1u, 3u, 6u, 7u}) {
                        const ImageBuffer<Bgra> src = Pattern(w, 5, alignment, topdown, w * 7 + alignment);
                        const std::string bytes = Encode(src, alpha, tga);
                        // TGA rows are packed and BMP rows are padded to 4 bytes. For width 1
                        // without alpha, five rows take 15 bytes in TGA but 20 in BMP, after
                        // headers of 18 and 54 bytes.
                        const std::size_t pixels = tga ? std::size_t(w) * 5 * (alpha ? 4 : 3)
                                                       : std::size_t(((w * (alpha ? 32 : 24) + 31) / 32) * 4) * 5;
                        EXPECT_EQ(bytes.size(), (tga ? 18u : 54u) + pixels);
                        ImageBuffer<Bgra> back;
                        Decode(bytes, back, tga);
                        // A file written without alpha has nowhere to keep it, and the readers
                        // then deliver 0.
                        const ImageBuffer<Bgra> expected = alpha ? src : WithAlpha(src, 0);
                        EXPECT_EQ(Mismatches(back, expected), 0u)
                            << (tga ? "TGA" : "BMP") << " alpha " << alpha << " topdown " << topdown
                            << " alignment " << alignment << " width " << w;
                    }
}

TEST(BmpTga, OtherPixelTypesConvertAndRoundTrip)
{
    ImageBuffer<img::Bgr> rgb(5, 3, 1);
    ImageBuffer<img::Rgb555> words(5, 3, 2);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            rgb.rows[y][x] = img::Bgr{std::uint8_t(x * 40), std::uint8_t(y * 90), std::uint8_t(x + y)};
            // Each of the three values stays below 32 (at most 24, 20 and 6), so none spills into
            // its neighbour's 5 bits.
            words.rows[y][x].value = static_cast<std::uint16_t>((x * 6) | (y * 10) << 5 | (x + y) << 10);
        }
    ImageBuffer<Bgra> a, b;
    a = rgb;
    b = words;
    for (bool tga : {false, true})
        for (const ImageBuffer<Bgra>* im : {&a, &b}) {
            ImageBuffer<Bgra> back;
            Decode(Encode(*im, false, tga), back, tga);
            EXPECT_EQ(Mismatches(back, *im), 0u);
        }
}

TEST(Bmp, TwentyFourBitRowsDecodeAsTheWholeBlockConverted)
{
    // Widths with and without row padding, sizes of one and of several
    // bands of the decoder's buffer (a band is about 64 KB of file rows), a
    // row wider than a band; both orientations. The file's padding bytes
    // are not zero, and must not show.
    struct Case {
        std::int32_t width, height;
    };
    // Width 7 has 21 bytes of pixels and 3 of padding, while width 100 has 300 and none. 100 x 500
    // makes 150000 bytes, more than two bands, and a single row of width 30000 takes 90000.
    for (const Case c : {Case{1, 3}, Case{7, 5}, Case{100, 500}, Case{100, -500}, Case{30000, 3}, Case{5, -2}}) {
        BmpSpec s;
        s.width = c.width;
        s.height = c.height;
        const std::uint32_t rows = std::uint32_t(c.height < 0 ? -c.height : c.height);
        const std::size_t stride = (std::size_t(c.width) * 3 + 3) / 4 * 4;
        // A fixed start value makes the byte sequence the same on each run. The top byte of the
        // state is used, as the low bits of such a generator repeat after short periods.
        std::uint32_t state = 12345u + std::uint32_t(c.width);
        for (std::size_t i = 0; i < stride * rows; ++i) {
            state = state * 1103515245u + 12345u;
            s.pixels += char(state >> 24);
        }
        ImageBuffer<Bgra> image;
        Decode(MakeBmp(s), image);
        // The whole block read as 24-bit pixels of the file's orientation,
        // then converted.
        ImageBuffer<img::Bgr> block;
        // Orientation and an alignment of 4 are set up to match the file's row layout, so the
        // pixel bytes, padding included, can be copied in as one block.
        block.SetTopDown(c.height < 0);
        block.Resize(std::uint32_t(c.width), rows, 4);
        // Stops the test if the sizes differ, since the copy below would otherwise read past the
        // end of the pixel string.
        ASSERT_EQ(block.size, s.pixels.size());
        std::memcpy(block.block, s.pixels.data(), block.size);
        ImageBuffer<Bgra> expected;
        expected.SetTopDown(c.height < 0);
        expected.Resize(block.width, block.height, 4);
        expected = block;
        // Layout is compared separately from the pixels: Mismatches also returns 0 for images
        // whose row orders differ, as OrientationsShowTheSamePicture shows.
        EXPECT_EQ(image.topdown, expected.topdown) << c.width << "x" << c.height;
        EXPECT_EQ(image.stride, expected.stride);
        EXPECT_EQ(image.alignment, expected.alignment);
        EXPECT_EQ(Mismatches(image, expected), 0u) << c.width << "x" << c.height;
    }
}

TEST(Bmp, TopDownFileAndHeaderCheck)
{
    imgtest::TempDir dir("bmp_topdown");
    BmpSpec s;
    s.width = 1;
    s.height = -3;
    // Three rows of one pixel, each with 3 colour bytes and 1 byte of padding. The length is given
    // explicitly because the zeros would otherwise end the string early.
    s.pixels = std::string("\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00", 12);
    const std::string file = dir.file("td.bmp");
    imgtest::WriteBytes(file, MakeBmp(s));
    ImageBuffer<Bgra> im;
    img::ReadBmpFile(file, im);
    EXPECT_EQ(im.topdown, 1u);
    ASSERT_EQ(im.height, 3u);
    // The first row in the file is row 0 here, since the negative height marks a top-down file.
    // The height itself is reported as a positive 3.
    EXPECT_EQ(im.rows[0][0], (Bgra{1, 2, 3, 0}));
    EXPECT_EQ(im.rows[2][0], (Bgra{7, 8, 9, 0}));
    img::ImageInfo info;
    ASSERT_TRUE(img::BmpInfo(file, &info));
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.format, "BMP");
    EXPECT_EQ(info.bits_per_pixel, 24u);
    EXPECT_TRUE(info.uncompressed);
}

// A mask bit is set where the pixel has the lighter of the two palette colours, not where its
// index is 1. With white as entry 0, the index bits 1 0 1 therefore decode to clear, set, clear.
TEST(Bmp, MasksFollowTheLightColour)
{
    BmpSpec s;
    s.bits = 1;
    s.width = 3;
    s.height = 1;
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, and three bits of it are used.
    s.pixels = std::string("\xA0\0\0\0", 4); // pixels 1 0 1
    struct Case {
        std::string palette;
        bool first_set;
    } cases[] = {
        {Palette({{0, 0, 0, 0}, {255, 255, 255, 0}}), true},
        {Palette({{255, 255, 255, 0}, {0, 0, 0, 0}}), false},
        {Palette({{0, 0, 9, 0}, {0, 0, 0, 0}}), false},
    };
    for (const auto& c : cases) {
        s.palette = c.palette;
        Bitmap m;
        Decode(MakeBmp(s), m);
        EXPECT_EQ(m.Get(0, 0), c.first_set);
        EXPECT_EQ(m.Get(1, 0), !c.first_set);
        EXPECT_EQ(m.Get(2, 0), c.first_set);
    }
    // A mask wants one bit a pixel.
    BmpSpec eight;
    // The file is otherwise well formed, with both palette entries present, so only the depth can
    // be refused; the exception's value carries that depth.
    eight.bits = 8;
    eight.colors_used = 2;
    eight.palette = Palette({{0, 0, 0, 0}, {1, 1, 1, 0}});
    Bitmap m;
    try {
        Decode(MakeBmp(eight), m);
        FAIL();
    } catch (const img::unsupported& e) {
        EXPECT_EQ(e.code, 2u);
        EXPECT_EQ(e.value, 8u);
    }
}

TEST(Bmp, MaskRoundTrip)
{
    Bitmap m(13, 4);
    // Cleared first, so that the three pixels set next are the only ones CountSet can find.
    m.Fill(false);
    m.Set(0, 0, true);
    // The last column of the last row. A row of 13 bits fills one byte and part of a second, so
    // this pixel lies in the partly used byte.
    m.Set(12, 3, true);
    m.Set(5, 2, true);
    std::ostringstream out;
    img::WriteBmp(out, m);
    // 62 is 14 + 40 bytes of headers plus two palette entries of 4 bytes. The 13 bits of a row are
    // padded to 4 bytes, for 4 rows.
    EXPECT_EQ(out.str().size(), 62u + 4u * 4u);
    Bitmap back;
    Decode(out.str(), back);
    EXPECT_EQ(back.CountSet(), 3u);
    EXPECT_TRUE(back.Get(12, 3));
    EXPECT_TRUE(back.Get(5, 2));
}

TEST(Bmp, PalettesAndIndices)
{
    // 8 bits, colours used 0: 256 entries read; the reserved byte is alpha.
    BmpSpec s;
    s.bits = 8;
    s.width = 2;
    s.height = 1;
    std::string pal;
    // Entry i is blue i, red 255 - i and alpha i / 2, so a decoded colour tells which index was
    // used: pixel 0xC8 is 200 and must give 200, 0, 55, 100.
    for (int i = 0; i < 256; ++i)
        pal += Palette({{std::uint8_t(i), 0, std::uint8_t(255 - i), std::uint8_t(i / 2)}});
    s.palette = pal;
    s.pixels = std::string("\xC8\xFF\0\0", 4);
    ImageBuffer<Bgra> im;
    Decode(MakeBmp(s), im);
    EXPECT_EQ(im.rows[0][0], (Bgra{200, 0, 55, 100}));
    EXPECT_EQ(im.rows[0][1], (Bgra{255, 0, 0, 127}));

    // Index 200 with 16 colours: img::bad code 1, value 200.
    s.colors_used = 16;
    // 16 entries of 4 bytes, so the palette is complete and only the pixel's index is out of
    // range.
    s.palette = pal.substr(0, 64);
    try {
        Decode(MakeBmp(s), im);
        FAIL();
    } catch (const img::bad& e) {
        EXPECT_EQ(e.code, 1u);
        EXPECT_EQ(e.value, 200u);
    }

    // A V5 header: the palette starts after its 124 bytes.
    BmpSpec v5;
    v5.header_size = 124;
    v5.bits = 1;
    v5.width = 2;
    v5.height = 1;
    v5.palette = Palette({{10, 20, 30, 0}, {40, 50, 60, 0}});
    // 0x40 is 0100 0000, so the first pixel uses entry 0 and the second entry 1. A reader that
    // looked for the palette straight after 40 header bytes would find the zero padding instead.
    v5.pixels = std::string("\x40\0\0\0", 4);
    Decode(MakeBmp(v5), im);
    EXPECT_EQ(im.rows[0][0], (Bgra{10, 20, 30, 0}));
    EXPECT_EQ(im.rows[0][1], (Bgra{40, 50, 60, 0}));
}

// ReadBmp and BmpInfo both turn down 16-bit files, while ReadBmpAny accepts them and expands 5-bit
// channels to the full range: 31 becomes 255, and alpha is set to 255.
TEST(Bmp, SixteenBitsRefusedHereReadByTheWideDecoder)
{
    imgtest::TempDir dir("bmp16");
    BmpSpec s;
    s.bits = 16;
    s.width = 2;
    s.height = 1;
    // Two little-endian words, 0x001F and 0x7C00. Together they fill 4 bytes, so the row needs no
    // padding.
    s.pixels = std::string("\x1F\x00\x00\x7C", 4); // blue, red in 5-5-5
    const std::string bytes = MakeBmp(s);
    ImageBuffer<Bgra> im;
    try {
        Decode(bytes, im);
        FAIL();
    } catch (const img::unsupported& e) {
        EXPECT_EQ(e.code, 2u);
        EXPECT_EQ(e.value, 16u);
        EXPECT_STREQ(img::unsupported(2, 16).what(), "unsupported image file format mode: ");
    }
    imgtest::WriteBytes(dir.file("a.bmp"), bytes);
    EXPECT_FALSE(img::BmpInfo(dir.file("a.bmp"), nullptr));
    std::istringstream in(bytes);
    img::ReadBmpAny(in, im);
    EXPECT_EQ(im.rows[0][0], (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(im.rows[0][1], (Bgra{0, 0, 255, 255}));
}

// In memory a row of 5 pixels takes 20 bytes rounded up to 24 by the alignment of 8. The file must
// hold 20 a row, without those 4 extra bytes.
TEST(Bmp, OddWideAlignedImageWritesExactRows)
{
    const ImageBuffer<Bgra> src = Pattern(5, 3, 8, true);
    EXPECT_EQ(src.stride, 24u);
    const std::string bytes = Encode(src, true, false);
    EXPECT_EQ(bytes.size(), 54u + 5u * 4u * 3u);
}

TEST(Tga, RunLengthPacketsCrossRowsAndStopAtTheEnd)
{
    // 3 x 2, bottom origin: one run of 4 across the first row end, then a raw
    // packet of 128 values of which only 2 are needed.
    TgaFields t;
    t.type = 10;
    t.width = 3;
    t.height = 2;
    t.depth = 24;
    t.descriptor = 0;
    std::string f = MakeTgaHeader(t);
    // The high bit marks a run, and the low 7 bits hold the count less one: 0x83 is a run of 4,
    // while 0x7F is a raw packet of 128.
    f += char(0x83);
    f += "\x01\x02\x03";
    f += char(0x7F);
    for (int i = 0; i < 128; ++i)
        f += std::string{char(10 + i), char(20 + i), char(30 + i)};
    ImageBuffer<Bgra> im;
    Decode(f, im, true);
    // The run-length decoder delivers a top-down image even from a bottom-origin file, so the
    // first row of the file ends up as rows[1].
    EXPECT_EQ(im.topdown, 1u);
    // File order is bottom row first.
    EXPECT_EQ(im.rows[1][0], (Bgra{1, 2, 3, 0}));
    EXPECT_EQ(im.rows[1][2], (Bgra{1, 2, 3, 0}));
    // The fourth pixel of the run, which has gone on into the next file row. The raw packet then
    // supplies the two pixels still needed out of 6, and its other 126 are ignored.
    EXPECT_EQ(im.rows[0][0], (Bgra{1, 2, 3, 0}));
    EXPECT_EQ(im.rows[0][1], (Bgra{10, 20, 30, 0}));
    EXPECT_EQ(im.rows[0][2], (Bgra{11, 21, 31, 0}));

    // A raw packet of 128 values crossing row ends in a 50-wide image.
    TgaFields wide;
    wide.type = 10;
    wide.width = 50;
    wide.height = 3;
    wide.depth = 32;
    wide.descriptor = 0x20;
    std::string g = MakeTgaHeader(wide);
    g += char(0x7F);
    for (int i = 0; i < 128; ++i)
        g += std::string{char(i), char(i), char(i), char(i)};
    g += char(0x95); // run of 22
    g += std::string("\x09\x08\x07\x06", 4);
    Decode(g, im, true);
    // Raw pixel i has the value i. Pixel 50 starts row 1, and pixel 127 falls at 2 * 50 + 27. The
    // run of 22 fills the rest, columns 28 to 49, as 128 + 22 = 150 pixels in all.
    EXPECT_EQ(im.rows[1][0], (Bgra{50, 50, 50, 50}));
    EXPECT_EQ(im.rows[2][27], (Bgra{127, 127, 127, 127}));
    EXPECT_EQ(im.rows[2][28], (Bgra{9, 8, 7, 6}));
    EXPECT_EQ(im.rows[2][49], (Bgra{9, 8, 7, 6}));
}

TEST(Tga, OrientationsShowTheSamePicture)
{
    const ImageBuffer<Bgra> src = Pattern(4, 3, 4, true);
    // Uncompressed bottom origin keeps the bottom-up flag.
    ImageBuffer<Bgra> bottom_src;
    // Set before the assignment, which copies the picture but keeps the target's row order. The
    // raw file made from it is then stored bottom row first.
    bottom_src.SetTopDown(false);
    bottom_src = src;
    ImageBuffer<Bgra> raw;
    Decode(Encode(bottom_src, true, true), raw, true);
    EXPECT_EQ(raw.topdown, 0u);
    EXPECT_EQ(Mismatches(raw, src), 0u);

    // The same picture as a bottom-origin RLE file (every pixel raw).
    TgaFields t;
    t.type = 10;
    t.width = 4;
    t.height = 3;
    t.depth = 32;
    t.descriptor = 0;
    std::string f = MakeTgaHeader(t);
    // Counts 2, 1, 0: the test comes before the decrement, so the unsigned counter ends the loop
    // at 0. The bottom row has to go first because the descriptor is 0.
    for (std::uint32_t y = 3; y-- > 0;) {
        // A raw packet of 3 + 1 = 4 pixels, exactly one row.
        f += char(3);
        for (std::uint32_t x = 0; x < 4; ++x) {
            const Bgra p = src.rows[y][x];
            f += std::string{char(p.b), char(p.g), char(p.r), char(p.a)};
        }
    }
    ImageBuffer<Bgra> rle;
    Decode(f, rle, true);
    EXPECT_EQ(rle.topdown, 1u);
    EXPECT_EQ(Mismatches(rle, src), 0u);
}

TEST(Tga, ColourMapsAndRefusals)
{
    // A 32-bit colour map of 2 entries: 8 bytes before the pixel data.
    TgaFields t;
    t.map_type = 1;
    t.type = 1;
    t.map_length = 2;
    t.entry_size = 32;
    t.width = 2;
    t.height = 1;
    t.depth = 8;
    std::string f = MakeTgaHeader(t) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string("\x01\x00", 2);
    ImageBuffer<Bgra> im;
    Decode(f, im, true);
    // Index 1 comes first in the pixel data, so the second map entry does too. The entries' fourth
    // bytes, 8 and 4, are not taken over as alpha.
    EXPECT_EQ(im.rows[0][0], (Bgra{5, 6, 7, 0}));
    EXPECT_EQ(im.rows[0][1], (Bgra{1, 2, 3, 0}));

    // 16-bit entries and 16-bit indices.
    TgaFields w16 = t;
    w16.entry_size = 16;
    w16.depth = 16;
    std::string g = MakeTgaHeader(w16);
    // Entry 0 is pure blue and entry 1 pure red in 5-5-5. The two words after them are the indices
    // 1 and 0, so red comes out first.
    Put16(g, 31);
    Put16(g, 31 << 10);
    Put16(g, 1);
    Put16(g, 0);
    Decode(g, im, true);
    EXPECT_EQ(im.rows[0][0], (Bgra{0, 0, 255, 0}));
    EXPECT_EQ(im.rows[0][1], (Bgra{255, 0, 0, 0}));

    // Pairs a header with the exception type and code it must raise: unsupported for a layout the
    // reader does not handle, bad for fields that contradict each other.
    struct Case {
        TgaFields fields;
        bool is_unsupported;
        std::uint32_t code;
    };
    TgaFields eight;
    eight.depth = 8;
    TgaFields interleaved;
    interleaved.descriptor = 0x40;
    TgaFields type0;
    type0.type = 0;
    TgaFields type12;
    type12.type = 12;
    TgaFields mapped24;
    mapped24.map_type = 1;
    mapped24.depth = 24;
    for (const Case& c : {Case{eight, true, 6}, Case{interleaved, true, 3}, Case{type0, true, 0},
                          Case{type12, true, 0}, Case{mapped24, false, 0}}) {
        // 64 bytes are more than these 2 x 2 images need, so a refusal must come from the header
        // and not from missing data.
        const std::string bytes = MakeTgaHeader(c.fields) + std::string(64, '\0');
        try {
            Decode(bytes, im, true);
            ADD_FAILURE() << "accepted";
        } catch (const img::unsupported& e) {
            EXPECT_TRUE(c.is_unsupported);
            EXPECT_EQ(e.code, c.code);
        } catch (const img::bad& e) {
            EXPECT_FALSE(c.is_unsupported);
            EXPECT_EQ(e.code, c.code);
        }
    }
}

TEST(Tga, WrittenFileLayout)
{
    const ImageBuffer<Bgra> src = Pattern(640, 480, 4, true);
    const std::string bytes = Encode(src, true, true);
    EXPECT_EQ(bytes.size(), 18u + 640u * 480u * 4u);
    // The descriptor byte follows the image's row order: 0x20 for top-down and 0 for bottom-up.
    EXPECT_EQ(static_cast<unsigned char>(bytes[17]), 0x20);
    ImageBuffer<Bgra> bottom;
    bottom.SetTopDown(false);
    bottom.Resize(2, 2, 4);
    EXPECT_EQ(Encode(bottom, false, true)[17], 0);
    // Width is a 16-bit field in TGA, so 70000 cannot be stored; the writer must refuse it rather
    // than write 70000 - 65536 = 4464.
    EXPECT_THROW(Encode(ImageBuffer<Bgra>(70000, 1), true, true), img::io_error);
}

TEST(BmpTga, FormatOfName)
{
    EXPECT_EQ(img::FormatOfName("a.bmp"), 1);
    // The extension is matched without regard to case. 1 stands for BMP, 2 for TGA and 0 for
    // neither.
    EXPECT_EQ(img::FormatOfName("X.TgA"), 2);
    EXPECT_EQ(img::FormatOfName(".bm"), 0);
    EXPECT_EQ(img::FormatOfName("frame.dat"), 0);
}

// Headers that lie: every one must end in an img::io_error, never a crash,
// an overflow or a huge allocation; data that ends early ends in the
// stream's own failure, naming what it ended in.
TEST(BmpTga, HostileHeadersGiveCleanErrors)
{
    // Maps the cases that must end in a stream failure to the part of the file named in its text.
    // Keys have to match the case names below exactly; a case not listed here must raise
    // img::io_error instead.
    const std::map<std::string, std::string> cut_short = {
        {"truncated pixel data", "pixel data"},  {"truncated header", "BMP headers"},
        {"empty file", "BMP headers"},           {"V5 header cut short", "information header"},
        {"colour map beyond the file", "colour map"}, {"RLE truncated", "pixel data"},
        {"ID beyond the file", "image ID"},      {"short header", "TGA header"},
        {"data offset beyond the file", "pixel data"}, {"cut inside the palette", "palette"},
    };
    auto check_failure = [&](const std::string& name, const std::ios_base::failure& e) {
        const auto it = cut_short.find(name);
        if (it == cut_short.end()) {
            ADD_FAILURE() << name << ": " << e.what();
            return;
        }
        EXPECT_EQ(std::string(e.what()), "file ends inside the " + it->second) << name;
    };
    struct Hostile {
        std::string name;
        std::string bytes;
    };
    auto put = [](std::vector<Hostile>& v, std::string name, std::string bytes) {
        v.push_back(Hostile{std::move(name), std::move(bytes)});
    };
    std::vector<Hostile> bmp;
    bmp.reserve(32);
    auto add = [&](const char* name, const BmpSpec& s) { put(bmp, name, MakeBmp(s)); };
    BmpSpec s;
    s.width = 65535;
    s.height = 65535;
    s.auto_pixels = false;
    add("65535 x 65535 in a few bytes", s);
    // Resetting to the defaults before each case leaves just the fields set here out of order, so
    // one fault cannot hide another.
    s = {};
    s.height = INT_MIN;
    s.auto_pixels = false;
    add("INT_MIN height", s);
    s = {};
    s.width = 0;
    add("zero width", s);
    s = {};
    s.height = 0;
    add("zero height", s);
    s = {};
    // At 3 bytes a pixel such a row is about 6 GB, which overflows 32-bit arithmetic.
    s.width = 0x7FFFFFFF;
    s.height = 1;
    s.auto_pixels = false;
    add("width above the cap", s);
    s = {};
    s.planes = 3;
    add("three planes", s);
    s = {};
    s.header_size = 0;
    add("header size 0", s);
    s = {};
    s.header_size = 0xFFFFFFF0u;
    add("header size 4G", s);
    s = {};
    s.bits = 8;
    s.colors_used = 300;
    // All 300 entries are present, so the refusal has to come from the count, which is more than
    // 8-bit indices can address, and not from the file's end.
    s.palette = std::string(1200, '\0');
    add("palette of 300", s);
    s = {};
    s.bits = 8;
    s.colors_used = 0xFFFFFFFFu;
    add("palette of 4G", s);
    s = {};
    s.bits = 8;
    // 0 colours means 256 entries, or 1024 bytes, but the 16 palette bytes put the pixel data at
    // offset 70, inside that range.
    s.colors_used = 0;
    s.palette = std::string(16, '\0');
    add("palette overlapping the data", s);
    s = {};
    // One bit a pixel, so that the mask decoder does not refuse the depth and also gets as far as
    // the missing pixel data. The two other cut-short cases below that carry a palette use it for
    // the same reason.
    s.bits = 1;
    s.palette = std::string(8, '\0');
    s.data_offset = 0xFFFFFF00u;
    add("data offset beyond the file", s);
    s = {};
    s.data_offset = 20;
    add("data offset inside the headers", s);
    s = {};
    // The header calls for 1000 rows of 128 bytes, and 100 bytes follow.
    s.width = 1000;
    s.height = 1000;
    s.bits = 1;
    s.palette = std::string(8, '\0');
    s.pixels = std::string(100, '\0');
    s.auto_pixels = false;
    add("truncated pixel data", s);
    s = {};
    s.bits = 1;
    s.palette = std::string(8, '\0');
    // Ends after both headers and the first of the two palette entries.
    put(bmp, "cut inside the palette", MakeBmp(s).substr(0, 14 + 40 + 4));
    put(bmp, "truncated header", MakeBmp(BmpSpec{}).substr(0, 30));
    put(bmp, "empty file", std::string());
    // 80 of 138 header bytes remain. The depth is the default 24, so the mask decoder has to
    // notice the cut header before it objects to the depth.
    put(bmp, "V5 header cut short", MakeBmp([] {
                         BmpSpec v;
                         v.header_size = 124;
                         return v;
                     }()).substr(0, 80));

    for (const auto& [name, bytes] : bmp) {
        // Each file goes through the colour, the wide and the mask decoder, with a fresh stream
        // and fresh images so that no state carries over.
        for (int decoder = 0; decoder < 3; ++decoder) {
            try {
                std::istringstream in(bytes);
                in.exceptions(std::ios::badbit | std::ios::failbit);
                ImageBuffer<Bgra> im;
                Bitmap mask;
                if (decoder == 0)
                    img::ReadBmp(in, im);
                else if (decoder == 1)
                    img::ReadBmpAny(in, im);
                else
                    img::ReadBmp(in, mask);
                ADD_FAILURE() << name << " accepted by decoder " << decoder;
            } catch (const img::io_error& e) {
                EXPECT_NE(std::string(e.what()), "") << name;
                // An io_error is wrong for a case listed in cut_short: there the data simply ends,
                // and the stream's failure must reach the caller.
                EXPECT_EQ(cut_short.count(name), 0u) << name << " decoder " << decoder << ": " << e.what();
            } catch (const std::ios_base::failure& e) {
                check_failure(name, e);
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
            }
        }
    }

    std::vector<Hostile> tga;
    tga.reserve(32);
    TgaFields t;
    t.type = 10;
    t.width = 65535;
    t.height = 65535;
    // Not listed in cut_short, so the size must be refused with an io_error before the decoder
    // runs out of packets.
    put(tga, "RLE 65535 x 65535 in a few bytes", MakeTgaHeader(t) + std::string(40, '\x7F'));
    t.type = 2;
    put(tga, "raw 65535 x 65535 in a few bytes", MakeTgaHeader(t) + std::string(40, '\0'));
    t = {};
    t.type = 10;
    t.width = 0;
    t.height = 5;
    // 0x80 is a run of one pixel, but a row of width 0 has no place for it, so the size must be
    // refused before any packet is decoded.
    put(tga, "RLE with zero width", MakeTgaHeader(t) + std::string(40, '\x80'));
    t.type = 2;
    put(tga, "raw with zero width", MakeTgaHeader(t));
    t = {};
    t.height = 0;
    put(tga, "zero height", MakeTgaHeader(t));
    t = {};
    t.map_type = 1;
    t.type = 1;
    t.depth = 8;
    // The map would take 65535 * 4 = 262140 bytes, and 10 are there.
    t.map_length = 65535;
    t.entry_size = 32;
    put(tga, "colour map beyond the file", MakeTgaHeader(t) + std::string(10, '\0'));
    // The other fields stay as they are: the 8 zero bytes are now a complete map of 2 entries, and
    // the first pixel's index 5 lies beyond it.
    t.map_length = 2;
    tga.emplace_back("index beyond the colour map",
                     MakeTgaHeader(t) + std::string(8, '\0') + std::string("\x05\x00\x00\x01", 4));
    t = {};
    t.type = 9;
    t.map_type = 1;
    t.map_length = 1;
    t.entry_size = 24;
    t.depth = 8;
    // A map of one 3-byte entry, then a run of 4 pixels that all use index 7.
    put(tga, "RLE run index beyond the map", MakeTgaHeader(t) + std::string(3, '\0') + "\x83\x07");
    t = {};
    t.type = 10;
    t.width = 200;
    t.height = 200;
    // Each 0x7F starts a raw packet of 128 pixels, 513 bytes with its header. The first is
    // complete; the second has 486 of its 512 pixel bytes.
    put(tga, "RLE truncated", MakeTgaHeader(t) + std::string(1000, '\x7F'));
    t = {};
    t.id_length = 255;
    put(tga, "ID beyond the file", MakeTgaHeader(t) + std::string(20, '\0'));
    put(tga, "short header", MakeTgaHeader(TgaFields{}).substr(0, 10));

    for (const auto& [name, bytes] : tga) {
        try {
            std::istringstream in(bytes);
            in.exceptions(std::ios::badbit | std::ios::failbit);
            ImageBuffer<Bgra> im;
            img::ReadTga(in, im);
            ADD_FAILURE() << name << " accepted";
        } catch (const img::io_error& e) {
            EXPECT_NE(std::string(e.what()), "") << name;
            EXPECT_EQ(cut_short.count(name), 0u) << name << ": " << e.what();
        } catch (const std::ios_base::failure& e) {
            check_failure(name, e);
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
}

TEST(BmpTga, ErrorTexts)
{
    // Without a file name or detail the text is just the prefix, including its trailing blank.
    EXPECT_STREQ(img::bad(1, 3).what(), "corrupt image file format: ");
    const img::bad b(img::bad_palette, 300, "palette of 300 colours", "x.bmp");
    EXPECT_STREQ(b.what(), "corrupt image file format: x.bmp (palette of 300 colours)");
    // Raised by a decoder, without a file name: the detail follows the
    // text's own blank, never a second one.
    BmpSpec s;
    std::string bytes = MakeBmp(s);
    bytes[0] = 'X';
    ImageBuffer<Bgra> im;
    try {
        std::istringstream in(bytes);
        // This stream does not have exceptions switched on, unlike those made by Decode, so what
        // is caught here is raised by the reader itself.
        img::ReadBmp(in, im);
        ADD_FAILURE() << "accepted";
    } catch (const img::unsupported& e) {
        EXPECT_STREQ(e.what(), "unsupported image file format mode: (not a BMP file)");
    }
    s.bits = 8;
    s.colors_used = 300;
    s.palette = std::string(1200, '\0');
    try {
        std::istringstream in(MakeBmp(s));
        img::ReadBmp(in, im);
        ADD_FAILURE() << "accepted";
    } catch (const img::bad& e) {
        EXPECT_STREQ(e.what(), "corrupt image file format: (palette of 300 colours)");
    }
}

} // namespace

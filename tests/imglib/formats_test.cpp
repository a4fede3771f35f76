// The general handler's formats: round trips, files written by another tool
// (Pillow), masks in PNG streams, and hostile files.

#include "imglib/gdiplus.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include <zlib.h>

#include "imglib/image_file.h"
#include "test_util.h"

namespace {

using img::Bgra;
using img::Bitmap;
using img::ImageBuffer;
using imgtest::Mismatches;
using imgtest::Pattern;

std::string Encode(const ImageBuffer<Bgra>& im, int format, bool alpha)
{
    std::ostringstream out;
    out.exceptions(std::ios::badbit | std::ios::failbit);
    img::gdiplus_write(out, im, format, alpha);
    return out.str();
}

ImageBuffer<Bgra> Decode(const std::string& bytes, bool* alpha = nullptr, bool topdown = true)
{
    std::istringstream in(bytes);
    in.exceptions(std::ios::badbit | std::ios::failbit);
    ImageBuffer<Bgra> im;
    im.SetTopDown(topdown);
    img::gdiplus_read(in, im, alpha);
    return im;
}

ImageBuffer<Bgra> Opaque(ImageBuffer<Bgra> im)
{
    for (auto* r : im.rows)
        for (std::uint32_t x = 0; x < im.width; ++x)
            r[x].a = 255;
    return im;
}

// A picture of few colours (GIF keeps it exactly), some of them transparent.
ImageBuffer<Bgra> FewColours(std::uint32_t w, std::uint32_t h, std::uint32_t alignment, bool topdown)
{
    ImageBuffer<Bgra> im;
    im.SetTopDown(topdown);
    im.Resize(w, h, alignment);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned k = (x * 7 + y * 3) % 40;
            im.rows[y][x] = Bgra{std::uint8_t(k * 6), std::uint8_t(255 - k), std::uint8_t(k * k % 256), 255};
        }
    return im;
}

TEST(Formats, LosslessRoundTripsInEveryLayout)
{
    struct Case {
        int format;
        bool alpha;
    } cases[] = {{4, true}, {4, false}, {3, true}, {3, false}, {0, true}, {0, false}};
    for (const auto& c : cases)
        for (bool topdown : {true, false})
            for (std::uint32_t alignment : {1u, 4u, 8u})
                for (std::uint32_t w : {1u, 5u, 33u}) {
                    const ImageBuffer<Bgra> src = Pattern(w, 4, alignment, topdown, w + alignment);
                    bool has_alpha = !c.alpha;
                    for (bool read_topdown : {true, false}) {
                        const ImageBuffer<Bgra> back = Decode(Encode(src, c.format, c.alpha), &has_alpha, read_topdown);
                        EXPECT_EQ(Mismatches(back, c.alpha ? src : Opaque(src)), 0u)
                            << "format " << c.format << " alpha " << c.alpha << " topdown " << topdown
                            << " alignment " << alignment << " width " << w;
                        if (c.format != 0) {
                            EXPECT_EQ(has_alpha, c.alpha);
                        }
                    }
                }
}

TEST(Formats, GifFirstFrameAndTransparency)
{
    for (bool topdown : {true, false})
        for (std::uint32_t alignment : {1u, 4u}) {
            ImageBuffer<Bgra> src = FewColours(21, 9, alignment, topdown);
            bool alpha = true;
            EXPECT_EQ(Mismatches(Decode(Encode(src, 2, false), &alpha), src), 0u);
            EXPECT_FALSE(alpha);
            src.rows[2][3].a = 0;
            src.rows[8][20].a = 10;
            const ImageBuffer<Bgra> back = Decode(Encode(src, 2, true), &alpha);
            EXPECT_TRUE(alpha);
            EXPECT_EQ(back.rows[2][3].a, 0);
            EXPECT_EQ(back.rows[8][20].a, 0);
            EXPECT_EQ(back.rows[0][0], src.rows[0][0]);
            ImageBuffer<Bgra> expected = src;
            expected.rows[2][3] = back.rows[2][3];
            expected.rows[8][20] = back.rows[8][20];
            EXPECT_EQ(Mismatches(back, expected), 0u);
        }
    // More colours than a palette holds: close, not exact.
    const ImageBuffer<Bgra> many = imgtest::Smooth(64, 64);
    EXPECT_EQ(Mismatches(Decode(Encode(many, 2, false)), many, 40), 0u);
}

TEST(Formats, GifInfoReportsSizeAndAlpha)
{
    imgtest::TempDir dir("gif_info");
    img::DefaultWriter writer;
    img::DefaultReader reader;
    ImageBuffer<Bgra> small = FewColours(3, 2, 4, true);
    writer.Write(dir.file("a.gif"), "gif", small, false);
    small.rows[1][2].a = 0;
    writer.Write(dir.file("b.gif"), "GIF", small, true);
    img::ImageInfo info;
    ASSERT_TRUE(reader.Info(dir.file("a.gif"), &info));
    EXPECT_EQ(info.format, "???");
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.bits_per_pixel, 24u);
    EXPECT_FALSE(info.uncompressed);
    ASSERT_TRUE(reader.Info(dir.file("b.gif"), &info));
    EXPECT_EQ(info.bits_per_pixel, 32u);
}

TEST(Formats, JpegIsCloseAndReadsOpaque)
{
    const ImageBuffer<Bgra> src = imgtest::Smooth(48, 32);
    for (bool alpha : {false, true}) {
        bool has_alpha = true;
        const ImageBuffer<Bgra> back = Decode(Encode(src, 1, alpha), &has_alpha);
        EXPECT_FALSE(has_alpha);
        EXPECT_EQ(Mismatches(back, src, 12), 0u);
        EXPECT_EQ(back.rows[10][10].a, 255);
    }
}

// --- files written by Pillow --------------------------------------------------

class Pillow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new imgtest::TempDir("pillow");
        const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        const std::string cmd = python + " " + SV_SOURCE_DIR + "/tests/imglib/make_fixtures.py " +
                                dir_->path().string() + " >/dev/null 2>&1";
        made_ = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!made_)
            GTEST_SKIP() << "Pillow is not available";
    }
    // The pixels Pillow reads from the file.
    static ImageBuffer<Bgra> Expected(const std::string& name)
    {
        const std::string raw = imgtest::ReadBytes(dir_->file(name + ".rgba"));
        std::uint32_t w = 0, h = 0;
        std::memcpy(&w, raw.data(), 4);
        std::memcpy(&h, raw.data() + 4, 4);
        ImageBuffer<Bgra> im(w, h, 4);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + 8;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x, p += 4)
                im.rows[y][x] = Bgra{p[2], p[1], p[0], p[3]};
        return im;
    }
    static std::string File(const std::string& name) { return dir_->file(name); }

    static imgtest::TempDir* dir_;
    static bool made_;
};

imgtest::TempDir* Pillow::dir_ = nullptr;
bool Pillow::made_ = false;

TEST_F(Pillow, FilesDecodeToThePixelsPillowReads)
{
        // same: as Pillow; zero: alpha 0 (BMP and TGA without alpha); palette:
    // the palette entry's reserved byte, which Pillow ignores.
    enum Alpha { same, zero, palette };
    struct Case {
        const char* name;
        Alpha alpha;
    } cases[] = {
        {"rgb.png", same},        {"rgba.png", same},      {"grey.png", same},      {"greyalpha.png", same},
        {"palette.png", same},    {"palette_trns.png", same}, {"interlaced.png", same}, {"bits.png", same},
        {"photo.jpg", same},      {"grey.jpg", same},      {"progressive.jpg", same}, {"frame.gif", same},
        {"frame_trns.gif", same}, {"rgb.tif", same},       {"rgba.tif", same},      {"lzw.tif", same},
        {"deflate.tif", same},    {"grey.tif", same},      {"palette.tif", same},   {"rgb.bmp", zero},
        {"palette.bmp", palette}, {"grey.bmp", palette},   {"bits.bmp", palette},      {"rgb.tga", zero},
        {"rgba.tga", same},       {"rle.tga", same},       {"rle_rgb.tga", zero},   {"palette.tga", zero},
    };
    img::DefaultReader reader;
    for (const auto& c : cases) {
        ImageBuffer<Bgra> expected = Expected(c.name);
        if (c.alpha == zero)
            for (auto* r : expected.rows)
                for (std::uint32_t x = 0; x < expected.width; ++x)
                    r[x].a = 0;
        ImageBuffer<Bgra> got;
        try {
            reader.Read(File(c.name), got);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(Mismatches(got, expected, 0, c.alpha != palette), 0u) << c.name;
    }
}

TEST_F(Pillow, SixteenBitPngKeepsTheHighByte)
{
    img::DefaultReader reader;
    ImageBuffer<Bgra> deep, grey;
    reader.Read(File("deep.png"), deep);
    reader.Read(File("grey.png"), grey);
    EXPECT_EQ(Mismatches(deep, grey), 0u);
}

TEST_F(Pillow, OneBitPngIsAMask)
{
    std::ifstream in(File("bits.png"), std::ios::binary);
    Bitmap mask;
    img::ReadMask(in, mask);
    const ImageBuffer<Bgra> expected = Expected("bits.png");
    ASSERT_EQ(mask.width, expected.width);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < mask.height; ++y)
        for (std::uint32_t x = 0; x < mask.width; ++x)
            wrong += mask.Get(x, y) != (expected.rows[y][x].r == 255);
    EXPECT_EQ(wrong, 0u);
}

// --- masks -------------------------------------------------------------------

TEST(Formats, MasksRoundTripThroughPngStreams)
{
    for (bool topdown : {true, false})
        for (std::uint32_t w : {1u, 8u, 9u, 30u}) {
            Bitmap m;
            m.SetTopDown(topdown);
            m.Resize(w, 5, 1);
            m.Fill(false);
            for (std::uint32_t y = 0; y < 5; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    m.Set(x, y, (x * 3 + y) % 4 == 0);
            for (int format : {4, 0, 3}) {
                std::stringstream s;
                img::WriteMask(s, m, format);
                Bitmap back;
                bool alpha = true;
                img::ReadMask(s, back, &alpha);
                EXPECT_FALSE(alpha);
                ASSERT_EQ(back.width, w);
                std::size_t wrong = 0;
                for (std::uint32_t y = 0; y < 5; ++y)
                    for (std::uint32_t x = 0; x < w; ++x)
                        wrong += back.Get(x, y) != m.Get(x, y);
                EXPECT_EQ(wrong, 0u) << "format " << format << " width " << w << " topdown " << topdown;
                EXPECT_EQ(back.CountSet(), m.CountSet());
            }
        }
}

// --- hostile files --------------------------------------------------------------

std::uint32_t Crc32(const std::string& s)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void Be32(std::string& s, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
}

std::string Chunk(const std::string& type, const std::string& data)
{
    std::string c;
    Be32(c, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    c += body;
    Be32(c, Crc32(body));
    return c;
}

std::string Png(std::uint32_t w, std::uint32_t h, const std::string& idat)
{
    std::string ihdr;
    Be32(ihdr, w);
    Be32(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", idat) + Chunk("IEND", "");
}

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// A progressive 8 x 8 grey JPEG of `scans` DC scans, each a single block
// whose difference is 0 (the one-bit code 0, padded with ones).
std::string ProgressiveJpeg(int scans)
{
    std::string j("\xFF\xD8", 2);
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += std::string("\xFF\xC2\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    for (int i = 0; i < scans; ++i)
        j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00\x7F", 11);
    return j + std::string("\xFF\xD9", 2);
}

// A little-endian TIFF of one directory, the entries (tag, type, count,
// value) in order.
std::string Tiff(const std::vector<std::array<std::uint32_t, 4>>& entries)
{
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string t = std::string("II*\0", 4) + le32(8) + Le16(static_cast<unsigned>(entries.size()));
    for (const auto& e : entries)
        t += Le16(e[0]) + Le16(e[1]) + le32(e[2]) + (e[1] == 3 ? Le16(e[3]) + Le16(0) : le32(e[3]));
    return t + le32(0);
}

TEST(Formats, HostileFilesGiveCleanErrors)
{
    const std::string good_png = Encode(Pattern(20, 20), 4, true);
    const std::string good_jpeg = Encode(imgtest::Smooth(40, 40), 1, false);
    const std::string good_gif = Encode(FewColours(20, 20, 4, true), 2, false);
    const std::string good_tiff = Encode(Pattern(20, 20), 3, true);

    std::string jpeg_huge = good_jpeg;
    // Patch the frame header's height and width to 65535 x 65535.
    const std::size_t sof = jpeg_huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg_huge[sof + 5] = jpeg_huge[sof + 6] = jpeg_huge[sof + 7] = jpeg_huge[sof + 8] = '\xFF';

    std::string gif_huge = "GIF89a" + Le16(65535) + Le16(65535) + std::string("\x80\x00\x00", 3) +
                           std::string(6, '\0') + "," + Le16(0) + Le16(0) + Le16(65535) + Le16(65535) +
                           std::string("\x00\x02\x02\x4C\x01\x00;", 7);
    std::string gif_frame_huge = "GIF89a" + Le16(2) + Le16(2) + std::string("\x80\x00\x00", 3) +
                                 std::string(6, '\0') + "," + Le16(0) + Le16(0) + Le16(65535) + Le16(65535) +
                                 std::string("\x00\x02\x02\x4C\x01\x00;", 7);

    std::string tiff_huge = "II*";
    tiff_huge += '\0';
    tiff_huge += std::string("\x08\x00\x00\x00", 4);
    tiff_huge += Le16(4);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        tiff_huge += Le16(tag) + Le16(type);
        tiff_huge += std::string{char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
        tiff_huge += std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    };
    entry(256, 4, 1, 0x7FFFFFFF); // width
    entry(257, 4, 1, 0x7FFFFFFF); // height
    entry(273, 4, 1, 0xFFFFFF00); // strip offset past the end
    entry(279, 4, 1, 0xFFFFFFF0); // strip byte count
    tiff_huge += std::string(4, '\0');

    std::string tiff_bad_ifd = good_tiff;
    tiff_bad_ifd[4] = tiff_bad_ifd[5] = tiff_bad_ifd[6] = '\xFF';

    // A picture of 10000 x 10000 uncompressed bytes in a file of a hundred.
    const std::string tiff_uncompressed_huge = Tiff({{256, 3, 1, 10000}, {257, 3, 1, 10000}, {258, 3, 1, 8},
                                                     {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 8},
                                                     {277, 3, 1, 1}, {278, 3, 1, 10000}, {279, 4, 1, 100000000}});
    // A logical screen of 2^28 pixels (a gigabyte) around a frame of one.
    const std::string gif_screen_huge = "GIF89a" + Le16(16384) + Le16(16384) + std::string("\x80\x00\x00", 3) +
                                        std::string(6, '\0') + "," + Le16(0) + Le16(0) + Le16(1) + Le16(1) +
                                        std::string("\x00\x02\x02\x4C\x01\x00;", 7);
    const std::size_t sos = good_jpeg.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);

    // Each case by what it ends in: data cut off, a picture refused by our
    // own limits (detail given), or one the format library refuses (its own
    // words as detail).
    enum Ends { cut, refused, library };
    struct Case {
        const char* name;
        std::string bytes;
        Ends ends;
        const char* detail; // "file ends inside the <format> data" when cut
    };
    const Case cases[] = {
        {"PNG 65535 x 65535", Png(65535, 65535, "x"), refused, "65535 x 65535 pixels is too large"},
        {"PNG 2^31 wide", Png(0x7FFFFFFF, 1, "x"), library, nullptr},
        {"PNG zero width", Png(0, 5, "x"), library, nullptr},
        {"PNG truncated", good_png.substr(0, good_png.size() / 2), cut, "file ends inside the PNG data"},
        {"PNG signature only", good_png.substr(0, 8), cut, "file ends inside the PNG data"},
        {"PNG bad CRC", [&] {
             std::string s = good_png;
             s[40] ^= 0x55;
             return s;
         }(), library, nullptr},
        {"PNG 5000 x 5000 in a few bytes", Png(5000, 5000, "x"), cut, "file ends inside the PNG data"},
        {"JPEG 65535 x 65535", jpeg_huge, library, nullptr},
        {"JPEG header only", good_jpeg.substr(0, 20), cut, "file ends inside the JPEG data"},
        {"JPEG SOI only", std::string("\xFF\xD8\xFF", 3), cut, "file ends inside the JPEG data"},
        {"JPEG cut inside its data", good_jpeg.substr(0, (sos + good_jpeg.size()) / 2), cut,
         "file ends inside the JPEG data"},
        {"JPEG without image data", good_jpeg.substr(0, sos + 14), cut, "file ends inside the JPEG data"},
        {"JPEG of 300 progressive scans", ProgressiveJpeg(300), refused, "more than 256 scans in the JPEG data"},
        {"GIF screen of 2^28 pixels around one", gif_screen_huge, cut, "file ends inside the GIF data"},
        {"TIFF uncompressed 10000 x 10000 in 100 bytes", tiff_uncompressed_huge, cut,
         "file ends inside the TIFF data"},
        {"GIF 65535 x 65535", gif_huge, refused, "65535 x 65535 pixels is too large"},
        {"GIF frame 65535 x 65535 on a small screen", gif_frame_huge, refused, "65535 x 65535 pixels is too large"},
        {"GIF truncated", good_gif.substr(0, 20), cut, "file ends inside the GIF data"},
        {"GIF header only", std::string("GIF89a"), cut, "file ends inside the GIF data"},
        {"TIFF 2^31 x 2^31", tiff_huge, refused, "width 2147483647 out of range"},
        {"TIFF directory past the end", tiff_bad_ifd, cut, "file ends inside the TIFF data"},
        {"TIFF truncated", good_tiff.substr(0, good_tiff.size() / 3), cut, "file ends inside the TIFF data"},
        {"TIFF header only", std::string("II*\0", 4), cut, "file ends inside the TIFF data"},
    };
    const std::string failure = "Gdiplus::Bitmap reading failure: (";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On a stream that raises failures (as files are read), data cut off
        // is the stream's own failure.
        try {
            Decode(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const img::io_error& e) {
            const std::string text = e.what();
            EXPECT_NE(c.ends, cut) << text;
            if (c.detail) {
                EXPECT_EQ(text, failure + c.detail + ")");
            }
            EXPECT_EQ(text.rfind(failure, 0), 0u) << text;
            EXPECT_EQ(text.back(), ')') << text;
        } catch (const std::ios_base::failure& e) {
            EXPECT_EQ(c.ends, cut) << e.what();
            EXPECT_STREQ(e.what(), c.detail);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // On one that does not (a mask's bytes in memory), every case is a
        // picture that cannot be decoded, with what was wrong as detail.
        try {
            std::istringstream in(c.bytes);
            Bitmap m;
            img::ReadMask(in, m);
            ADD_FAILURE() << "accepted as a mask";
        } catch (const img::io_error& e) {
            const std::string text = e.what();
            if (c.detail) {
                EXPECT_EQ(text, failure + c.detail + ")");
            }
            EXPECT_EQ(text.rfind(failure, 0), 0u) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "mask: " << e.what();
        }
    }
}

} // namespace

namespace {

TEST(Formats, RefusalsSayWhatWasWrong)
{
    // Data cut off is the stream's failure, saying what it ended in; a
    // refusal of ours is a decoding failure saying why.
    const std::string good_jpeg = Encode(imgtest::Smooth(40, 40), 1, false);
    const std::size_t sos = good_jpeg.find("\xFF\xDA");
    const std::pair<std::string, const char*> cases[] = {
        {good_jpeg.substr(0, (sos + good_jpeg.size()) / 2), "file ends inside the JPEG data"},
        {good_jpeg.substr(0, sos + 14), "file ends inside the JPEG data"},
        {ProgressiveJpeg(300), "Gdiplus::Bitmap reading failure: (more than 256 scans in the JPEG data)"},
        {Tiff({{256, 3, 1, 10000}, {257, 3, 1, 10000}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
               {273, 4, 1, 8}, {277, 3, 1, 1}, {278, 3, 1, 10000}, {279, 4, 1, 100000000}}),
         "file ends inside the TIFF data"},
    };
    for (const auto& [bytes, text] : cases) {
        try {
            Decode(bytes);
            ADD_FAILURE() << text << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST(Formats, AProgressiveJpegWithinTheScanLimitReads)
{
    const ImageBuffer<Bgra> im = Decode(ProgressiveJpeg(100));
    EXPECT_EQ(im.width, 8u);
    EXPECT_EQ(im.height, 8u);
}

TEST(Formats, PngTextChunksAreSkippedUnread)
{
    // Sixty-four compressed text chunks of 16 MiB each ahead of the pixels:
    // inflated, they would be a gigabyte of text nobody reads.
    const ImageBuffer<Bgra> picture = Pattern(9, 7);
    const std::string png = Encode(picture, 4, true);
    const std::string zeros(16u << 20, '\0');
    uLongf packed_size = compressBound(zeros.size());
    std::string packed(packed_size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                        reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9),
              Z_OK);
    packed.resize(packed_size);
    std::string text_chunks;
    for (int i = 0; i < 64; ++i)
        text_chunks += Chunk("zTXt", std::string("Comment\0\0", 9) + packed);
    const std::size_t after_ihdr = 8 + 25;
    const std::string bomb = png.substr(0, after_ihdr) + text_chunks + png.substr(after_ihdr);
    bool alpha = false;
    EXPECT_EQ(Mismatches(Decode(bomb, &alpha), picture), 0u);
    EXPECT_TRUE(alpha);
}

} // namespace

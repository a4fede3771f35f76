#include "imglib/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "imglib/bmp_tga.h"
#include "imglib/gdiplus.h"
#include "test_util.h"

namespace {

using img::Bgra;
using img::ImageBuffer;
using imgtest::Mismatches;
using imgtest::Pattern;

const char* const all_filter = "*.BMP;*.TGA;*.JPEG;*.JPG;*.GIF;*.TIF;*.TIFF;*.PNG";

TEST(ImageFile, ExtensionsAndFilters)
{
    img::DefaultReader reader;
    img::DefaultWriter writer;
    EXPECT_EQ(reader.Filter(), all_filter);
    EXPECT_EQ(writer.Filter(), all_filter);
    img::ExtensionList list{"junk"};
    writer.Extensions(list);
    EXPECT_EQ(list, (img::ExtensionList{"BMP", "TGA", "JPEG", "JPG", "GIF", "TIF", "TIFF", "PNG"}));
    EXPECT_TRUE(img::HasExtension(list, "png"));
    EXPECT_FALSE(img::HasExtension(list, ".PNG"));
    EXPECT_EQ(img::JoinFilter({"BMP", "TGA"}), "*.BMP;*.TGA");
    EXPECT_EQ(img::JoinFilter({}), "");
    img::ExtensionList a{"A", "B"};
    img::MergeExtensions(a, {"B", "C", "a"});
    EXPECT_EQ(a, (img::ExtensionList{"A", "B", "C", "a"}));
    EXPECT_EQ(img::BmpTgaReader().Filter(), "*.BMP;*.TGA");
    EXPECT_EQ(img::GdiplusReader().Filter(), "*.BMP;*.JPEG;*.JPG;*.GIF;*.TIF;*.TIFF;*.PNG");
    img::MultiReader empty;
    empty.Extensions(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(reader.Recognizes());
    EXPECT_FALSE(img::GdiplusReader().Recognizes());
}

TEST(ImageFile, EveryFormatThroughTheDefaults)
{
    imgtest::TempDir dir("default_rw");
    const ImageBuffer<Bgra> src = Pattern(19, 7);
    struct Case {
        const char* format;
        bool alpha;
        bool exact;
        const char* info_format;
        unsigned bits;
    } cases[] = {
        {"BMP", true, true, "BMP", 32},  {"bmp", false, true, "BMP", 24}, {"TGA", true, true, "TGA", 32},
        {"tga", false, true, "TGA", 24}, {"PNG", true, true, "???", 32},  {"png", false, true, "???", 24},
        {"TIFF", true, true, "???", 32}, {"Tif", false, true, "???", 24}, {"jpg", false, false, "???", 24},
        {"JPEG", true, false, "???", 24},
    };
    img::DefaultWriter writer;
    img::DefaultReader reader;
    for (const auto& c : cases) {
        const std::string file = dir.file(std::string("out.") + c.format);
        const std::uint64_t bytes = writer.Write(file, c.format, src, c.alpha);
        EXPECT_EQ(bytes, std::filesystem::file_size(file)) << c.format;
        ImageBuffer<Bgra> back;
        reader.Read(file, back);
        // BMP and TGA without alpha read alpha 0; the other formats read
        // opaque.
        ImageBuffer<Bgra> expected = src;
        const bool own = c.info_format[0] != '?';
        for (auto* r : expected.rows)
            for (std::uint32_t x = 0; x < expected.width; ++x)
                if (!c.alpha)
                    r[x].a = own ? 0 : 255;
        if (c.exact) {
            EXPECT_EQ(Mismatches(back, expected), 0u) << c.format << " alpha " << c.alpha;
        } else {
            EXPECT_EQ(back.width, src.width);
            EXPECT_EQ(back.rows[3][5].a, 255) << "JPEG alpha reads opaque";
        }
        img::ImageInfo info;
        ASSERT_TRUE(reader.Info(file, &info)) << c.format;
        EXPECT_EQ(info.format, c.info_format);
        EXPECT_EQ(info.width, 19u);
        EXPECT_EQ(info.height, 7u);
        if (!own) {
            EXPECT_EQ(info.bits_per_pixel, c.bits) << c.format;
        }
        EXPECT_EQ(info.file_name, file);
    }
}

TEST(ImageFile, UnknownFormatTouchesNothing)
{
    imgtest::TempDir dir("unknown_format");
    const std::string file = dir.file("keep.pcx");
    imgtest::WriteBytes(file, "precious");
    img::DefaultWriter writer;
    try {
        writer.Write(file, "PCX", Pattern(3, 3), true);
        FAIL();
    } catch (const img::io_error& e) {
        EXPECT_STREQ(e.what(), "file format is not supported: PCX");
    }
    try {
        img::GdiplusWriter().Write(file, "JPE", Pattern(3, 3), true);
        FAIL();
    } catch (const img::io_error& e) {
        EXPECT_EQ(e.message, "file format is not supported");
    }
    EXPECT_EQ(imgtest::ReadBytes(file), "precious");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ImageFile, FailedWriteKeepsTheOldFile)
{
    imgtest::TempDir dir("failed_write");
    const std::string file = dir.file("old.tga");
    imgtest::WriteBytes(file, "old contents");
    img::DefaultWriter writer;
    // Too wide for a TGA header: the encoder fails after the temporary exists.
    EXPECT_THROW(writer.Write(file, "TGA", ImageBuffer<Bgra>(70000, 1), true), img::io_error);
    EXPECT_EQ(imgtest::ReadBytes(file), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A folder that does not exist: the standard I/O failure, nothing made.
    EXPECT_THROW(writer.Write(dir.file("no/such/x.bmp"), "BMP", Pattern(2, 2), true), std::ios_base::failure);
    EXPECT_THROW(writer.Write(dir.file("no/such/x.png"), "PNG", Pattern(2, 2), true), img::io_error);
    // A successful write replaces the file.
    writer.Write(file, "TGA", Pattern(2, 2), true);
    EXPECT_EQ(std::filesystem::file_size(file), 18u + 16u);
}

TEST(ImageFile, ReaderChoosesByContent)
{
    imgtest::TempDir dir("by_content");
    const ImageBuffer<Bgra> src = Pattern(4, 4);
    img::WriteTgaFile(dir.file("a.tga"), src, true);
    std::filesystem::rename(dir.file("a.tga"), dir.file("frame.dat"));
    img::WriteBmpFile(dir.file("b.bmp"), src, true);
    std::filesystem::rename(dir.file("b.bmp"), dir.file("b.tga"));
    img::DefaultReader reader;
    for (const char* name : {"frame.dat", "b.tga"}) {
        ImageBuffer<Bgra> back;
        reader.Read(dir.file(name), back);
        EXPECT_EQ(Mismatches(back, src), 0u) << name;
        img::ImageInfo info;
        ASSERT_TRUE(reader.Info(dir.file(name), &info));
        EXPECT_EQ(info.format, name[0] == 'f' ? "TGA" : "BMP");
    }
    // Named formats: the BMP/TGA handler takes only its own names.
    ImageBuffer<Bgra> back;
    reader.Read(dir.file("frame.dat"), "TGA", back);
    EXPECT_EQ(Mismatches(back, src), 0u);
    EXPECT_THROW(img::BmpTgaReader().Read(dir.file("frame.dat"), "PNG", back), img::unsupported);
    EXPECT_FALSE(img::BmpTgaReader().Info(dir.file("frame.dat"), "PNG", nullptr));
}

// A BMP of the given depth, palette entries and pixel bytes (the data
// offset right after the palette).
std::string Bmp(std::uint16_t bits, std::uint32_t width, std::uint32_t height, std::uint32_t colours,
                const std::string& pixels)
{
    std::string f = "BM";
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f += char((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    put32(offset + std::uint32_t(pixels.size()));
    put32(0);
    put32(offset);
    for (std::uint32_t v : {40u, width, height})
        put32(v);
    f += char(1);
    f += char(0);
    f += char(bits & 0xFF);
    f += char(bits >> 8);
    for (std::uint32_t v : {0u, 0u, 0u, 0u, colours, 0u})
        put32(v);
    f += std::string(4 * colours, '\0');
    return f + pixels;
}

std::string Cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

TEST(ImageFile, ErrorsReachTheCaller)
{
    // Every failure of the default reader, by the exception that reaches the
    // caller and its own text. Data cut off in a file the BMP/TGA handler
    // recognises ends the read with the stream's failure; the general
    // handler names the file, and says what was wrong after one blank.
    imgtest::TempDir dir("errors");
    const auto bytes_of = [&](const char* name, auto write) {
        write(dir.file(name));
        return imgtest::ReadBytes(dir.file(name));
    };
    const std::string bmp32 =
        bytes_of("w.bmp", [](const std::string& f) { img::WriteBmpFile(f, Pattern(50, 50), true); });
    const std::string tga32 =
        bytes_of("w.tga", [](const std::string& f) { img::WriteTgaFile(f, Pattern(50, 50), true); });
    const std::string png = bytes_of("w.png", [](const std::string& f) {
        img::GdiplusWriter().Write(f, "PNG", Pattern(50, 50), true);
    });
    const std::string bmp8 = Bmp(8, 4, 1, 2, std::string("\x07\0\0\0", 4)); // index 7 of 2 colours
    enum Ends { stream_failure, image_error };
    struct Case {
        const char* name;
        std::string bytes; // none: no file
        Ends ends;
        std::string text; // "<file>" stands for the file's path
        bool header_check; // what BmpInfo / TgaInfo answer
    };
    const Case cases[] = {
        {"missing.png", {}, image_error, "could not open image file for reading or read error: <file>", false},
        {"pixels cut.bmp", Cut(bmp32, bmp32.size() / 2), stream_failure, "file ends inside the pixel data", true},
        {"pixels cut.tga", Cut(tga32, tga32.size() / 2), stream_failure, "file ends inside the pixel data", true},
        {"palette cut.bmp", Cut(Bmp(8, 4, 1, 256, std::string(4, '\0')), 14 + 40 + 100), stream_failure,
         "file ends inside the palette", true},
        {"index.bmp", bmp8, image_error,
         "Gdiplus::Bitmap reading failure: <file> (colour index 7 beyond the palette)", true},
        {"sixteen cut.bmp", Cut(Bmp(16, 50, 50, 0, std::string(50 * 100, '\0')), 1000), image_error,
         "could not open image file for reading or read error: <file> (file ends inside the pixel data)", false},
        {"too wide.bmp", Bmp(16, 70000, 1, 0, std::string(140000, '\0')), image_error,
         "Gdiplus::Bitmap reading failure: <file> (width 70000 out of range)", false},
        {"cut.png", Cut(png, png.size() / 2), image_error,
         "could not open image file for reading or read error: <file> (file ends inside the PNG data)", false},
        {"x.png", "hello, world", image_error,
         "Gdiplus::Bitmap reading failure: <file> (not an image file of a known format)", false},
    };
    img::DefaultReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        if (!c.bytes.empty())
            imgtest::WriteBytes(file, c.bytes);
        std::string want = c.text;
        if (const std::size_t at = want.find("<file>"); at != std::string::npos)
            want.replace(at, 6, file);
        const bool tga = img::FormatOfName(file) == 2;
        EXPECT_EQ(tga ? img::TgaInfo(file, nullptr) : img::BmpInfo(file, nullptr), c.header_check);
        ImageBuffer<Bgra> im;
        try {
            reader.Read(file, im);
            ADD_FAILURE() << "read";
        } catch (const img::io_error& e) {
            EXPECT_EQ(c.ends, image_error) << e.what();
            EXPECT_EQ(std::string(e.what()), want);
        } catch (const std::ios_base::failure& e) {
            EXPECT_EQ(c.ends, stream_failure) << e.what();
            EXPECT_EQ(std::string(e.what()), want);
        }
    }
    // Info is not guarded: the general handler's error reaches the caller.
    EXPECT_THROW(reader.Info(dir.file("missing.bmp"), nullptr), img::io_error);
}

} // namespace

namespace {

TEST(ImageFile, InfoReadsTheHeadersAndABrokenBodyFailsOnlyTheRead)
{
    imgtest::TempDir dir("header_only");
    img::DefaultWriter writer;
    const ImageBuffer<Bgra> picture = Pattern(30, 20);
    // (A TIFF of ours keeps its directory at the end, so it cannot be cut.)
    for (const char* format : {"PNG", "JPEG", "GIF"}) {
        SCOPED_TRACE(format);
        const std::string file = dir.file(std::string("p.") + format);
        writer.Write(file, format, picture, false);
        // Cut the body: the headers still say 30 x 20.
        const auto size = std::filesystem::file_size(file);
        std::filesystem::resize_file(file, size * 3 / 4);
        img::DefaultReader reader;
        img::ImageInfo info;
        ASSERT_TRUE(reader.Info(file, &info));
        EXPECT_EQ(info.width, 30u);
        EXPECT_EQ(info.height, 20u);
        ImageBuffer<Bgra> image;
        try {
            reader.Read(file, image);
            ADD_FAILURE() << "read";
        } catch (const img::io_error& e) {
            EXPECT_EQ(e.file_name, file);
        }
    }
}

TEST(ImageFile, WhatIsNotARegularFileIsRefusedWithoutBlocking)
{
    imgtest::TempDir dir("not_regular");
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero"), dir.path().string()}) {
        SCOPED_TRACE(file);
        img::DefaultReader reader;
        ImageBuffer<Bgra> image;
        try {
            reader.Read(file, image);
            ADD_FAILURE() << "read";
        } catch (const img::io_error& e) {
            EXPECT_EQ(e.file_name, file);
        }
        img::ImageInfo info;
        try {
            EXPECT_FALSE(reader.Info(file, &info));
        } catch (const img::io_error& e) {
            EXPECT_EQ(e.file_name, file);
        }
    }
}

} // namespace

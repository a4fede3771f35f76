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

TEST(ImageFile, ErrorsReachTheCaller)
{
    imgtest::TempDir dir("errors");
    img::DefaultReader reader;
    ImageBuffer<Bgra> im;
    try {
        reader.Read(dir.file("missing.png"), im);
        FAIL();
    } catch (const img::io_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "could not open image file for reading or read error: " + dir.file("missing.png"));
    }
    // Info is not guarded: the general handler's error reaches the caller.
    EXPECT_THROW(reader.Info(dir.file("missing.bmp"), nullptr), img::io_error);

    // A BMP whose pixels were cut off: its header is sound, so the BMP/TGA
    // handler takes it, and the stream's failure ends the read; no other
    // handler is tried. The same for a TGA.
    for (const char* name : {"t.bmp", "t.tga"}) {
        SCOPED_TRACE(name);
        if (name[2] == 'b')
            img::WriteBmpFile(dir.file(name), Pattern(50, 50), true);
        else
            img::WriteTgaFile(dir.file(name), Pattern(50, 50), true);
        const std::string bytes = imgtest::ReadBytes(dir.file(name));
        imgtest::WriteBytes(dir.file(name), bytes.substr(0, bytes.size() / 2));
        EXPECT_TRUE(name[2] == 'b' ? img::BmpInfo(dir.file(name), nullptr) : img::TgaInfo(dir.file(name), nullptr));
        try {
            reader.Read(dir.file(name), im);
            FAIL();
        } catch (const img::io_error& e) {
            ADD_FAILURE() << "another handler was tried: " << e.what();
        } catch (const std::ios_base::failure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("file ends inside the pixel data", 0), 0u) << e.what();
        }
    }

    // A colour index beyond the palette: both BMP decoders refuse it.
    {
        std::string f = "BM";
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                f += char((v >> (8 * i)) & 0xFF);
        };
        put32(14 + 40 + 8 + 4);
        put32(0);
        put32(14 + 40 + 8);
        for (std::uint32_t v : {40u, 1u, 1u})
            put32(v);
        f += std::string("\x01\x00\x08\x00", 4); // planes 1, 8 bits
        for (std::uint32_t v : {0u, 0u, 0u, 0u, 2u, 0u})
            put32(v);
        f += std::string(8, '\0');
        f += std::string("\x07\0\0\0", 4);
        imgtest::WriteBytes(dir.file("i.bmp"), f);
        try {
            reader.Read(dir.file("i.bmp"), im);
            FAIL();
        } catch (const img::bad& e) {
            EXPECT_EQ(e.code, 1u);
            EXPECT_EQ(e.value, 7u);
            EXPECT_EQ(e.file_name, dir.file("i.bmp"));
            EXPECT_EQ(std::string(e.what()),
                      "corrupt image file format: " + dir.file("i.bmp") + " (colour index 7 beyond the palette)");
        }
    }

    // Not an image at all.
    imgtest::WriteBytes(dir.file("x.png"), "hello, world");
    try {
        reader.Read(dir.file("x.png"), im);
        FAIL();
    } catch (const img::io_error& e) {
        EXPECT_EQ(e.message, "Gdiplus::Bitmap reading failure");
    }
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

// Mask files as "Import Mask..." and "Export Mask..." move them: 1-bit BMP
// files, hostile ones refused with a clear error and the mask kept.

#include <climits>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "imglib/mask_file.h"
#include "test_util.h"

namespace {

using img::Bitmap;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

Bitmap RandomMask(std::uint32_t w, std::uint32_t h, std::uint32_t align, bool topdown, unsigned seed)
{
    Bitmap m;
    m.SetTopDown(topdown);
    m.Resize(w, h, align);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            m.Set(x, y, rng() & 1u);
    return m;
}

void ExpectSameBits(const Bitmap& a, const Bitmap& b)
{
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            ASSERT_EQ(a.Get(x, y), b.Get(x, y)) << x << "," << y;
}

void put16(std::string& s, std::size_t at, std::uint32_t v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A 1-bit BMP of the given header fields, palette and pixel bytes.
std::string Bmp(std::int32_t w, std::int32_t h, const unsigned char pal[8], const std::string& pixels,
                std::uint32_t bits = 1, std::uint32_t compression = 0)
{
    std::string s(62, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, std::uint32_t(62 + pixels.size()));
    put32(s, 10, 62);
    put32(s, 14, 40);
    put32(s, 18, std::uint32_t(w));
    put32(s, 22, std::uint32_t(h));
    put16(s, 26, 1);
    put16(s, 28, bits);
    put32(s, 30, compression);
    std::memcpy(&s[54], pal, 8);
    return s + pixels;
}

const unsigned char kBlackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};

TEST(MaskFile, ExportedMasksReadBackBitIdenticalWhateverTheirStorage)
{
    imgtest::TempDir dir("mask_roundtrip");
    struct Case {
        std::uint32_t w, h, align;
        bool topdown;
    };
    const Case cases[] = {{1, 1, 4, false}, {1, 9, 1, true}, {13, 7, 1, true}, {33, 5, 4, false},
                          {64, 3, 8, true}, {70, 40, 4, true}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Bitmap mask = RandomMask(c.w, c.h, c.align, c.topdown, seed++);
        const std::string path = dir.file("m.bmp");
        const std::uint64_t end = img::WriteBinaryFile(path, mask, img::WriteMaskBitmap);
        const std::size_t row = ((c.w + 7) / 8 + 3) / 4 * 4;
        EXPECT_EQ(end, 62 + row * c.h);
        EXPECT_EQ(slurp(path).size(), end);

        Bitmap back;
        img::ReadMaskBitmap(path, back);
        ExpectSameBits(mask, back);
        // Exported again, the file is the same byte for byte.
        const std::string first = slurp(path);
        img::WriteBinaryFile(path, back, img::WriteMaskBitmap);
        EXPECT_EQ(slurp(path), first);
    }
}

TEST(MaskFile, PaletteAndRowOrderDecideWhichBitsAreTheMask)
{
    imgtest::TempDir dir("mask_palette");
    const unsigned char whiteBlack[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    const unsigned char blackBlack[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Two rows of 3 pixels: stored first 101..., second 010...
    const std::string rows = std::string("\xA0\0\0\0", 4) + std::string("\x40\0\0\0", 4);
    struct Case {
        const char* name;
        const unsigned char* pal;
        std::int32_t height;
        bool top[3];    // the top row as read
        bool bottom[3]; // the bottom row as read
    };
    const Case cases[] = {
        {"black, white, bottom-up", kBlackWhite, 2, {false, true, false}, {true, false, true}},
        {"white, black: inverted", whiteBlack, 2, {true, false, true}, {false, true, false}},
        {"both black: kept", blackBlack, 2, {false, true, false}, {true, false, true}},
        {"top-down", kBlackWhite, -2, {true, false, true}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("p.bmp");
        spit(path, Bmp(3, c.height, c.pal, rows));
        Bitmap m;
        img::ReadMaskBitmap(path, m);
        ASSERT_EQ(m.width, 3u);
        ASSERT_EQ(m.height, 2u);
        for (std::uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(m.Get(x, 0), c.top[x]) << x;
            EXPECT_EQ(m.Get(x, 1), c.bottom[x]) << x;
        }
    }
}

TEST(MaskFile, HostileFilesAreRefusedNamingTheFileAndTheMaskIsKept)
{
    imgtest::TempDir dir("mask_hostile");
    const std::string row(4, '\0');
    std::string offsetPastEnd = Bmp(8, 1, kBlackWhite, row);
    put32(offsetPastEnd, 10, 0xFFFFFF00u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
        const char* detail; // part of what() beyond the message and the path
    };
    const Case cases[] = {
        {"24 bits", Bmp(2, 2, kBlackWhite, std::string(16, '\0'), 24), "unsupported image file format mode",
         "1-bit"},
        {"compressed", Bmp(8, 1, kBlackWhite, row, 1, 1), "unsupported image file format mode", ""},
        {"negative width", Bmp(-8, 1, kBlackWhite, row), "unsupported image file format mode", ""},
        {"not a bitmap", "GIF89a" + std::string(80, '\0'), "unsupported image file format mode", ""},
        {"height 0", Bmp(8, 0, kBlackWhite, row), "corrupt image file format", ""},
        {"most negative height", Bmp(8, INT_MIN, kBlackWhite, row), "corrupt image file format", ""},
        {"huge sizes over a few bytes", Bmp(65536, 4096, kBlackWhite, row), "", "pixel data"},
        {"pixel data cut off", Bmp(64, 64, kBlackWhite, std::string(100, '\0')), "", "pixel data"},
        {"data offset past the end", offsetPastEnd, "", "pixel data"},
        {"headers cut off", std::string("BM\0\0", 4), "could not open BMP image for reading or read error",
         ""},
    };
    const Bitmap before = RandomMask(9, 4, 4, true, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("hostile.bmp");
        spit(path, c.bytes);
        Bitmap mask = before;
        try {
            img::ReadMaskBitmap(path, mask);
            ADD_FAILURE() << "accepted";
        } catch (const img::io_error& e) {
            const std::string text = e.what();
            EXPECT_EQ(e.file_name, path);
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        }
        ExpectSameBits(mask, before);
    }
    Bitmap mask = before;
    EXPECT_THROW(img::ReadMaskBitmap(dir.file("missing.bmp"), mask), img::io_error);
    EXPECT_THROW(img::ReadMaskBitmap(dir.path().string(), mask), img::io_error);
    ExpectSameBits(mask, before);
}

TEST(MaskFile, AFailedExportLeavesThePreviousFileIntact)
{
    imgtest::TempDir dir("mask_export");
    const std::string path = dir.file("keep.bmp");
    img::WriteBinaryFile(path, RandomMask(5, 5, 4, false, 3), img::WriteMaskBitmap);
    const std::string previous = slurp(path);

    auto failing = [](std::ostream& out, const Bitmap& m) {
        img::WriteMaskBitmap(out, m);
        throw std::runtime_error("disk full");
    };
    EXPECT_THROW(img::WriteBinaryFile(path, RandomMask(9, 9, 4, false, 4), failing), std::runtime_error);
    EXPECT_EQ(slurp(path), previous);
    // An empty mask is no bitmap: refused, the file kept.
    EXPECT_ANY_THROW(img::WriteBinaryFile(path, Bitmap(), img::WriteMaskBitmap));
    EXPECT_EQ(slurp(path), previous);
    EXPECT_THROW(img::WriteBinaryFile(dir.file("no/such/folder/m.bmp"), Bitmap(3, 3), img::WriteMaskBitmap),
                 std::ios_base::failure);
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        leftovers += entry.path().filename() != "keep.bmp";
    EXPECT_EQ(leftovers, 0);
}

// Rows of '#' (set) and '.' (clear).
Bitmap Pic(const std::vector<std::string>& rows)
{
    Bitmap m(std::uint32_t(rows[0].size()), std::uint32_t(rows.size()));
    for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x)
            m.Set(x, y, rows[y][x] == '#');
    return m;
}

TEST(MaskFile, CopyingARegionClipsToBothMasksAndLeavesOtherBits)
{
    const Bitmap src = Pic({"##.##", "#.#.#", "..###"});
    struct Case {
        const char* name;
        img::MaskRect to;
        img::MaskPoint from;
        std::vector<std::string> expect; // destination 4x4 starting all set
    };
    const Case cases[] = {
        {"fit: top-left corners coincide", {0, 0, 4, 4}, {0, 0}, {"##.#", "#.#.", "..##", "####"}},
        {"offset into the destination", {2, 1, 4, 3}, {1, 1}, {"####", "##.#", "##.#", "####"}},
        {"rectangle off the destination", {4, 0, 8, 4}, {0, 0}, {"####", "####", "####", "####"}},
        {"point off the source", {0, 0, 4, 4}, {5, 0}, {"####", "####", "####", "####"}},
        {"negative left clips", {-1, 0, 2, 1}, {0, 0}, {"#.##", "####", "####", "####"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap dst(4, 4);
        dst.Fill(true);
        img::CopyMaskRegion(dst, c.to, src, c.from);
        ExpectSameBits(dst, Pic(c.expect));
    }
}

} // namespace

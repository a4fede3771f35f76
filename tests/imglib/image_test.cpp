#include "imglib/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using img::Bgr;
using img::Bgra;
using img::Bitmap;
using img::ImageBuffer;

TEST(ImageBuffer, NewAndEmptyResize)
{
    ImageBuffer<Bgra> im;
    EXPECT_EQ(im.block, nullptr);
    EXPECT_TRUE(im.owns);
    EXPECT_EQ(im.width, 0u);
    EXPECT_EQ(im.height, 0u);
    EXPECT_EQ(im.alignment, 4u);
    EXPECT_EQ(im.topdown, 1u);
    EXPECT_TRUE(im.rows.empty());
    im.Resize(0, 0, 4);
    EXPECT_EQ(im.block, nullptr);
    EXPECT_TRUE(im.rows.empty());
}

TEST(ImageBuffer, FrameSizedBlocksOnEitherSideOfTheLargeBlockSizeHoldEveryByte)
{
    // Blocks from 4 MB on are laid out otherwise (on 2 MB boundaries, see
    // allocate_block): sizes just under, at and past that and a full-HD
    // frame of floats, each written whole, copied and freed.
    for (const std::size_t bytes : {(std::size_t(4) << 20) - 4, std::size_t(4) << 20, (std::size_t(4) << 20) + 4,
                                    std::size_t(1920) * 1080 * 16}) {
        ImageBuffer<Bgra> im(std::uint32_t(bytes / 4), 1, 4);
        ASSERT_EQ(im.size, bytes);
        for (std::uint32_t x = 0; x < im.width; ++x)
            im.rows[0][x] = Bgra{std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(x >> 16), 7};
        ImageBuffer<Bgra> copy;
        copy = im;
        EXPECT_NE(copy.block, im.block);
        EXPECT_EQ(copy.rows[0][im.width - 1], im.rows[0][im.width - 1]) << bytes;
        EXPECT_EQ(copy.rows[0][0], (Bgra{0, 0, 0, 7}));
        // A smaller size takes a small block and gives the large one back.
        im.Resize(1, 1, 4);
        EXPECT_EQ(im.size, 4u);
    }
}

TEST(ImageBuffer, RowConversionToFloatsMatchesThePixelRuleAtEveryLengthAndOffset)
{
    // Every byte value in every channel, rows of every length up to 70 and
    // a frame's width, written at both 16-byte phases of the 32-byte
    // boundaries that the streaming path works on, nothing written beside.
    std::vector<Bgra> src(1921 + 1);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = Bgra{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7), std::uint8_t(i / 3)};
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 70; ++n)
        lengths.push_back(n);
    lengths.push_back(1920);
    for (const bool streaming : {false, true})
        for (const std::size_t n : lengths)
            for (std::size_t phase = 0; phase < 2; ++phase)
                for (std::size_t from = 0; from < 2; ++from) {
                    ImageBuffer<img::Pixel4f> want(std::uint32_t(n + 3), 1, 32), got(std::uint32_t(n + 3), 1, 32);
                    std::memset(want.block, 0x5A, want.size);
                    std::memset(got.block, 0x5A, got.size);
                    img::detail::convert_row_scalar(want.rows[0] + phase, src.data() + from, n);
                    img::convert_row(got.rows[0] + phase, src.data() + from, n, streaming);
                    ASSERT_EQ(std::memcmp(want.block, got.block, want.size), 0)
                        << "n " << n << " phase " << phase << " from " << from << " streaming " << streaming;
                }
}

TEST(ImageBuffer, AlignmentChangeKeepsPixels)
{
    ImageBuffer<Bgr> im(3, 2, 1);
    EXPECT_EQ(im.stride, 9u);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            im.At(x, y) = Bgr{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + 10 * y)};
    im.Resize(3, 2, 4);
    EXPECT_EQ(im.stride, 12u);
    EXPECT_EQ(im.size, 24u);
    for (std::uint32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(reinterpret_cast<unsigned char*>(im.rows[y]), im.block + y * 12);
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(im.At(x, y), (Bgr{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + 10 * y)}));
    }
}

TEST(ImageBuffer, OrientationFlipKeepsBlock)
{
    ImageBuffer<Bgra> im(2, 3, 4);
    for (std::uint32_t y = 0; y < 3; ++y)
        im.At(0, y) = Bgra{std::uint8_t(y), 0, 0, 0};
    unsigned char* b = im.block;
    im.SetTopDown(false);
    EXPECT_EQ(im.block, b);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(im.rows[0]), b + 2 * im.stride);
    EXPECT_EQ(im.At(0, 0).b, 2);
    EXPECT_EQ(im.At(0, 2).b, 0);
}

TEST(ImageBuffer, AssignAcrossOrientationAndConversions)
{
    ImageBuffer<Bgra> bottom(5, 3, 8);
    bottom.SetTopDown(false);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            bottom.At(x, y) = Bgra{std::uint8_t(x), std::uint8_t(y), 7, 200};
    ImageBuffer<Bgra> top(5, 3, 4);
    top = bottom;
    EXPECT_EQ(top.topdown, 1u);
    EXPECT_EQ(top.alignment, 4u);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(top.At(x, y), bottom.At(x, y));

    ImageBuffer<Bgr> rgb;
    rgb = top;
    EXPECT_EQ(rgb.At(4, 2), (Bgr{4, 2, 7}));
    ImageBuffer<Bgra> back;
    back = rgb;
    EXPECT_EQ(back.At(4, 2), (Bgra{4, 2, 7, 0}));

    ImageBuffer<img::Rgb555> w(2, 1, 4);
    w.At(0, 0).value = 31 | (16 << 5) | (0 << 10);
    w.At(1, 0).value = 0x8000 | (31 << 10);
    back = w;
    EXPECT_EQ(back.At(0, 0), (Bgra{255, 131, 0, 0}));
    EXPECT_EQ(back.At(1, 0), (Bgra{0, 0, 255, 0}));
}

TEST(ImageBuffer, ResizingAForeignBlockNeverTakesItOver)
{
    std::uint32_t pixels[4] = {1, 2, 3, 4};
    ImageBuffer<std::uint32_t> im;
    im.Attach(pixels, 2, 2, 8, true);
    EXPECT_FALSE(im.owns);
    im.Resize(2, 2, 8); // same byte size: must not adopt the foreign block
    EXPECT_TRUE(im.owns);
    EXPECT_NE(static_cast<void*>(im.block), static_cast<void*>(pixels));
    EXPECT_EQ(im.At(1, 1), 4u);
}

TEST(ImageBuffer, OversizedResizeThrowsAndLeavesImage)
{
    ImageBuffer<img::Pixel4f> im(2, 2);
    EXPECT_THROW(im.Resize(0xFFFFFFFFu, 0xFFFFFFFFu, 4), std::length_error);
    EXPECT_EQ(im.width, 2u);
    EXPECT_EQ(im.rows.size(), 2u);
}

TEST(ImageBuffer, SwapExchangesEverything)
{
    ImageBuffer<Bgra> a(3, 1), b(1, 2);
    auto* ab = a.block;
    a.Swap(b);
    EXPECT_EQ(b.block, ab);
    EXPECT_EQ(a.width, 1u);
    EXPECT_EQ(a.rows.size(), 2u);
}

// Parse a picture drawn with '#' (set) and '.' (clear).
Bitmap Draw(std::initializer_list<std::string> lines, bool topdown = true)
{
    Bitmap m;
    m.SetTopDown(topdown);
    m.Resize(static_cast<std::uint32_t>(lines.begin()->size()), static_cast<std::uint32_t>(lines.size()), 4);
    m.Fill(false);
    std::uint32_t y = 0;
    for (const auto& l : lines) {
        for (std::uint32_t x = 0; x < l.size(); ++x)
            m.Set(x, y, l[x] == '#');
        ++y;
    }
    return m;
}

std::string Picture(const Bitmap& m)
{
    std::string s;
    for (std::uint32_t y = 0; y < m.height; ++y) {
        for (std::uint32_t x = 0; x < m.width; ++x)
            s += m.Get(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST(Bitmap, GeometryCountingAndDetach)
{
    Bitmap m(9, 5, 4);
    EXPECT_EQ(m.stride, 4u);
    m.Fill(true);
    EXPECT_EQ(m.CountSet(), 45u);
    m.Invert();
    EXPECT_EQ(m.CountSet(), 0u);
    m.Set(8, 4, true);
    m.Set(0, 0, true);
    EXPECT_EQ(m.CountSet(), 2u);

    unsigned char* p = m.Detach();
    EXPECT_EQ(m.alignment, 0u);
    EXPECT_EQ(m.block, nullptr);
    img::detail::free_block(p);
    m.Resize(9, 2, 0);
    EXPECT_EQ(m.stride, 2u);
}

TEST(Bitmap, CopyKeepsTargetOrientation)
{
    Bitmap src = Draw({"#..#.....#", "..#......."});
    Bitmap dst;
    dst.SetTopDown(false);
    dst = src;
    EXPECT_EQ(dst.topdown, 0u);
    EXPECT_EQ(Picture(dst), Picture(src));
}

TEST(Bitmap, OrBlitTable)
{
    const Bitmap src = Draw({"##.#.##.###", "#.........#"});
    struct Case {
        int tx, ty, w, h, sx, sy;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, 11, 2, 0, 0, "##.#.##.###.\n#.........#.\n............\n"},
        // tx = -3 starts at target column 0 and source column 3
        {-3, 0, 11, 2, 0, 0, "#.##.###....\n.......#....\n............\n"},
        {5, 1, 11, 2, 0, 0, "............\n.....##.#.##\n.....#......\n"},
        // source offset negative: target shifts right by 2, down by 1
        {0, 0, 4, 4, -2, -1, "............\n..##........\n..#.........\n"},
        // inner rectangle of the source, unaligned on both sides
        {9, 2, 3, 1, 5, 0, "............\n............\n.........##.\n"},
        // entirely outside either bitmap
        {12, 0, 5, 5, 0, 0, "............\n............\n............\n"},
        {0, 0, 5, 5, 11, 0, "............\n............\n............\n"},
        {-20, 0, 5, 5, 0, 0, "............\n............\n............\n"},
    };
    for (const auto& c : cases) {
        Bitmap t(12, 3);
        t.Fill(false);
        img::OrBlit(t, c.tx, c.ty, c.w, c.h, src, c.sx, c.sy);
        EXPECT_EQ(Picture(t), c.expected) << c.tx << "," << c.ty << " " << c.sx << "," << c.sy;
    }
    // OR keeps what was set, and a wide bitmap crosses many bytes.
    Bitmap wide(40, 1);
    wide.Fill(false);
    wide.Set(0, 0, true);
    Bitmap t(40, 1);
    t.Fill(false);
    t.Set(39, 0, true);
    img::OrBlit(t, 13, 0, 40, 1, wide, 0, 0);
    EXPECT_TRUE(t.Get(13, 0));
    EXPECT_TRUE(t.Get(39, 0));
    EXPECT_EQ(t.CountSet(), 2u);
}

TEST(Bitmap, DilationSteps)
{
    Bitmap src = Draw({".......", ".......", ".......", "...#...", ".......", ".......", "......."});
    Bitmap one;
    img::Dilate(one, src);
    EXPECT_EQ(one.CountSet(), 5u);
    EXPECT_EQ(Picture(one), ".......\n.......\n...#...\n..###..\n...#...\n.......\n.......\n");
    Bitmap two;
    img::DilateTimes(two, src, 2);
    EXPECT_EQ(two.CountSet(), 13u);
    EXPECT_EQ(Picture(two), ".......\n...#...\n..###..\n.#####.\n..###..\n...#...\n.......\n");
    Bitmap three;
    img::DilateTimes(three, src, 3);
    EXPECT_EQ(three.CountSet(), 25u);
    Bitmap zero;
    img::DilateTimes(zero, src, 0);
    EXPECT_EQ(Picture(zero), Picture(src));

    // In place gives the same single step.
    Bitmap inplace = src;
    img::Dilate(inplace, inplace);
    EXPECT_EQ(Picture(inplace), Picture(one));

    // A border pixel loses the neighbours outside; bottom-up storage alike.
    Bitmap corner = Draw({"#........", ".........", "........#"}, false);
    Bitmap c1;
    img::Dilate(c1, corner);
    EXPECT_EQ(Picture(c1), "##.......\n#.......#\n.......##\n");
}

} // namespace

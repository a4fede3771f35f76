#include "sv/render/sequence_list.h"

#include "imglib/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using SV::FrameSize;
namespace IL = SV::ImageList;

namespace {

// A fresh folder per test, and the process's current directory restored.
class SequenceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sv_seqlist_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_cwd_ = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A w x h image, 24-bit or with alpha, in the format the name's
    // extension gives.
    std::string WriteImage(const std::string& name, std::uint32_t w = 4, std::uint32_t h = 3, bool alpha = false)
    {
        fs::create_directories((dir_ / name).parent_path());
        img::ImageBuffer<img::Bgra> image(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                image.At(x, y) = img::Bgra{std::uint8_t(x), std::uint8_t(y), 7, 200};
        img::DefaultWriter writer;
        const std::string format = fs::path(name).extension().string().substr(1);
        writer.Write(Path(name), format, image, alpha);
        return Path(name);
    }

    std::string WriteText(const std::string& name, const std::string& text)
    {
        std::ofstream out(Path(name), std::ios::binary);
        out << text;
        return Path(name);
    }

    std::string ErrorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    }

    fs::path dir_;
    fs::path old_cwd_;
};

TEST_F(SequenceListTest, ListFileKeepsOrderQuotesBlanksAndResolvesAgainstItsFolder)
{
    WriteImage("b frame.bmp", 6, 5);
    WriteImage("sub/a.bmp");
    const std::string abs = WriteImage("abs.bmp");
    // CR LF line ends, quotes handled one by one, blanks kept, a duplicate
    // kept, empty and quote-only lines skipped.
    const std::string list = WriteText("clip.AIS", "\"b frame.bmp\"\r\n"
                                                   "\r\n"
                                                   "\"\"\r\n"
                                                   "\"\r\n"
                                                   "sub/a.bmp\"\r\n"
                                                   "\"sub/../sub/a.bmp\n" +
                                                       abs + "\n"
                                                             "b frame.bmp");
    // Resolution must not depend on where the process happens to be.
    fs::current_path("/");
    std::vector<std::string> frames{"stale"};
    FrameSize size;
    IL::Load(list, frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("b frame.bmp"), Path("sub/a.bmp"), Path("sub/a.bmp"), abs,
                                                Path("b frame.bmp")}));
    EXPECT_EQ(size, (FrameSize{6, 5}));
}

TEST_F(SequenceListTest, ListFileErrors)
{
    WriteImage("ok.bmp");
    std::vector<std::string> frames;
    FrameSize size;
    struct Case {
        const char* what;
        std::string file;
        std::string text;
    };
    const std::string empty_list = WriteText("empty.ais", "\r\n\n\"\"\n\"\r\n");
    const std::string missing_first = WriteText("missing.ais", "nothing.bmp\nok.bmp\n");
    const std::string not_image = WriteText("junk.bmp", "not an image");
    const std::string junk_first = WriteText("junk.ais", "junk.bmp\n");
    fs::create_directory(dir_ / "folder.bmp");
    const std::string folder_first = WriteText("folder.ais", "folder.bmp\n");
    fs::create_directory(dir_ / "dir.ais");
    ASSERT_EQ(::mkfifo(Path("fifo.ais").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.ais");
    // Sparse: a list that says it is larger than any list is refused
    // before it is read.
    const std::string huge = WriteText("huge.ais", "ok.bmp\n");
    fs::resize_file(huge, IL::max_list_bytes + 1);
    const std::vector<Case> cases = {
        {"list is a FIFO", Path("fifo.ais"), "could not read file: " + Path("fifo.ais")},
        {"list is a device", Path("zero.ais"), "could not read file: " + Path("zero.ais")},
        {"list too large", huge, "could not read file: " + huge},
        {"only empty lines", empty_list, "no images in sequence"},
        {"no such list", Path("none.ais"), "could not read file: " + Path("none.ais")},
        {"list is a folder", Path("dir.ais"), "could not read file: " + Path("dir.ais")},
        {"first entry missing", missing_first, "could not read file: " + Path("nothing.bmp")},
        {"first entry no image", junk_first, "could not read file: " + not_image},
        {"first entry a folder", folder_first, "could not read file: " + Path("folder.bmp")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { IL::ReadListFile(c.file, frames, size); }), c.text) << c.what;
}

TEST_F(SequenceListTest, ListFileAcceptsMissingLaterEntries)
{
    WriteImage("first.bmp", 8, 2);
    const std::string list = WriteText("l.ais", "first.bmp\nlater.bmp\n");
    std::vector<std::string> frames;
    FrameSize size;
    IL::ReadListFile(list, frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("first.bmp"), Path("later.bmp")}));
    EXPECT_EQ(size, (FrameSize{8, 2}));
}

TEST_F(SequenceListTest, NumberedSeriesMatchesDigitsOnlyKeepsCaseAndSortsByUpperCase)
{
    WriteImage("2004/shot09.bmp", 5, 4);
    WriteImage("2004/Shot10.bmp");
    WriteImage("2004/shot11.bmp");
    WriteImage("2004/shotAB.bmp");   // letters at the digit positions
    WriteImage("2004/shot1.bmp");    // another width
    WriteImage("2004/shot12.tga");   // another extension
    WriteImage("2004/shot13.BMP");   // letters match in either case
    WriteImage("2005/shot14.bmp");   // the folder's digits are no wildcards
    fs::create_directory(dir_ / "2004" / "shot99.bmp"); // not a regular file
    std::vector<std::string> frames;
    FrameSize size;
    IL::Load(Path("2004/shot09.bmp"), frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("2004/shot09.bmp"), Path("2004/Shot10.bmp"),
                                                Path("2004/shot11.bmp"), Path("2004/shot13.BMP")}));
    EXPECT_EQ(size, (FrameSize{5, 4}));
}

TEST_F(SequenceListTest, NumberedSeriesEdgeCases)
{
    WriteImage("clip7.tga");
    WriteImage("clip8.tga");
    WriteImage("x.ais.bmp");
    WriteImage("FRAME10.bmp");
    WriteImage("frame09.bmp");
    std::vector<std::string> frames;
    FrameSize size;

    // A sample without a folder searches the current directory and the
    // names carry it.
    fs::current_path(dir_);
    IL::Load("clip7.tga", frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("clip7.tga"), Path("clip8.tga")}));

    // x.ais.bmp is an image, not a list.
    IL::Load(Path("x.ais.bmp"), frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("x.ais.bmp")}));

    // Sorted by the upper-case key: FRAME09 before FRAME10.
    IL::Load(Path("FRAME10.bmp"), frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("frame09.bmp"), Path("FRAME10.bmp")}));

    // The extension's digits are no wildcards.
    for (const char* name : {"c7.bm2", "c8.bm2", "c8.bm3"}) {
        WriteImage("tmp.bmp");
        fs::rename(Path("tmp.bmp"), Path(name));
    }
    IL::Load(Path("c7.bm2"), frames, size);
    EXPECT_EQ(frames, (std::vector<std::string>{Path("c7.bm2"), Path("c8.bm2")}));

    EXPECT_EQ(ErrorOf([&] { IL::Load(Path("gone01.bmp"), frames, size); }),
              "could not read file: " + Path("gone01.bmp"));
}

TEST_F(SequenceListTest, ImageInfoReportsSizeAndAlpha)
{
    const std::string rgb = WriteImage("rgb.tga", 9, 7, false);
    const std::string rgba = WriteImage("rgba.tga", 3, 2, true);
    FrameSize size;
    bool alpha = true;
    IL::ReadImageInfo(rgb, size, &alpha);
    EXPECT_EQ(size, (FrameSize{9, 7}));
    EXPECT_FALSE(alpha);
    IL::ReadImageInfo(rgba, size, &alpha);
    EXPECT_EQ(size, (FrameSize{3, 2}));
    EXPECT_TRUE(alpha);
    IL::ReadImageInfo(rgb, size);
    EXPECT_EQ(size, (FrameSize{9, 7}));
    EXPECT_EQ(ErrorOf([&] { IL::ReadImageInfo(Path("none.tga"), size); }),
              "could not read file: " + Path("none.tga"));
}

TEST(ImageListFrameNumber, TrailingDigitsOfTheName)
{
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"D:\\shots\\plate_0150.tga", 150}, {"0012.bmp", 12},          {"take2_final.bmp", 0},
        {"frame.bmp", 0},                   {"/a/b7/c.bmp", 0},        {"x2147483647.bmp", 2147483647},
        {"x2147483648.bmp", 0},             {"x99999999999999.bmp", 0}, {"shot12.0034", 12},
    };
    for (const auto& [path, number] : cases)
        EXPECT_EQ(IL::FrameNumber(path), number) << path;
}

TEST(ImageListPixelAspect, VideoStandards)
{
    struct Case {
        FrameSize size;
        int num;
        unsigned den;
    };
    const std::vector<Case> cases = {
        {{720, 480}, 648, 720}, {{720, 486}, 648, 720},  {{720, 576}, 768, 720},
        {{1440, 1024}, 256, 135}, {{2880, 2048}, 128, 135}, {{1920, 1080}, 1, 1}, {{720, 481}, 1, 1},
    };
    for (const Case& c : cases) {
        const PixelAspectRatio r = IL::PixelAspectFromSize(c.size);
        EXPECT_EQ(r.num, c.num) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(r.den, c.den) << c.size.width << "x" << c.size.height;
    }
}

} // namespace

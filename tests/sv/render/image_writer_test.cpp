#include "sv/render/image_writer.h"

#include "imglib/image_file.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using SV::ImageBuffer;

using render_test::Folder;
using render_test::Frame;

namespace {

// The rendered frame each row of an image came from; -1 where a row is not
// one frame's row unchanged.
std::vector<int> RowSources(const ImageBuffer& image)
{
    std::vector<int> sources;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        int f = image.At(0, y).b;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const img::Bgra p = image.At(x, y);
            if (p.b != f || p.g != y || p.r != x || p.a != 255)
                f = -1;
        }
        sources.push_back(f);
    }
    return sources;
}

class Recorder : public SV::ImageWriter {
public:
    explicit Recorder(std::vector<ImageBuffer>& out, bool* finished = nullptr) : out_(out), finished_(finished) {}
    void Write(const ImageBuffer& frame) override { out_.push_back(frame); }
    void Finish() override
    {
        if (finished_)
            *finished_ = true;
    }

private:
    std::vector<ImageBuffer>& out_;
    bool* finished_;
};


TEST(FieldWriter, SevenFramesGiveThreePairsAndTheOddFrameIsDropped)
{
    struct Case {
        bool upper_first;
        std::vector<int> pair0; // the row sources of output 0
    };
    for (const Case& c : {Case{true, {0, 1, 0, 1, 0, 1}}, Case{false, {1, 0, 1, 0, 1, 0}}}) {
        SCOPED_TRACE(c.upper_first);
        std::vector<ImageBuffer> out;
        bool finished = false;
        std::unique_ptr<SV::ImageWriter> inner = std::make_unique<Recorder>(out, &finished);
        SV::FieldWriter fields(inner, c.upper_first);
        EXPECT_FALSE(inner);
        for (std::uint8_t f = 0; f < 7; ++f)
            fields.Write(Frame(f));
        ASSERT_EQ(out.size(), 3u);
        EXPECT_TRUE(fields.Holding());
        fields.Finish();
        EXPECT_TRUE(finished);
        EXPECT_FALSE(fields.Holding());
        ASSERT_EQ(out.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            std::vector<int> expected = c.pair0;
            for (int& s : expected)
                s += 2 * k;
            EXPECT_EQ(RowSources(out[k]), expected) << "output " << k;
        }
    }
}

TEST(FieldWriter, DeletedWithoutFinishDropsTheHalfPair)
{
    std::vector<ImageBuffer> out;
    {
        std::unique_ptr<SV::ImageWriter> inner = std::make_unique<Recorder>(out);
        SV::FieldWriter fields(inner, true);
        for (std::uint8_t f = 0; f < 3; ++f)
            fields.Write(Frame(f));
    }
    EXPECT_EQ(out.size(), 1u);
}

TEST(FieldWriter, FramesOfAnotherSizeAreRefusedAndThePairDropped)
{
    std::vector<ImageBuffer> out;
    std::unique_ptr<SV::ImageWriter> inner = std::make_unique<Recorder>(out);
    SV::FieldWriter fields(inner, true);
    fields.Write(Frame(0, 5, 6));
    EXPECT_THROW(fields.Write(Frame(1, 8, 9)), xtd::exception);
    EXPECT_FALSE(fields.Holding());
    fields.Write(Frame(2));
    fields.Write(Frame(3));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(RowSources(out[0]), (std::vector<int>{2, 3, 2, 3, 2, 3}));
}

TEST_F(Folder, InterlacedOutputKIsNamedAfterUnderlayFrameFirstPlusK)
{
    const std::vector<std::string> frames = Underlay(110, "Shot", false);
    const std::string out = Dir("out");
    std::unique_ptr<SV::ImageWriter> files =
        std::make_unique<SV::DiscreteWriter>("", out, "tga", true, frames, 100);
    SV::FieldWriter fields(files, true);
    for (std::uint8_t f = 0; f < 7; ++f)
        fields.Write(Frame(f));
    fields.Finish();
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Shot0100.tga", "Shot0101.tga", "Shot0102.tga"}));
    img::DefaultReader reader;
    ImageBuffer back;
    reader.Read(out + "Shot0101.tga", back);
    EXPECT_EQ(RowSources(back), (std::vector<int>{2, 3, 2, 3, 2, 3}));
    reader.Read(out + "Shot0102.tga", back);
    EXPECT_EQ(RowSources(back), (std::vector<int>{4, 5, 4, 5, 4, 5}));
}

TEST_F(Folder, DiscreteOutputsFollowTheUnderlayNames)
{
    const std::vector<std::string> frames = Underlay(5);
    const std::string out = Dir("out");
    SV::DiscreteWriter files("", out, "bmp", true, frames, 2);
    files.Write(Frame(0));
    files.Write(Frame(1));
    files.Write(Frame(2));
    // Every file went in under its own name; no temporary is left behind.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"shot0002.bmp", "shot0003.bmp", "shot0004.bmp"}));
    // Never past the list; the index still advances.
    EXPECT_THROW(files.Write(Frame(3)), xtd::exception);
    EXPECT_THROW(files.Write(Frame(4)), xtd::exception);
    EXPECT_EQ(Names(out).size(), 3u);
}

TEST_F(Folder, TheUnderlayIsNeverOverwritten)
{
    const std::vector<std::string> frames = Underlay(3);
    const std::string in = Dir("in");
    const auto before = fs::file_size(frames[1]);

    // The same folder and format, reached directly, through "..", and
    // through a link to the folder.
    fs::create_directory_symlink(dir_ / "in", dir_ / "link");
    for (const std::string& folder : {in, Dir("out") + "../in/", (dir_ / "link").string() + "/"}) {
        SCOPED_TRACE(folder);
        SV::DiscreteWriter files("", folder, "tga", false, frames, 1);
        try {
            files.CheckOutputs(0, 2);
            ADD_FAILURE() << "not refused";
        } catch (const xtd::exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The output file " + folder + "shot0001.tga would overwrite the underlay frame " + frames[1]);
        }
        EXPECT_THROW(files.Write(Frame(9, 3, 3)), xtd::exception);
    }
    EXPECT_EQ(fs::file_size(frames[1]), before);
    img::DefaultReader reader;
    ImageBuffer back;
    reader.Read(frames[1], back);
    EXPECT_EQ(back.width, 5u);

    // Another extension in the same folder is fine.
    SV::DiscreteWriter other("", in, "bmp", false, frames, 0);
    other.CheckOutputs(0, 3);
    other.Write(Frame(1));
    EXPECT_TRUE(fs::exists(in + "shot0000.bmp"));
}

TEST_F(Folder, TwoOutputsNeverTakeOneFile)
{
    const std::string a = Dir("a"), b = Dir("b"), out = Dir("out");
    const std::vector<std::string> frames{a + "take.tga", b + "take.tga"};
    SV::DiscreteWriter files("", out, "png", false, frames, 0);
    EXPECT_THROW(files.CheckOutputs(0, 2), xtd::exception);
    files.Write(Frame(1));
    try {
        files.Write(Frame(2));
        ADD_FAILURE() << "not refused";
    } catch (const xtd::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The output file " + out + "take.png would overwrite an output frame of the same rendering");
    }
    img::DefaultReader reader;
    ImageBuffer back;
    reader.Read(out + "take.png", back);
    EXPECT_EQ(RowSources(back), std::vector<int>(6, 1));
}

TEST_F(Folder, AviWriterFinishesItsFileAndRefusesAnUnderlayFrame)
{
    std::vector<img::avi::compressor_info> list;
    img::avi::enumerate_compressors(list, 5, 6);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(list.front().code, img::avi::uncompressed_code);
    img::avi::compressor compressor;
    compressor.open(list.front());
    img::avi::frame_format format;
    format.width = 5;
    format.height = 6;

    const std::vector<std::string> frames = Underlay(2);
    EXPECT_THROW(SV::AviWriter(compressor, frames[0], format, &frames), xtd::exception);

    const std::string out = Dir("out");
    {
        SV::AviWriter avi(compressor, out + "render.avi", format, &frames);
        std::unique_ptr<SV::ImageWriter> inner = std::make_unique<SV::AviWriter>(compressor, out + "fields.avi", format);
        SV::FieldWriter fields(inner, false);
        for (std::uint8_t f = 0; f < 3; ++f) {
            avi.Write(Frame(f));
            fields.Write(Frame(f));
        }
        EXPECT_EQ(avi.FrameCount(), 3u);
        avi.Finish();
        fields.Finish();
    }
    EXPECT_EQ(Names(out), (std::vector<std::string>{"fields.avi", "render.avi"}));
    EXPECT_GT(fs::file_size(out + "render.avi"), fs::file_size(out + "fields.avi"));
}

} // namespace

// The rendering's frame loop over a preview that may answer late, with the
// wrong frame or with nothing, and the rendering preferences as stored.

#include "sv/render/render_loop.h"

#include "imglib/avi.h"
#include "mswin/exception.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using SV::ImageBuffer;
using SV::MergeRequest;

MergeRequest RequestFor(std::int32_t i)
{
    merge::MergeDetails d;
    d.underlayVisible = true;
    d.width = 5;
    d.height = 6;
    return MergeRequest(d, "u" + std::to_string(i) + ".tga");
}

ImageBuffer Picture(std::int32_t i)
{
    return render_test::Frame(std::uint8_t(i));
}

// A preview whose answer to each showing of a frame is scripted: the frame's
// composite, the previous frame's (stale), or no image. Unscripted showings
// give the composite.
class ScriptedPreview : public SV::RenderSource {
public:
    enum Answer { Good, Stale, Empty };
    std::map<std::int32_t, std::deque<Answer>> script;
    std::vector<std::int32_t> shown;

    void ShowFrame(std::int32_t index) override
    {
        shown.push_back(index);
        Answer a = Good;
        if (auto it = script.find(index); it != script.end() && !it->second.empty()) {
            a = it->second.front();
            it->second.pop_front();
        }
        current_ = a == Empty ? ImageBuffer() : Picture(a == Stale ? index - 1 : index);
        key_ = std::make_unique<MergeRequest>(RequestFor(a == Stale ? index - 1 : index));
        hasKey_ = a != Empty;
    }
    MergeRequest RequestOf(std::int32_t index) override { return RequestFor(index); }
    void UseComposedFrame(const std::function<void(const ImageBuffer*, const MergeRequest*)>& use) override
    {
        if (hasKey_)
            use(&current_, key_.get());
        else
            use(nullptr, nullptr);
    }

private:
    ImageBuffer current_;
    std::unique_ptr<MergeRequest> key_;
    bool hasKey_ = false;
};

class Recorder : public SV::ImageWriter {
public:
    std::vector<int> frames; // the blue value of each frame written
    bool finished = false;
    void Write(const ImageBuffer& frame) override { frames.push_back(frame.At(0, 0).b); }
    void Finish() override { finished = true; }
};

TEST(RenderFrames, WritesOnlyTheCompositeOfEachFrameAskingAgainWhenLate)
{
    ScriptedPreview preview;
    preview.script[11] = {ScriptedPreview::Stale, ScriptedPreview::Empty};
    preview.script[13] = {ScriptedPreview::Stale};
    Recorder out;
    std::vector<std::int32_t> progress;
    const auto outcome = SV::RenderFrames(preview, out, 10, 15, [&](std::int32_t done, std::int32_t total) {
        EXPECT_EQ(total, 5);
        progress.push_back(done);
        return true;
    });
    EXPECT_EQ(outcome, SV::RenderOutcome::Completed);
    EXPECT_EQ(out.frames, (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(preview.shown, (std::vector<std::int32_t>{10, 11, 11, 11, 12, 13, 13, 14}));
    EXPECT_EQ(progress, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

TEST(RenderFrames, AnImageThatStaysStaleOrEmptyFailsTheRendering)
{
    struct Case {
        ScriptedPreview::Answer answer;
        const char* text;
    };
    const Case cases[] = {
        {ScriptedPreview::Stale,
         "Rendering of frame 2 failed: the preview's image was composed for another frame or other settings"},
        {ScriptedPreview::Empty, "Rendering of frame 2 failed: the preview has no composed image of it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedPreview preview;
        preview.script[2] = {c.answer, c.answer, c.answer};
        Recorder out;
        try {
            SV::RenderFrames(preview, out, 0, 5, nullptr);
            ADD_FAILURE() << "reported as success";
        } catch (const xtd::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        // The frames before stay written; nothing stale went in.
        EXPECT_EQ(out.frames, (std::vector<int>{0, 1}));
        EXPECT_FALSE(out.finished);
    }
}

using RenderFolder = render_test::Folder;

TEST_F(RenderFolder, AnInterlacedRenderingOfSevenFramesWritesThree)
{
    std::unique_ptr<SV::ImageWriter> files =
        std::make_unique<SV::DiscreteWriter>("", Dir("out"), "png", false, Underlay(7, "shot", false), 0);
    SV::FieldWriter fields(files, true);
    ScriptedPreview preview;
    EXPECT_EQ(SV::RenderFrames(preview, fields, 0, 7, nullptr), SV::RenderOutcome::Completed);
    EXPECT_EQ(Names(Dir("out")), (std::vector<std::string>{"shot0000.png", "shot0001.png", "shot0002.png"}));
}

TEST_F(RenderFolder, AnInterruptedRenderingKeepsItsFramesAndClosesItsAvi)
{
    {
        SV::DiscreteWriter files("", Dir("out"), "tga", true, Underlay(6, "shot", false), 0);
        ScriptedPreview preview;
        const auto outcome =
            SV::RenderFrames(preview, files, 0, 6, [](std::int32_t done, std::int32_t) { return done < 3; });
        EXPECT_EQ(outcome, SV::RenderOutcome::Interrupted);
        // Every file under its own name, no temporary left behind.
        EXPECT_EQ(Names(Dir("out")), (std::vector<std::string>{"shot0000.tga", "shot0001.tga", "shot0002.tga"}));
    }
    std::vector<img::avi::compressor_info> list;
    img::avi::enumerate_compressors(list, 5, 6);
    ASSERT_FALSE(list.empty());
    img::avi::compressor compressor;
    compressor.open(list.front());
    img::avi::frame_format format;
    format.width = 5;
    format.height = 6;
    const std::string avi = Dir("avi") + "render.avi";
    {
        SV::AviWriter writer(compressor, avi, format);
        ScriptedPreview preview;
        SV::RenderFrames(preview, writer, 0, 6, [](std::int32_t done, std::int32_t) { return done < 2; });
        EXPECT_EQ(writer.FrameCount(), 2u);
    }
    std::ifstream in(avi, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("idx1"), std::string::npos);
}

TEST(RenderingPreferences, StoredValuesAreCheckedAgainstTheKnownOnes)
{
    const std::pair<const char*, const char*> formats[] = {
        {"avi", "avi"}, {"PNG", "png"}, {"Jpeg", "jpeg"}, {"tiff", "tiff"}, {"tif", "tif"}, {"gif", "gif"},
        {"bmp", "bmp"}, {"tga", "tga"}, {"", "tga"},      {"exe", "tga"},   {"png ", "tga"}, {"../x", "tga"},
    };
    for (const auto& [stored, used] : formats)
        EXPECT_EQ(SV::CheckedRenderingFormat(stored), used) << stored;
    const std::pair<std::int64_t, std::int32_t> fields[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {1ll << 40, 2}};
    for (const auto& [stored, used] : fields)
        EXPECT_EQ(SV::CheckedRenderingField(stored), used) << stored;
}

} // namespace

#include <gtest/gtest.h>

#include "fixture.h"
#include "sv/model/composition.h"
#include "sv/project/project_file.h"

namespace {

using namespace project_test;

class TestShell : public SV::Shell {
public:
    SV::MessageAnswer ShowMessage(const std::string& text, SV::MessageIcon icon, SV::MessageButtons buttons) override
    {
        messages.push_back(text);
        EXPECT_EQ(icon, SV::MessageIcon::Error);
        EXPECT_EQ(buttons, SV::MessageButtons::OkCancel);
        return answer;
    }
    std::vector<std::string> messages;
    SV::MessageAnswer answer = SV::MessageAnswer::Ok;
};

struct Fixture {
    TestShell shell;
    SV::ImageFileInfoSource images;
    SV::ModelServices services()
    {
        SV::ModelServices s;
        s.shell = &shell;
        s.images = &images;
        return s;
    }
};

TEST(CompositionFile, OpenSaveOpenSave)
{
    TempDir dir;
    Fixture f;
    SVComp comp(f.services());
    SV::CompositionRecord record = full_record(dir.path());
    record.segments[1].idle = true;
    const std::string original = dir / "take.svp";
    SV::WriteProjectFile(original, record);

    SV::OpenProject(comp, original);
    EXPECT_TRUE(f.shell.Activities().empty());
    EXPECT_EQ(comp.GetProjectPath(), original);
    EXPECT_EQ(comp.GetFrames(), record.frames);
    EXPECT_EQ(comp.GetWidth(), 13u);
    EXPECT_EQ(comp.GetFramerate(), 25u);
    EXPECT_EQ(comp.GetPixelAspectRatio().num, 10);
    EXPECT_EQ(comp.GetPixelAspectRatio().den, 11u);
    EXPECT_EQ(comp.GetStartFrame(), -7);
    EXPECT_EQ(comp.GetExportInaccuracy(), 0.25f);
    EXPECT_EQ(comp.GetTask(), TT_Compensation);
    EXPECT_EQ(comp.GetExportModel(), EM_CornerPin);
    EXPECT_EQ(comp.GetWorkArea(), My::Span(1, 3));
    EXPECT_EQ(comp.GetCurrentFrame(), 2);
    EXPECT_EQ(comp.GetDisplayFrame(), 1);
    EXPECT_EQ(comp.GetActiveSegment(), 1);
    EXPECT_FALSE(comp.IsOverlaySelected());
    const SVOverlay& o = comp.GetOverlay();
    EXPECT_EQ(o.GetImages(), record.overlay.images);
    EXPECT_EQ(o.GetTrimming(), My::Span(1, 3));
    EXPECT_EQ(o.GetSourceOffset(), -1);
    EXPECT_EQ(o.GetMatchFrame(), 2);
    EXPECT_EQ(o.GetImageWidth(), 7u);
    EXPECT_EQ(o.GetAlphaInterpretation(), AI_InvPremul);
    EXPECT_EQ(o.GetAlignment(), AL_BottomRightCorner);
    EXPECT_EQ(o.GetInitialTransform(), record.overlay.initial_transform);
    ASSERT_EQ(comp.GetSegmentCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const SVSegment& s = *comp.GetSegment(i);
        const SV::SegmentRecord& r = record.segments[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.GetComposition(), &comp);
        EXPECT_EQ(s.GetKeyFrame(), r.key_frame);
        EXPECT_EQ(s.GetTimeSpan(), r.time_span);
        EXPECT_TRUE(s.GetParams() == r.params);
        EXPECT_TRUE(same_bits(s.GetMask(), r.mask));
        const SVSegmentData data = s.CopyData();
        EXPECT_EQ(data.backward, r.backward);
        EXPECT_EQ(data.forward, r.forward);
        EXPECT_EQ(s.GetDataSpan(), data.GetSpan(r.key_frame));
        expect_same_node(*s.GetTimingTree().root, *r.timing.root);
    }
    EXPECT_FALSE(comp.IsModified());

    const std::string second = dir / "second.svp";
    const std::string third = dir / "third.svp";
    SV::SaveProject(comp, second);
    EXPECT_EQ(comp.GetProjectPath(), second);
    SV::OpenProject(comp, second);
    SV::SaveProject(comp, third);
    EXPECT_EQ(read_bytes(second), read_bytes(third));
}

TEST(CompositionFile, EmptyCompositionKeepsItsFramerate)
{
    TempDir dir;
    Fixture f;
    SVComp comp(f.services());
    const std::string file = dir / "empty.svp";
    SV::SaveProject(comp, file);
    const std::string text = read_bytes(file);
    EXPECT_NE(text.find("Framerate=\"50\""), std::string::npos);
    EXPECT_NE(text.find("<Underlay/>"), std::string::npos);
    EXPECT_NE(text.find("<Overlay/>"), std::string::npos);
    SV::OpenProject(comp, file);
    EXPECT_EQ(comp.GetFramerate(), 50u);
    EXPECT_TRUE(comp.IsEmpty());
    EXPECT_EQ(comp.GetCurrentFrame(), -1);
}

// A composition opened from a project with every item set.
class OpenedProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        record = full_record(dir.path());
        file = dir / "take.svp";
        SV::WriteProjectFile(file, record);
        SV::OpenProject(comp, file);
    }

    TempDir dir;
    Fixture f;
    SVComp comp{f.services()};
    SV::CompositionRecord record;
    std::string file;
};

TEST_F(OpenedProject, ABadFileLeavesTheOpenComposition)
{
    const std::string& good = file;

    const std::string bad = dir / "bad.svp";
    std::string text = read_bytes(good);
    text.replace(text.find("Origin=\"2\""), 10, "Origin=\"7\"");
    write_bytes(bad, text);
    try {
        SV::OpenProject(comp, bad);
        ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "segment origin (7) out of the composition");
    }
    // The error report names what was going on.
    ASSERT_FALSE(f.shell.Activities().empty());
    EXPECT_EQ(f.shell.Activities().back(), "opening project");
    EXPECT_EQ(comp.GetProjectPath(), good);
    EXPECT_EQ(comp.GetFrames(), record.frames);
    EXPECT_EQ(comp.GetSegmentCount(), 2);
}

TEST(CompositionFile, FootageThatNoLongerReadsStillOpens)
{
    // The first frame replaced by one of another size, then by bytes that
    // are no image: the project opens with its own frame size either way.
    for (const bool junk : {false, true}) {
        SCOPED_TRACE(junk);
        TempDir dir;
        Fixture f;
        SVComp comp(f.services());
        SV::CompositionRecord record = full_record(dir.path());
        const std::string file = dir / "take.svp";
        SV::WriteProjectFile(file, record);
        if (junk)
            write_bytes(record.frames.front(), "no image here");
        else
            make_frames(dir.path() / "shots", "f", 1, 40, 30);
        ASSERT_NO_THROW(SV::OpenProject(comp, file));
        EXPECT_EQ(comp.GetFrames(), record.frames);
        EXPECT_EQ(comp.GetWidth(), 13u);
        EXPECT_EQ(comp.GetHeight(), 5u);
        EXPECT_EQ(comp.GetSegmentCount(), 2);
    }
}

TEST(CompositionFile, OverlayQuestionGoesToTheShell)
{
    TempDir dir;
    Fixture f;
    SVComp comp(f.services());
    SV::CompositionRecord record = full_record(dir.path());
    record.active_segment = -1;
    record.overlay_selected = true;
    const std::string file = dir / "take.svp";
    SV::WriteProjectFile(file, record);
    fs::remove(dir.path() / "over/o2.bmp");

    f.shell.answer = SV::MessageAnswer::Cancel;
    EXPECT_THROW(SV::OpenProject(comp, file), std::runtime_error);
    ASSERT_EQ(f.shell.messages.size(), 1u);
    EXPECT_EQ(f.shell.messages[0].substr(0, 23), "Overlay loading error:\n");

    f.shell.answer = SV::MessageAnswer::Ok;
    SV::OpenProject(comp, file);
    EXPECT_TRUE(comp.GetOverlay().IsEmpty());
    EXPECT_FALSE(comp.IsOverlaySelected());
    EXPECT_EQ(comp.GetSegmentCount(), 2);
}

TEST_F(OpenedProject, FailedSaveKeepsPathAndSavePoint)
{
    comp.SetStartFrame(40);
    comp.GetUndoQueue().Touch();
    ASSERT_TRUE(comp.IsModified());
    const std::string before = read_bytes(file);

    SV::detail::project_write_fault = [](std::string_view step) {
        if (step == "rename")
            throw std::runtime_error("injected");
    };
    EXPECT_THROW(SV::SaveProject(comp, dir / "other.svp"), std::runtime_error);
    EXPECT_THROW(SV::SaveProject(comp, file), std::runtime_error);
    SV::detail::project_write_fault = nullptr;
    EXPECT_EQ(comp.GetProjectPath(), file);
    EXPECT_TRUE(comp.IsModified());
    EXPECT_EQ(read_bytes(file), before);
    EXPECT_FALSE(fs::exists(dir.path() / "other.svp"));

    SV::SaveProject(comp, file);
    EXPECT_FALSE(comp.IsModified());
    EXPECT_NE(read_bytes(file).find("StartFrame=\"40\""), std::string::npos);
}

} // namespace

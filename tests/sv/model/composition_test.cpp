/*
 * Checks the state the composition keeps itself: the current and displayed frame, the work area,
 * the active segment, the overlay selection and what loading and closing do to them. Setters are
 * called directly with values in and out of range, and the getters show what was kept. The fake
 * shell and property panel of the World record what the user would see. The last test covers the
 * text export and the messages built from the model.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "model_fixture.h"

using namespace model_test;

// With frames loaded, a request is clamped to the first or last of them; without frames, -1 is the
// only position. Setting the current frame moves the displayed frame along with it.
TEST(Composition, CurrentFrameIsClampedAndMinusOneWithoutFrames)
{
    World w;
    w.comp->SetCurrentFrame(3);
    EXPECT_EQ(w.comp->GetCurrentFrame(), -1);
    w.comp->SetCurrentFrame(-3);
    EXPECT_EQ(w.comp->GetCurrentFrame(), -1);
    w.LoadFrames(10);
    struct Case {
        int in, out;
    };
    for (Case c : {Case{-5, 0}, Case{99, 9}, Case{4, 4}, Case{9, 9}}) {
        w.comp->SetCurrentFrame(c.in);
        EXPECT_EQ(w.comp->GetCurrentFrame(), c.out) << c.in;
        EXPECT_EQ(w.comp->GetDisplayFrame(), c.out) << c.in;
    }
}

// The work area is a half-open span, clamped to the frames and never left empty by the cases here.
TEST(Composition, WorkAreaKeepsAtLeastOneFrame)
{
    World w;
    w.comp->SetWorkArea(2, 8); // no frames: nothing
    EXPECT_EQ(w.comp->GetWorkArea(), My::Span(0, 0));
    w.LoadFrames(10);
    struct Case {
        int first, last;
        My::Span want;
    };
    // With the end still at 8, a start of 9 is pulled back to 7. With 5 and 3 the start holds and
    // the end is pushed to 6. Going from -4 to 0 first clamps the start to 0 and then needs the
    // end at 1.
    for (Case c : {Case{9, 8, {7, 8}}, Case{5, 3, {5, 6}}, Case{-4, 0, {0, 1}}, Case{3, 50, {3, 10}}}) {
        // Every case starts from the same area, so one result does not carry over into the next.
        w.comp->SetWorkArea(2, 8);
        w.comp->SetWorkArea(c.first, c.last);
        EXPECT_EQ(w.comp->GetWorkArea(), c.want) << c.first << " " << c.last;
    }
}

// The values set by default depend on the images and their number, and arguments given to
// LoadSequence replace them.
TEST(Composition, LoadingASequenceSetsItsFields)
{
    World w;
    w.images.width = 720;
    w.images.height = 576;
    w.comp->LoadSequence(frame_names(101));
    // 101 frames give 0.3, while the 100 frames loaded further down give 0, so the change lies
    // between these two lengths.
    EXPECT_FLOAT_EQ(w.comp->GetExportInaccuracy(), 0.3f);
    EXPECT_EQ(w.comp->GetStartFrame(), 100);
    // A picture of 768 by 576 is 4:3, so 720 stored pixels have to be shown 768 / 720 wide.
    EXPECT_EQ(w.comp->GetPixelAspectRatio(), PixelAspectRatio(768, 720));
    EXPECT_EQ(w.comp->GetWorkArea(), My::Span(0, 101));
    EXPECT_EQ(w.comp->GetCurrentFrame(), 0);
    EXPECT_TRUE(w.comp->IsModified());
    EXPECT_TRUE(w.shell.menus_enabled);
    // A load that succeeds ends its activity; the next test shows that a failed one leaves it
    // open.
    EXPECT_TRUE(w.shell.Activities().empty());
    EXPECT_EQ(w.panel.caption, "Composition Properties");
    w.comp->Close();
    w.comp->LoadSequence(frame_names(100), 25, PixelAspectRatio(2, 1), 7);
    EXPECT_FLOAT_EQ(w.comp->GetExportInaccuracy(), 0.0f);
    EXPECT_EQ(w.comp->GetPixelAspectRatio(), PixelAspectRatio(2, 1));
    EXPECT_EQ(w.comp->GetFramerate(), 25u);
}

TEST(Composition, AnUnreadableOrEmptySequenceChangesNothing)
{
    World w;
    w.LoadFrames(5);
    EXPECT_THROW(w.comp->LoadSequence({"/x/missing_1.tga"}), std::runtime_error);
    EXPECT_EQ(w.comp->GetFrameCount(), 5);
    // The activity stays behind after the exception so that the error box can say what was being
    // done. ReportError uses it for the first line of its text.
    EXPECT_EQ(w.shell.Activities(), (std::vector<std::string>{"loading sequence"}));
    w.shell.ReportError("could not read file: /x/missing_1.tga");
    ASSERT_FALSE(w.shell.boxes.empty());
    EXPECT_EQ(w.shell.boxes.back().text, "Error while loading sequence:\ncould not read file: /x/missing_1.tga");
    EXPECT_THROW(w.comp->LoadSequence(std::vector<std::string>()), std::runtime_error);
    EXPECT_EQ(w.comp->GetFrameCount(), 5);
}

TEST(Composition, FrameTexts)
{
    World w;
    EXPECT_EQ(w.comp->GetDisplayFrameText(), " ");
    w.comp->SetCurrentFrameText("3"); // no frames: nothing
    EXPECT_EQ(w.comp->GetCurrentFrame(), -1);
    w.LoadFrames(10);
    // Texts carry the sequence's own numbering, which starts at 100, so 105 is frame 5.
    w.comp->SetCurrentFrameText("105");
    EXPECT_EQ(w.comp->GetDisplayFrameText(), "105");
    EXPECT_EQ(w.comp->GetCurrentFrame(), 5);
    w.comp->SetCurrentFrameText("abc");
    EXPECT_EQ(w.comp->GetCurrentFrame(), 5);
    // Too large for a 32-bit int, yet it ends at the last frame like other numbers that are too
    // high.
    w.comp->SetCurrentFrameText("99999999999");
    EXPECT_EQ(w.comp->GetCurrentFrame(), 9);
}

// -1 means no active segment, but other values outside the list are clamped into it: -7 gives the
// first and 99 the last. With an empty list the result is -1 whatever was asked for. The property
// panel follows each change.
TEST(Composition, ActiveSegmentIsClampedAndShown)
{
    World w;
    w.LoadFrames(20);
    w.comp->SetActiveSegment(3);
    EXPECT_EQ(w.comp->GetActiveSegment(), -1);
    SVSegment* a = w.AddSegment(5, 0, 10);
    w.AddSegment(6, 0, 10);
    SVSegment* c = w.AddSegment(7, 0, 10);
    w.comp->SetActiveSegment(-7);
    EXPECT_EQ(w.comp->GetActive(), a);
    EXPECT_EQ(w.panel.shown, (SV::PropertyTarget{SV::PropertyTarget::Segment, a}));
    EXPECT_EQ(w.panel.caption, "Segment Properties");
    w.comp->SetActiveSegment(99);
    EXPECT_EQ(w.comp->GetActive(), c);
    w.comp->SetActiveSegment(-1);
    EXPECT_EQ(w.panel.shown.kind, SV::PropertyTarget::Composition);
}

TEST(Composition, SelectingTheOverlayNeedsAnOverlayAndDropsTheActiveSegment)
{
    World w;
    w.LoadFrames(20);
    w.AddSegment(5, 0, 10);
    w.comp->SetActiveSegment(0);
    w.comp->SelectOverlay(true);
    // The request is ignored while no overlay is loaded, and segment 0 can stay active.
    EXPECT_FALSE(w.comp->IsOverlaySelected());
    ASSERT_TRUE(w.comp->GetOverlay().Load({"/o/still_alpha.png"}, true));
    EventLog log;
    // Attached after loading, so the log holds only what the selection sends.
    w.comp->GetOverlay().SetEventSink(&log);
    w.comp->SelectOverlay(true);
    EXPECT_TRUE(w.comp->IsOverlaySelected());
    EXPECT_EQ(w.comp->GetActiveSegment(), -1);
    EXPECT_EQ(w.panel.caption, "Overlay Properties");
    EXPECT_EQ(log.events, (std::vector<int>{SVOverlay::SelectionChanged}));
    w.comp->SetActiveSegment(0);
    EXPECT_FALSE(w.comp->IsOverlaySelected());
    // Detached because the log is declared after the World and is destroyed before it.
    w.comp->GetOverlay().SetEventSink(nullptr);
}

// The guard remembers the active segment while its list is edited directly, and settles the index
// when it goes out of scope. That is why the edits stand in blocks of their own and the checks
// follow the closing brace.
TEST(Composition, TheGuardKeepsTheActiveSegmentWhereverItMoved)
{
    World w;
    w.LoadFrames(20);
    SVSegment* a = w.AddSegment(5, 0, 10);
    SVSegment* b = w.AddSegment(6, 0, 10);
    SVSegment* c = w.AddSegment(7, 0, 10);
    w.comp->SetActiveSegment(1);
    {
        SVComp::ActiveSegmentGuard guard(*w.comp);
        auto& list = guard.GetSegmentList();
        // The list becomes b, a, c, so b stays active with its index going from 1 to 0.
        std::swap(list[0], list[1]);
    }
    EXPECT_EQ(w.comp->GetActiveSegment(), 0);
    EXPECT_EQ(w.comp->GetActive(), b);
    // The active segment leaves: the one now at its place becomes active.
    {
        SVComp::ActiveSegmentGuard guard(*w.comp);
        auto& list = guard.GetSegmentList();
        list.erase(list.begin());
    }
    EXPECT_EQ(w.comp->GetActive(), a);
    // Erasing a segment from the guard's list does not delete it, so the test has to.
    delete b;
    w.comp->SetActiveSegment(1);
    {
        SVComp::ActiveSegmentGuard guard(*w.comp);
        guard.GetSegmentList().pop_back();
    }
    EXPECT_EQ(w.comp->GetActive(), a); // was last: the new last
    delete c;
}

// Fills segments, overlay and project path first, so that emptying them can be seen.
TEST(Composition, CloseEmptiesEverything)
{
    FakeShell shell;
    World w;
    w.LoadFrames(20);
    w.AddSegment(5, 0, 10);
    ASSERT_TRUE(w.comp->GetOverlay().Load({"/o/still_alpha.png"}, true));
    w.comp->SetProjectPath("/p/x.svp");
    w.comp->Close();
    EXPECT_TRUE(w.comp->IsEmpty());
    EXPECT_EQ(w.comp->GetSegmentCount(), 0);
    EXPECT_TRUE(w.comp->GetOverlay().IsEmpty());
    EXPECT_TRUE(w.comp->GetTopPath().empty());
    EXPECT_TRUE(w.comp->GetProjectPath().empty());
    EXPECT_FALSE(w.comp->IsModified());
    EXPECT_FALSE(w.shell.menus_enabled);
    // The undo list shows a placeholder entry instead of having no lines.
    EXPECT_EQ(w.shell.undo_watch, (std::vector<std::string>{"(Empty)"}));
    EXPECT_EQ(w.comp->GetCurrentFrame(), -1);
    EXPECT_EQ(w.panel.caption, "Property Editor");
}

TEST(Composition, KeyframeTextGoesOutWholeOrNotAtAll)
{
    World w;
    w.LoadFrames(10);
    std::ostringstream empty;
    // No overlay: nothing to export, and nothing written.
    EXPECT_ANY_THROW(w.comp->WriteKeyframeText(empty));
    EXPECT_TRUE(empty.str().empty());
    SVSegment* s = w.AddSegment(2, 0, 10);
    std::vector<types::affine> fw;
    for (int i = 1; i < 8; ++i)
        fw.push_back(types::affine::translation(i, 2 * i));
    // Two transforms before the key frame 2 and seven after it cover frames 0 to 9, the whole
    // sequence.
    s->SetData(make_data({types::affine::translation(-1, 0), types::affine::translation(-2, 0)}, fw));
    ASSERT_TRUE(w.comp->GetOverlay().Load({"/o/still_alpha.png"}, true));
    std::ostringstream out;
    w.comp->WriteKeyframeText(out);
    // Only the header line is looked for; the keyframe values are not compared here.
    EXPECT_NE(out.str().find("Adobe After Effects 5.0 Keyframe Data"), std::string::npos);
    SV::Message project;
    w.comp->MakeProjectMessage(project);
    EXPECT_EQ(project.type(), SV::MessageType::Project);
    SV::Message transformations;
    w.comp->GetOverlay().MakeTransformationsMessage(transformations);
    EXPECT_NE(transformations.message_text().find("Transform"), std::string::npos);
}

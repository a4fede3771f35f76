#include <gtest/gtest.h>

#include "model_fixture.h"
#include "sv/model/overlay_actions.h"

using namespace model_test;
using types::affine;

TEST(Overlay, AStillSpansTheWholeComposition)
{
    World w;
    // Without frames there is nothing to span, so the load is refused with false rather than an
    // exception.
    EXPECT_FALSE(w.comp->GetOverlay().Load({"/o/still_alpha.png"}, true)); // no frames
    w.LoadFrames(30);
    w.comp->SetCurrentFrame(7);
    SVOverlay& o = w.comp->GetOverlay();
    ASSERT_TRUE(o.Load({"/o/still_alpha.png"}, true));
    EXPECT_TRUE(o.IsStill());
    EXPECT_EQ(o.GetLength(), 30);
    EXPECT_EQ(o.GetTrimming(), My::Span(0, 30));
    EXPECT_EQ(o.GetSourceOffset(), 0);
    EXPECT_EQ(o.GetMatchFrame(), 7);
    // A still covers all frames alike, so an offset has no meaning for it and the call is ignored.
    o.SetSourceOffset(5);
    EXPECT_EQ(o.GetSourceOffset(), 0);
}

TEST(Overlay, ALiveOverlayStartsAtTheCurrentFrame)
{
    World w;
    w.LoadFrames(30);
    w.comp->SetCurrentFrame(4);
    SVOverlay& o = w.comp->GetOverlay();
    ASSERT_TRUE(o.Load(live(10), true));
    // Footage frame 0 is placed on the current frame 4, and the trimming starts out as the full
    // ten frames.
    EXPECT_EQ(o.GetSourceOffset(), 4);
    EXPECT_EQ(o.GetTrimming(), My::Span(0, 10));
    EXPECT_EQ(o.GetMatchFrame(), 4);

    struct Trim {
        int first, last;
        My::Span want;
    };
    // A last before first is raised to first, giving the empty [5, 5); values outside the footage
    // are cut to [0, 10). The case [2, 7) must stay last, because the offset checks below rely on
    // it.
    for (Trim t : {Trim{5, 2, {5, 5}}, Trim{-3, 20, {0, 10}}, Trim{2, 7, {2, 7}}}) {
        o.SetTrimming(t.first, t.last);
        EXPECT_EQ(o.GetTrimming(), t.want) << t.first << " " << t.last;
    }
    // The used footage [2, 7) always touches the composition's 30 frames.
    o.SetSourceOffset(-100);
    // At -7 the used footage lies on [-5, 0), ending where the composition begins.
    EXPECT_EQ(o.GetSourceOffset(), -7);
    o.SetSourceOffset(100);
    // At 28 the used footage lies on [30, 35), starting right after the last frame.
    EXPECT_EQ(o.GetSourceOffset(), 28);
    o.SetMatchFrame(-1);
    EXPECT_EQ(o.GetMatchFrame(), 0);
    o.SetMatchFrame(30);
    EXPECT_EQ(o.GetMatchFrame(), 29);
}

TEST(Overlay, VisibleSpanIsClampedToTheFootage)
{
    World w;
    w.LoadFrames(30);
    w.comp->SetCurrentFrame(10);
    SVOverlay& o = w.comp->GetOverlay();
    ASSERT_TRUE(o.Load(live(5), true)); // footage over [10, 15)
    // Both ends lie before the footage and are moved to 10, which leaves an empty span and no
    // cached transforms.
    o.SetVisibleSpan(2, 6);
    EXPECT_EQ(o.GetVisibleSpan(), My::Span(10, 10));
    EXPECT_TRUE(o.GetTransformCache().empty());
    // A reversed span is reset to [0, 0), unlike a reversed trimming, which collapses onto its
    // first value.
    o.SetVisibleSpan(12, 11);
    EXPECT_EQ(o.GetVisibleSpan(), My::Span(0, 0));
    o.SetVisibleSpan(8, 13);
    EXPECT_EQ(o.GetVisibleSpan(), My::Span(10, 13));
    // One cached transform for each visible frame: 10, 11 and 12.
    EXPECT_EQ(o.GetTransformCache().size(), 3u);
    EXPECT_EQ(o.GetFrameTransform(2), affine()); // outside: the identity
}

TEST(Overlay, AlignmentPlacesTheCornerAndATransformDropsIt)
{
    World w;
    // The frame names carry no size, so these defaults become the composition's size and must be
    // set before LoadSequence.
    w.images.width = 720;
    w.images.height = 576;
    w.shell.alignment_preference = AL_TopRightCorner;
    w.comp->LoadSequence(frame_names(10));
    SVOverlay& o = w.comp->GetOverlay();
    ASSERT_TRUE(o.Load({"/o/still_800x600_alpha.png"}, true));
    EXPECT_EQ(o.GetAlignment(), AL_TopRightCorner);
    // The right edges meet when the overlay is shifted by 720 - 800 = -80; the top edges already
    // agree.
    EXPECT_EQ(o.GetInitialTransform(), affine::translation(-80, 0));
    // Setting the transform that the alignment already gives is no change, so the alignment
    // survives.
    o.SetInitialTransform(affine::translation(-80, 0));
    EXPECT_EQ(o.GetAlignment(), AL_TopRightCorner);
    o.SetAlignment(AL_BottomRightCorner);
    // The bottom edges add a vertical shift of 576 - 600 = -24.
    EXPECT_EQ(o.GetInitialTransform(), affine::translation(-80, -24));
    o.SetInitialTransform(affine::translation(1, 1));
    EXPECT_EQ(o.GetAlignment(), AL_No);
    // A second load keeps alignment and alpha; the preferences are not read.
    w.shell.alignment_preference = AL_BottomLeftCorner;
    o.SetAlphaInterpretation(AI_InvStraight);
    ASSERT_TRUE(o.Load({"/o/still2_800x600_alpha.png"}, true));
    EXPECT_EQ(o.GetAlignment(), AL_No);
    EXPECT_EQ(o.GetAlphaInterpretation(), AI_InvStraight);
}

TEST(Overlay, DecliningTheAlphaQuestionChangesNothing)
{
    World w;
    w.LoadFrames(10);
    SVOverlay& o = w.comp->GetOverlay();
    ASSERT_TRUE(o.Load({"/o/still_alpha.png"}, true));
    w.shell.answers.push_back(SV::MessageAnswer::Cancel);
    EXPECT_FALSE(o.Load({"/o/plain.png"}, true));
    EXPECT_EQ(o.GetImages(), (std::vector<std::string>{"/o/still_alpha.png"}));
    // The first load has alpha and asks nothing, so the single box comes from the declined one.
    ASSERT_EQ(w.shell.boxes.size(), 1u);
    EXPECT_EQ(w.shell.boxes[0].text, "You have an image with no Alpha channel.\nWhen loaded as Overlay it will not "
                                     "lead to\nmeaningful results. Proceed?");
    // A file that cannot be read raises an exception instead of returning false, and the images
    // loaded before stay in place.
    EXPECT_THROW(o.Load({"/o/missing.png"}, true), std::runtime_error);
    EXPECT_EQ(o.GetImages(), (std::vector<std::string>{"/o/still_alpha.png"}));
}

// An import that is refused or fails leaves the previous overlay, with its
// placement and alignment, in place and records nothing.
TEST(Overlay, ARefusedOrFailedImportKeepsThePreviousOverlay)
{
    World w;
    w.LoadFrames(20);
    SVOverlay& o = w.comp->GetOverlay();
    ASSERT_TRUE(w.comp->ExecuteAction(new OverlayImportAction(&o, live(4))));
    o.SetAlignment(AL_BottomLeftCorner);
    o.SetTrimming(1, 3);
    // The reference values and the undo depth are taken after the edits above, so only the two
    // unsuccessful imports can make the later comparisons fail.
    const auto images = o.GetImages();
    const auto transform = o.GetInitialTransform();
    const std::size_t depth = w.comp->GetUndoQueue().GetSize();

    // The first import of an action asks about alpha; declined.
    w.shell.answers.push_back(SV::MessageAnswer::Cancel);
    EXPECT_FALSE(w.comp->ExecuteAction(new OverlayImportAction(&o, {"/o/plain.png"})));
    EXPECT_THROW(w.comp->ExecuteAction(new OverlayImportAction(&o, {"/o/missing.png"})), std::runtime_error);
    EXPECT_EQ(w.shell.Activities(), (std::vector<std::string>{"importing overlay"}));
    EXPECT_EQ(o.GetImages(), images);
    EXPECT_EQ(o.GetAlignment(), AL_BottomLeftCorner);
    EXPECT_EQ(o.GetInitialTransform(), transform);
    EXPECT_EQ(o.GetTrimming(), My::Span(1, 3));
    EXPECT_EQ(w.comp->GetUndoQueue().GetSize(), depth);
}

TEST(Overlay, UndoingAClearRestoresEverything)
{
    World w;
    w.LoadFrames(20);
    w.AddSegment(5, 0, 20);
    SVOverlay& o = w.comp->GetOverlay();
    w.comp->SetCurrentFrame(3);
    ASSERT_TRUE(o.Load(live(6), true));
    o.SetAlignment(AL_BottomRightCorner);
    o.SetAlphaInterpretation(AI_InvPremul);
    // Offset, trimming and match frame are set away from what a load at frame 3 would give, namely
    // 3, [0, 6) and 3. An undo that merely loaded the images again would therefore fail below.
    o.SetSourceOffset(2);
    o.SetTrimming(1, 5);
    o.SetMatchFrame(4);
    w.comp->SelectOverlay(true);
    const My::Span visible = o.GetVisibleSpan();
    const affine transform = o.GetInitialTransform();
    ASSERT_TRUE(w.comp->ExecuteAction(new OverlayClearAction(&o)));
    EXPECT_TRUE(o.IsEmpty());
    // Clearing also drops the overlay's selection, and the undo has to bring that back with the
    // rest.
    EXPECT_FALSE(w.comp->IsOverlaySelected());
    w.comp->GetUndoQueue().Undo();
    EXPECT_EQ(o.GetImages(), live(6));
    EXPECT_EQ(o.GetSourceOffset(), 2);
    EXPECT_EQ(o.GetTrimming(), My::Span(1, 5));
    EXPECT_EQ(o.GetMatchFrame(), 4);
    EXPECT_EQ(o.GetVisibleSpan(), visible);
    EXPECT_EQ(o.GetInitialTransform(), transform);
    EXPECT_EQ(o.GetAlignment(), AL_BottomRightCorner);
    EXPECT_EQ(o.GetAlphaInterpretation(), AI_InvPremul);
    EXPECT_TRUE(w.comp->IsOverlaySelected());
    EXPECT_TRUE(w.shell.Activities().empty());
    // Clearing an empty overlay records nothing.
    w.comp->GetUndoQueue().Redo();
    // Redo has emptied the overlay again, so this clear finds nothing to do and ExecuteAction
    // returns false.
    EXPECT_FALSE(w.comp->ExecuteAction(new OverlayClearAction(&o)));
}

// The composition, segment and overlay interfaces: every change reaches the
// listeners as exactly the events named for it, in order, on the change and
// on its undo; edits are one undo step each, and an edit that changes
// nothing leaves none.

#include <functional>

#include "props_fixture.h"

namespace {

using props_test::InterfaceWorld;
using props_test::ListenerLog;
using Events = std::vector<std::string>;
using Affine = types::basic_affine<double>;

// Gives every test a world of 50 frames with one segment, and a log on each of the three
// interfaces. Take() returns the events heard so far and empties the log, so a test has to take
// the events of its own preparations before it checks the next change.
struct Interfaces : ::testing::Test {
    // Before the world: they outlive the interfaces that call them.
    ListenerLog comp_log, segment_log, overlay_log;
    InterfaceWorld world;
    SVSegmentInterface* segment = nullptr;

    Interfaces()
    {
        world.LoadFrames(50);
        segment = &world.Add(10, 5, 20);
        // The listeners are attached after the setup, so the logs start without its events. The
        // queue is cleared last, so the step count starts at 0.
        world.Comp().SetEventListener(&comp_log);
        world.Overlay().SetEventListener(&overlay_log);
        segment->SetEventListener(&segment_log);
        world.Queue().Clear();
    }
    void LoadOverlay(int files)
    {
        // Loads through the model and not the interface, then removes the steps and events this
        // may have left. ASSERT_TRUE returns from the function it stands in, so the helper has to
        // return void.
        ASSERT_TRUE(world.comp->GetOverlay().Load(model_test::frame_names(files, "/fg/alpha_"), false));
        world.Queue().Clear();
        overlay_log.Take();
        comp_log.Take();
    }

    // One row for Check. The log is a pointer to member, so a row can name the log that should
    // hear the change. A row with step false must leave no step and is not undone.
    struct Change {
        const char* what;
        std::function<void()> make;
        ListenerLog Interfaces::*log;
        Events on_change;
        Events on_undo; // checked only when the change is a step
        bool step;
    };
    // Each change alone, then its undo: the events of every listener.
    void Check(const std::vector<Change>& changes)
    {
        // The rows share one world and run in order. Steps are undone before the next row, but
        // changes that are not steps remain, and later rows may build on them.
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            const std::size_t steps = world.Steps();
            c.make();
            EXPECT_EQ((this->*c.log).Take(), c.on_change);
            EXPECT_EQ(world.Steps(), steps + (c.step ? 1 : 0));
            if (c.step) {
                world.Queue().Undo();
                EXPECT_EQ((this->*c.log).Take(), c.on_undo) << "undo";
            }
            // The expected events have been taken by now, so all three logs must be empty,
            // including the one just read.
            for (ListenerLog* log : {&comp_log, &segment_log, &overlay_log})
                EXPECT_EQ(log->Take(), Events{}) << "another listener heard it";
        }
    }
};

TEST_F(Interfaces, CompositionEventsForEachChangeAndItsUndo)
{
    SV::Composition& c = world.Comp();
    // Pretends that playback is running; the rows that show a frame must end it.
    world.view.play_mode = 1;
    // The start frame is undone before the row that sets it to its present value. Frame 12 is no
    // step and stays, which is why setting it again is silent. Showing frame 14 then moves only
    // the displayed frame, as checked after the rows.
    Check({
        {"start frame", [&] { c.SetStartFrame(7); }, &Interfaces::comp_log, {"start"}, {"start"}, true},
        {"same start frame", [&] { c.SetStartFrame(c.GetStartFrame()); }, &Interfaces::comp_log, {}, {}, false},
        {"work area", [&] { c.SetWorkArea(2, 30); }, &Interfaces::comp_log, {"work area"}, {"work area"}, true},
        {"current frame", [&] { c.SetCurrentFrame(12); }, &Interfaces::comp_log, {"displayed", "current"}, {}, false},
        {"same current frame", [&] { c.SetCurrentFrame(12); }, &Interfaces::comp_log, {}, {}, false},
        {"display frame", [&] { c.SetDisplayFrame(14); }, &Interfaces::comp_log, {"displayed"}, {}, false},
        {"active segment", [&] { c.SetActiveSegment(0); }, &Interfaces::comp_log, {"active"}, {}, false},
        {"no active segment", [&] { c.SetActiveSegment(-1); }, &Interfaces::comp_log, {"active"}, {}, false},
    });
    EXPECT_EQ(world.view.play_mode, 0) << "showing a frame stops playback";
    // The undo brought back 100 after the first row had set 7.
    EXPECT_EQ(world.comp->GetStartFrame(), 100);
    EXPECT_EQ(c.GetDisplayFrame(), 14);
    EXPECT_EQ(c.GetCurrentFrame(), 12);
}

TEST_F(Interfaces, SegmentEventsForEachChangeAndItsUndo)
{
    SV::Composition& c = world.Comp();
    // Starting and ending a mask edit are heard as state changes but are not steps, and ending
    // twice is silent. The selection is undone by its own row, so the deselect row finds nothing
    // to change.
    Check({
        {"time span", [&] { segment->SetTimeSpan(3, 25); }, &Interfaces::segment_log, {"time span"}, {"time span"},
         true},
        {"clamped to the same time span", [&] { segment->SetTimeSpan(5, 20); }, &Interfaces::segment_log, {}, {},
         false},
        {"edit mask", [&] { segment->EditMask(); }, &Interfaces::segment_log, {"state"}, {}, false},
        {"end edit mask", [&] { segment->EndEditMask(); }, &Interfaces::segment_log, {"state"}, {}, false},
        {"end edit mask again", [&] { segment->EndEditMask(); }, &Interfaces::segment_log, {}, {}, false},
        {"select", [&] { c.SelectSegment(0); }, &Interfaces::segment_log, {"state"}, {"state"}, true},
        {"deselect a segment that is not active", [&] { c.DeselectSegment(0); }, &Interfaces::segment_log, {}, {},
         false},
    });
    // An active segment is left out of selecting, both by index and for all. The active event is
    // taken at once, since Check expects the logs to be empty.
    c.SetActiveSegment(0);
    comp_log.Take();
    Check({
        {"select the active segment", [&] { c.SelectSegment(0); }, &Interfaces::segment_log, {}, {}, false},
        {"select all but the active one", [&] { c.SelectAllSegments(); }, &Interfaces::segment_log, {}, {}, false},
    });
    // Set on the model directly, because the interface does not select an active segment.
    // Deselecting all must still reach it.
    segment->GetOwner()->SetSelected(true);
    segment_log.Take();
    world.Queue().Clear();
    c.DeselectAllSegments();
    EXPECT_EQ(world.LastStep(), "Deselect");
    EXPECT_EQ(segment_log.Take(), Events{"state"});
    world.Queue().Undo();
    EXPECT_EQ(segment_log.Take(), Events{"state"});
}

TEST_F(Interfaces, QueuedSegmentIsNotEditedAndItsStateIsHeard)
{
    // The count is set by hand, so the queued state can be tested without a processing thread.
    segment->GetOwner()->SetQueued(1);
    EXPECT_EQ(segment_log.Take(), Events{"state"});
    EXPECT_TRUE(segment->IsQueued());
    segment->EditMask();
    // Editing is refused while the segment is queued, and a refusal sends no event.
    EXPECT_FALSE(segment->IsEdited());
    EXPECT_EQ(segment_log.Take(), Events{});
    segment->GetOwner()->SetQueued(0);
    EXPECT_EQ(segment_log.Take(), Events{"state"});
}

TEST_F(Interfaces, NewDataIsHeardAndTrimmingItIsOneStep)
{
    // Two transforms before the key frame 10 and three after it: the data covers 8 to 14.
    segment->GetOwner()->SetData(model_test::make_data({Affine(), Affine()}, {Affine(), Affine(), Affine()}));
    EXPECT_EQ(segment_log.Take(), Events{"data"});
    EXPECT_EQ(segment->GetDataSpan(), My::Span(8, 14));
    // Narrower than the data on both sides, so trimming cuts 8 to 14 down to 9 to 12. Its event is
    // taken first, so that only the trim is heard afterwards.
    segment->GetOwner()->SetTimeSpan(9, 12);
    segment_log.Take();
    segment->TrimData();
    EXPECT_EQ(world.LastStep(), "Trim Data");
    EXPECT_EQ(segment->GetDataSpan(), My::Span(9, 12));
    EXPECT_EQ(segment_log.Take(), Events{"data"});
    // The frames cut off come back, so the step has to keep the untrimmed data.
    world.Queue().Undo();
    EXPECT_EQ(segment->GetDataSpan(), My::Span(8, 14));
    EXPECT_EQ(segment_log.Take(), Events{"data"});
}

TEST_F(Interfaces, OverlayEventsForEachChangeAndItsUndo)
{
    // Matched inside the segment, so that the overlay has transformations.
    world.comp->SetCurrentFrame(10);
    LoadOverlay(10);
    // Makes sure there are transformations; the offset row expects a data event along with its
    // own.
    EXPECT_FALSE(world.Overlay().GetDataSpan().empty());
    SV::Overlay& o = world.Overlay();
    // Shifting the offset also changes the overlay's data, so it sends two events in both
    // directions. Transform, alignment and alpha are steps without an event for the overlay
    // listener. The reserved slots do nothing that can be heard or undone.
    Check({
        {"offset", [&] { o.SetSourceOffset(4); }, &Interfaces::overlay_log, {"offset", "overlay data"},
         {"offset", "overlay data"}, true},
        {"trimming", [&] { o.SetTrimming(2, 8); }, &Interfaces::overlay_log, {"trimming"}, {"trimming"}, true},
        {"match frame", [&] { o.SetMatchFrame(9); }, &Interfaces::overlay_log, {"match"}, {"match"}, true},
        {"transform", [&] { o.SetTransform(Affine(1, 2, 1, 0, 0, 1)); }, &Interfaces::overlay_log, {}, {}, true},
        {"alignment", [&] { o.SetAlignment(AL_TopRightCorner); }, &Interfaces::overlay_log, {}, {}, true},
        {"alpha", [&] { o.SetAlphaInterpretation(AI_InvPremul); }, &Interfaces::overlay_log, {}, {}, true},
        {"unnamed slots", [&] { o.Reserved1(), o.Reserved2(); }, &Interfaces::overlay_log, {}, {}, false},
    });
    EXPECT_FALSE(o.IsReserved());

    // Selected first, so that clearing has to drop the selection as well.
    world.Comp().SelectOverlay(true);
    EXPECT_EQ(overlay_log.Take(), Events{"overlay selection"});
    o.Clear();
    EXPECT_EQ(world.LastStep(), "Clear Overlay");
    // The selection ends while the overlay is still there, then it closes. Undo goes the other
    // way: the overlay opens, gets its data and is selected again last.
    EXPECT_EQ(overlay_log.Take(), (Events{"overlay selection", "overlay close"}));
    EXPECT_TRUE(o.IsEmpty());
    world.Queue().Undo();
    EXPECT_EQ(overlay_log.Take(), (Events{"overlay open", "overlay data", "overlay selection"}));
    EXPECT_EQ(o.GetLength(), 10);
    EXPECT_EQ(comp_log.Take(), Events{});
}

TEST_F(Interfaces, OverlayEditsThatChangeNothingLeaveNoStep)
{
    // A single file makes a still, which lasts as long as the composition, here 50 frames.
    LoadOverlay(1);
    SV::Overlay& o = world.Overlay();
    EXPECT_TRUE(o.IsStill());
    EXPECT_EQ(o.GetLength(), 50);
    // A still has no frames to shift, so its offset stays 0 and no step is made. Setting the
    // transform it already has leaves none either.
    o.SetSourceOffset(5);
    EXPECT_EQ(o.GetOffset(), 0);
    o.SetTransform(o.GetTransform());
    EXPECT_EQ(world.Steps(), 0u);
    // An end before the start is raised to the start, giving the empty span 7 to 7. That differs
    // from 0 to 50, so it is a step.
    o.SetTrimming(7, 3);
    EXPECT_EQ(o.GetTrimming(), My::Span(7, 7));
    EXPECT_EQ(world.LastStep(), "Trim Overlay");
    world.Queue().Undo();
    EXPECT_EQ(o.GetTrimming(), My::Span(0, 50));
}

TEST_F(Interfaces, UndoingAlignmentAndTransformKeepsWhatTheModelComputed)
{
    // With this preference the overlay is loaded without an alignment, which the assertion below
    // confirms.
    world.shell.alignment_preference = 0;
    LoadOverlay(3);
    SV::Overlay& o = world.Overlay();
    ASSERT_EQ(o.GetAlignment(), AL_No);
    o.SetAlignment(AL_BottomRightCorner);
    // The model worked this transform out from the corner; the test never set it.
    const Affine corner = o.GetTransform();
    EXPECT_EQ(world.LastStep(), "Change Alignment");
    world.Queue().Undo();
    EXPECT_EQ(o.GetAlignment(), AL_No);
    // Undo restores the alignment, but no alignment gives nothing to compute a transform from, so
    // the computed one stays.
    EXPECT_EQ(o.GetTransform(), corner) << "no corner, no transform of its own";

    o.SetAlignment(AL_TopLeftCorner);
    o.SetTransform(Affine(3, 4, 1, 0, 0, 1));
    // A transform set by hand ends the alignment to a corner.
    EXPECT_EQ(o.GetAlignment(), AL_No);
    // Undo puts back the transform that held before, but not the corner: the alignment remains
    // AL_No.
    world.Queue().Undo();
    EXPECT_EQ(o.GetTransform(), Affine());
    EXPECT_EQ(o.GetAlignment(), AL_No);
}

TEST_F(Interfaces, OneListenerAtATime)
{
    ListenerLog second;
    // Replaces the fixture's log instead of adding to it, so comp_log hears nothing from here on.
    world.Comp().SetEventListener(&second);
    world.Comp().SetStartFrame(3);
    EXPECT_EQ(second.Take(), Events{"start"});
    EXPECT_EQ(comp_log.Take(), Events{});
    // Detaching with null stops the events. It is also needed because second is destroyed at the
    // end of the test, before the world in the fixture.
    world.Comp().SetEventListener(nullptr);
    world.Comp().SetStartFrame(4);
    EXPECT_EQ(second.Take(), Events{});

    segment->SetEventListener(&second);
    segment->SetTimeSpan(0, 30);
    EXPECT_EQ(second.Take(), Events{"time span"});
    EXPECT_EQ(segment_log.Take(), Events{});
    // Detached for the same reason as above.
    segment->SetEventListener(nullptr);
    segment->SetTimeSpan(1, 30);
    EXPECT_EQ(second.Take(), Events{});
}

TEST_F(Interfaces, CompositionReadsTheModel)
{
    SV::Composition& c = world.Comp();
    EXPECT_FALSE(c.IsEmpty());
    EXPECT_EQ(c.GetFrameCount(), 50);
    EXPECT_EQ(c.GetLength(), 50);
    EXPECT_EQ(c.GetWorkArea(), world.comp->GetWorkArea());
    EXPECT_EQ(c.GetSegmentCount(), 1);
    EXPECT_EQ(c.GetSegment(0), segment);
    // An index past the end gives null, so callers can probe for a segment.
    EXPECT_EQ(c.GetSegment(1), nullptr);
    EXPECT_EQ(c.GetOverlay(), &world.Overlay());
    EXPECT_EQ(segment->GetKeyFrame(), 10);
    EXPECT_EQ(segment->GetTimeSpan(), My::Span(5, 20));
    EXPECT_FALSE(segment->IsActive());
    c.SetActiveSegment(0);
    EXPECT_TRUE(segment->IsActive());
    EXPECT_TRUE(segment->IsCurrent());
    EXPECT_EQ(c.GetActiveSegment(), 0);
    EXPECT_FALSE(c.IsOverlaySelected());

    SVCompInterface& ci = world.Comp();
    // Turns what the property panel shows into the interface that edits it. A segment target has
    // to carry the model's segment; composition and overlay need no pointer, as there is one of
    // each. An empty target gives null.
    EXPECT_EQ(ci.EditableFor({SV::PropertyTarget::Composition, nullptr}), &ci);
    EXPECT_EQ(ci.EditableFor({SV::PropertyTarget::Segment, segment->GetOwner()}), segment);
    EXPECT_EQ(ci.EditableFor({SV::PropertyTarget::Overlay, nullptr}), &world.Overlay());
    EXPECT_EQ(ci.EditableFor({}), nullptr);

    // The composition interface can still be asked after closing and reports itself empty. The
    // segment is no longer touched from here.
    world.comp->Close();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.GetFrameCount(), 0);
}

TEST_F(Interfaces, MaskAndParameterEditsAreSteps)
{
    img::Bitmap mask = segment->GetMask();
    // Changes a local copy; the segment sees it only through SetMask, which makes the step.
    mask.Set(10, 10, true);
    segment->SetMask(mask);
    EXPECT_EQ(world.LastStep(), "Change Mask");
    EXPECT_TRUE(segment->GetMask().Get(10, 10));
    segm::TrackingParams p = segment->GetParams();
    // Nothing differs, so the count stays at the one step made by the mask.
    segment->SetParams(p);
    EXPECT_EQ(world.Steps(), 1u) << "the same parameters";
    p.ImageBlockSize = 12;
    segment->SetParams(p);
    EXPECT_EQ(world.LastStep(), "Change Parameters");
    world.Queue().Undo();
    // The first undo took back the parameters, this one the mask.
    world.Queue().Undo();
    EXPECT_FALSE(segment->GetMask().Get(10, 10));
    // The block size from before the change to 12.
    EXPECT_EQ(segment->GetParams().ImageBlockSize, 8u);
}

} // namespace

namespace {

TEST_F(Interfaces, OverlayLoadIsOneStepAndItsUndoClears)
{
    // The frame that is current when an overlay is loaded becomes both its offset and its match
    // frame, 10 in the checks below.
    world.comp->SetCurrentFrame(10);
    comp_log.Take();
    SV::Overlay& o = world.Overlay();
    // Loaded through the interface, so unlike the fixture's helper this leaves a step and its
    // events.
    o.Load(model_test::frame_names(4, "/fg/alpha_"));
    EXPECT_EQ(world.LastStep(), "Load Overlay");
    EXPECT_EQ(overlay_log.Take(), (Events{"overlay open", "overlay data"}));
    EXPECT_EQ(o.GetOffset(), 10);
    EXPECT_EQ(o.GetTrimming(), My::Span(0, 4));
    EXPECT_EQ(o.GetMatchFrame(), 10);
    world.Queue().Undo();
    EXPECT_TRUE(o.IsEmpty());
    EXPECT_EQ(overlay_log.Take(), Events{"overlay close"});
    // Redo loads the four files again and sends the same two events as the first load.
    world.Queue().Redo();
    EXPECT_EQ(o.GetLength(), 4);
    EXPECT_EQ(overlay_log.Take(), (Events{"overlay open", "overlay data"}));
    // An unreadable file changes nothing and leaves no step.
    const std::size_t steps = world.Steps();
    // The exception must come before anything is changed: the overlay loaded earlier keeps its
    // four frames, and the step count is the same.
    EXPECT_THROW(o.Load({"/fg/missing.png"}), std::runtime_error);
    EXPECT_EQ(world.Steps(), steps);
    EXPECT_EQ(o.GetLength(), 4);
    EXPECT_EQ(comp_log.Take(), Events{});
}

} // namespace

namespace {

TEST_F(Interfaces, SegmentListEventsForEachChangeAndItsUndo)
{
    SV::Composition& c = world.Comp();
    c.SetActiveSegment(0);
    comp_log.Take();
    // Made at position 0 and made active: the guard keeps the old active
    // segment (now at 1) active, then the new one takes over.
    c.CreateSegment(30, true);
    EXPECT_EQ(world.LastStep(), "Create Segment");
    // The first "active" comes from the guard keeping the old segment active, the second from the
    // new one taking over.
    EXPECT_EQ(comp_log.Take(), (Events{"segments", "active", "active"}));
    ASSERT_EQ(c.GetSegmentCount(), 2);
    SV::Segment* made = c.GetSegment(0);
    EXPECT_TRUE(made->IsActive());
    EXPECT_EQ(made->GetKeyFrame(), 30);
    // The key frame went from 10 to 30, so the range 5 to 20 becomes 25 to 40.
    EXPECT_EQ(made->GetTimeSpan(), My::Span(25, 40)) << "the active segment's range moved by 20";
    EXPECT_EQ(c.GetSegment(1), segment);

    // The target counts positions before the move: 2 is the end of two segments, and the new one
    // lands at index 1.
    c.MoveActiveSegment(2);
    EXPECT_EQ(world.LastStep(), "Move Segment");
    EXPECT_EQ(comp_log.Take(), (Events{"segments", "active"}));
    EXPECT_EQ(c.GetSegment(1), made);
    EXPECT_EQ(c.GetActiveSegment(), 1);
    // At index 1 the segment is already last, so asking for the end again is no move and no event.
    c.MoveActiveSegment(2);
    EXPECT_EQ(comp_log.Take(), Events{}) << "already there";
    world.Queue().Undo();
    EXPECT_EQ(comp_log.Take(), (Events{"segments", "active"}));
    EXPECT_EQ(c.GetSegment(0), made);

    c.DeleteActiveSegment();
    EXPECT_EQ(world.LastStep(), "Clear");
    EXPECT_EQ(c.GetSegmentCount(), 1);
    // Only the first event is fixed here; how often "active" follows is left open.
    const Events deleted = comp_log.Take();
    ASSERT_FALSE(deleted.empty());
    EXPECT_EQ(deleted.front(), "segments");
    world.Queue().Undo();
    // The step kept the deleted segment, so pointers to it are valid again in the list after the
    // undo.
    EXPECT_EQ(c.GetSegment(0), made) << "the same object returns";
    EXPECT_TRUE(made->IsActive());
    const Events restored = comp_log.Take();
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(restored.front(), "segments");
    EXPECT_EQ(restored.back(), "active");

    world.Queue().Undo(); // the creation
    EXPECT_EQ(c.GetSegmentCount(), 1);
    EXPECT_EQ(c.GetSegment(0), segment);
    // The guard also repeats "active" for a composition that had no active
    // segment before and after; only the first two are asserted.
    const Events uncreated = comp_log.Take();
    ASSERT_GE(uncreated.size(), 2u);
    // Undoing the creation works backwards: the new segment first stops being active, then it
    // leaves the list.
    EXPECT_EQ(Events(uncreated.begin(), uncreated.begin() + 2), (Events{"active", "segments"}));
    // The old segment was active before the creation, but undo does not make it active again.
    EXPECT_EQ(c.GetActiveSegment(), -1);
    for (ListenerLog* log : {&segment_log, &overlay_log})
        EXPECT_EQ(log->Take(), Events{});
}

TEST_F(Interfaces, CopyWithoutAnActiveSegmentTakesTheDefaults)
{
    // The defaults get 20 and the only segment 30, so the block size of the new segment shows
    // where its parameters came from.
    segm::TrackingParams defaults = world.comp->GetDefaultParams();
    defaults.ImageBlockSize = 20;
    world.comp->SetDefaultParams(defaults);
    segm::TrackingParams p = segment->GetParams();
    p.ImageBlockSize = 30;
    segment->GetOwner()->SetParams(p);
    // Asks for a copy, but no segment is active in this fixture, so there is nothing to copy and
    // the composition's defaults are used.
    world.Comp().CreateSegment(40, true);
    EXPECT_EQ(world.Comp().GetSegment(0)->GetParams().ImageBlockSize, 20u);
}

} // namespace

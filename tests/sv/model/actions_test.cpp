/*
 * Runs the undoable edits of a composition, its segments and its overlay through ExecuteAction and
 * the undo queue, and checks what they leave behind. Short sessions are written as strings of
 * one-letter operations: run() plays them on a fresh World, and a table row gives the expected
 * queue state and menu texts. The remaining tests follow particular actions through execute, undo
 * and redo. snapshot() copies the model into a State, so that a whole session can be compared with
 * ==. Actions are created with new, handed to ExecuteAction and not deleted here, even when
 * refused.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "sv/model/overlay_actions.h"
#include "sv/model/segment_actions.h"

using namespace model_test;
using types::affine;

namespace {

// Translations only, so the shift warper carries masks exactly.
SVSegmentDataPtr moving_data(int before, int after)
{
    std::vector<affine> bw, fw;
    // The backward list has one entry per frame before the key frame, nearest first, so it runs up
    // to and including before.
    for (int i = 1; i <= before; ++i)
        bw.push_back(affine::translation(-i, 0));
    // The key frame itself counts as one of the after frames and needs no transform, so this list
    // is one shorter. With key frame 10, moving_data(3, 4) gives three entries on either side and
    // a data span of 7 to 14.
    for (int i = 1; i < after; ++i)
        fw.push_back(affine::translation(i, 1));
    return make_data(bw, fw);
}

// The pointer is compared too, so undo and redo must bring back the same segment object and not an
// equal copy. The data is held by value, so that later changes to the segment cannot alter a
// snapshot already taken.
struct SegmentState {
    const SVSegment* pointer;
    int key;
    My::Span time, data_span;
    bool selected;
    int queued;
    segm::TrackingParams params;
    std::vector<bool> mask;
    SVSegmentData data;
    bool operator==(const SegmentState&) const = default;
};

// Holds the values a user could see change, copied out of the model. The defaulted comparison
// covers all members, so a field added here takes part in the session test as soon as snapshot()
// fills it.
struct State {
    unsigned framerate;
    float inaccuracy;
    int start, current, display, active;
    My::Span work_area;
    bool overlay_selected;
    std::vector<int> top_path, cuts;
    std::vector<SegmentState> segments;
    std::vector<std::string> images;
    int offset, match;
    My::Span trimming, visible;
    AlphaInterpretation alpha;
    Alignment alignment;
    affine initial;
    bool operator==(const State&) const = default;
};

// Reads through the getters and changes nothing, so it can be taken at any point of a session.
State snapshot(SVComp& c)
{
    State s{};
    s.framerate = c.GetFramerate();
    s.inaccuracy = c.GetExportInaccuracy();
    s.start = c.GetStartFrame();
    s.current = c.GetCurrentFrame();
    s.display = c.GetDisplayFrame();
    s.active = c.GetActiveSegment();
    s.work_area = c.GetWorkArea();
    s.overlay_selected = c.IsOverlaySelected();
    s.top_path = c.GetTopPath();
    s.cuts = c.GetCuts();
    for (const SVSegment* seg : c.GetSegments()) {
        // The values are given in the declaration order of SegmentState. The empty braces stand
        // for the mask, which is filled pixel by pixel below.
        SegmentState g{seg, seg->GetKeyFrame(), seg->GetTimeSpan(), seg->GetDataSpan(), seg->IsSelected(),
                       seg->GetQueued(), seg->GetParams(), {}, seg->CopyData()};
        const img::Bitmap& m = seg->GetMask();
        // The mask is flattened row by row, so two masks compare equal only if the same pixels are
        // set at the same places.
        for (std::uint32_t y = 0; y < m.height; ++y)
            for (std::uint32_t x = 0; x < m.width; ++x)
                g.mask.push_back(m.Get(x, y));
        s.segments.push_back(g);
    }
    const SVOverlay& o = c.GetOverlay();
    s.images = o.GetImages();
    s.offset = o.GetSourceOffset();
    s.match = o.GetMatchFrame();
    s.trimming = o.GetTrimming();
    s.visible = o.GetVisibleSpan();
    s.alpha = o.GetAlphaInterpretation();
    s.alignment = o.GetAlignment();
    s.initial = o.GetInitialTransform();
    return s;
}

// ops: c create at the current frame (copying the active), d delete the
// active, m move the active to the end, p change its parameters (the same
// change every time), t trim its data, i import an overlay, x clear the
// overlay, a activate segment 0, u undo, r redo, s save.
void run(World& w, const std::string& ops)
{
    // Results of ExecuteAction are ignored on purpose: a script may contain an operation that is
    // refused, and its row then expects no new step.
    SVComp& c = *w.comp;
    for (char op : ops) {
        switch (op) {
        case 'c': c.ExecuteAction(new CreateSegmentAction(&c, c.GetCurrentFrame(), true)); break;
        case 'd': c.ExecuteAction(new DeleteSegmentAction(&c)); break;
        // The target is a position in the list as it is before the move, so the segment count
        // means the end. With two segments and the active one at 0, the target 2 leaves it at
        // index 1.
        case 'm': c.ExecuteAction(new MoveSegmentAction(&c, c.GetSegmentCount())); break;
        case 'p':
            if (SVSegment* s = c.GetActive()) {
                segm::TrackingParams p = s->GetParams();
                // A fixed value, so a second p asks for what is already set and must not add a
                // step.
                p.InitialSearchRadius = 31;
                c.ExecuteAction(new SegmentParamsAction(s, p));
            }
            break;
        case 't':
            if (SVSegment* s = c.GetActive())
                c.ExecuteAction(new SegmentTrimAction(s));
            break;
        case 'i': c.ExecuteAction(new OverlayImportAction(&c.GetOverlay(), live(3))); break;
        case 'x': c.ExecuteAction(new OverlayClearAction(&c.GetOverlay())); break;
        case 'a': c.SetActiveSegment(0); break;
        case 'u': c.GetUndoQueue().Undo(); break;
        case 'r': c.GetUndoQueue().Redo(); break;
        case 's': c.MarkSaved(); break;
        }
    }
}

// One row of the table: the operations, then what must hold after the last of them. size counts
// undone steps as well as done ones, which is why "cu" expects a size of 1 with a redo depth of 1.
// modified is relative to the last save.
struct Script {
    const char* ops;
    bool modified;
    int redo_depth;
    std::size_t size;
    const char* undo_text;
    const char* redo_text;
    int segments;
};

class CompositionScripts : public ::testing::TestWithParam<Script> {};

} // namespace

// Plays one row on a new World and compares the queue, the texts and the segment count with it.
TEST_P(CompositionScripts, GiveTheExpectedStateAndTexts)
{
    const Script& s = GetParam();
    World w;
    w.LoadFrames(30);
    // Saved after loading, so that modified tells only what the script itself did.
    w.comp->MarkSaved();
    w.comp->SetCurrentFrame(12);
    run(w, s.ops);
    const SVActionQueue& q = w.comp->GetUndoQueue();
    EXPECT_EQ(w.comp->IsModified(), s.modified);
    EXPECT_EQ(q.GetRedoDepth(), s.redo_depth);
    EXPECT_EQ(q.GetSize(), s.size);
    EXPECT_EQ(q.UndoText(), s.undo_text);
    EXPECT_EQ(q.RedoText(), s.redo_text);
    EXPECT_EQ(w.comp->GetSegmentCount(), s.segments);
    // The shell's undo and redo lists must follow the queue after whatever the script did last.
    EXPECT_EQ(w.shell.undo_watch, q.UndoHistory());
    EXPECT_EQ(w.shell.redo_watch, q.RedoHistory());
}

// Rows worth tracing: "csu" saves after the creation, so undoing it leaves the saved state and
// counts as modified, while "csur" comes back to it and does not. In "ccuuc" the last creation
// drops both undone steps, leaving size 1 and nothing to redo. "d" and "x" find no active segment
// and no overlay, so they leave no step. "cm" moves the only segment to its own place, again
// without a step.
INSTANTIATE_TEST_SUITE_P(Actions, CompositionScripts, ::testing::Values(
    Script{"", false, 0, 0, "Undo\tCtrl+Z", "Redo\tCtrl+Shift+Z", 0},
    Script{"c", true, 0, 1, "Undo Create Segment\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1},
    Script{"cu", false, 1, 1, "Undo\tCtrl+Z", "Redo Create Segment\tCtrl+Shift+Z", 0},
    Script{"cur", true, 0, 1, "Undo Create Segment\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1},
    Script{"ccm", true, 0, 3, "Undo Move Segment\tCtrl+Z", "Redo\tCtrl+Shift+Z", 2},
    Script{"cm", true, 0, 1, "Undo Create Segment\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1}, // same place
    Script{"cd", true, 0, 2, "Undo Clear\tCtrl+Z", "Redo\tCtrl+Shift+Z", 0},
    Script{"cdu", true, 1, 2, "Undo Create Segment\tCtrl+Z", "Redo Clear\tCtrl+Shift+Z", 1},
    Script{"d", false, 0, 0, "Undo\tCtrl+Z", "Redo\tCtrl+Shift+Z", 0},
    Script{"cp", true, 0, 2, "Undo Change Parameters\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1},
    Script{"cpp", true, 0, 2, "Undo Change Parameters\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1}, // no change
    Script{"ct", true, 0, 2, "Undo Trim Data\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1},
    Script{"i", true, 0, 1, "Undo Load Overlay\tCtrl+Z", "Redo\tCtrl+Shift+Z", 0},
    Script{"ix", true, 0, 2, "Undo Clear Overlay\tCtrl+Z", "Redo\tCtrl+Shift+Z", 0},
    Script{"x", false, 0, 0, "Undo\tCtrl+Z", "Redo\tCtrl+Shift+Z", 0},
    Script{"csu", true, 1, 1, "Undo\tCtrl+Z", "Redo Create Segment\tCtrl+Shift+Z", 0},
    Script{"csur", false, 0, 1, "Undo Create Segment\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1},
    Script{"ccuuc", true, 0, 1, "Undo Create Segment\tCtrl+Z", "Redo\tCtrl+Shift+Z", 1},
    Script{"cipuuu", false, 3, 3, "Undo\tCtrl+Z", "Redo Create Segment\tCtrl+Shift+Z", 0}));

// The copy takes its time span from the active segment and its mask from what that segment shows
// at the current frame. Undo takes the new segment out of the list, and redo must put the same
// object back at index 0.
TEST(Actions, CreateUndoRedoBringsBackTheSameSegmentOnTop)
{
    World w;
    w.LoadFrames(30);
    SVSegment* old = w.AddSegment(10, 5, 15);
    old->SetData(moving_data(5, 5));
    w.comp->SetActiveSegment(0);
    // Frame 12 is two after the key frame 10, so the second forward transform applies,
    // translation(2, 1).
    w.comp->SetCurrentFrame(12); // shows old's mask moved by (2, 1)
    auto* create = new CreateSegmentAction(w.comp.get(), 20, true);
    // The action has already made its segment before it is executed, so the pointer can be kept
    // here and compared after the redo.
    SVSegment* made = create->GetSegment();
    ASSERT_TRUE(w.comp->ExecuteAction(create));
    EXPECT_EQ(w.comp->GetSegment(0), made);
    EXPECT_EQ(w.comp->GetActive(), made);
    // The new key frame 20 lies 10 after the old one, so 5 to 15 becomes 15 to 25.
    EXPECT_EQ(made->GetTimeSpan(), My::Span(15, 25)); // old's span moved by 10
    EXPECT_TRUE(made->GetMask().Get(5, 5));            // (3, 4) + (2, 1)
    EXPECT_EQ(made->GetMask().CountSet(), 1u);
    w.comp->GetUndoQueue().Undo();
    EXPECT_EQ(w.comp->GetSegments(), (std::vector<SVSegment*>{old}));
    EXPECT_EQ(w.comp->GetActiveSegment(), -1); // the undone segment was the active one
    w.comp->GetUndoQueue().Redo();
    EXPECT_EQ(w.comp->GetSegment(0), made);
    EXPECT_EQ(w.comp->GetActive(), made);
}

// Follows the active segment by pointer while its index changes. A move keeps it active at its new
// place; a deletion passes the role to the segment that slides into its place.
TEST(Actions, MovingAndDeletingKeepTheActiveSegment)
{
    World w;
    w.LoadFrames(30);
    SVSegment* a = w.AddSegment(3, 0, 10);
    SVSegment* b = w.AddSegment(4, 0, 10);
    SVSegment* c = w.AddSegment(5, 0, 10);
    w.comp->SetActiveSegment(1);
    // Target 3 is the end of a list of three. Once b is taken out from index 1, it lands at index
    // 2.
    ASSERT_TRUE(w.comp->ExecuteAction(new MoveSegmentAction(w.comp.get(), 3)));
    EXPECT_EQ(w.comp->GetSegments(), (std::vector<SVSegment*>{a, c, b}));
    EXPECT_EQ(w.comp->GetActive(), b);
    w.comp->GetUndoQueue().Undo();
    EXPECT_EQ(w.comp->GetSegments(), (std::vector<SVSegment*>{a, b, c}));
    EXPECT_EQ(w.comp->GetActive(), b);
    // b is at index 1 again after the undo, so this move would change nothing and is refused.
    EXPECT_FALSE(w.comp->ExecuteAction(new MoveSegmentAction(w.comp.get(), 1)));

    ASSERT_TRUE(w.comp->ExecuteAction(new DeleteSegmentAction(w.comp.get())));
    EXPECT_EQ(w.comp->GetSegments(), (std::vector<SVSegment*>{a, c}));
    // c moved up from index 2 to index 1, the place b left, and so became active.
    EXPECT_EQ(w.comp->GetActive(), c);
    w.comp->GetUndoQueue().Undo();
    EXPECT_EQ(w.comp->GetSegments(), (std::vector<SVSegment*>{a, b, c}));
    EXPECT_EQ(w.comp->GetActive(), b);
}

// The active segment is not selectable by these actions. An action that would change no selection
// is refused and so leaves nothing to undo.
TEST(Actions, SelectionListsLeaveOutTheActiveSegment)
{
    World w;
    w.LoadFrames(30);
    w.AddSegment(3, 0, 10);
    SVSegment* b = w.AddSegment(4, 0, 10);
    w.comp->SetActiveSegment(0);
    // Refused because index 0 is the active segment; the next two because 7 is outside the list
    // and because segment 1 is not selected.
    EXPECT_FALSE(w.comp->ExecuteAction(new SelectAction(w.comp.get(), 0)));
    EXPECT_FALSE(w.comp->ExecuteAction(new SelectAction(w.comp.get(), 7)));
    EXPECT_FALSE(w.comp->ExecuteAction(new DeselectAction(w.comp.get(), 1)));
    // Without an index the action takes all segments but the active one, which here leaves b.
    ASSERT_TRUE(w.comp->ExecuteAction(new SelectAction(w.comp.get())));
    EXPECT_TRUE(b->IsSelected());
    w.comp->GetUndoQueue().Undo();
    EXPECT_FALSE(b->IsSelected());
}

// Tracked data belongs to the parameters it was made with. Changing them drops it down to the key
// frame, and undo has to return the old data along with the old parameters.
TEST(Actions, ChangingParametersDiscardsAndUndoRestoresTheData)
{
    World w;
    w.LoadFrames(30);
    SVSegment* s = w.AddSegment(10, 5, 15);
    s->SetData(moving_data(3, 4));
    w.comp->SetActiveSegment(0);
    // Kept so that the undo can be checked for giving back this very data.
    const SVSegmentDataPtr before = s->GetData();
    segm::TrackingParams p = s->GetParams();
    p.MaxAcceleration = 9;
    ASSERT_TRUE(w.comp->ExecuteAction(new SegmentParamsAction(s, p)));
    // Only the key frame 10 is left, as a span that ends before 11.
    EXPECT_EQ(s->GetDataSpan(), My::Span(10, 11));
    const SVSegmentDataPtr fresh = s->GetData();
    w.comp->GetUndoQueue().Undo();
    EXPECT_EQ(s->GetData(), before);
    // Three frames before the key frame 10 and three after it: 7 up to, but not including, 14.
    EXPECT_EQ(s->GetDataSpan(), My::Span(7, 14));
    EXPECT_EQ(s->GetParams().MaxAcceleration, 5u);
    w.comp->GetUndoQueue().Redo();
    EXPECT_EQ(s->GetData(), fresh); // the same new object
    EXPECT_EQ(s->GetParams().MaxAcceleration, 9u);
}

// While a segment is queued, its parameters, mask and data are not changed
// under the processing thread: such a change is refused, its redo fails
// and leaves the queue as it was, and its undo stops the tracking first.
TEST(Actions, QueuedSegmentsAreNotChangedUnderTheProcessor)
{
    // Declared before the World that uses it, so it is destroyed after it.
    SV::BasicProcessingQueue processor;
    World w(&processor);
    w.LoadFrames(30);
    SVSegment* s = w.AddSegment(10, 5, 15);
    segm::TrackingParams p = s->GetParams();
    p.MaxAcceleration = 9;
    // Done and undone once while the segment is idle, which leaves a step ready for the redo that
    // must fail further down.
    ASSERT_TRUE(w.comp->ExecuteAction(new SegmentParamsAction(s, p)));
    w.comp->GetUndoQueue().Undo();
    ASSERT_TRUE(s->Process());
    EXPECT_FALSE(w.comp->ExecuteAction(new SegmentMaskAction(s, img::Bitmap(64, 48))));
    EXPECT_FALSE(w.comp->ExecuteAction(new SegmentTrimAction(s)));
    // A value that differs from the current 5, so that the refusal comes from the queued segment
    // and not from an unchanged value.
    p.MaxAcceleration = 11;
    EXPECT_FALSE(w.comp->ExecuteAction(new SegmentParamsAction(s, p)));
    w.comp->GetUndoQueue().Redo();
    // The failed redo keeps its step, so it can be tried again once the segment is idle.
    EXPECT_EQ(w.comp->GetUndoQueue().GetRedoDepth(), 1);
    EXPECT_EQ(s->GetParams().MaxAcceleration, 5u);
    // Undo of a done change stops the tracking first.
    s->StopProcessing();
    // The same step now goes through, since the segment is no longer queued. Queuing it again
    // prepares the undo that has to stop it.
    w.comp->GetUndoQueue().Redo();
    ASSERT_TRUE(s->Process());
    w.comp->GetUndoQueue().Undo();
    EXPECT_FALSE(s->IsQueued());
    EXPECT_EQ(s->GetParams().MaxAcceleration, 5u);
}

// A whole session undone to the start equals the start field by field and
// is not modified; redone, it equals the end.
TEST(Actions, ASessionUndoneIsTheStartAndRedoneIsTheEnd)
{
    World w;
    w.LoadFrames(30);
    SVSegment* first = w.AddSegment(10, 5, 15);
    // The data covers 2 to 20, eight frames before the key frame and nine after it. That is wider
    // than the time span 5 to 15, so the trim below has something to cut.
    first->SetData(moving_data(8, 10));
    w.comp->SetActiveSegment(0);
    w.comp->SetCurrentFrame(12);
    // Saved after the setup, so that undoing the whole session must lead back to an unmodified
    // composition.
    w.comp->MarkSaved();
    const State start = snapshot(*w.comp);
    const SVSegmentDataPtr start_data = first->GetData();

    SVComp& c = *w.comp;
    ASSERT_TRUE(c.ExecuteAction(new SegmentTrimAction(first)));
    ASSERT_TRUE(c.ExecuteAction(new CreateSegmentAction(&c, 12, true)));
    ASSERT_TRUE(c.ExecuteAction(new CreateSegmentAction(&c, 20, false)));
    ASSERT_TRUE(c.ExecuteAction(new MoveSegmentAction(&c, 3)));
    // New segments go on top, and the move took the latest one to the end. The order is now the
    // first copy, first, the second creation, so index 1 is first. The steps after the deletion
    // still use its pointer, so a removed segment has to stay alive while its step can be undone.
    c.SetActiveSegment(1);
    ASSERT_TRUE(c.ExecuteAction(new DeleteSegmentAction(&c)));
    segm::TrackingParams p = first->GetParams();
    p.ImageBlockSize = 16;
    ASSERT_TRUE(c.ExecuteAction(new SegmentParamsAction(first, p)));
    ASSERT_TRUE(c.ExecuteAction(new SelectAction(&c)));
    ASSERT_TRUE(c.ExecuteAction(new OverlayImportAction(&c.GetOverlay(), live(4))));
    ASSERT_TRUE(c.ExecuteAction(new OverlayClearAction(&c.GetOverlay())));
    ASSERT_TRUE(c.ExecuteAction(new OverlayImportAction(&c.GetOverlay(), {"/o/still_alpha.png"})));
    const State end = snapshot(c);
    // Makes sure the session had an effect; otherwise the two comparisons below would prove
    // nothing.
    EXPECT_FALSE(end == start);

    while (c.GetUndoQueue().CanUndo())
        c.GetUndoQueue().Undo();
    // Ten actions were executed above. Setting the active segment is not one of them and adds no
    // step.
    EXPECT_EQ(c.GetUndoQueue().GetRedoDepth(), 10);
    EXPECT_FALSE(c.IsModified());
    EXPECT_TRUE(snapshot(c) == start);
    // The snapshot compares the contents of the data; this compares the pointer taken at the
    // start.
    EXPECT_EQ(first->GetData(), start_data);

    while (c.GetUndoQueue().CanRedo())
        c.GetUndoQueue().Redo();
    EXPECT_TRUE(snapshot(c) == end);
    EXPECT_TRUE(c.IsModified());
}

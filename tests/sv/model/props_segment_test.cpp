// A segment's property sheet through the scripted editor: rows, the
// start-frame shift of the time range, one "Change Parameters" step per
// selected segment, greying by the estimation method, read-only rows while
// queued, and the help texts that describe the first segment's values.

#include "props_fixture.h"

namespace {

using props_test::HintLanguage;
using props_test::InterfaceWorld;
using props_test::SheetDriver;

const std::string invalid = "Invalid property value";
// The index order matters: tests address these as 0 for radius, 1 for motion change and 2 for
// size, matching the fields of the greying table below. They are children of the method row, and
// their state depends on its value as well as on queueing.
const char* const estimation_rows[] = {"Parameters/Estimation method/Matching radius",
                                       "Parameters/Estimation method/Max motion change",
                                       "Parameters/Estimation method/Tracker size"};
// The method row belongs here and not with its children, because it must stay usable whichever
// method is chosen; otherwise nobody could switch away from Fastest.
const char* const parameter_rows[] = {"Parameters/Estimation method", "Parameters/Motion model",
                                      "Parameters/Original mask in all frames", "Parameters/Reference frame pitch"};

// Gives each test two segments with default parameters, over [0, 10) and [15, 30), in a 40-frame
// composition. The fields are raw pointers to segments added through the world, so they are used
// while the world member lives.
struct SegmentSheet : ::testing::Test {
    InterfaceWorld world;
    SVSegmentInterface* one;
    SVSegmentInterface* two;
    SegmentSheet()
    {
        world.LoadFrames(40);
        // With start frame 0, shown and stored frame numbers coincide; the time range test sets
        // another value to tell them apart.
        world.comp->StoreStartFrame(0);
        one = &world.Add(5, 0, 10);
        two = &world.Add(20, 15, 30);
        // Setup must not count as history: the tests expect step counts from zero and look up the
        // first edit as action 0.
        world.Queue().Clear();
    }
    // Order in the list is significant. The first segment decides row states and help texts, so
    // {one, two} and {two, one} can give different results.
    SheetDriver Sheet(std::initializer_list<SVSegmentInterface*> segments) const
    {
        return SheetDriver(ObjectList(segments.begin(), segments.end()));
    }
    // Returns a copy, so changing a field has no effect on the segment until the copy goes back
    // through Store.
    segm::TrackingParams Params(SVSegmentInterface* s) const { return s->GetParams(); }
    // Bypasses the sheet and leaves no undo step, which lets a test prepare values and still count
    // just the steps its edits make.
    void Store(SVSegmentInterface* s, const segm::TrackingParams& p) const { s->GetOwner()->SetParams(p); }
};

TEST_F(SegmentSheet, RowsInCaptionOrder)
{
    SheetDriver sheet = Sheet({one});
    EXPECT_EQ(one->GetCaption(), "Segment");
    EXPECT_EQ(sheet.Captions(), (std::vector<std::string>{"Parameters", "Time range"}));
    EXPECT_EQ(sheet.Captions("Parameters"), (std::vector<std::string>{"Estimation method", "Motion model",
                                                                      "Original mask in all frames",
                                                                      "Reference frame pitch"}));
    EXPECT_EQ(sheet.Captions("Parameters/Estimation method"),
              (std::vector<std::string>{"Matching radius", "Max motion change", "Tracker size"}));
    EXPECT_TRUE(sheet.Row("Parameters").GetGroupFlag());
    // This row has children yet is no group, since it carries a choice list of its own; the plain
    // group above it has no control at all.
    EXPECT_FALSE(sheet.Row("Parameters/Estimation method").GetGroupFlag());
    EXPECT_FALSE(sheet.HasControl("Parameters"));
    EXPECT_EQ(sheet.Items("Parameters/Estimation method"),
              (std::vector<std::string>{"Fastest", "Fast", "Normal", "Intensive"}));
    EXPECT_EQ(sheet.Items("Parameters/Motion model"),
              (std::vector<std::string>{"Translation", "Rigid", "Rigid && Scale", "Affine"}));
    EXPECT_EQ(sheet.Hint("Parameters"), "");
    // A segment's rows are not a composition's.
    EXPECT_FALSE(sheet.Row("Parameters").Accepts(&world.Comp()));
    EXPECT_FALSE(sheet.Row("Time range").Accepts(&world.Comp()));
    EXPECT_TRUE(sheet.Row("Parameters").Accepts(one));
}

// Shown frame = stored frame + start frame. With start frame 1 the stored [0, 10) reads 1 to 11,
// and a typed 15 is stored as 14.
TEST_F(SegmentSheet, TimeRangeShownShiftedAndStoredUnshifted)
{
    world.comp->StoreStartFrame(1);
    SheetDriver sheet = Sheet({one});
    EXPECT_EQ(sheet.Text("Time range/From"), "1");
    EXPECT_EQ(sheet.Text("Time range/To"), "11");
    sheet.Type("Time range/To", "15");
    EXPECT_EQ(one->GetOwner()->GetTimeSpan(), My::Span(0, 14));
    EXPECT_EQ(world.Steps(), 1u);
    EXPECT_EQ(world.LastStep(), "Adjust Segment");
    // Clamped to the current range: no step.
    sheet.Type("Time range/From", "-50");
    // Typed -50 is far below the first frame, so the start is held at 0, its present value. An
    // edit that changes nothing adds no step, and the count stays at 1.
    EXPECT_EQ(world.Steps(), 1u);
    world.Queue().Undo();
    // One undo returns the end from 14 to 10, which also shows that the clamped edit left nothing
    // on the queue to undo first.
    EXPECT_EQ(one->GetOwner()->GetTimeSpan(), My::Span(0, 10));
    EXPECT_EQ(sheet.Hint("Time range"), "Time range of the segment in composition");
}

TEST_F(SegmentSheet, TwoSegmentsDifferingShowNothingAndEditMakesOneStepEach)
{
    // Starts from the second segment's defaults and changes three fields. Tracker size is left
    // alone so that one row still has a common value to show.
    segm::TrackingParams p = Params(two);
    p.MaskGenerationPitch = 9;
    p.MotionModel = segm::Rigid;
    p.OriginalMaskInAllFrames = true;
    Store(two, p);
    SheetDriver sheet = Sheet({one, two});
    // The pitches are 7 and 9, so the text is empty. The list and the check box have no empty text
    // and report the same disagreement as -1.
    EXPECT_EQ(sheet.Text("Parameters/Reference frame pitch"), "");
    EXPECT_EQ(sheet.CurrentIndex("Parameters/Motion model"), -1);
    EXPECT_EQ(sheet.Checked("Parameters/Original mask in all frames"), -1);
    EXPECT_EQ(sheet.Text("Parameters/Estimation method/Tracker size"), "8") << "the same in both";

    sheet.Type("Parameters/Reference frame pitch", "3");
    EXPECT_EQ(Params(one).MaskGenerationPitch, 3u);
    EXPECT_EQ(Params(two).MaskGenerationPitch, 3u);
    // Both pitches really change, 7 to 3 and 9 to 3, hence two steps. A segment that already holds
    // the new value gets none, as the next edit shows.
    EXPECT_EQ(world.Steps(), 2u);
    EXPECT_EQ(world.Queue().GetAction(0).GetName(), "Change Parameters");
    EXPECT_EQ(world.Queue().GetAction(1).GetName(), "Change Parameters");
    EXPECT_EQ(sheet.Text("Parameters/Reference frame pitch"), "3");

    sheet.Choose("Parameters/Motion model", "Affine");
    EXPECT_EQ(Params(one).MotionModel, segm::Affine);
    EXPECT_EQ(Params(two).MotionModel, segm::Affine);
    EXPECT_EQ(sheet.CurrentIndex("Parameters/Motion model"), 3);
    EXPECT_EQ(world.Steps(), 3u) << "the first segment was Affine already";

    // Clicking a box in the mixed state sets the flag in both segments; it does not flip each one,
    // or the second would have ended up false. Only the first changes, giving the fourth step.
    sheet.Click("Parameters/Original mask in all frames");
    EXPECT_TRUE(Params(one).OriginalMaskInAllFrames && Params(two).OriginalMaskInAllFrames);

    // Undo walks back one segment at a time, the second one first.
    world.Queue().Undo();
    EXPECT_FALSE(Params(one).OriginalMaskInAllFrames);
    EXPECT_TRUE(Params(two).OriginalMaskInAllFrames);
    EXPECT_EQ(world.Steps(), 3u) << "the second segment's mask flag was set already";
    // The steps made were pitch of one, pitch of two, model of two, mask flag of one. The flag is
    // already undone, so this takes back the model and leaves the pitch at 3.
    world.Queue().Undo();
    EXPECT_EQ(Params(two).MotionModel, segm::Rigid);
    EXPECT_EQ(Params(two).MaskGenerationPitch, 3u);
    world.Queue().Undo();
    EXPECT_EQ(Params(two).MaskGenerationPitch, 9u);
    EXPECT_EQ(Params(one).MaskGenerationPitch, 3u);
    // Last step left: the first segment's pitch goes from 3 back to its default of 7.
    world.Queue().Undo();
    EXPECT_EQ(Params(one).MaskGenerationPitch, 7u);
}

TEST_F(SegmentSheet, EstimationMethodGreysTheRowsItDoesNotUse)
{
    // One line of the table: a method and the state expected for each of the three child rows, in
    // the order of estimation_rows.
    struct Case {
        segm::MotionEstimation method;
        ControlState radius, acceleration, size;
    };
    const Case cases[] = {
        {segm::Fastest, StateDisabled, StateDisabled, StateDisabled},
        {segm::Fast, StateEditable, StateDisabled, StateEditable},
        {segm::Normal, StateEditable, StateEditable, StateEditable},
        {segm::Intensive, StateEditable, StateEditable, StateEditable},
    };
    // Created once, before the loop, so every pass also checks that an existing sheet follows
    // parameters changed behind its back.
    SheetDriver sheet = Sheet({one, two});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        segm::TrackingParams p = Params(one);
        p.MotionEstimation = c.method;
        Store(one, p);
        EXPECT_EQ(sheet.State(estimation_rows[0]), c.radius);
        EXPECT_EQ(sheet.State(estimation_rows[1]), c.acceleration);
        EXPECT_EQ(sheet.State(estimation_rows[2]), c.size);
        for (const char* row : parameter_rows)
            EXPECT_EQ(sheet.State(row), StateEditable) << row;
    }
    // The second segment's method does not count.
    EXPECT_EQ(Sheet({two, one}).State(estimation_rows[1]), StateEditable);
}

TEST_F(SegmentSheet, QueuedSegmentShowsReadOnlyRowsAndGreyStaysGrey)
{
    // Sets the flag directly; no processing queue or thread is needed to see how the rows react.
    one->GetOwner()->SetQueued(1);
    SheetDriver sheet = Sheet({one, two});
    for (const char* row : parameter_rows)
        EXPECT_EQ(sheet.State(row), StateReadOnly) << row;
    for (const char* row : estimation_rows)
        EXPECT_EQ(sheet.State(row), StateReadOnly) << row;

    segm::TrackingParams p = Params(one);
    p.MotionEstimation = segm::Fastest;
    // The flag is lifted around the store, so the parameters change while the segment is not
    // queued, and is then set again for the checks.
    one->GetOwner()->SetQueued(0);
    Store(one, p);
    one->GetOwner()->SetQueued(1);
    // Both reasons apply now: the segment is queued and Fastest uses none of these rows. Disabled
    // wins over read-only, while the method row itself is merely read-only.
    for (const char* row : estimation_rows)
        EXPECT_EQ(sheet.State(row), StateDisabled) << row;
    EXPECT_EQ(sheet.State("Parameters/Estimation method"), StateReadOnly);

    // Only the first segment decides.
    EXPECT_EQ(Sheet({two, one}).State("Parameters/Motion model"), StateEditable);
    one->GetOwner()->SetQueued(0);
    EXPECT_EQ(sheet.State("Parameters/Motion model"), StateEditable);
}

TEST_F(SegmentSheet, ParameterEditsAskTheEditorToLookAgain)
{
    SheetDriver sheet = Sheet({one});
    // Taken as a baseline because setup may already have caused refreshes. The check asks for at
    // least one more and does not fix how many.
    const int refreshes = world.panel.refreshes;
    sheet.Choose("Parameters/Estimation method", "Fast");
    EXPECT_EQ(Params(one).MotionEstimation, segm::Fast);
    EXPECT_GT(world.panel.refreshes, refreshes);
    EXPECT_EQ(world.LastStep(), "Change Parameters");
}

TEST_F(SegmentSheet, UnsignedRowsRejectBadTexts)
{
    SheetDriver sheet = Sheet({one});
    for (const char* row : {"Parameters/Reference frame pitch", estimation_rows[0], estimation_rows[1],
                            estimation_rows[2]})
        for (const char* text : {"-1", "12a", "1.5", "", "2147483648"}) {
            EXPECT_EQ(sheet.TypeError(row, text), invalid) << row << " " << text;
        }
    // Twenty refused texts, four rows by five, must leave neither a step nor a changed field. The
    // last text is 2^31, one more than a signed 32-bit integer holds, so the limit is tighter than
    // that of an unsigned one.
    EXPECT_EQ(world.Steps(), 0u);
    EXPECT_EQ(Params(one), segm::ParamDefaults());
}

TEST_F(SegmentSheet, HintsDescribeTheFirstSegment)
{
    segm::TrackingParams p = Params(one);
    // The help text squares this value: 16 gives the 256 pixels expected below.
    p.ImageBlockSize = 16;
    p.MaskGenerationPitch = 1;
    // Value 1 yields the Translation text although Translation is entry 0 of the row's list, so
    // enum values and list positions must not be interchanged.
    p.MotionModel = static_cast<segm::TransformClass>(1);
    Store(one, p);
    SheetDriver sheet = Sheet({one, two});
    EXPECT_TRUE(sheet.Hint(estimation_rows[2]).ends_with("The value of 16 leads to 256 pixels in most (square) blocks"));
    // Pitch 1 has its own wording, since a range "1 to 1" would make no sense. Spacing is matched
    // literally, including the blank before the comma and the double one before "however".
    EXPECT_NE(sheet.Hint("Parameters/Reference frame pitch").find("between frame 0 and frames 1 , and so on. This "
                                                                  "value may need to be decreased for motion with "
                                                                  "big rotation,  however"),
              std::string::npos);
    EXPECT_TRUE(sheet.Hint("Parameters/Motion model")
                    .ends_with("video. The Translation model permits only pure shifts of tracked mask"));
    // The 15 here and the 5 in the next hint come from fields this test leaves at their defaults,
    // so changing those defaults breaks these lines.
    EXPECT_TRUE(sheet.Hint(estimation_rows[0]).ends_with("allows up to 15 pixels displacement in any place of the "
                                                         "tracked area between key frame and its neighbours"));
    EXPECT_TRUE(sheet.Hint(estimation_rows[1]).ends_with("allows up to 5 pixels displacement between predicted and "
                                                         "actual motion"));
    EXPECT_TRUE(sheet.Hint("Parameters/Estimation method").starts_with("Normal method is recommended"));
    EXPECT_EQ(sheet.Hint("Parameters/Original mask in all frames"),
              "The mask to compute motion moves itself with computed motion from frame to frame");
    {
        // The block bounds the language switch: the hint read after it is expected in English
        // again.
        HintLanguage russian(1);
        EXPECT_NE(sheet.Hint("Parameters/Reference frame pitch").find("Шаг 1 означает, что каждый кадр будет кадром "
                                                                      "отсчета.Это значение"),
                  std::string::npos);
        EXPECT_TRUE(sheet.Hint(estimation_rows[2]).ends_with("Значение 16 дает по 256 пикселей в большинстве блоков"));
        EXPECT_EQ(sheet.Hint("Time range"), "Временной диапазон сегмента в композиции");
    }

    // A 32-bit product written as a floating value; pitch 5 names the range.
    p.ImageBlockSize = 1000; // the segment would clamp it; the text does not care
    p.MaskGenerationPitch = 5;
    Store(two, p);
    // The second segment comes first here because hints read the first one; it holds the pitch of
    // 5 while the other still has 1.
    SheetDriver second = Sheet({two, one});
    EXPECT_NE(second.Hint("Parameters/Reference frame pitch").find("frames 1 to 5, and so on"), std::string::npos);
    // Declared after the English check, as it affects every hint read from here to the end of the
    // test.
    HintLanguage russian(1);
    EXPECT_NE(second.Hint("Parameters/Reference frame pitch").find("каждые 5 кадров, и движение будет рассчитываться "
                                                                   "между кадром 0 и кадрами с 1 по 5, и т.д. Это"),
              std::string::npos);
}

} // namespace

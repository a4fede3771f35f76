// The composition's property sheet through the scripted editor: rows, the
// start-frame shift of the work area, the refused framerates and pixel
// shapes, the presets, the clamped inaccuracy and the help texts.

#include "props_fixture.h"
#include "sv/model/composition_props.h"

namespace {

using props_test::HintLanguage;
using props_test::InterfaceWorld;
using props_test::SheetDriver;

// The error text expected for every entry that the sheet refuses in these tests.
const std::string invalid = "Invalid property value";

// Each test starts with 100 frames, start frame 0, the full work area and an empty undo queue. The
// sheet is built from the address of the world's composition interface, so world must be declared
// before it.
struct CompositionSheet : ::testing::Test {
    InterfaceWorld world;
    SheetDriver sheet{{&world.Comp()}};
    CompositionSheet()
    {
        world.LoadFrames(100);
        world.comp->StoreStartFrame(0);
        world.comp->SetWorkArea(0, 100);
        // Setting up may leave undo steps behind; with the queue cleared, Steps() counts only what
        // the test itself does.
        world.Queue().Clear();
    }
    // The composition itself, used to read results and to prepare values through the Store
    // functions, which add no undo step. world.Comp() is the interface the sheet edits, whose
    // setters check their input and record steps.
    SVComp& comp() { return *world.comp; }
};

TEST_F(CompositionSheet, RowsInCaptionOrder)
{
    EXPECT_EQ(world.Comp().GetCaption(), "Composition");
    // Rows are found by their caption, with a slash leading into a group, so the strings in these
    // tests must match the sheet letter for letter.
    EXPECT_EQ(sheet.Captions(), (std::vector<std::string>{"Export", "Start frame", "Task", "Work area"}));
    EXPECT_EQ(sheet.Captions("Export"),
              (std::vector<std::string>{"Framerate", "Inaccuracy", "Pixel aspect ratio", "Transfrom Model"}));
    EXPECT_TRUE(sheet.Row("Export").GetGroupFlag());
    // Export and Work area only group other rows and have no editor of their own, whereas Pixel
    // aspect ratio has both a list and the rows x and y beneath it.
    EXPECT_FALSE(sheet.HasControl("Export"));
    EXPECT_FALSE(sheet.HasControl("Work area"));
    EXPECT_EQ(sheet.Items("Task"), (std::vector<std::string>{"Motion Tracking", "Motion Compensation"}));
    EXPECT_EQ(sheet.Items("Export/Transfrom Model"),
              (std::vector<std::string>{"Auto", "Translation", "Rigid", "Rigid && Scale", "Affine (Vertical Skew)",
                                        "Affine (Uniform Scale)", "Affine (Mixed Transform)", "Affine Corner Pin"}));
    // The rows belong to compositions only.
    SVOverlayInterface& overlay = world.Overlay();
    EXPECT_FALSE(sheet.Row("Start frame").Accepts(&overlay));
    EXPECT_FALSE(sheet.Row("Export").Accepts(&overlay));
    EXPECT_TRUE(sheet.Row("Export").Accepts(&world.Comp()));
}

TEST_F(CompositionSheet, WorkAreaShownShiftedAndStoredUnshifted)
{
    sheet.Type("Start frame", "10");
    EXPECT_EQ(comp().GetStartFrame(), 10);
    EXPECT_EQ(world.LastStep(), "Change Start Frame");
    comp().SetWorkArea(0, 50);
    // Drops the steps made so far, so the count of 1 below belongs to the edit of To alone.
    world.Queue().Clear();

    // The sheet adds the start frame to what is stored: [0, 50) with start frame 10 reads 10 to
    // 60.
    EXPECT_EQ(sheet.Text("Work area/From"), "10");
    EXPECT_EQ(sheet.Text("Work area/To"), "60");
    sheet.Type("Work area/To", "40");
    // The way back subtracts it: 40 - 10 = 30, while From keeps its stored 0.
    EXPECT_EQ(comp().GetWorkArea(), My::Span(0, 30));
    EXPECT_EQ(world.Steps(), 1u);
    EXPECT_EQ(world.LastStep(), "Change Work Area");
    // The same text again is no change.
    sheet.Type("Work area/To", "40");
    EXPECT_EQ(world.Steps(), 1u);
    world.Queue().Undo();
    EXPECT_EQ(comp().GetWorkArea(), My::Span(0, 50));

    // Far beyond int after the shift: kept inside int, then clamped.
    sheet.Type("Start frame", "-2147483648");
    // The shift gives 2147483647 + 2147483648 = 4294967295, which would turn into -1 if it were
    // cut to 32 bits. Held at the largest int instead, it is then limited to the 100 frames.
    sheet.Type("Work area/To", "2147483647");
    EXPECT_EQ(comp().GetWorkArea(), My::Span(0, 100));
}

TEST_F(CompositionSheet, FramerateRefusesZeroAndNegative)
{
    EXPECT_EQ(sheet.Text("Export/Framerate"), "50");
    // The whole text has to be a number above zero, so trailing letters and an empty entry are
    // refused just like 0 and -0. The stored 50 is checked after each try, since a refused entry
    // must leave it alone.
    for (const char* text : {"0", "-1", "-0", "25fps", ""}) {
        EXPECT_EQ(sheet.TypeError("Export/Framerate", text), invalid) << text;
        EXPECT_EQ(comp().GetFramerate(), 50u);
    }
    EXPECT_EQ(world.Steps(), 0u);
    sheet.Type("Export/Framerate", "25");
    EXPECT_EQ(comp().GetFramerate(), 25u);
    EXPECT_EQ(world.LastStep(), "Change Framerate");
    // Typing the rate already stored adds no step, so the count remains 1.
    sheet.Type("Export/Framerate", "25");
    EXPECT_EQ(world.Steps(), 1u);
    // Through the interface as well: no rate, no step.
    world.Comp().SetFramerate(0);
    EXPECT_EQ(comp().GetFramerate(), 25u);
    EXPECT_EQ(world.Steps(), 1u);
}

TEST_F(CompositionSheet, PixelAspectPresetsAndCustom)
{
    ASSERT_EQ(sheet.Items("Export/Pixel aspect ratio").size(), 8u);
    // Pairs and the preset expected for them. Presets are matched by proportion, not by the stored
    // numbers: 2:2 is square, 4:2 is 2:1, and 324:360 equals 9:10. The table reaches all eight
    // presets, and 3:7 fits none of them, so no entry is current.
    const std::tuple<int, unsigned, const char*> shown[] = {
        {1, 1, "Square Pixels"}, {2, 2, "Square Pixels"}, {324, 360, "D1/DV NTSC"}, {6, 5, "D1/DV NTSC Widescreen"},
        {768, 720, "D1/DV PAL"}, {64, 45, "D1/DV PAL Widescreen"}, {4, 2, "Anamorphic 2:1"},
        {128, 135, "D4/D16 Standard"}, {512, 270, "D4/D16 Anamorphic"}, {3, 7, ""},
    };
    for (const auto& [x, y, name] : shown) {
        comp().StorePixelAspectRatio(PixelAspectRatio(x, y));
        EXPECT_EQ(sheet.Current("Export/Pixel aspect ratio"), name) << x << ":" << y;
    }
    EXPECT_EQ(sheet.OtherText("Export/Pixel aspect ratio"), "Custom");

    // Back to square pixels without an undo step, so that choosing a preset is a real change and
    // the first step counted.
    comp().StorePixelAspectRatio(PixelAspectRatio(1, 1));
    sheet.Choose("Export/Pixel aspect ratio", "D1/DV PAL");
    // Choosing a preset stores its numbers unreduced, 768 and 720 rather than 16 and 15.
    EXPECT_EQ(comp().GetPixelAspectRatio().num, 768);
    EXPECT_EQ(comp().GetPixelAspectRatio().den, 720u);
    EXPECT_EQ(world.LastStep(), "Change Pixel Aspect Ratio");
    EXPECT_EQ(sheet.Text("Export/Pixel aspect ratio/x"), "768");
    EXPECT_EQ(sheet.Hint("Export/Pixel aspect ratio/x"), "width of a pixel in relative units");
    EXPECT_EQ(sheet.Hint("Export/Pixel aspect ratio/y"), "height of a pixel in relative units");

    // The same proportions are no change.
    sheet.Type("Export/Pixel aspect ratio/x", "768");
    // Both 1536:1440 and 768:720 reduce to 16:15, so the proportion is the same although the
    // numbers differ.
    world.Comp().SetPixelAspectRatio(PixelAspectRatio(1536, 1440));
    EXPECT_EQ(world.Steps(), 1u);
    // Although no step was kept, the members were stored as given.
    EXPECT_EQ(comp().GetPixelAspectRatio().num, 1536);

    // No pixel has a width of zero or less, or a height of zero.
    for (const auto& [row, text] : std::vector<std::pair<const char*, const char*>>{
             {"x", "0"}, {"x", "-1"}, {"y", "0"}, {"y", "-1"}, {"y", "1.5"}}) {
        EXPECT_EQ(sheet.TypeError(std::string("Export/Pixel aspect ratio/") + row, text), invalid) << row << text;
    }
    // Through the interface a width of zero is ignored silently, where the sheet reports an error;
    // the stored 1536 stays and no step is added.
    world.Comp().SetPixelAspectRatio(PixelAspectRatio(0, 5));
    EXPECT_EQ(comp().GetPixelAspectRatio().num, 1536);
    EXPECT_EQ(world.Steps(), 1u);

    // Only y changes. The new proportion 1536:360 differs from 16:15, so this is the second step.
    sheet.Type("Export/Pixel aspect ratio/y", "360");
    EXPECT_EQ(comp().GetPixelAspectRatio().num, 1536);
    EXPECT_EQ(comp().GetPixelAspectRatio().den, 360u);
    EXPECT_EQ(world.Steps(), 2u);
    world.Queue().Undo();
    // Undo returns to the 1440 stored just before this edit, not to the 720 set by the last
    // recorded step.
    EXPECT_EQ(comp().GetPixelAspectRatio().den, 1440u);
}

TEST_F(CompositionSheet, InaccuracyIsKeptWithinZeroToTen)
{
    sheet.Type("Export/Inaccuracy", "12");
    EXPECT_EQ(comp().GetExportInaccuracy(), 10.0f);
    EXPECT_EQ(world.LastStep(), "Change Export Inaccuracy");
    // The entry is clamped before it is compared with the stored value, so 12 becomes 10 again and
    // no step is added.
    sheet.Type("Export/Inaccuracy", "12");
    EXPECT_EQ(world.Steps(), 1u) << "12 again is clamped to the stored 10";
    sheet.Type("Export/Inaccuracy", "-3");
    EXPECT_EQ(comp().GetExportInaccuracy(), 0.0f);
    sheet.Type("Export/Inaccuracy", "0.5");
    EXPECT_EQ(sheet.Text("Export/Inaccuracy"), "0.5");
    // NaN fails every ordered comparison, so limiting the value to a range is not enough to stop
    // it. It has to leave both the stored 0.5 and the step count as they were.
    world.Comp().SetExportInaccuracy(std::nanf(""));
    EXPECT_EQ(comp().GetExportInaccuracy(), 0.5f);
    // The three steps are the changes to 10, to 0 and to 0.5.
    EXPECT_EQ(world.Steps(), 3u);
}

TEST_F(CompositionSheet, TaskAndModelChoicesAreOneStepEach)
{
    sheet.Choose("Task", "Motion Compensation");
    EXPECT_EQ(comp().GetTask(), TT_Compensation);
    EXPECT_EQ(world.Steps(), 1u);
    EXPECT_EQ(world.LastStep(), "Change Task");
    sheet.Choose("Export/Transfrom Model", "Rigid && Scale");
    EXPECT_EQ(comp().GetExportModel(), EM_RigidScale);
    EXPECT_EQ(world.LastStep(), "Change Export Model");
    EXPECT_EQ(sheet.Current("Export/Transfrom Model"), "Rigid && Scale");
    // Two undos take back the model first and then the task, which shows that each choice was a
    // step of its own.
    world.Queue().Undo();
    world.Queue().Undo();
    EXPECT_EQ(comp().GetTask(), TT_Tracking);
    EXPECT_EQ(comp().GetExportModel(), EM_Auto);
}

TEST_F(CompositionSheet, HintsDescribeTheValueInBothLanguages)
{
    EXPECT_EQ(sheet.Hint("Start frame"), "Number assigned to the first frame in composition");
    EXPECT_EQ(sheet.Hint("Work area"), "Work area of the composition");
    // The end rows of the work area have no hint, which reads as an empty string rather than as an
    // error.
    EXPECT_EQ(sheet.Hint("Work area/From"), "");
    // Hints are made from the value at the time of asking. The inaccuracy has not been changed
    // yet, and the hint speaks of a transfer without loss; once 0.5 is stored, the number itself
    // appears in the sentence.
    const std::string inaccuracy0 = sheet.Hint("Export/Inaccuracy");
    EXPECT_NE(inaccuracy0.find("will be transmitted precisely without any loss"), std::string::npos);
    comp().StoreExportInaccuracy(0.5f);
    EXPECT_TRUE(sheet.Hint("Export/Inaccuracy").ends_with("will be at most 0.5 pixels"));

    // Storing directly is enough for the hint to follow, as it does not depend on an edit made in
    // the sheet.
    comp().StoreExportModel(EM_RigidScale);
    const std::string model = sheet.Hint("Export/Transfrom Model");
    EXPECT_NE(model.find("\nCurrent value 'Rigid && Scale' selects transmission of the computed motion as a "
                         "combination of layer translation, rotation and scaling, even if this requires motion "
                         "approximation"),
              std::string::npos)
        << model;
    comp().StoreTask(TT_Compensation);
    EXPECT_TRUE(sheet.Hint("Task").ends_with("In current state 'Motion Compensation' the underlay is affected by "
                                             "inverse transformations so that masked area on any frame as exactly "
                                             "as possible coincides with masked area on match frame"));

    // From here on the hints are Russian. The captions used to find the rows stay English, so the
    // paths do not change.
    HintLanguage russian(1);
    EXPECT_EQ(sheet.Hint("Start frame"), "Номер первого кадра в композиции");
    EXPECT_TRUE(sheet.Hint("Export/Transfrom Model")
                    .ends_with("Выбранное значение Rigid && Scale обеспечивает передачу вычисленных движений в виде "
                               "комбинации сдвига, вращения и изменения масштаба, даже если это потребует "
                               "предварительного упрощения движений"));
    // The values stored above still apply, so the Russian text has to carry the same 0.5.
    EXPECT_TRUE(sheet.Hint("Export/Inaccuracy").ends_with("не превысит 0.5 пикселей"));
    EXPECT_TRUE(sheet.Hint("Task").starts_with("Параметр определяет"));
    EXPECT_TRUE(sheet.Hint("Export").starts_with("Параметры этой группы"));
    // The hints of x and y have no Russian wording and stay English under either setting.
    EXPECT_EQ(sheet.Hint("Export/Pixel aspect ratio/x"), "width of a pixel in relative units");
    segm::SetHintLanguage(7); // any other language is English
    EXPECT_EQ(sheet.Hint("Start frame"), "Number assigned to the first frame in composition");
}

} // namespace

// The overlay's property sheet through the scripted editor: rows, match
// frame and source offset shown in the time line's numbers, trimming in
// footage frames, the six transform numbers under "Alignment", the
// read-only kind and the hints.

#include "props_fixture.h"

namespace {

using props_test::HintLanguage;
using props_test::InterfaceWorld;
using props_test::SheetDriver;

const std::string invalid = "Invalid property value";

struct OverlaySheet : ::testing::Test {
    InterfaceWorld world;
    // Must stay below world: members are initialised in the order of their declaration, and this
    // one asks world for its overlay.
    SheetDriver sheet{{&world.Overlay()}};
    OverlaySheet()
    {
        world.LoadFrames(50);
        // With the start at 100, a frame number on the sheet is 100 above the stored one, so a row
        // that forgot the shift would be noticed.
        world.comp->StoreStartFrame(100);
        world.comp->SetCurrentFrame(0);
        EXPECT_TRUE(world.comp->GetOverlay().Load(model_test::frame_names(10, "/fg/alpha_"), false));
        // Drops the steps left by the setup, so that Steps and LastStep report just what the test
        // itself did.
        world.Queue().Clear();
    }
    SVOverlay& overlay() { return world.comp->GetOverlay(); }
};

TEST_F(OverlaySheet, RowsInCaptionOrder)
{
    EXPECT_EQ(world.Overlay().GetCaption(), "Overlay");
    // The captions come back sorted by character, which puts "Alignment" before "Alpha
    // interpretation" and "xx" and "xy" between "x" and "y".
    EXPECT_EQ(sheet.Captions(), (std::vector<std::string>{"Alignment", "Alpha interpretation", "Match frame",
                                                          "Source offset", "Trimming", "Type"}));
    EXPECT_EQ(sheet.Captions("Alignment"), (std::vector<std::string>{"x", "xx", "xy", "y", "yx", "yy"}));
    EXPECT_EQ(sheet.Captions("Trimming"), (std::vector<std::string>{"From", "To"}));
    EXPECT_EQ(sheet.Items("Alignment"),
              (std::vector<std::string>{"None", "Top-Left", "Top-Right", "Bottom-Left", "Bottom-Right"}));
    EXPECT_EQ(sheet.Items("Alpha interpretation"), (std::vector<std::string>{"Straight", "Premultiplied",
                                                                             "Inverted Straight",
                                                                             "Inverted Premultiplied"}));
    EXPECT_EQ(sheet.Items("Type"), (std::vector<std::string>{"Live", "Still"}));
    // Having children does not make a row a group: this one also has a drop-down of its own.
    EXPECT_FALSE(sheet.Row("Alignment").GetGroupFlag());
    EXPECT_FALSE(sheet.Row("Alignment").Accepts(&world.Comp()));
    EXPECT_TRUE(sheet.Row("Alignment").Accepts(&world.Overlay()));
}

TEST_F(OverlaySheet, MatchFrameAndOffsetShownShiftedTrimmingNot)
{
    EXPECT_EQ(sheet.Text("Match frame"), "100");
    sheet.Type("Match frame", "105");
    // The typed number loses the start frame before it is stored: 105 - 100 = 5.
    EXPECT_EQ(overlay().GetMatchFrame(), 5);
    EXPECT_EQ(world.LastStep(), "Change Match Frame");
    sheet.Type("Match frame", "10000");
    // 10000 becomes 9900 after the shift, far past the 50 loaded frames, and is held at the last
    // one, 49.
    EXPECT_EQ(overlay().GetMatchFrame(), 49) << "clamped by the model";

    EXPECT_EQ(sheet.Text("Source offset"), "100");
    sheet.Type("Source offset", "103");
    EXPECT_EQ(overlay().GetSourceOffset(), 3);
    EXPECT_EQ(world.LastStep(), "Change Offset");

    EXPECT_EQ(sheet.Text("Trimming/From"), "0");
    // The end of the trimming is exclusive: ten footage frames, 0 to 9, give 0 and 10. No start
    // frame is added here.
    EXPECT_EQ(sheet.Text("Trimming/To"), "10");
    sheet.Type("Trimming/From", "2");
    EXPECT_EQ(overlay().GetTrimming(), My::Span(2, 10));
    EXPECT_EQ(world.LastStep(), "Trim Overlay");
    const std::size_t steps = world.Steps();
    // The clamped value equals the stored one, so the change is no step and the count taken before
    // must still hold.
    sheet.Type("Trimming/To", "99"); // clamped to the current 10
    EXPECT_EQ(world.Steps(), steps);
    EXPECT_EQ(sheet.TypeError("Trimming/To", "1.5"), invalid);
}

TEST_F(OverlaySheet, TransformNumbersEditTheWholeTransform)
{
    sheet.Choose("Alignment", "Top-Left");
    // Removes the step of choosing the corner, so the count of 1 below belongs to the edit of xx
    // alone.
    world.Queue().Clear();
    EXPECT_EQ(sheet.Current("Alignment"), "Top-Left");
    EXPECT_EQ(sheet.Text("Alignment/xx"), "1");
    sheet.Type("Alignment/xx", "1.5e0");
    EXPECT_EQ(overlay().GetInitialTransform().xx, 1.5);
    EXPECT_EQ(world.Steps(), 1u);
    EXPECT_EQ(world.LastStep(), "Change Transformation");
    EXPECT_EQ(sheet.TypeError("Alignment/xx", "1.5x"), invalid);
    EXPECT_EQ(overlay().GetInitialTransform().xx, 1.5);
    EXPECT_EQ(sheet.Current("Alignment"), "None") << "a transform of its own has no corner";

    sheet.Choose("Alignment", "Top-Left");
    // Typing one number stores a whole transform and also resets the alignment to none, just as
    // the edit of xx did above.
    sheet.Type("Alignment/x", "12.25");
    EXPECT_EQ(overlay().GetInitialTransform().x, 12.25);
    EXPECT_EQ(overlay().GetAlignment(), AL_No);
    // One undo takes x from 12.25 back to the 0 that the Top-Left choice had set, and leaves the
    // alignment as the edit left it.
    world.Queue().Undo();
    EXPECT_EQ(overlay().GetInitialTransform().x, 0.0);
    EXPECT_EQ(overlay().GetAlignment(), AL_No) << "the transform's undo does not bring the corner back";
}

TEST_F(OverlaySheet, KindIsReadOnly)
{
    EXPECT_EQ(sheet.Current("Type"), "Live");
    EXPECT_EQ(sheet.State("Type"), StateReadOnly);
    // The choice still goes through SelectItem and raises no error, but the overlay stays live and
    // the queue gets no step.
    sheet.Choose("Type", "Still");
    EXPECT_FALSE(overlay().IsStill());
    EXPECT_EQ(world.Steps(), 0u);
    EXPECT_EQ(sheet.State("Match frame"), StateEditable);
}

TEST_F(OverlaySheet, AlphaChoiceIsOneStep)
{
    sheet.Choose("Alpha interpretation", "Inverted Straight");
    EXPECT_EQ(overlay().GetAlphaInterpretation(), AI_InvStraight);
    EXPECT_EQ(world.LastStep(), "Change Alpha");
    // The same choice again changes nothing, so the count stays at one step.
    sheet.Choose("Alpha interpretation", "Inverted Straight");
    EXPECT_EQ(world.Steps(), 1u);
}

TEST_F(OverlaySheet, HintsFollowTheLanguageButTheTransformNumbersStayEnglish)
{
    EXPECT_EQ(sheet.Hint("Match frame"), "Frame in which the transformation is fixed");
    EXPECT_EQ(sheet.Hint("Alignment"), "Alignment of the overlay relative to the underlay at the match frame");
    EXPECT_EQ(sheet.Hint("Alignment/yx"), "Affine parameter of initial overlay transformation");
    // The trimming elements have no hint text, and the row answers with an empty string.
    EXPECT_EQ(sheet.Hint("Trimming/From"), "");
    // The rows look up their hint at each call, so the same sheet switches language from here on.
    // The destructor puts English back at the end of the test, even when an ASSERT or an exception
    // leaves it early; otherwise later tests would read Russian hints.
    HintLanguage russian(1);
    EXPECT_EQ(sheet.Hint("Match frame"), "Кадр совмещения (с фиксированным преобразованием)");
    EXPECT_EQ(sheet.Hint("Type"), "Неподвижная наклейка не изменяется во времени, в то время как живая наклейка "
                                  "представляет собой видео-последовательность");
    EXPECT_EQ(sheet.Hint("Source offset"), "Смещение материала наклейки от начала композиции");
    EXPECT_EQ(sheet.Hint("Alignment/yx"), "Affine parameter of initial overlay transformation");
}

} // namespace

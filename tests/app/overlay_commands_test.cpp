// "Import Overlay...": a still image or a sequence, the "Force Static
// Overlay" box, the question about another size, and what is reported.

#include "app_fixture.h"

#include "sv/model/composition.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using apptest::AppTest;

class OverlayCommands : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
    }
    const SVOverlay& overlay() { return comp().GetOverlay(); }
};

TEST_F(OverlayCommands, ASequenceOrAForcedStillBecomesTheOverlay) {
    EXPECT_FALSE(update(SV::cmd::ImportOverlay).enabled);
    loadSequence(3);
    ASSERT_TRUE(update(SV::cmd::ImportOverlay).enabled);
    const auto logo = apptest::writeFrames(folder + "/over", 4, "logo");
    dialogs.answerImportOverlay(logo[1]);
    dialogs.answerMessageBox(int(ui::id::Ok));  // no alpha: taken as opaque
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::ImportOverlay);
    EXPECT_EQ(overlay().GetImages(), logo);
    EXPECT_EQ(boxes().back(), "Overlay sequence of 4 frames imported.");

    dialogs.answerImportOverlay(logo[2], true);
    dialogs.answerMessageBox(int(ui::id::Ok));
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::ImportOverlay);
    EXPECT_EQ(overlay().GetImages(), std::vector<std::string>{logo[2]});
    EXPECT_EQ(boxes().back(), "Still overlay imported.");
    // One undoable step each.
    command(SV::cmd::EditUndo);
    EXPECT_EQ(overlay().GetImages(), logo);
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
}

TEST_F(OverlayCommands, AnotherSizeIsAskedAboutAndAnUnreadableStillIsReported) {
    loadSequence(3);
    const auto big = apptest::writeFrames(folder + "/big", 1, "big", 40, 30);
    dialogs.answerImportOverlay(big[0], true);
    dialogs.answerMessageBox(int(ui::id::Cancel));
    command(SV::cmd::ImportOverlay);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Dimensions of the overlay differ from composition dimensions.\nProceed?"}));
    EXPECT_TRUE(overlay().IsEmpty());
    EXPECT_TRUE(app->Activities().empty());

    const std::string junk = folder + "/junk.bmp";
    std::ofstream(junk) << "no picture";
    dialogs.answerImportOverlay(junk, true);
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::ImportOverlay);
    EXPECT_EQ(boxes().back(), "Error while importing overlay:\ncould not read file: " + junk + ".");
    EXPECT_TRUE(overlay().IsEmpty());
}

}  // namespace

// "Import Mask..." and "Export Mask...": a segment's mask through 1-bit
// bitmap files, with the questions about odd files and the mask kept when
// an import fails or is declined.

#include "app_fixture.h"

#include "imglib/mask_file.h"
#include "platform/ui/input.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using apptest::AppTest;

class MaskCommands : public AppTest {
protected:
    // A 32 x 24 sequence with one active segment whose mask is a diagonal band.
    void SetUp() override {
        AppTest::SetUp();
        startWithSegment();
        img::Bitmap band(32, 24);
        band.Fill(false);
        for (std::uint32_t y = 0; y < 24; ++y)
            for (std::uint32_t x = 0; x < 32; ++x) band.Set(x, y, (x + y) % 7 < 3);
        segment().GetInterface().SetMask(band);
    }
    SVSegment& segment() { return *comp().GetActive(); }
    std::vector<std::string> maskRows() {
        const img::Bitmap& m = segment().GetMask();
        std::vector<std::string> rows(m.height, std::string(m.width, '.'));
        for (std::uint32_t y = 0; y < m.height; ++y)
            for (std::uint32_t x = 0; x < m.width; ++x)
                if (m.Get(x, y)) rows[y][x] = '#';
        return rows;
    }
    std::string file(const std::string& name) { return folder + "/" + name; }
};

TEST_F(MaskCommands, AnExportedMaskImportsBackBitIdentical) {
    const auto before = maskRows();
    dialogs.answerFile(file("band.bmp"));
    command(SV::cmd::ExportMask);
    EXPECT_EQ(dialogs.calls().back().file.title, "Export Mask");
    // Another mask, then the file back.
    img::Bitmap other(32, 24);
    other.Fill(false);
    other.Set(3, 3, true);
    segment().GetInterface().SetMask(other);
    dialogs.answerFile(file("band.bmp"));
    command(SV::cmd::ImportMask);
    EXPECT_EQ(maskRows(), before);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaskCommands, AnotherSizeIsFittedTopLeftWhenTheUserAgrees) {
    img::Bitmap big(40, 20);
    big.Fill(true);
    big.Set(0, 0, false);
    img::WriteBinaryFile(file("big.bmp"), big, img::WriteMaskBitmap);
    dialogs.answerFile(file("big.bmp"));
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::ImportMask);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Dimensions of the bitmap (" + file("big.bmp") +
                              ") differ from composition dimensions.\nProceed?");
    const auto rows = maskRows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], "." + std::string(31, '#'));
    EXPECT_EQ(rows[19], std::string(32, '#'));
    EXPECT_EQ(rows[20], std::string(32, '.'));
    EXPECT_EQ(rows[23], std::string(32, '.'));
}

TEST_F(MaskCommands, DeclinedAndFailedImportsLeaveTheMaskAsItWas) {
    const auto before = maskRows();
    struct Case {
        const char* name;
        bool fill;  // the bitmap's every pixel
        const char* question;
    };
    const Case cases[] = {{"black.bmp", false, "white"}, {"white.bmp", true, "black"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img::Bitmap plain(32, 24);
        plain.Fill(c.fill);
        img::WriteBinaryFile(file(c.name), plain, img::WriteMaskBitmap);
        const std::size_t shown = boxes().size();
        dialogs.answerFile(file(c.name));
        dialogs.answerMessageBox(int(ui::id::Cancel));
        command(SV::cmd::ImportMask);
        ASSERT_EQ(boxes().size(), shown + 1);
        EXPECT_EQ(boxes().back(),
                  "Bitmap (" + file(c.name) + ") contains no " + c.question + " pixels.\nProceed?");
        EXPECT_EQ(maskRows(), before);
    }
    // A hostile file: a clear error naming the operation and the file.
    std::ofstream(file("hostile.bmp"), std::ios::binary) << std::string("BM\0\0\0\0\0\0\0\0\x3e", 11)
                                                          << std::string(60, '\xff');
    dialogs.answerFile(file("hostile.bmp"));
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::ImportMask);
    const std::string error = boxes().back();
    EXPECT_EQ(error.rfind("Error while importing mask", 0), 0u) << error;
    EXPECT_NE(error.find(file("hostile.bmp")), std::string::npos) << error;
    EXPECT_EQ(maskRows(), before);
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
}

TEST_F(MaskCommands, TheCommandsNeedAnActiveSegment) {
    EXPECT_TRUE(update(SV::cmd::ImportMask).enabled);
    EXPECT_TRUE(update(SV::cmd::ExportMask).enabled);
    EXPECT_EQ(update(SV::cmd::ImportMask, false).text, "Import Mask");
    comp().GetInterface().SetActiveSegment(-1);
    EXPECT_FALSE(update(SV::cmd::ImportMask).enabled);
    EXPECT_FALSE(update(SV::cmd::ExportMask).enabled);
    command(SV::cmd::ExportMask);  // nothing asked
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
}

// The preview's worker lets go of the old mask before the imported one
// replaces it.
TEST_F(AppTest, ImportingAMaskStopsThePreviewsComposingFirst) {
    startWithStandIns();
    loadSequence();
    comp().GetInterface().CreateSegment(0, false);
    comp().SetActiveSegment(0);
    img::Bitmap mask(32, 24);
    mask.Fill(false);
    mask.Set(1, 1, true);
    const std::string path = folder + "/m.bmp";
    img::WriteBinaryFile(path, mask, img::WriteMaskBitmap);
    dialogs.answerFile(path);
    command(SV::cmd::ImportMask);
    EXPECT_EQ(standIns().recorder.abandoned, 1);
    EXPECT_TRUE(comp().GetActive()->GetMask().Get(1, 1));
    // A declined import leaves the preview alone.
    dialogs.answerFile(std::nullopt);
    command(SV::cmd::ImportMask);
    EXPECT_EQ(standIns().recorder.abandoned, 1);
}

// Ctrl+Z in the middle of a stroke: the stroke becomes its own step and is
// the one taken back; redo gives it again.
TEST_F(AppTest, AnUndoDuringAStrokeTakesBackTheStroke) {
    startWithSegment();
    SV::SVView& view = frame().previewView();
    SVSegment& s = *comp().GetActive();
    s.GetInterface().EditMask();
    ASSERT_TRUE(s.IsEdited());
    app->RunPending();
    const ui::Point inside = view.clientToScreen(view.ImageToClient(10.0f, 10.0f));
    ui::input::mouseMove(inside);
    ui::input::mouseButton(ui::MouseButton::Left, true, inside);
    app->RunPending();
    EXPECT_EQ(s.GetMask().CountSet(), 0u);
    command(SV::cmd::EditUndo);
    EXPECT_EQ(s.GetMask().CountSet(), 0u);
    command(SV::cmd::EditRedo);
    EXPECT_TRUE(s.GetMask().Get(10, 10));
    ui::input::mouseButton(ui::MouseButton::Left, false, inside);
    app->RunPending();
    EXPECT_EQ(comp().GetUndoQueue().UndoText(), "Undo Change Mask\tCtrl+Z");
}

}  // namespace

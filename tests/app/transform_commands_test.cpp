// "Copy Transforms" and "Export Transforms...": the keyframe text with CR LF
// line ends on the clipboard and in a file.

#include "app_fixture.h"

#include "platform/ui/clipboard.h"
#include "sv/model/composition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using apptest::AppTest;

class TransformCommands : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startWithSegment();
        const auto overlay = apptest::writeFrames(folder + "/over", 2, "logo");
        dialogs.answerMessageBox(int(ui::id::Ok));  // no alpha: taken as opaque
        dialogs.answerMessageBox(int(ui::id::Ok));  // "Overlay sequence of 2 frames imported."
        app->load_overlay(overlay);
    }
    std::string expected() {
        std::ostringstream text;
        comp().WriteKeyframeText(text);
        return SV::WithCrLf(text.str());
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(TransformCommands, TheClipboardGetsTheKeyframeTextWithCrLf) {
    ASSERT_TRUE(update(SV::cmd::CopyTransforms).enabled);
    command(SV::cmd::CopyTransforms);
    const auto text = ui::clipboard::text();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, expected());
    EXPECT_NE(text->find("Adobe After Effects"), std::string::npos);
    EXPECT_EQ(text->find("\r\r"), std::string::npos);
    EXPECT_EQ(boxes().size(), 2u);  // only the overlay's import: its alpha question and its report
}

TEST_F(TransformCommands, AClipboardHeldElsewhereIsReportedAndKeepsItsText) {
    ASSERT_TRUE(ui::clipboard::setText("before"));
    ASSERT_TRUE(ui::clipboard::open(nullptr));
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::CopyTransforms);
    ui::clipboard::close();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().rfind("Error while copying data into the clipboard", 0), 0u) << boxes().back();
    EXPECT_EQ(ui::clipboard::text(), std::optional<std::string>("before"));
}

TEST_F(TransformCommands, TheExportWritesTheSameTextAndAFailureKeepsTheOldFile) {
    const std::string path = folder + "/keys.txt";
    dialogs.answerFile(path);
    command(SV::cmd::ExportTransforms);
    EXPECT_EQ(slurp(path), expected());
    EXPECT_EQ(dialogs.calls().back().file.title, "Export Transformations");

    dialogs.answerFile(folder + "/no/such/folder/keys.txt");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::ExportTransforms);
    EXPECT_EQ(boxes().back().rfind("Error while exporting transformations", 0), 0u) << boxes().back();
    EXPECT_EQ(slurp(path), expected());
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
}

TEST(CrLf, EveryLineFeedGetsItsCarriageReturn) {
    EXPECT_EQ(SV::WithCrLf("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(SV::WithCrLf("no line feed"), "no line feed");
    EXPECT_EQ(SV::WithCrLf("\n\n"), "\r\n\r\n");
}

}  // namespace

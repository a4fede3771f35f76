// The project commands through the frame's routing, with every answer to every
// prompt scripted: what stays loaded, what is saved, what the title, the
// recent files and the undo and redo texts say afterwards.

#include "tests/app/app_fixture.h"

#include "mswin/path.h"
#include "sv/model/composition.h"
#include "tests/mswin/temp_config.h"

#include <filesystem>

namespace apptest {
namespace {

const std::string SavePrompt = "The project has been modified.\nDo you want to save the changes?";
const std::string ProcessingPrompt = "Closing the project will cancel all current processing.\nClose anyway?";

using ProjectCommands = AppTest;

TEST_F(ProjectCommands, NewProjectLoadsTheChosenSequenceAndTitlesIt) {
    start();
    EXPECT_EQ(frame().windowText(), "Sorvane");
    loadSequence(3);
    EXPECT_EQ(frame().windowText(), "(Untitled) * - Sorvane");
    const auto& call = dialogs.calls().back();
    EXPECT_EQ(call.kind, "fileDialog");
    EXPECT_EQ(call.file.title, "Open Sequence");
    EXPECT_EQ(call.file.defaultExtension, "bmp");
    EXPECT_EQ(call.file.filter, app->imageFilter());
    EXPECT_TRUE(call.file.open);
}

// Closing a modified project: each answer to "save the changes?" and to the
// save dialog that Yes opens.
TEST_F(ProjectCommands, CloseAsksToSaveAndEachAnswerKeepsOrDropsTheProject) {
    struct Case {
        const char* name;
        int answer;
        bool dialogShown;
        bool fileChosen;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"No discards", int(ui::id::No), false, false, true, false},
        {"Cancel keeps", int(ui::id::Cancel), false, false, false, false},
        {"Yes then a name saves and closes", int(ui::id::Yes), true, true, true, true},
        // Closing anyway here would lose the changes the user asked to keep.
        {"Yes then a cancelled dialog keeps", int(ui::id::Yes), true, false, false, false},
    };
    start();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (comp().IsEmpty()) loadSequence(2);
        ASSERT_TRUE(comp().IsModified());
        const std::string target = home.path() + "/saved" + std::to_string(n++) + ".svp";
        dialogs.answerMessageBox(c.answer);
        if (c.dialogShown) {
            dialogs.answerFile(c.fileChosen ? std::optional<std::string>(target) : std::nullopt);
        }
        command(SV::cmd::FileClose);
        EXPECT_EQ(dialogs.pendingAnswers(), 0);
        EXPECT_EQ(boxes().back(), SavePrompt);
        EXPECT_EQ(comp().IsEmpty(), c.closed);
        EXPECT_EQ(mswin::file_exists(target), c.saved);
        if (!c.closed) {
            EXPECT_TRUE(comp().IsModified());
        }
    }
}

TEST_F(ProjectCommands, SaveOfANewProjectAsksForANameAndCancellingKeepsItModified) {
    start();
    loadSequence();
    dialogs.answerFile(std::nullopt);
    command(SV::cmd::FileSave);
    ASSERT_EQ(dialogs.calls().back().kind, "fileDialog");
    EXPECT_EQ(dialogs.calls().back().file.title, "Save Project As");
    EXPECT_FALSE(dialogs.calls().back().file.open);
    EXPECT_TRUE(dialogs.calls().back().file.flags & ui::ofn::OverwritePrompt);
    EXPECT_TRUE(comp().IsModified());
    EXPECT_TRUE(update(SV::cmd::FileSave).enabled);

    const std::string path = home.path() + "/Shot12.svp";
    dialogs.answerFile(path);
    command(SV::cmd::FileSave);
    EXPECT_TRUE(mswin::file_exists(path));
    EXPECT_FALSE(comp().IsModified());
    EXPECT_EQ(frame().windowText(), "Shot12 - Sorvane");
    EXPECT_FALSE(update(SV::cmd::FileSave).enabled);
    // Save As put the file in the recent list; a plain Save does not move it.
    EXPECT_EQ(app->recentFiles().paths(), std::vector<std::string>{path});
}

TEST_F(ProjectCommands, OpenReplacesTheProjectAndAddsItToTheRecentFiles) {
    start();
    loadSequence(4);
    const std::string path = home.path() + "/take.svp";
    dialogs.answerFile(path);
    command(SV::cmd::FileSaveAs);
    command(SV::cmd::FileClose);
    ASSERT_TRUE(comp().IsEmpty());
    app->recentFiles().setPaths({});

    dialogs.answerFile(path);
    command(SV::cmd::FileOpen);
    EXPECT_EQ(dialogs.calls().back().file.title, "Open Project");
    EXPECT_EQ(dialogs.calls().back().file.filter, "Sorvane Project (*.svp)|*.svp||");
    EXPECT_EQ(comp().GetFrameCount(), 4);
    EXPECT_EQ(frame().windowText(), "take - Sorvane");
    EXPECT_EQ(app->recentFiles().paths(), std::vector<std::string>{path});

    // Opening again over an unmodified project asks nothing.
    const std::size_t before = boxes().size();
    command(SV::cmd::FileMru1);
    EXPECT_EQ(boxes().size(), before);
    EXPECT_EQ(comp().GetProjectPath(), path);
}

TEST_F(ProjectCommands, NewProjectCancelledAfterDiscardingLeavesTheProgramEmpty) {
    start();
    loadSequence();
    dialogs.answerMessageBox(int(ui::id::No));
    dialogs.answerFile(std::nullopt);
    command(SV::cmd::FileNew);
    EXPECT_TRUE(comp().IsEmpty());
    EXPECT_EQ(frame().windowText(), "Sorvane");
    // A cancelled close keeps the old project and shows no sequence dialog.
    loadSequence();
    const std::size_t calls = dialogs.calls().size();
    dialogs.answerMessageBox(int(ui::id::Cancel));
    command(SV::cmd::FileNew);
    EXPECT_EQ(dialogs.calls().size(), calls + 1);
    EXPECT_FALSE(comp().IsEmpty());
}

TEST_F(ProjectCommands, ClosingWhileProcessingAsksFirstAndStopsTheProcessing) {
    start();
    loadSequence();
    comp().GetInterface().CreateSegment(0, false);
    ASSERT_EQ(comp().GetSegmentCount(), 1);
    processor.Enqueue(comp().GetSegment(0));
    ASSERT_FALSE(processor.IsIdle());
    EXPECT_FALSE(app->CanLoadUnderlay());

    dialogs.answerMessageBox(int(ui::id::Cancel));
    command(SV::cmd::FileClose);
    EXPECT_EQ(boxes().back(), ProcessingPrompt);
    EXPECT_FALSE(comp().IsEmpty());
    EXPECT_FALSE(processor.IsIdle());

    dialogs.answerMessageBox(int(ui::id::Ok));
    dialogs.answerMessageBox(int(ui::id::No));
    command(SV::cmd::FileClose);
    EXPECT_TRUE(processor.IsIdle());
    EXPECT_TRUE(comp().IsEmpty());
}

TEST_F(ProjectCommands, UndoAndRedoTextsFollowTheQueue) {
    start();
    Update undo = update(SV::cmd::EditUndo);
    Update redo = update(SV::cmd::EditRedo);
    EXPECT_FALSE(undo.enabled);
    EXPECT_FALSE(redo.enabled);
    EXPECT_EQ(undo.text, "Undo\tCtrl+Z");
    EXPECT_EQ(redo.text, "Redo\tCtrl+Shift+Z");

    loadSequence();
    comp().GetInterface().CreateSegment(0, false);
    const std::string name = comp().GetUndoQueue().GetAction(0).GetName();
    undo = update(SV::cmd::EditUndo);
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.text, "Undo " + name + "\tCtrl+Z");
    // A tool-bar button gets the text without the shortcut.
    EXPECT_EQ(update(SV::cmd::EditUndo, false).text, "Undo " + name);

    command(SV::cmd::EditUndo);
    EXPECT_EQ(comp().GetSegmentCount(), 0);
    undo = update(SV::cmd::EditUndo);
    redo = update(SV::cmd::EditRedo);
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(undo.text, "Undo\tCtrl+Z");
    EXPECT_TRUE(redo.enabled);
    EXPECT_EQ(redo.text, "Redo " + name + "\tCtrl+Shift+Z");
    command(SV::cmd::EditRedo);
    EXPECT_EQ(comp().GetSegmentCount(), 1);
}

TEST_F(ProjectCommands, ClearErasesTheActiveSegmentAndIsGreyedWithNothingActive) {
    start();
    loadSequence();
    EXPECT_FALSE(update(SV::cmd::EditClear).enabled);
    comp().GetInterface().CreateSegment(0, false);
    comp().SetActiveSegment(0);
    EXPECT_TRUE(update(SV::cmd::EditClear).enabled);
    command(SV::cmd::EditClear);
    EXPECT_EQ(comp().GetSegmentCount(), 0);
}

TEST_F(ProjectCommands, AFailedOpeningIsReportedWithTheOperationsName) {
    start();
    const std::string bad = home.path() + "/broken.svp";
    test_support::write_file(bad, "<not a project");
    dialogs.answerFile(bad);
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(SV::cmd::FileOpen);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().rfind("Error while opening project:\n", 0), 0u) << boxes().back();
    EXPECT_EQ(dialogs.calls().back().type, ui::mb::Ok | ui::mb::IconStop);
    EXPECT_TRUE(app->Activities().empty());
    EXPECT_TRUE(comp().IsEmpty());
    // The loop goes on: the next command works.
    loadSequence();
}

TEST_F(ProjectCommands, ClosingTheWindowRunsTheCloseProcedureAndACancelKeepsTheWindow) {
    start();
    loadSequence();
    dialogs.answerMessageBox(int(ui::id::Cancel));
    frame().send(ui::msg::Close);
    app->RunPending();
    EXPECT_TRUE(frame().exists());
    EXPECT_FALSE(comp().IsEmpty());
    dialogs.answerMessageBox(int(ui::id::No));
    frame().send(ui::msg::Close);
    app->RunPending();
    EXPECT_FALSE(frame().exists());
}

}  // namespace
}  // namespace apptest

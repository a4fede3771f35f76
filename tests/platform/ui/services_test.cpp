#include "window_fixture.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/command.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_ui_services.h"
#include "platform/ui/scripted_ui_services.h"

#include <stdexcept>

namespace {

using uitest::Log;
using uitest::LogWindow;
using uitest::WindowTest;

TEST_F(WindowTest, ScriptedServicesAnswerInOrderRecordTheCallsAndAreModal) {
    LogWindow main("main", nullptr);
    ASSERT_TRUE(main.create("", "", ui::ws::Visible, {0, 0, 50, 50}, nullptr));
    ui::setMainWindow(&main);
    ui::ScriptedUiServices s;
    std::vector<bool> enabledInside;
    s.onModal = [&] { enabledInside.push_back(ui::isMainWindowEnabled()); };
    s.answerMessageBox(ui::id::No);
    s.answerFile("/tmp/out.svp", 2);
    s.answerFile(std::nullopt);
    s.answerGoToFrame(107);
    s.answerImportOverlay("/tmp/o.png", true);
    s.answerPopupMenu(3);
    s.answerColor(ui::rgb(1, 2, 3));

    EXPECT_EQ(s.messageBox("The project has been modified.\nDo you want to save the changes?", "",
                           ui::mb::YesNoCancel | ui::mb::IconWarning),
              int(ui::id::No));
    ui::FileDialogOptions save;
    save.open = false;
    save.title = "Save Project As";
    save.flags = ui::ofn::OverwritePrompt;
    const auto chosen = s.fileDialog(save);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, "/tmp/out.svp");
    EXPECT_EQ(chosen->filterIndex, 2);
    EXPECT_FALSE(s.fileDialog(save));
    EXPECT_EQ(s.goToFrame(7), 107);
    const auto overlay = s.importOverlay("bmp", "Images|*.bmp||");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->forceStatic);
    ui::Menu menu;
    EXPECT_EQ(s.trackPopupMenu(menu, {5, 6}, ui::tpm::RightAlign | ui::tpm::NoNotify | ui::tpm::ReturnCmd), 3u);
    EXPECT_EQ(s.chooseColor(0), ui::rgb(1, 2, 3));
    EXPECT_EQ(s.pendingAnswers(), 0);
    // Every dialog is modal; the pop-up menu (the sixth call) is not.
    EXPECT_EQ(enabledInside, (std::vector<bool>{false, false, false, false, false, true, false}));
    EXPECT_TRUE(ui::isMainWindowEnabled());
    ASSERT_EQ(s.calls().size(), 7u);
    EXPECT_EQ(s.calls()[0].type, ui::mb::YesNoCancel | ui::mb::IconWarning);
    EXPECT_EQ(s.calls()[3].number, 7);
    EXPECT_EQ(s.calls()[4].file.flags, 0x81044u);
    // A dialog the script did not expect fails the test instead of hanging it.
    s.about();  // needs no answer
    EXPECT_EQ(s.calls().back().kind, "about");
    s.answerMessageBox(ui::id::Ok);
    EXPECT_THROW(s.goToFrame(1), std::logic_error);
    ui::setMainWindow(nullptr);
    main.destroyWindow();
}

TEST_F(WindowTest, TheScriptedProgressDialogCancelsWhenTold) {
    ui::ScriptedUiServices s;
    s.cancelProgressAfter(3);
    auto dialog = s.createProgressDialog("Rendering...", 10);
    int done = 0;
    while (dialog->isVisible() && done < 10) {
        ++done;
        dialog->setText(std::to_string(done) + " / 10");
        dialog->setPosition(done);
    }
    EXPECT_EQ(done, 3);
    EXPECT_EQ(s.progressTexts.back(), "3 / 10");
}

TEST(FileFilters, TheFrameworksFormBecomesQtNameFilters) {
    const auto f = ui::parseFilter("Image Files (*.bmp;*.tga)|*.bmp;*.tga|AVI Sequence (*.avi)|*.avi|All Files (*.*)|*.*||");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1].patterns, "*.avi");
    EXPECT_EQ(ui::qtNameFilters("Image Files (*.bmp;*.tga)|*.bmp;*.tga|All Files (*.*)|*.*||"),
              (std::vector<std::string>{"Image Files (*.bmp *.tga)", "All Files (*.*)"}));
}

TEST_F(WindowTest, TheClipboardRefusesASecondOpenAndCarriesText) {
    ASSERT_TRUE(ui::clipboard::open(nullptr));
    EXPECT_FALSE(ui::clipboard::setText("x")) << "held open by another owner";
    ui::clipboard::close();
    EXPECT_TRUE(ui::clipboard::setText("Adobe After Effects 5.0 Keyframe Data\r\n"));
    EXPECT_EQ(ui::clipboard::text(), std::string("Adobe After Effects 5.0 Keyframe Data\r\n"));
}

struct Edit : WindowTest {
    Log log;
    LogWindow parent{"parent", &log, {ui::msg::SetCursor, ui::msg::NcActivate, ui::msg::MouseActivate,
                                      ui::msg::WindowPosChanging, ui::msg::WindowPosChanged, ui::msg::NcCalcSize,
                                      ui::msg::Paint, ui::msg::EraseBkgnd, ui::msg::Activate, ui::msg::ShowWindow,
                                      ui::msg::NcCreate, ui::msg::Create, ui::msg::Size, ui::msg::Move,
                                      ui::msg::SetFocus, ui::msg::KillFocus, ui::msg::Destroy, ui::msg::NcDestroy,
                                      ui::msg::MouseMove, ui::msg::LButtonDown, ui::msg::LButtonUp}};
    ui::EditControl edit;
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.create("", "", ui::ws::Visible, {0, 0, 200, 50}, nullptr));
        ASSERT_TRUE(edit.create(ui::ws::Visible | ui::es::AutoHScroll, {10, 10, 60, 30}, &parent, 5));
        parent.onMessage = [&](ui::Message& m, std::intptr_t&) {
            if (m.id == ui::msg::Command && ui::Window::fromHandle(std::uintptr_t(m.lParam)) == &edit)
                log.push_back("code " + std::to_string(ui::hiWord(m.wParam)) + " id " + std::to_string(ui::loWord(m.wParam)));
            return false;
        };
        ui::loop::runPending();
        edit.setFocus();
        log.clear();
    }
    void TearDown() override {
        parent.destroyWindow();
        WindowTest::TearDown();
    }
};

TEST_F(Edit, TypingReplacesTheSelectionAndNotifiesUpdateThenChange) {
    edit.setWindowText("12345");
    edit.setSel(0, -1);
    EXPECT_EQ(edit.sel(), (std::pair<int, int>{0, 5}));
    log.clear();
    ui::input::typeKey('7');
    EXPECT_EQ(edit.windowText(), "7");
    EXPECT_EQ(only(log, "code"), (Log{"code 1024 id 5", "code 768 id 5"}));
    ui::input::typeKey('8');
    ui::input::typeKey(ui::vk::Left);
    ui::input::typeKey(ui::vk::Back);
    ui::input::typeKey(ui::vk::End);
    ui::input::key(ui::vk::Shift, true);
    ui::input::typeKey(ui::vk::Home);
    ui::input::key(ui::vk::Shift, false);
    ui::loop::runPending();
    EXPECT_EQ(edit.windowText(), "8");
    EXPECT_EQ(edit.sel(), (std::pair<int, int>{0, 1}));
    ui::input::typeKey(ui::vk::Delete);
    EXPECT_EQ(edit.windowText(), "");
}

TEST_F(Edit, MarginsAndAutomaticScrollingKeepTheCaretInView) {
    edit.setMargins(0, 0);
    EXPECT_EQ(edit.textOrigin(), 0);
    for (int i = 0; i < 20; ++i) ui::input::typeKey('W');
    EXPECT_EQ(edit.windowText().size(), 20u);
    EXPECT_LT(edit.textOrigin(), 0) << "the text scrolled left";
    ui::input::typeKey(ui::vk::Home);
    EXPECT_EQ(edit.textOrigin(), 0);
}

TEST_F(Edit, CopyAndPasteGoThroughTheClipboard) {
    edit.setWindowText("abc");
    edit.setSel(0, -1);
    ui::input::key(ui::vk::Control, true);
    ui::input::typeKey('C');
    ui::input::key(ui::vk::Control, false);
    ui::input::typeKey(ui::vk::End);
    ui::input::key(ui::vk::Control, true);
    ui::input::typeKey('V');
    ui::input::key(ui::vk::Control, false);
    ui::loop::runPending();
    EXPECT_EQ(edit.windowText(), "abcabc");
}

}  // namespace

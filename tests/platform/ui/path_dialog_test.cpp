// The path dialog (the real one built from its template, and the scripted one) and the
// options dialog, real and scripted.

#include "window_fixture.h"

#include "platform/ui/qt_ui_services.h"
#include "platform/ui/scripted_ui_services.h"
#include "platform/ui/string_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

using uitest::WindowTest;

namespace {

constexpr std::uint32_t dialogId = 4711;

ui::PathDialogOptions pathOptions(std::string path) {
    ui::DialogTemplate t;
    t.caption = "Pick";
    t.size = {178, 47};
    t.items = {{"static", 0, "Source:", ui::Rect(4, 4, 131, 12), 0},
               {"edit", 11, "", ui::Rect(4, 14, 131, 26), 0},
               {"button", 12, "Browse...", ui::Rect(136, 14, 174, 27), 0},
               {"button", 13, "Apply", ui::Rect(136, 30, 174, 43), 0}};
    ui::resources::addDialog(":/pathdialogtest/", dialogId, t);
    ui::PathDialogOptions o;
    o.dialog = dialogId;
    o.pathId = 11;
    o.browseId = 12;
    o.actionId = 13;
    o.path = std::move(path);
    o.filter = "Projects (*.svp)|*.svp||";
    o.acceptable = [](const std::string& p) { return p == "/good"; };
    return o;
}

// Runs f on the dialog once it is up.
void onDialog(const std::function<void(QWidget&)>& f) {
    QTimer::singleShot(0, [f] {
        if (QWidget* d = QApplication::activeModalWidget()) f(*d);
    });
}

}  // namespace

TEST_F(WindowTest, ThePathDialogActsOnlyOnAnAcceptablePathAndClosingGivesNothing) {
    ui::QtUiServices qt;
    const ui::PathDialogOptions o = pathOptions("/bad");
    std::vector<bool> enabled;
    std::string title, shown;
    onDialog([&](QWidget& d) {
        title = d.windowTitle().toStdString();
        auto* edit = d.findChild<QLineEdit*>("11");
        auto* apply = d.findChild<QPushButton*>("13");
        shown = edit->text().toStdString();
        enabled.push_back(apply->isEnabled());
        apply->click();  // disabled: nothing happens
        edit->setText("/good");
        enabled.push_back(apply->isEnabled());
        apply->click();
    });
    EXPECT_EQ(qt.pathDialog(o), std::optional<std::string>("/good"));
    EXPECT_EQ(title, "Pick");
    EXPECT_EQ(shown, "/bad");
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));

    onDialog([](QWidget& d) { d.close(); });
    EXPECT_EQ(qt.pathDialog(pathOptions("/good")), std::nullopt);

    ui::PathDialogOptions missing = o;
    missing.dialog = dialogId + 1;
    EXPECT_THROW(qt.pathDialog(missing), std::logic_error);
}

TEST_F(WindowTest, ThePathDialogsBrowseButtonPutsTheChosenFileIntoTheField) {
    ui::QtUiServices qt;
    ui::PathDialogOptions o = pathOptions("");
    const std::string chosen = std::string(SV_TEST_BINARY_DIR) + "/CTestTestfile.cmake";
    o.acceptable = [chosen](const std::string& p) { return p == chosen; };
    std::string filters, field;
    onDialog([&](QWidget& d) {
        auto* edit = d.findChild<QLineEdit*>("11");
        // The open dialog runs inside the click; it is answered once it is up.
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files) return;
            filters = files->nameFilters().join(";").toStdString();
            files->selectFile(QString::fromStdString(chosen));
            static_cast<QDialog*>(files)->accept();  // as its Open button does
        });
        d.findChild<QPushButton*>("12")->click();
        field = edit->text().toStdString();
        d.findChild<QPushButton*>("13")->click();
    });
    EXPECT_EQ(qt.pathDialog(o), std::optional<std::string>(chosen));
    EXPECT_EQ(field, chosen);
    EXPECT_EQ(filters, "Projects (*.svp)");
}

TEST_F(WindowTest, TheScriptedPathDialogRecordsItsOptionsAndRefusesWhatTheRealOneCannotGive) {
    ui::ScriptedUiServices s;
    s.answerPathDialog(std::string("/good"));
    s.answerPathDialog(std::nullopt);
    s.answerPathDialog(std::string("/bad"));
    EXPECT_EQ(s.pathDialog(pathOptions("/first")), std::optional<std::string>("/good"));
    EXPECT_EQ(s.pathDialog(pathOptions("/good")), std::nullopt);
    EXPECT_THROW(s.pathDialog(pathOptions("/good")), std::logic_error);
    ASSERT_EQ(s.calls().size(), 3u);
    EXPECT_EQ(s.calls()[0].kind, "pathDialog");
    EXPECT_EQ(s.calls()[0].text, "/first");
    EXPECT_EQ(s.calls()[0].file.filter, "Projects (*.svp)|*.svp||");
    EXPECT_TRUE(s.calls()[0].path.acceptable("/good"));
}

namespace {

ui::OptionsDialogOptions optionRows() {
    ui::OptionsDialogOptions o;
    o.title = "MPEG-4 part 2";
    o.fields = {{"slices", "number of slices", ui::OptionField::Kind::Text, "4", {}},
                {"crc", "protect slices", ui::OptionField::Kind::Boolean, "0", {}},
                {"coder", "entropy coder", ui::OptionField::Kind::Choice, "1",
                 {{"rice", "0"}, {"range", "1"}, {"table", "2"}}},
                {"mode", "a value with no name", ui::OptionField::Kind::Choice, "7", {{"fast", "0"}}}};
    return o;
}

}  // namespace

TEST_F(WindowTest, TheOptionsDialogShowsOneRowPerOptionAndOkGivesEveryValue) {
    ui::QtUiServices qt;
    std::string title, tip, coderShown, modeShown;
    int modeItems = 0;
    onDialog([&](QWidget& d) {
        title = d.windowTitle().toStdString();
        auto* slices = d.findChild<QLineEdit*>("slices");
        auto* crc = d.findChild<QCheckBox*>("crc");
        auto* coder = d.findChild<QComboBox*>("coder");
        auto* mode = d.findChild<QComboBox*>("mode");
        if (!slices || !crc || !coder || !mode) {
            d.close();
            return;
        }
        tip = crc->toolTip().toStdString();
        coderShown = coder->currentText().toStdString();
        modeShown = mode->currentText().toStdString();
        modeItems = mode->count();
        slices->setText("8");
        crc->setChecked(true);
        coder->setCurrentIndex(2);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto values = qt.optionsDialog(optionRows());
    EXPECT_EQ(values, (std::optional<ui::OptionValues>(
                          ui::OptionValues{{"slices", "8"}, {"crc", "1"}, {"coder", "2"}, {"mode", "7"}})));
    EXPECT_EQ(title, "MPEG-4 part 2");
    EXPECT_EQ(tip, "protect slices");
    EXPECT_EQ(coderShown, "range");
    EXPECT_EQ(modeShown, "7");  // first, as itself
    EXPECT_EQ(modeItems, 2);

    onDialog([](QWidget& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(qt.optionsDialog(optionRows()), std::nullopt);
}

TEST_F(WindowTest, TheScriptedOptionsDialogChangesTheScriptedRowsOnly) {
    ui::ScriptedUiServices s;
    s.answerOptions(ui::OptionValues{{"crc", "1"}});
    s.answerOptions(std::nullopt);
    s.answerOptions(ui::OptionValues{{"missing", "1"}});
    EXPECT_EQ(s.optionsDialog(optionRows()),
              (std::optional<ui::OptionValues>(
                  ui::OptionValues{{"slices", "4"}, {"crc", "1"}, {"coder", "1"}, {"mode", "7"}})));
    EXPECT_EQ(s.optionsDialog(optionRows()), std::nullopt);
    EXPECT_THROW(s.optionsDialog(optionRows()), std::logic_error);
    ASSERT_EQ(s.calls().size(), 3u);
    EXPECT_EQ(s.calls()[0].kind, "optionsDialog");
    EXPECT_EQ(s.calls()[0].text, "MPEG-4 part 2");
    ASSERT_EQ(s.calls()[0].options.fields.size(), 4u);
    EXPECT_EQ(s.calls()[0].options.fields[2].choices.size(), 3u);
}

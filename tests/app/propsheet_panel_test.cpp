// The property editor panel in the real main frame over a project fixture
// with a segment and an overlay: what it shows as the selection changes, edits
// typed, chosen and toggled in its rows reaching the model as one undoable
// step each, refused values changing nothing, the rows' states following the
// estimation method, and the panel's geometry.

#include "tests/app/app_fixture.h"

#include "app/property_controls.h"
#include "app/propsheet_panel.h"
#include "platform/propsheet/property_sheet.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <algorithm>
#include <string>
#include <vector>

namespace apptest {
namespace {

const std::string fixture = std::string(SV_SOURCE_DIR) + "/data/app/props.svp";

class PropsheetPanelTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start({fixture});
        ASSERT_EQ(comp().GetFrameCount(), 3);
        ASSERT_EQ(comp().GetSegmentCount(), 1);
        ASSERT_FALSE(comp().GetOverlay().IsEmpty());
    }
    void TearDown() override {
        stop();
        AppTest::TearDown();
    }

    SV::PropsheetPanel& panel() { return frame().propertyPanel; }
    propsheet::PropertySheet& sheet() { return static_cast<propsheet::PropertySheet&>(panel().propertyEditor()); }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (int i = 0; i < sheet().rowCount(); ++i) out.push_back(sheet().row(i).path);
        return out;
    }
    // The row's widget, scrolled into view.
    My::Widget& reveal(const std::string& path) {
        const int index = sheet().findRow(path);
        EXPECT_GE(index, 0) << path;
        const auto& shown = sheet().shownRows();
        const int at = int(std::find(shown.begin(), shown.end(), index) - shown.begin());
        sheet().scrollTo(at);
        frame().ui::Window::updateWindow();
        EXPECT_TRUE(sheet().row(index).placed) << path;
        return sheet().row(index).widget->widget();
    }
    // Clicks the text of a text row and types into the field that opens.
    void type(const std::string& path, const std::string& text) {
        auto& control = dynamic_cast<SV::PropertyTextControl&>(reveal(path));
        const ui::Rect r = control.getTextRect();
        ui::clock::advance(2000);  // no double click with the last one
        ui::input::click(control.clientToScreen({r.left + 1, r.top + r.height() / 2}));
        app->RunPending();
        ASSERT_TRUE(control.isEditing()) << path;
        for (char c : text) {
            const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c == '-' ? 0xBD : c == ' ' ? 0x20 : c;
            ui::input::key(key, true, false, std::string(1, c));
            ui::input::key(key, false);
        }
        ui::input::typeKey(0x0D);  // Return
        app->RunPending();
        EXPECT_FALSE(control.isEditing()) << path;
    }
    // The steps Undo can take back.
    std::size_t undoSteps() {
        const auto& q = comp().GetUndoQueue();
        return q.GetSize() - std::size_t(q.GetRedoDepth());
    }
    const segm::TrackingParams& params() { return comp().GetSegment(0)->GetParams(); }
};

TEST_F(PropsheetPanelTest, ShowsTheCompositionTheActiveSegmentAndTheOverlayAsTheSelectionChanges) {
    SV::Composition& c = comp().GetInterface();
    EXPECT_EQ(panel().getTitle(), "Composition Properties");
    EXPECT_EQ(sheet().shownObjects(), ObjectList{&comp().GetInterface()});
    EXPECT_EQ(paths(), (std::vector<std::string>{
                           "Export", "Export/Framerate", "Export/Inaccuracy", "Export/Pixel aspect ratio",
                           "Export/Pixel aspect ratio/x", "Export/Pixel aspect ratio/y", "Export/Transfrom Model",
                           "Start frame", "Task", "Work area", "Work area/From", "Work area/To"}));

    c.SetActiveSegment(0);
    EXPECT_EQ(panel().getTitle(), "Segment Properties");
    EXPECT_EQ(sheet().shownObjects(), ObjectList{&comp().GetSegment(0)->GetInterface()});
    EXPECT_EQ(paths(), (std::vector<std::string>{
                           "Parameters", "Parameters/Estimation method", "Parameters/Estimation method/Matching radius",
                           "Parameters/Estimation method/Max motion change",
                           "Parameters/Estimation method/Tracker size", "Parameters/Motion model",
                           "Parameters/Original mask in all frames", "Parameters/Reference frame pitch",
                           "Time range", "Time range/From", "Time range/To"}));

    c.SelectOverlay(true);
    EXPECT_EQ(panel().getTitle(), "Overlay Properties");
    EXPECT_EQ(sheet().shownObjects(), ObjectList{&comp().GetOverlay().GetInterface()});
    EXPECT_NE(sheet().findRow("Alpha interpretation"), -1);
    EXPECT_NE(sheet().findRow("Type"), -1);

    c.SelectOverlay(false);
    EXPECT_EQ(panel().getTitle(), "Composition Properties");
    // Showing nothing empties the editor and resets the title.
    comp().ShowInPropertyEditor({});
    EXPECT_EQ(panel().getTitle(), "Property Editor");
    EXPECT_EQ(sheet().rowCount(), 0);
    EXPECT_TRUE(sheet().shownObjects().empty());
    // The widgets of the rows let go of are gone once their handlers could have returned.
    app->RunPending();
}

TEST_F(PropsheetPanelTest, ATypedFrameRateChangesTheModelAndUndoesInOneStep) {
    ASSERT_EQ(comp().GetFramerate(), 25u);
    const std::size_t before = undoSteps();
    type("Export/Framerate", "30");
    EXPECT_EQ(comp().GetFramerate(), 30u);
    EXPECT_EQ(undoSteps(), before + 1);
    std::string shown;
    ASSERT_TRUE(dynamic_cast<SV::PropertyTextControl&>(reveal("Export/Framerate")).getText(shown));
    EXPECT_EQ(shown, "30");
    command(SV::cmd::EditUndo);
    EXPECT_EQ(comp().GetFramerate(), 25u);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PropsheetPanelTest, RefusedValuesLeaveTheModelAsItWas) {
    const std::size_t before = undoSteps();
    // Not a whole number, nothing, a rate of 0 and a negative rate: the edit
    // ends without a message and the old value shows again.
    for (const char* text : {"30x", "", "0", "-5", "2 5"}) {
        type("Export/Framerate", text);
        EXPECT_EQ(comp().GetFramerate(), 25u) << text;
        EXPECT_EQ(undoSteps(), before) << text;
    }
    EXPECT_TRUE(boxes().empty());
    std::string shown;
    ASSERT_TRUE(dynamic_cast<SV::PropertyTextControl&>(reveal("Export/Framerate")).getText(shown));
    EXPECT_EQ(shown, "25");
}

TEST_F(PropsheetPanelTest, AChosenMotionModelAndAToggledCheckBoxEachUndoInOneStep) {
    comp().GetInterface().SetActiveSegment(0);
    ASSERT_EQ(params().MotionModel, segm::Rigid);
    const std::size_t before = undoSteps();

    auto& list = dynamic_cast<SV::DropDownControl&>(reveal("Parameters/Motion model"));
    dialogs.answerPopupMenu(1);  // "Translation"
    list.popup();
    EXPECT_EQ(params().MotionModel, segm::Translation);
    EXPECT_EQ(undoSteps(), before + 1);
    command(SV::cmd::EditUndo);
    EXPECT_EQ(params().MotionModel, segm::Rigid);
    EXPECT_EQ(undoSteps(), before);

    auto& check = dynamic_cast<SV::CheckControl&>(reveal("Parameters/Original mask in all frames"));
    ASSERT_FALSE(params().OriginalMaskInAllFrames);
    const ui::Rect box = check.getBox().bounds();
    const ui::Point onBox = check.clientToScreen({box.left + box.width() / 2, box.top + box.height() / 2});
    ui::clock::advance(2000);
    ui::input::mouseMove(onBox);  // a button clicks only under the mouse
    app->RunPending();
    ui::input::click(onBox);
    app->RunPending();
    EXPECT_TRUE(params().OriginalMaskInAllFrames);
    EXPECT_EQ(undoSteps(), before + 1);
    command(SV::cmd::EditUndo);
    EXPECT_FALSE(params().OriginalMaskInAllFrames);
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(PropsheetPanelTest, TheRowsAnEstimationMethodDoesNotUseAreGreyedOnceItIsChosen) {
    comp().GetInterface().SetActiveSegment(0);
    const int radius = sheet().findRow("Parameters/Estimation method/Matching radius");
    const int change = sheet().findRow("Parameters/Estimation method/Max motion change");
    auto& method = dynamic_cast<SV::DropDownControl&>(reveal("Parameters/Estimation method"));
    struct Case {
        int item;  // of "Fastest", "Fast", "Normal", "Intensive"
        ControlState radius, change;
    } const cases[] = {
        {1, StateDisabled, StateDisabled},
        {2, StateEditable, StateDisabled},
        {3, StateEditable, StateEditable},
    };
    for (const Case& c : cases) {
        dialogs.answerPopupMenu(std::uint32_t(c.item));
        method.popup();
        app->RunPending();
        EXPECT_EQ(sheet().row(radius).control->GetState(), c.radius) << c.item;
        EXPECT_EQ(sheet().row(change).control->GetState(), c.change) << c.item;
    }
    // A greyed text row hides its value.
    dialogs.answerPopupMenu(1);
    method.popup();
    app->RunPending();
    EXPECT_FALSE(reveal("Parameters/Estimation method/Matching radius").isVisible());
}

TEST_F(PropsheetPanelTest, TheEditorFillsThePanelBelowItsTitleAndAClickedRowShowsItsHelp) {
    EXPECT_EQ(panel().getDock(), SV::dock::None);
    EXPECT_EQ(panel().contentSize(), (ui::Size{100, 100}));
    // The lowest panel takes the rest of the bar.
    EXPECT_EQ(panel().bounds().bottom, frame().rightPanelBar.bounds().height());
    for (int width : {260, 330}) {
        frame().SetBarLayout(width, 120, true, true);
        const ui::Size s = panel().size();
        EXPECT_EQ(width, s.cx);
        EXPECT_EQ(sheet().bounds(), (ui::Rect{0, 12, s.cx, s.cy})) << width;
    }
    ASSERT_GE(sheet().size().cy, propsheet::PropertySheet::HintMinimumHeight);

    // A click on a row's name selects it; the help area shows its text.
    const int task = sheet().findRow("Task");
    reveal("Task");
    const ui::Rect r = sheet().rowRect(task);
    ui::clock::advance(2000);
    ui::input::click(sheet().clientToScreen({r.left + 20, r.top + 4}));
    app->RunPending();
    EXPECT_EQ(sheet().selectedRow(), task);
    EXPECT_NE(sheet().shownHint().find("Motion Tracking"), std::string::npos);
    EXPECT_FALSE(sheet().hintArea().isEmpty());

    // The fold box hides a row's children and shows them again.
    const int area = sheet().findRow("Work area");
    sheet().scrollTo(0);
    const std::size_t all = sheet().shownRows().size();
    sheet().setExpanded(area, false);
    EXPECT_EQ(sheet().shownRows().size(), all - 2);
    EXPECT_FALSE(sheet().row(sheet().findRow("Work area/From")).widget->widget().isVisible());
    sheet().setExpanded(area, true);
    EXPECT_EQ(sheet().shownRows().size(), all);
}

}  // namespace
}  // namespace apptest

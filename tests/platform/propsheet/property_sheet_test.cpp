// The property editor over objects of the tests' own and row widgets that
// record what the editor asks of them, in a real headless frame window: which
// rows several objects share, folding and the selection, scrolling, states
// applied once the change that asked has finished, rows let go of from inside
// their own widget's handler, and closing before freeing.

#include "tests/myfc/frame_fixture.h"

#include "platform/propsheet/property_editor.h"
#include "platform/propsheet/property_sheet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using propsheet::PropertySheet;

// ---- Objects and their descriptors ------------------------------------------------

class Thing : public Editable<Thing> {
public:
    static void BuildProperties(PropertyMap& map);
    std::string GetCaption() const override { return "Thing"; }
    int GetSize() const { return size; }
    void SetSize(int v) { size = v; }
    int size = 1;
};

// Carries one more row than a plain thing.
class Special : public Thing {
public:
    std::string GetCaption() const override { return "Special"; }
};

int destroyedControls = 0;
ControlState sizeState = StateEditable;

class SizeProperty : public SimpleProperty<Thing, int> {
public:
    SizeProperty() : SimpleProperty(&Thing::GetSize, &Thing::SetSize, "how big") {}
    void DestroyControl(PropertyControl* control) override {
        ++destroyedControls;
        SimpleProperty::DestroyControl(control);
    }
    void UpdateControlState(const ObjectList&, PropertyControl* control) const override {
        SetControlState(control, sizeState);
    }
};

class SpecialProperty : public SimpleProperty<Thing, int> {
public:
    SpecialProperty() : SimpleProperty(&Thing::GetSize, &Thing::SetSize) {}
    bool Accepts(EditableObject* object) const override { return dynamic_cast<Special*>(object) != nullptr; }
};

SizeProperty sizeProperty;
SpecialProperty specialProperty;
PropertyGroup<Property> group(true, "a group");
std::vector<std::unique_ptr<SizeProperty>> many;

void Thing::BuildProperties(PropertyMap& map) {
    group.AddChild("Inner", &sizeProperty);
    group.AddChild("Second", &sizeProperty);
    map["Group"] = &group;
    map["Size"] = &sizeProperty;
    map["Special"] = &specialProperty;
    // Rows enough to scroll.
    for (int i = 0; i < 20; ++i) {
        many.push_back(std::make_unique<SizeProperty>());
        map["Z" + std::to_string(100 + i)] = many.back().get();
    }
}

// ---- Row widgets --------------------------------------------------------------------

struct Record {
    int created = 0;
    int destroyed = 0;
    int cancels = 0;
    int accepts = 0;
    std::vector<int> modes;
};

class RecordingWidget : public My::Widget {
public:
    std::function<void()> onPress;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override {
        My::Widget::onLeftDown(flags, point);
        if (onPress) onPress();
        // Still here after the editor let go of the row.
        invalidate();
        presses++;
    }
    int presses = 0;
};

class RecordingRow : public propsheet::RowControl {
public:
    explicit RecordingRow(Record& r) : record(r) { ++record.created; }
    ~RecordingRow() override { ++record.destroyed; }
    My::Widget& widget() override { return w; }
    void accept() override { ++record.accepts; }
    void cancel() override { ++record.cancels; }
    void setMode(int mode) override { record.modes.push_back(mode); }

    Record& record;
    RecordingWidget w;
};

class RecordingRows : public propsheet::RowControls {
public:
    std::unique_ptr<propsheet::RowControl> create(PropertyControl&) override {
        return std::make_unique<RecordingRow>(record);
    }
    RecordingRow& rowOf(const PropertySheet& sheet, const std::string& path) {
        return static_cast<RecordingRow&>(*sheet.row(sheet.findRow(path)).widget);
    }
    Record record;
};

class PropertySheetTest : public My::testing::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(frame.open({400, 300}));
        editor = CreatePropertyEditor(rows);
        frame.add(*editor);
        editor->setBounds({10, 10, 210, 10 + height});
        sizeState = StateEditable;
        destroyedControls = 0;
    }
    void TearDown() override {
        if (editor) {
            editor->close();
            FreePropertyEditor(editor);
        }
        FrameTest::TearDown();
    }
    PropertySheet& sheet() { return static_cast<PropertySheet&>(*editor); }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (int i = 0; i < sheet().rowCount(); ++i) out.push_back(sheet().row(i).path);
        return out;
    }
    // A client point of the frame at a point of the editor.
    ui::Point at(ui::Point local) { return {10 + local.x, 10 + local.y}; }

    int height = 200;
    RecordingRows rows;
    PropertyEditor* editor = nullptr;
    Thing a, b;
    Special special;
};

TEST_F(PropertySheetTest, SeveralObjectsShowTheRowsTheyAllCarry) {
    editor->show(&special);
    EXPECT_NE(sheet().findRow("Special"), -1);
    EXPECT_EQ(sheet().rowCount(), 25);
    editor->showObjects({&special, &a});
    EXPECT_EQ(sheet().findRow("Special"), -1);
    EXPECT_EQ(editor->shownObjects(), (ObjectList{&special, &a}));
    const std::vector<std::string> all = paths();
    const std::vector<std::string> first(all.begin(), all.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"Group", "Group/Inner", "Group/Second", "Size"}));
    // A group row has no control; each value row has a widget of the program's.
    EXPECT_EQ(sheet().row(0).widget, nullptr);
    EXPECT_TRUE(sheet().row(0).group);
    EXPECT_EQ(sheet().row(1).depth, 1);
    EXPECT_EQ(rows.record.created, 24 + 23);
    // Showing the same objects again keeps the rows.
    editor->showObjects({&special, &a});
    EXPECT_EQ(rows.record.created, 24 + 23);
    editor->show(nullptr);
    EXPECT_EQ(sheet().rowCount(), 0);
    ui::loop::runPending();
    EXPECT_EQ(rows.record.destroyed, rows.record.created);
    EXPECT_EQ(destroyedControls, 2 * 23);  // every size row's control went back to its descriptor
}

TEST_F(PropertySheetTest, FoldingHidesTheChildrenAndTakesTheSelectionAlong) {
    editor->show(&a);
    const int g = sheet().findRow("Group");
    const int inner = sheet().findRow("Group/Inner");
    sheet().select(inner);
    EXPECT_EQ(editor->shownHint(), "how big");
    // A click on the fold box folds.
    const ui::Rect row = sheet().rowRect(g);
    frame.click(at({2 + propsheet::PropertySheet::FoldBoxSize / 2, row.top + 7}));
    EXPECT_FALSE(sheet().row(g).expanded);
    EXPECT_EQ(sheet().selectedRow(), g);
    EXPECT_EQ(editor->shownHint(), "a group");
    EXPECT_FALSE(rows.rowOf(sheet(), "Group/Inner").w.isVisible());
    // The rows below move up into the folded rows' place.
    EXPECT_EQ(sheet().rowRect(sheet().findRow("Size")).top, PropertySheet::RowHeight);
    frame.click(at({2 + propsheet::PropertySheet::FoldBoxSize / 2, row.top + 7}));
    EXPECT_TRUE(sheet().row(g).expanded);
    EXPECT_TRUE(rows.rowOf(sheet(), "Group/Inner").w.isVisible());
    // A click on a name selects that row; a double click confirms its value.
    const ui::Point sizeName = at({40, sheet().rowRect(sheet().findRow("Size")).top + 5});
    frame.click(sizeName);
    EXPECT_EQ(sheet().selectedRow(), sheet().findRow("Size"));
    EXPECT_EQ(rows.record.accepts, 0);
    frame.click(sizeName);  // at once: a double click
    EXPECT_EQ(rows.record.accepts, 1);
    // A double click on a group's name folds it.
    ui::clock::advance(1000);
    const ui::Point groupName = at({40, row.top + 5});
    frame.click(groupName);
    frame.click(groupName);
    EXPECT_FALSE(sheet().row(g).expanded);
    EXPECT_EQ(rows.record.accepts, 1);
}

TEST_F(PropertySheetTest, RowsThatDoNotFitScroll) {
    editor->show(&a);
    // 24 rows in 200 pixels: the help area takes 44, 9 rows fit above it.
    ASSERT_FALSE(sheet().hintArea().isEmpty());
    const int fit = sheet().hintArea().top / PropertySheet::RowHeight;
    ASSERT_EQ(fit, 9);
    const ui::Rect strip = sheet().scrollArea();
    ASSERT_FALSE(strip.isEmpty());
    EXPECT_EQ(sheet().rowsArea().right, strip.left);
    auto placed = [&] {
        int n = 0;
        for (int i = 0; i < sheet().rowCount(); ++i) n += sheet().row(i).placed ? 1 : 0;
        return n;
    };
    EXPECT_EQ(placed(), fit - 1);  // less the group row, which has no widget
    // A click below the thumb pages down; the last page stops at the end.
    frame.click(at({strip.left + 3, strip.bottom - 2}));
    EXPECT_EQ(sheet().scrollTop(), fit);
    frame.click(at({strip.left + 3, strip.bottom - 2}));
    frame.click(at({strip.left + 3, strip.bottom - 2}));
    EXPECT_EQ(sheet().scrollTop(), 24 - fit);
    EXPECT_TRUE(rows.rowOf(sheet(), "Z119").w.isVisible());
    EXPECT_FALSE(rows.rowOf(sheet(), "Size").w.isVisible());
    // Dragging the thumb back to the top.
    const ui::Rect thumb = sheet().thumbRect();
    const ui::Point from = frame.screen(at({thumb.left + 2, thumb.top + 2}));
    ui::clock::advance(1000);
    ui::input::mouseMove(from);
    ui::input::mouseButton(ui::MouseButton::Left, true, from);
    ui::input::mouseMove({from.x, from.y - 300});
    ui::input::mouseButton(ui::MouseButton::Left, false, {from.x, from.y - 300});
    ui::loop::runPending();
    EXPECT_EQ(sheet().scrollTop(), 0);
    EXPECT_EQ(placed(), fit - 1);
    // Growing the editor until everything fits takes the strip away.
    editor->setBounds({10, 10, 210, 10 + 44 + 24 * PropertySheet::RowHeight});
    EXPECT_TRUE(sheet().scrollArea().isEmpty());
    EXPECT_EQ(placed(), 23);
}

TEST_F(PropertySheetTest, StatesAreAskedForOnceTheChangeThatAskedHasFinished) {
    editor->show(&a);
    Record& r = rows.record;
    r.modes.clear();
    sizeState = StateDisabled;
    editor->refresh();
    EXPECT_TRUE(r.modes.empty());  // not from inside the model's setter
    editor->refresh();
    ui::loop::runPending();
    // Once per placed row, however often it was asked.
    EXPECT_EQ(int(r.modes.size()), 8);
    for (int m : r.modes) EXPECT_EQ(m, 2);
    EXPECT_EQ(sheet().row(sheet().findRow("Size")).control->GetState(), StateDisabled);
}

TEST_F(PropertySheetTest, ARowLetGoOfFromInsideItsOwnWidgetsHandlerLivesUntilTheHandlerReturns) {
    editor->show(&a);
    RecordingRow& row = rows.rowOf(sheet(), "Size");
    const int before = rows.record.destroyed;
    int goneInHandler = -1;
    row.w.onPress = [this, &goneInHandler, before] {
        editor->show(&b);
        goneInHandler = rows.record.destroyed - before;
    };
    const ui::Rect r = row.w.bounds();
    frame.click(at({r.left + 5, r.top + 5}));
    // The handler ran to its end; the widget went afterwards.
    EXPECT_EQ(goneInHandler, 0);
    EXPECT_EQ(editor->shownObjects(), ObjectList{&b});
    EXPECT_GT(rows.record.destroyed, before);
    EXPECT_EQ(rows.record.created - rows.record.destroyed, 23);
}

TEST_F(PropertySheetTest, ClosingDropsOpenEditsAndShowsNothingAfterwards) {
    editor->show(&a);
    editor->close();
    EXPECT_EQ(rows.record.cancels, 23);
    EXPECT_EQ(sheet().rowCount(), 0);
    editor->show(&a);
    EXPECT_EQ(sheet().rowCount(), 0);
    FreePropertyEditor(editor);
    editor = nullptr;
    // Whatever the close left for later is gone with the editor.
    ui::loop::runPending();
    EXPECT_EQ(rows.record.destroyed, rows.record.created);
    FreePropertyEditor(nullptr);
}

}  // namespace

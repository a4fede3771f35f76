// The property editor's row controls over stand-ins of the model's controls,
// hosted in the real main frame: the drop-down's stepping, list and modes, the
// check box's marks and toggles, the text field's modes and refused texts.

#include "tests/app/app_fixture.h"

#include "app/property_controls.h"
#include "platform/ui/menu.h"

#include <stdexcept>
#include <vector>

namespace apptest {
namespace {

class FakeDropDown : public DropDownPropertyControl {
public:
    int GetItemCount() const override { return int(items.size()); }
    std::string GetItemText(int index) const override { return items[std::size_t(index)]; }
    std::string GetOtherItemText() const override { return "(mixed)"; }
    bool GetCurrentIndex(int& index) const override {
        index = mixed ? -1 : current;
        return !mixed;
    }
    void SelectItem(int index) override {
        if (index == -1) return;
        current = index;
        mixed = false;
        ++selections;
    }
    std::vector<std::string> items{"Affine", "Rigid", "Shift"};
    int current = 0;
    bool mixed = false;
    int selections = 0;
};

class FakeCheck : public CheckPropertyControl {
public:
    bool GetCommonBool(bool& value) const override {
        value = on;
        return !mixed;
    }
    void ApplyBool(bool value) override {
        on = value;
        mixed = false;
    }
    bool on = false;
    bool mixed = false;
};

class FakeText : public TextPropertyControl {
public:
    bool GetValueText(std::string& text) const override {
        text = std::to_string(value);
        return true;
    }
    void SetValueText(const std::string& text) override {
        std::istringstream in(text);
        int v = 0;
        if (!(in >> v) || !in.eof()) throw std::runtime_error(invalid_property_value);
        value = v;
    }
    int value = 25;
};

class PropertyControls : public AppTest {
protected:
    void place(My::Widget& w, ui::Rect r) {
        frame().frameContainer().add(w);
        w.setBounds(r);
        frame().ui::Window::invalidate(false);
        frame().ui::Window::updateWindow();
    }
    void press(My::Control& c, ui::Point p) {
        c.onLeftDown(0, p);
        c.onLeftUp(0, p);
    }
};

TEST_F(PropertyControls, DropDownStepsListsAndHonoursItsMode) {
    start();
    FakeDropDown model;
    SV::DropDownControl control(model);
    place(control, {300, 300, 450, 318});
    ASSERT_FALSE(control.getTextRect().isEmpty());
    ASSERT_FALSE(control.getButtonRect().isEmpty());
    const ui::Point onText = control.getTextRect().topLeft() + ui::Point{1, 1};
    const ui::Point onButton{control.getButtonRect().left + 2, 5};

    struct Step {
        int current;
        bool mixed;
        int want;
    } const steps[] = {{0, false, 1}, {2, false, 0}, {1, true, 0}};
    for (const Step& s : steps) {
        model.current = s.current;
        model.mixed = s.mixed;
        press(control, onText);
        EXPECT_EQ(model.current, s.want) << s.current << s.mixed;
        EXPECT_FALSE(model.mixed);
    }

    dialogs.answerPopupMenu(3);
    press(control, onButton);
    EXPECT_EQ(model.current, 2);
    dialogs.answerPopupMenu(0);
    press(control, onButton);
    EXPECT_EQ(model.current, 2);
    EXPECT_EQ(dialogs.calls().back().type, 0x188u);

    // Read-only: grey, no button, clicks ignored.
    model.SetState(StateReadOnly);
    frame().frameContainer().remove(control);
    place(control, {300, 300, 450, 318});
    EXPECT_TRUE(control.getButtonRect().isEmpty());
    const int selections = model.selections;
    press(control, onText);
    EXPECT_EQ(model.selections, selections);

    // Nothing to step through.
    model.SetState(StateEditable);
    model.items.clear();
    model.mixed = true;
    press(control, onText);
    EXPECT_EQ(model.selections, selections);
    frame().frameContainer().remove(control);
    stop();
}

TEST_F(PropertyControls, CheckBoxMarksAndToggles) {
    start();
    FakeCheck model;
    SV::CheckControl control(model);
    place(control, {300, 300, 400, 320});
    const ui::Size b = control.getBox().preferredSize();
    EXPECT_EQ(control.getBox().bounds(), (ui::Rect{4, (20 - b.cy) / 2, 4 + b.cx, (20 - b.cy) / 2 + b.cy}));

    struct Case {
        ControlState mode;
        bool on, mixed;
        int mark;
        bool afterClick;
    } const cases[] = {
        {StateEditable, false, false, 0, true}, {StateEditable, true, false, 1, false},
        {StateEditable, false, true, 2, true},  {StateReadOnly, true, false, 2, true},
        {StateReadOnly, false, false, 0, false},
    };
    for (const Case& c : cases) {
        model.SetState(c.mode);
        model.on = c.on;
        model.mixed = c.mixed;
        EXPECT_EQ(control.getBox().checkState(), c.mark) << c.mode << c.on << c.mixed;
        control.getBox().click();
        EXPECT_EQ(model.on, c.afterClick) << c.mode << c.on << c.mixed;
    }
    frame().frameContainer().remove(control);
    stop();
}

TEST_F(PropertyControls, TextFieldModesAndRefusedTexts) {
    start();
    FakeText model;
    SV::PropertyTextControl control(model);
    place(control, {300, 300, 400, 318});
    std::string text;
    control.setText("40");
    EXPECT_EQ(model.value, 40);
    EXPECT_THROW(control.setText("40x"), std::runtime_error);
    EXPECT_EQ(model.value, 40);
    ASSERT_TRUE(control.getText(text));
    EXPECT_EQ(text, "40");

    struct Mode {
        int mode;
        bool visible, enabled;
    } const modes[] = {{1, true, false}, {2, false, false}, {0, true, true}};
    for (const Mode& m : modes) {
        control.setMode(m.mode);
        EXPECT_EQ(control.isVisible(), m.visible) << m.mode;
        EXPECT_EQ(control.isEnabled(), m.enabled) << m.mode;
        EXPECT_EQ(model.GetState(), m.mode);
    }
    frame().frameContainer().remove(control);
    stop();
}

}  // namespace
}  // namespace apptest

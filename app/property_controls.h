#pragma once
// The widgets the property editor puts in its rows, around the model's
// property controls: a drop-down for enumerations (a pop-up list, or a click
// on the text steps to the next value), a text field for numbers (edited in
// place; a text the model rejects ends the edit and the old value shows
// again) and a check box for booleans. Each reads its mode from the model's
// control: 0 editable, 1 read-only (grey), 2 hidden.

#include "myfc/check_box.h"
#include "myfc/container.h"
#include "myfc/glyph.h"
#include "myfc/text_control.h"
#include "myfc/widget.h"
#include "platform/propsheet/property_editor.h"
#include "sv/model/property.h"

namespace ui {
class Cursor;
}

namespace SV {

class DropDownControl : public My::Widget {
public:
    explicit DropDownControl(DropDownPropertyControl& model);

    int mode() const { return model.GetState(); }
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    // Opens the list of values and applies the chosen one.
    void popup();

    const ui::Rect& getButtonRect() const { return buttonRect; }
    const ui::Rect& getTextRect() const { return textRect; }

private:
    DropDownPropertyControl& model;
    const ui::Cursor* handCursor;
    My::Glyph buttonGlyph;
    ui::Rect buttonRect;
    ui::Rect textRect;
};

class PropertyTextControl : public My::TextControl {
public:
    explicit PropertyTextControl(TextPropertyControl& model) : model(model) {}

    bool getText(std::string& text) override { return model.GetValueText(text); }
    // Throws "Invalid property value" for a text the model rejects.
    void setText(const std::string& text) override;
    // 0 visible and enabled, 1 visible and disabled, 2 hidden and disabled.
    void setMode(int mode);

private:
    TextPropertyControl& model;
};

class CheckControl;

class CheckControlBox : public My::CheckBox {
public:
    explicit CheckControlBox(CheckControl& owner);
    void click() override;
    std::int32_t checkState() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;

private:
    CheckControl& owner;
};

class CheckControl : public My::Widget, public My::Container {
public:
    explicit CheckControl(CheckPropertyControl& model);

    int mode() const { return model.GetState(); }
    // Toggles: a common value flips, mixed objects all become true.
    void accept();
    void layout() override;
    CheckPropertyControl& getModel() const { return model; }
    CheckControlBox& getBox() { return box; }

private:
    CheckPropertyControl& model;
    CheckControlBox box;
};

// The property editor's maker of row widgets: one of the three above for each
// kind of the model's controls, driven through the editor's row interface
// (accept: apply the open edit, or toggle the check box; cancel: drop the
// open edit; the mode read again).
class PropertyControlWidgets : public propsheet::RowControls {
public:
    std::unique_ptr<propsheet::RowControl> create(PropertyControl& control) override;
};

}  // namespace SV

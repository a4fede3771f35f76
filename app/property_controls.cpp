#include "app/property_controls.h"

#include "myfc/button.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui_services.h"

namespace SV {

// ---- DropDownControl ---------------------------------------------------------------------

DropDownControl::DropDownControl(DropDownPropertyControl& m)
    : model(m), handCursor(ui::loadCursor("CURSORHANDCLICK", ui::Point(6, 0))) {
    buttonGlyph.load("DROPDOWN_BUTTON", "DROPDOWN_BUTTON_MASK");
}

void DropDownControl::draw(ui::DC& dc, const ui::Rect&) {
    if (mode() == 2) return;
    const ui::Size s = size();
    int index = -1;
    const bool common = model.GetCurrentIndex(index);
    const std::string text = index == -1 ? model.GetOtherItemText()
                                         : DropDownPropertyControl::ItemLabel(model.GetItemText(index));
    const ui::ColorRef colour = (!common || mode() == 1) ? ui::sysColor(ui::ColorBtnShadow) : ui::rgb(0, 0, 0);
    const int gw = buttonGlyph.getWidth();
    const ui::Rect area{4, 0, s.cx - gw - 16, s.cy};
    textRect = ui::Rect();
    if (!area.isEmpty()) {
        ui::Rect measured = area;
        dc.drawText(text, measured, ui::dt::CalcRect | ui::dt::SingleLine);
        const int dy = (s.cy - measured.height()) / 2;
        measured.top += dy;
        measured.bottom += dy;
        textRect = ui::Rect::intersection(measured, {0, 0, s.cx - gw - 12, s.cy});
    }
    if (!textRect.isEmpty()) {
        const ui::ColorRef old = dc.setTextColor(colour);
        dc.setBkMode(ui::Transparent);
        dc.drawText(text, textRect, ui::dt::VCenter | ui::dt::SingleLine | ui::dt::EndEllipsis);
        dc.setTextColor(old);
    }
    buttonRect = ui::Rect();
    if (mode() == 0) {
        buttonRect = {s.cx - gw - 8, 0, s.cx, s.cy};
        if (buttonRect.width() < s.cx)
            buttonGlyph.drawAt(dc, {(buttonRect.left + buttonRect.right) / 2, (buttonRect.top + buttonRect.bottom) / 2},
                               0x33);
    }
}

void DropDownControl::onLeftDown(std::uint32_t flags, ui::Point& point) {
    My::Widget::onLeftDown(flags, point);
    if (mode() != 0) return;
    if (buttonRect.contains(point)) {
        popup();
    } else if (textRect.contains(point)) {
        const int count = model.GetItemCount();
        if (count <= 0) return;
        int index = -1;
        const bool common = model.GetCurrentIndex(index);
        model.SelectItem(common && index >= 0 ? (index + 1) % count : 0);
        invalidate();
    }
}

void DropDownControl::onLeftDoubleClick(std::uint32_t flags, ui::Point& point) {
    My::clickAgain(*this, flags, point, &Control::onLeftDown, &Control::onLeftUp);
}

bool DropDownControl::onCursor(std::uint32_t, ui::Point& point) {
    const bool hand = mode() == 0 && (buttonRect.contains(point) || textRect.contains(point));
    ui::setCursor(hand ? handCursor : ui::loadCursor(ui::StdCursor::Arrow));
    return true;
}

void DropDownControl::popup() {
    ui::Menu menu;
    int current = -1;
    if (!model.GetCurrentIndex(current)) current = -1;
    for (int i = 0; i < model.GetItemCount(); ++i)
        menu.appendItem(std::uint32_t(i + 1), DropDownPropertyControl::ItemLabel(model.GetItemText(i)),
                        i == current ? ui::mf::Checked : 0);
    const std::uint32_t chosen =
        ui::uiServices().trackPopupMenu(menu, clientToScreen({buttonRect.right, buttonRect.bottom}),
                                        ui::tpm::RightAlign | ui::tpm::NoNotify | ui::tpm::ReturnCmd, window());
    releaseCapture();
    if (chosen == 0) return;
    model.SelectItem(int(chosen) - 1);
    invalidate();
}

// ---- PropertyTextControl -------------------------------------------------------------------

void PropertyTextControl::setText(const std::string& text) {
    model.BeginEdit();
    model.SetEditText(text);
    model.Commit();
}

void PropertyTextControl::setMode(int mode) {
    model.SetState(static_cast<ControlState>(mode));
    setVisible(mode != 2);
    setEnabled(mode == 0);
}

// ---- CheckControl --------------------------------------------------------------------------

CheckControlBox::CheckControlBox(CheckControl& o) : CheckBox("MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK", "", ""), owner(o) {}

void CheckControlBox::click() {
    if (owner.mode() != 0) return;
    owner.accept();
    invalidate();
}

std::int32_t CheckControlBox::checkState() const {
    bool value = false;
    if (!owner.getModel().GetCommonBool(value)) return 2;
    if (!value) return 0;
    return owner.mode() == 1 ? 2 : 1;
}

void CheckControlBox::draw(ui::DC& dc, const ui::Rect& clip) {
    if (owner.mode() == 2) return;
    CheckBox::draw(dc, clip);
}

CheckControl::CheckControl(CheckPropertyControl& m) : model(m), box(*this) { add(box); }

void CheckControl::accept() { model.Commit(); }

void CheckControl::layout() {
    const ui::Size s = size();
    const ui::Size b = box.preferredSize();
    const int top = (s.cy - b.cy) / 2;
    box.setBounds({4, top, 4 + b.cx, top + b.cy});
}

// ---- The editor's rows ---------------------------------------------------------------------

namespace {

class DropDownRow : public propsheet::RowControl {
public:
    explicit DropDownRow(DropDownPropertyControl& model) : control(model) {}
    My::Widget& widget() override { return control; }
    void accept() override {}
    void cancel() override {}
    void applyFont(ui::Font* font) override { control.setFont(font); }
    void setMode(int) override { control.invalidate(); }

private:
    DropDownControl control;
};

class TextRow : public propsheet::RowControl {
public:
    explicit TextRow(TextPropertyControl& model) : control(model) {}
    My::Widget& widget() override { return control; }
    void accept() override { control.commitEdit(); }
    void cancel() override { control.cancelEdit(); }
    void applyFont(ui::Font* font) override { control.setFont(font); }
    void setMode(int mode) override { control.setMode(mode); }

private:
    PropertyTextControl control;
};

class CheckRow : public propsheet::RowControl {
public:
    explicit CheckRow(CheckPropertyControl& model) : control(model) {}
    My::Widget& widget() override { return control; }
    void accept() override { control.accept(); }
    void cancel() override { control.invalidate(); }
    void setMode(int) override { control.getBox().invalidate(); }

private:
    CheckControl control;
};

}  // namespace

std::unique_ptr<propsheet::RowControl> PropertyControlWidgets::create(PropertyControl& control) {
    if (auto* text = dynamic_cast<TextPropertyControl*>(&control)) return std::make_unique<TextRow>(*text);
    if (auto* list = dynamic_cast<DropDownPropertyControl*>(&control)) return std::make_unique<DropDownRow>(*list);
    if (auto* check = dynamic_cast<CheckPropertyControl*>(&control)) return std::make_unique<CheckRow>(*check);
    return nullptr;
}

}  // namespace SV

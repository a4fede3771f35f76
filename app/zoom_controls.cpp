#include "app/zoom_controls.h"

#include "myfc/button.h"
#include "myviews/zoom_view.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"

#include <cmath>
#include <sstream>

namespace SV {

std::string PercentText(double zoom) {
    return std::to_string(static_cast<long long>(std::round(zoom * 100.0))) + "%";
}

std::optional<double> ParsePercentText(const std::string& text) {
    std::istringstream in(text);
    double number = 0;
    if (!(in >> number)) return std::nullopt;
    std::string unit = "%";
    if (in.peek() != std::char_traits<char>::eof()) {
        if (!(in >> unit)) return std::nullopt;
        if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    }
    if (unit != "%" || !std::isfinite(number)) return std::nullopt;
    return number * 0.01;
}

ZoomView* ZoomTarget::active() const {
    if (!view || !composition || composition->IsEmpty()) return nullptr;
    return view;
}

// ---- ZoomTextEdit ---------------------------------------------------------------------

bool ZoomTextEdit::getText(std::string& text) {
    text = PercentText(target.view ? target.view->GetZoom() : 1.0);
    return true;
}

void ZoomTextEdit::setText(const std::string& text) {
    ZoomView* view = target.active();
    if (!view) return;
    if (const std::optional<double> zoom = ParsePercentText(text)) view->SetZoom(static_cast<float>(*zoom));
}

void ZoomTextEdit::onUpdateUI() { invalidate(); }

// ---- ZoomEdit ------------------------------------------------------------------------

namespace {

struct Preset {
    unsigned id;
    const char* text;
    double zoom;
};
constexpr Preset Presets[] = {
    {1, "25%", 0.25}, {2, "50%", 0.5}, {3, "100%", 1.0}, {4, "200%", 2.0}, {5, "400%", 4.0},
};

}  // namespace

ZoomEdit::ZoomEdit(ZoomTarget t)
    : target(t), text(t), hand(ui::loadCursor("CURSORHANDCLICK", ui::Point(6, 0))) {
    glyph.load("DROPDOWN_BUTTON", "DROPDOWN_BUTTON_MASK");
    add(text);
}

ui::Size ZoomEdit::preferredSize() const {
    const ui::Size t = text.preferredSize();
    return {t.cx + glyph.getWidth() + 8, std::max(t.cy, glyph.getHeight())};
}

void ZoomEdit::layout() {
    const ui::Size s = size();
    const int dropWidth = glyph.getWidth() + 8;
    dropDown = {s.cx - dropWidth, 0, s.cx, s.cy};
    text.setBounds({0, 0, dropDown.left, s.cy});
}

void ZoomEdit::draw(ui::DC& dc, const ui::Rect&) {
    dc.fillSolidRect(ui::Rect(ui::Point(), size()), ui::sysColor(ui::ColorBtnFace));
    glyph.drawIn(dc, dropDown, 0x33);
}

void ZoomEdit::onLeftDown(std::uint32_t flags, ui::Point& point) {
    My::Widget::onLeftDown(flags, point);
    if (dropDown.contains(point)) dropDownList();
}

void ZoomEdit::onLeftDoubleClick(std::uint32_t flags, ui::Point& point) {
    My::clickAgain(*this, flags, point, &Control::onLeftDown, &Control::onLeftUp);
}

bool ZoomEdit::onCursor(std::uint32_t, ui::Point& point) {
    ui::setCursor(dropDown.contains(point) ? hand : ui::loadCursor(ui::StdCursor::Arrow));
    return true;
}

void BuildZoomMenu(ui::Menu& menu, float current) {
    for (const Preset& p : Presets)
        menu.appendItem(p.id, p.text, static_cast<float>(p.zoom) == current ? ui::mf::Checked : 0);
    menu.appendSeparator();
    menu.appendItem(ZoomEdit::FitOnScreen, "Fit on Screen");
}

void ZoomEdit::dropDownList() {
    ui::Menu menu;
    BuildZoomMenu(menu, target.view ? target.view->GetZoom() : 0.0f);
    const ui::Size s = size();
    const std::uint32_t chosen = ui::uiServices().trackPopupMenu(
        menu, clientToScreen({s.cx, s.cy}), ui::tpm::RightAlign | ui::tpm::ReturnCmd, window());
    releaseCapture();
    ZoomView* view = target.active();
    if (chosen == 0 || !view) return;
    if (chosen == FitOnScreen) {
        view->FitToWindow();
    } else {
        for (const Preset& p : Presets)
            if (p.id == chosen) view->SetZoom(static_cast<float>(p.zoom));
    }
    invalidate();
}

// ---- Buttons and slider ------------------------------------------------------------------

void ZoomIn::click() {
    if (ZoomView* view = target.active()) view->ZoomAbout(view->GetZoom() * 2.0f);
}

void ZoomOut::click() {
    if (ZoomView* view = target.active()) view->ZoomAbout(view->GetZoom() * 0.5f);
}

double ZoomSlider::value() const {
    if (!(maxZoom > minZoom) || !target.view) return 0.0;
    return std::log(target.view->GetZoom() / minZoom) / std::log(maxZoom / minZoom);
}

void ZoomSlider::setValue(double p) {
    ZoomView* view = target.active();
    if (!view || !(maxZoom > minZoom)) return;
    view->ZoomAbout(static_cast<float>(minZoom * std::pow(maxZoom / minZoom, p)));
}

}  // namespace SV

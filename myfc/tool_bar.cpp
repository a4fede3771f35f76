#include "myfc/tool_bar.h"

#include "myfc/command_ui.h"
#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"

#include <string>

namespace My {

// ---- ToolButton ------------------------------------------------------------------

ToolButton::ToolButton(ToolBar* owner, std::uint32_t commandId, const char* pictureName)
    : bar(owner), command(commandId), tooltip(commandString(commandId)) {
    const std::string maskName = std::string(pictureName) + "_MASK";
    glyph.load(pictureName, maskName.c_str());
    grayedGlyph.load(pictureName, maskName.c_str());
    bar->Container::add(*this);
}

ToolButton::~ToolButton() = default;

void ToolButton::click() {
    if (!watch.survives([this] { sendCommand(command); })) return;
    onUpdateUI();
}

ui::Rect ToolButton::bounds() const {
    ui::Rect r(0, 0, bar->getButtonWidth(), bar->getButtonHeight());
    if (bar->getOrientation() == ToolBar::Horizontal)
        r.offset(offset, 0);
    else
        r.offset(0, offset);
    return r;
}

bool ToolButton::isEnabled() const { return enabled; }

std::string ToolButton::tooltipText() const { return tooltip; }

void ToolButton::setEnabled(bool on) {
    if (on == enabled) return;
    enabled = on;
    invalidate();
    updateState();
}

void ToolButton::setCheck(std::int32_t value) {
    if (value == check) return;
    check = value;
    invalidate();
}

void ToolButton::setTooltip(const std::string& text) {
    if (text == tooltip) return;
    tooltip = text;
    updateTooltip();
}

void ToolButton::onUpdateUI() {
    ToolButtonCmdUI cmdUI(*this);
    updateCommandUI(*this, cmdUI);
}

void ToolButton::draw(ui::DC& dc, const ui::Rect&) {
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef highlight = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::ColorRef light = blend(highlight, face);

    const ui::Rect r(ui::Point(), size());
    const bool sunken = state == buttonState::Pressed || check == 1;
    const bool grayed = !enabled || check == 2;

    dc.fillRect(r, ui::Brush::solid(state == buttonState::Pressed || check != 0 ? light : face));
    if (sunken)
        draw3dFrame(dc, r, face, light);
    else
        draw3dFrame(dc, r, highlight, shadow);

    ui::Point centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (sunken) centre += ui::Point(1, 1);
    (grayed ? static_cast<const Glyph&>(grayedGlyph) : glyph).drawAt(dc, centre, 0x33);
}

// ---- ToolButtonCmdUI ---------------------------------------------------------------

ToolButtonCmdUI::ToolButtonCmdUI(ToolButton& target) : ui::CmdUI(target.getCommand()), button(target) {}

void ToolButtonCmdUI::enable(bool on) {
    ui::CmdUI::enable(on);
    button.setEnabled(on);
}

void ToolButtonCmdUI::setCheck(int value) {
    ui::CmdUI::setCheck(value);
    button.setCheck(value);
}

void ToolButtonCmdUI::setRadio(bool on) {
    ui::CmdUI::setRadio(on);
    button.setCheck(on ? 1 : 0);
}

void ToolButtonCmdUI::setText(const std::string& text) {
    ui::CmdUI::setText(text);
    button.setTooltip(text);
}

// ---- ToolBar -----------------------------------------------------------------------

ToolBar::ToolBar(std::int32_t barOrientation) : orientation(barOrientation) {}

ToolBar::~ToolBar() { deleteButtons(); }

void ToolBar::deleteButtons() {
    // Each button leaves the bar's children (and the tool-tip tracking) as it goes.
    std::vector<ToolButton*> old;
    old.swap(buttons);
    for (ToolButton* button : old) delete button;
}

void ToolBar::setButtons(const ButtonRow* rows, std::size_t count) {
    deleteButtons();
    buttons.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].command != 0) buttons[i] = new ToolButton(this, rows[i].command, rows[i].pictureName);
    arrangeButtons();
}

void ToolBar::setButtonSize(std::int32_t width, std::int32_t height) {
    if (width == buttonWidth && height == buttonHeight) return;
    buttonWidth = width;
    buttonHeight = height;
    arrangeButtons();
}

void ToolBar::arrangeButtons() {
    std::int32_t extent = 0;
    for (ToolButton* button : buttons) {
        if (!button) {
            extent += separatorSize;
            continue;
        }
        button->offset = extent;
        extent += orientation == Horizontal ? buttonWidth : buttonHeight;
    }
    length = extent;
    invalidate();
}

ui::Size ToolBar::preferredSize() const {
    return orientation == Horizontal ? ui::Size(length, buttonHeight) : ui::Size(buttonWidth, length);
}

std::vector<ui::Rect> ToolBar::runFrames() const {
    std::vector<ui::Rect> frames;
    const std::int32_t cell = orientation == Horizontal ? buttonWidth : buttonHeight;
    std::size_t i = 0;
    while (i < buttons.size()) {
        if (!buttons[i]) {
            ++i;
            continue;
        }
        const std::int32_t first = buttons[i]->offset;
        std::int32_t end = first + cell;
        while (i < buttons.size() && buttons[i]) end = buttons[i++]->offset + cell;
        ui::Rect r = orientation == Horizontal ? ui::Rect(first, 0, end, buttonHeight)
                                               : ui::Rect(0, first, buttonWidth, end);
        r.inflate(1, 1);
        frames.push_back(r);
    }
    return frames;
}

void ToolBar::draw(ui::DC& dc, const ui::Rect&) {
    const ui::ColorRef highlight = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    for (const ui::Rect& frame : runFrames()) draw3dFrame(dc, frame, highlight, shadow);
}

}  // namespace My

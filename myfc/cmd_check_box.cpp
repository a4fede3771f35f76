#include "myfc/cmd_check_box.h"

#include "myfc/command_ui.h"

namespace My {

CmdCheckBox::CmdCheckBox(std::uint32_t id, const std::string& bitmap, const std::string& mask)
    : CheckBox(bitmap, mask, std::string(), std::string()), commandId(id) {}

void CmdCheckBox::click() {
    if (!watch.survives([this] { sendCommand(commandId); })) return;
    onUpdateUI();
}

std::int32_t CmdCheckBox::checkState() const { return state; }

bool CmdCheckBox::isEnabled() const { return commandEnabled; }

void CmdCheckBox::onUpdateUI() {
    CheckBoxCmdUI cmdUI(*this);
    updateCommandUI(*this, cmdUI);
}

void CmdCheckBox::setCommandEnabled(bool on) {
    if (on == commandEnabled) return;
    commandEnabled = on;
    invalidate();
    updateState();
}

void CmdCheckBox::setCommandState(std::int32_t value) {
    if (value == state) return;
    state = value;
    invalidate();
}

CheckBoxCmdUI::CheckBoxCmdUI(CmdCheckBox& target) : ui::CmdUI(target.getCommandId()), box(target) {}

void CheckBoxCmdUI::enable(bool on) {
    ui::CmdUI::enable(on);
    box.setCommandEnabled(on);
}

void CheckBoxCmdUI::setCheck(int value) {
    ui::CmdUI::setCheck(value);
    box.setCommandState(value);
}

void CheckBoxCmdUI::setRadio(bool on) {
    ui::CmdUI::setRadio(on);
    box.setCommandState(on ? 1 : 0);
}

void CheckBoxCmdUI::setText(const std::string&) {}

}  // namespace My

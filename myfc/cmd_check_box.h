#pragma once
// A check box that stands for an application command: a click sends the command to the
// main window, and the box's enabled and check states come from the command's update
// handler, the same one that serves the menu item, at every idle update and right after
// the click, so the box shows the command's effect before the click returns. The box
// never flips its own state; it starts unchecked until its first update.

#include "myfc/check_box.h"
#include "platform/ui/command.h"

#include <cstdint>
#include <string>

namespace My {

class CmdCheckBox : public CheckBox {
public:
    CmdCheckBox(std::uint32_t commandId, const std::string& bitmap, const std::string& mask);

    void click() override;
    std::int32_t checkState() const override;
    bool isEnabled() const override;
    void onUpdateUI() override;

    // Redraw only when the value changes.
    void setCommandEnabled(bool on);
    void setCommandState(std::int32_t value);

    std::uint32_t getCommandId() const { return commandId; }

private:
    std::uint32_t commandId;
    std::int32_t state = 0;  // unchecked until the first update
    bool commandEnabled = true;
};

class CheckBoxCmdUI : public ui::CmdUI {
public:
    explicit CheckBoxCmdUI(CmdCheckBox& target);

    void enable(bool on = true) override;
    void setCheck(int check = 1) override;
    void setRadio(bool on = true) override;
    // A check box has no text.
    void setText(const std::string& text) override;

private:
    CmdCheckBox& box;
};

}  // namespace My

#include "myfc/command_ui.h"

#include "myfc/control.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/message.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window.h"

namespace My {

void sendCommand(std::uint32_t id) {
    if (ui::Window* main = ui::mainWindow()) ui::sendMessage(main, ui::msg::Command, id, 0);
}

void updateCommandUI(const Control& control, ui::CmdUI& cmdUI) {
    ui::Window* host = control.window();
    if (!host) return;
    // The host when it is a frame, else the nearest frame it lies in; a host outside any
    // frame answers for itself.
    ui::Window* target = host;
    while (target && !dynamic_cast<ui::FrameWindow*>(target)) target = target->parent();
    cmdUI.doUpdate(target ? *target : *host, true);
}

std::string commandString(std::uint32_t id) { return ui::loadString(id); }

}  // namespace My

#pragma once
// How controls reach the application's commands: the same command and update handlers
// that serve the menu items. A control sends its command to the main window of the
// user-interface thread, synchronously, and asks for its look (enabled, checked, text)
// through the framework's command-update routing with an update object of its own;
// a command that has neither an update handler nor a command handler on the route is
// disabled.

#include "platform/ui/command.h"

#include <cstdint>
#include <string>

namespace My {

class Control;

// WM_COMMAND with the identifier and 0, sent to the main window; returns when the
// command has run. Nothing without a main window.
void sendCommand(std::uint32_t id);
// The update routing for the control's command: the target is the control's host
// window when that is a frame window, otherwise the host's parent frame. Nothing
// without a host window.
void updateCommandUI(const Control& control, ui::CmdUI& cmdUI);
// The whole text of the string resource with the command's identifier; empty when
// there is none.
std::string commandString(std::uint32_t id);

}  // namespace My

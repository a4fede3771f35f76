#include "myfc/window_tip_ctrl.h"

namespace My {

ui::ToolInfo WindowTipCtrl::toolOf(ui::Window* host) {
    ui::ToolInfo info;
    info.flags = ui::ttf::Subclass;
    info.window = host;
    info.id = 0;
    return info;
}

void WindowTipCtrl::addTool(ui::Window* host, const std::string& text, const ui::Rect* rect) {
    ui::ToolInfo info = toolOf(host);
    info.text = text.c_str();
    if (rect) info.rect = *rect;
    ui::ToolTipControl::addTool(info);
}

void WindowTipCtrl::removeTool(ui::Window* host) { delTool(toolOf(host)); }

void WindowTipCtrl::setToolText(const std::string& text, ui::Window* host) {
    ui::ToolInfo info = toolOf(host);
    info.text = text.c_str();
    updateTipText(info);
}

}  // namespace My

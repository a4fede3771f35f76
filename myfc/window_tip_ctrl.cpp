#include "myfc/window_tip_ctrl.h"

namespace My {

void WindowTipCtrl::addTool(ui::Window* host, const std::string& toolText, const ui::Rect* toolRect) {
    registered = true;
    window = host;
    text = toolText;
    rect = toolRect ? *toolRect : ui::Rect{};
}

void WindowTipCtrl::removeTool(ui::Window* host) {
    if (registered && window == host) {
        registered = false;
        window = nullptr;
        text.clear();
        rect = {};
    }
}

void WindowTipCtrl::setToolText(const std::string& toolText, ui::Window* host) {
    if (registered && window == host) text = toolText;
}

void WindowTipCtrl::activate(bool on) { active = on; }

}  // namespace My

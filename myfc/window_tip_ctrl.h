#pragma once
// The tool tip of a host window. Each host window owns at most one, created by
// its window adapter; controls find it through `tipCtrl`. It keeps one tool per
// host window, named by the window and the tool identifier 0 and watching the
// window's own mouse messages (subclassing); its rectangle is that of the
// control the mouse is over, in the host's client coordinates, and its text that
// control's tip text. The controls activate it exactly when that text is not
// empty. Without a host window the tool is named by no window.

#include "platform/ui/geometry.h"
#include "platform/ui/tool_tip.h"

#include <string>

namespace My {

class WindowTipCtrl : public ui::ToolTipControl {
public:
    WindowTipCtrl() = default;

    // Registers the host's tool with the text and, when given, the rectangle.
    void addTool(ui::Window* host, const std::string& text, const ui::Rect* rect = nullptr);
    void removeTool(ui::Window* host);
    void setToolText(const std::string& text, ui::Window* host);
    using ui::ToolTipControl::addTool;

private:
    // The tool description every request uses: flags TTF_SUBCLASS, the host, id 0.
    static ui::ToolInfo toolOf(ui::Window* host);
};

}  // namespace My

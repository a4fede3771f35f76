#pragma once
// The tool tip of a host window. Each host window owns at most one, created by
// its window adapter; controls find it through `tipCtrl`. It keeps one tool per
// host window, identified by the window and the tool identifier 0 and drawn from
// the window's own mouse messages; its rectangle is that of the control the
// mouse is over, in the host's client coordinates, and its text that control's
// tip text. The controls activate it exactly when that text is not empty.

#include "platform/ui/geometry.h"

#include <string>

namespace ui {
class Window;
}

namespace My {

class WindowTipCtrl {
public:
    WindowTipCtrl() = default;
    WindowTipCtrl(const WindowTipCtrl&) = delete;
    WindowTipCtrl& operator=(const WindowTipCtrl&) = delete;

    // Registers the host's tool with the text and, when given, the rectangle.
    void addTool(ui::Window* host, const std::string& text, const ui::Rect* rect = nullptr);
    void removeTool(ui::Window* host);
    void setToolText(const std::string& text, ui::Window* host);
    void activate(bool active);

    // What the tool shows now.
    bool hasTool() const { return registered; }
    ui::Window* toolWindow() const { return window; }
    const std::string& toolText() const { return text; }
    const ui::Rect& toolRect() const { return rect; }
    bool isActive() const { return active; }

private:
    bool registered = false;
    ui::Window* window = nullptr;
    std::string text;
    ui::Rect rect;
    bool active = true;
};

}  // namespace My

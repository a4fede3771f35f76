#pragma once
// The input tools of the views. A view hands its mouse and key input, its cursor
// queries and the end of its painting to its current tool. Every handler does nothing
// by default; a tool is a command target, so it can handle commands of its own before
// the view does.

#include "platform/ui/command.h"
#include "platform/ui/geometry.h"

#include <cstdint>

namespace ui {
class DC;
class Window;
}  // namespace ui

class Tool : public ui::CommandTarget {
public:
    Tool() = default;
    ~Tool() override = default;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    virtual const char* className() const { return "Tool"; }

    // The tool becomes the view's current tool, lazily, when input next reaches it.
    virtual void Activate() {}
    virtual void Deactivate() {}
    // A temporary tool came (suspend) or went (resume), at once.
    virtual void OnResume() {}
    virtual void OnSuspend() {}
    virtual void OnActivateView(bool activate) {}
    virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {}
    virtual void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {}
    virtual void OnLButtonDblClk(std::uint32_t flags, int x, int y) {}
    virtual void OnLButtonDown(std::uint32_t flags, int x, int y) {}
    virtual void OnLButtonUp(std::uint32_t flags, int x, int y) {}
    virtual void OnMouseMove(std::uint32_t flags, int x, int y) {}
    virtual void OnMouseEnter(std::uint32_t flags, int x, int y) {}
    virtual void OnMouseLeave() {}
    virtual void OnRButtonDblClk(std::uint32_t flags, int x, int y) {}
    virtual void OnRButtonDown(std::uint32_t flags, int x, int y) {}
    virtual void OnRButtonUp(std::uint32_t flags, int x, int y) {}
    // True when the tool set the cursor.
    virtual bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) { return false; }
    virtual void OnSize(std::uint32_t type, int cx, int cy) {}
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    // Drawn over the content at the end of each paint; `box` bounds the painted area.
    virtual void DrawOverlay(ui::DC& dc, const ui::Rect& box) {}
};

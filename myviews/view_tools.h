#pragma once
// The two tools every zoomable view has. The pan tool is a hand that drags the content
// and scrolls with the arrow, page, Home and End keys. The zoom tool zooms in on a left
// click and out on a right click about the pointer, zooms to a dragged rectangle (less a
// one-pixel border, along its tighter axis, centred), and zooms with the keypad's plus,
// minus and multiply (fit to window). Its cursor says what a click would do, and says
// no more zoom at the view's limit.
//
// The rubber rectangle of the zoom tool is a dotted frame inverted on the view's
// pixels. Its dots are anchored to the content, not to the window, and it is kept in
// content coordinates, so that after the view scrolls it is removed exactly where its
// pixels went; the view's painting draws it again into whatever it repaints while it is
// shown, so that erasing it always gives back the picture without it.

#include "myviews/tool.h"
#include "platform/ui/geometry.h"

#include <cstdint>

namespace ui {
class Cursor;
class DC;
}  // namespace ui

class PanView;
class ZoomView;

class RubberRect {
public:
    explicit RubberRect(PanView* view);

    void Begin(int x, int y);
    void Track(int x, int y);
    // The rectangle of the two corners, normalised; client coordinates.
    ui::Rect GetRect() const;
    void SetVisible(bool visible);
    void Show();
    void Erase();
    // Draws the shown rectangle again into a device context of client coordinates.
    void DrawOverlay(ui::DC& dc) const;

    bool IsVisible() const { return visible; }
    bool IsDrawn() const { return drawn; }

private:
    // Inverts the frame's dotted pixels, dots chosen by content coordinates.
    void Invert(ui::DC& dc, const ui::Rect& client) const;

    PanView* view;
    bool visible = false;
    bool drawn = false;
    int anchorX = 0, anchorY = 0, currentX = 0, currentY = 0;
    ui::Rect lastDrawn;  // content coordinates
};

class PanTool : public Tool {
public:
    explicit PanTool(PanView* view);

    const char* className() const override { return "PanTool"; }
    void OnLButtonDown(std::uint32_t flags, int x, int y) override;
    void OnMouseMove(std::uint32_t flags, int x, int y) override;
    void OnLButtonUp(std::uint32_t flags, int x, int y) override;
    void OnSuspend() override;
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override;

    bool IsDragging() const { return dragging; }

private:
    PanView* view;
    const ui::Cursor* cursorHand;
    const ui::Cursor* cursorHandDrag;
    ui::Point startMouse;
    ui::Point startScroll;
    bool dragging = false;
};

class ZoomTool : public Tool {
public:
    enum Mode : int { Idle = 0, ZoomingIn = 1, ZoomingOut = 2 };

    explicit ZoomTool(ZoomView* view);

    const char* className() const override { return "ZoomTool"; }
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnLButtonDown(std::uint32_t flags, int x, int y) override;
    void OnMouseMove(std::uint32_t flags, int x, int y) override;
    void OnLButtonUp(std::uint32_t flags, int x, int y) override;
    void OnRButtonDown(std::uint32_t flags, int x, int y) override;
    void OnRButtonUp(std::uint32_t flags, int x, int y) override;
    void OnSuspend() override;
    bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override;
    void DrawOverlay(ui::DC& dc, const ui::Rect& box) override;

    int GetMode() const { return mode; }
    RubberRect& GetRubber() { return rubber; }

private:
    const ui::Cursor* cursorZoomIn;
    const ui::Cursor* cursorZoomOut;
    const ui::Cursor* cursorZoom;
    const ui::Cursor* cursorNoZoom;
    int mode = Idle;
    RubberRect rubber;
    ZoomView* view;
};

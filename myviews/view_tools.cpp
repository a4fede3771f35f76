#include "myviews/view_tools.h"

#include "myviews/pan_view.h"
#include "myviews/zoom_view.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/input.h"

namespace {

// The hot spots of the tools' cursors: the middle of the palm, the middle of the lens.
constexpr ui::Point HandHotSpot{8, 8};
constexpr ui::Point LensHotSpot{6, 6};

}  // namespace

// ---- RubberRect --------------------------------------------------------------------

RubberRect::RubberRect(PanView* owner) : view(owner) {}

void RubberRect::Begin(int x, int y) {
    anchorX = currentX = x;
    anchorY = currentY = y;
    if (visible) {
        Erase();
        Show();
    }
}

void RubberRect::Track(int x, int y) {
    currentX = x;
    currentY = y;
    if (visible) {
        Erase();
        Show();
    }
}

ui::Rect RubberRect::GetRect() const {
    ui::Rect r(anchorX, anchorY, currentX, currentY);
    r.normalize();
    return r;
}

void RubberRect::SetVisible(bool show) {
    visible = show;
    if (show)
        Show();
    else
        Erase();
}

void RubberRect::Show() {
    if (drawn || !view->exists()) return;
    // Pending painting would otherwise cover the frame after it is drawn.
    view->updateWindow();
    const ui::Rect r = GetRect();
    ui::DC dc(view->surface());
    Invert(dc, r);
    lastDrawn = view->ClientToContent(r);
    drawn = true;
}

void RubberRect::Erase() {
    if (!drawn) return;
    drawn = false;
    if (!view->exists()) return;
    ui::DC dc(view->surface());
    Invert(dc, view->ContentToClient(lastDrawn));
}

void RubberRect::DrawOverlay(ui::DC& dc) const {
    if (drawn) Invert(dc, view->ContentToClient(lastDrawn));
}

void RubberRect::Invert(ui::DC& dc, const ui::Rect& r) const {
    if (r.isEmpty()) return;
    const ui::Point scroll = view->GetScrollPosition();
    auto flip = [&](std::int32_t x, std::int32_t y) {
        // Every second pixel of the frame, counted in content coordinates, so that the
        // same pixels are inverted again after any scroll.
        if (((x + scroll.x + y + scroll.y) & 1) != 0) return;
        const ui::ColorRef c = dc.getPixel(x, y);
        if (c != ui::InvalidColor) dc.setPixel(x, y, c ^ 0x00FFFFFFu);
    };
    for (std::int32_t x = r.left; x < r.right; ++x) {
        flip(x, r.top);
        if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
    }
    for (std::int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
        flip(r.left, y);
        if (r.right - 1 > r.left) flip(r.right - 1, y);
    }
}

// ---- PanTool -----------------------------------------------------------------------

PanTool::PanTool(PanView* owner)
    : view(owner),
      cursorHand(ui::loadCursor("PanTool_CursorHand", HandHotSpot)),
      cursorHandDrag(ui::loadCursor("PanTool_CursorHandDrag", HandHotSpot)) {}

void PanTool::OnLButtonDown(std::uint32_t, int x, int y) {
    dragging = true;
    startMouse = {x, y};
    startScroll = view->GetScrollPosition();
    view->setCapture();
    view->setFocus();
    view->RefreshCursor();
}

void PanTool::OnMouseMove(std::uint32_t, int x, int y) {
    if (dragging) view->ScrollTo(startScroll.x + startMouse.x - x, startScroll.y + startMouse.y - y, false);
}

void PanTool::OnLButtonUp(std::uint32_t, int, int) {
    dragging = false;
    ui::Window::releaseCapture();
    view->RefreshCursor();
}

void PanTool::OnSuspend() { dragging = false; }

void PanTool::OnKeyDown(std::uint32_t key, std::uint32_t, std::uint32_t) {
    ui::Point p = view->GetScrollPosition();
    const ui::Size client = view->GetClientSize();
    switch (int(key)) {
    case ui::vk::Prior: p.y -= client.cy; break;
    case ui::vk::Next: p.y += client.cy; break;
    case ui::vk::End: p.x = view->GetContentSize().cx; break;
    case ui::vk::Home: p.x = 0; break;
    case ui::vk::Left: p.x -= 5; break;
    case ui::vk::Up: p.y -= 5; break;
    case ui::vk::Right: p.x += 5; break;
    case ui::vk::Down: p.y += 5; break;
    default: break;
    }
    view->ScrollTo(p.x, p.y, false);
}

bool PanTool::OnSetCursor(ui::Window*, int hitTest, std::uint32_t) {
    if (hitTest != 0 && hitTest != 1) return false;
    ui::setCursor(dragging ? cursorHandDrag : cursorHand);
    return true;
}

// ---- ZoomTool ----------------------------------------------------------------------

ZoomTool::ZoomTool(ZoomView* owner)
    : cursorZoomIn(ui::loadCursor("ZoomTool_CursorZoomIn", LensHotSpot)),
      cursorZoomOut(ui::loadCursor("ZoomTool_CursorZoomOut", LensHotSpot)),
      cursorZoom(ui::loadCursor("ZoomTool_CursorZoom", LensHotSpot)),
      cursorNoZoom(ui::loadCursor("ZoomTool_CursorNoZoom", LensHotSpot)),
      rubber(owner),
      view(owner) {}

void ZoomTool::OnKeyDown(std::uint32_t key, std::uint32_t, std::uint32_t) {
    switch (int(key)) {
    case ui::vk::Add:
        mode = ZoomingIn;
        view->ZoomBy(2.0f, view->ClientCentre());
        break;
    case ui::vk::Subtract:
        mode = ZoomingOut;
        view->ZoomBy(0.5f, view->ClientCentre());
        break;
    case ui::vk::Multiply:
        mode = Idle;
        view->FitToWindow();
        break;
    default: break;
    }
    view->RefreshCursor();
}

void ZoomTool::OnKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) {
    mode = Idle;
    view->RefreshCursor();
}

void ZoomTool::OnLButtonDown(std::uint32_t, int x, int y) {
    mode = ZoomingIn;
    view->setFocus();
    rubber.Begin(x, y);
    view->setCapture();
    view->RefreshCursor();
}

void ZoomTool::OnMouseMove(std::uint32_t, int x, int y) {
    if (mode != ZoomingIn || ui::Window::capture() != view) return;
    rubber.SetVisible(true);
    rubber.Track(x, y);
}

void ZoomTool::OnLButtonUp(std::uint32_t, int x, int y) {
    const ui::Rect r = rubber.GetRect();
    // The frame goes before the zoom moves the pixels under it.
    rubber.SetVisible(false);
    if (mode == ZoomingIn) {
        if (r.width() < 5 && r.height() < 5) {
            view->ZoomBy(2.0f, ui::Point(x, y));
        } else {
            const ui::Point centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            const views::FloatPoint c = view->ClientToImage(centre.x, centre.y);
            const ui::Point target = view->ClientCentre();
            const views::FloatRect ir = view->ClientRectToImage(r);
            const ui::Size client = view->GetClientSize();
            const float zx = float(client.cx - 2) / (ir.right - ir.left);
            const float zy = float(client.cy - 2) / (ir.bottom - ir.top);
            view->SetZoom(zy < zx ? zy : zx);
            view->ScrollImagePointTo(c, target);
        }
    }
    mode = Idle;
    ui::Window::releaseCapture();
    view->RefreshCursor();
}

void ZoomTool::OnRButtonDown(std::uint32_t, int, int) {
    mode = ZoomingOut;
    view->setFocus();
    view->RefreshCursor();
}

void ZoomTool::OnRButtonUp(std::uint32_t, int x, int y) {
    view->ZoomBy(0.5f, ui::Point(x, y));
    mode = Idle;
    view->RefreshCursor();
}

void ZoomTool::OnSuspend() {
    mode = Idle;
    // A temporary tool takes over the drag: the frame of this one must not stay behind.
    rubber.SetVisible(false);
}

bool ZoomTool::OnSetCursor(ui::Window*, int, std::uint32_t) {
    const ui::Cursor* cursor = cursorZoom;
    if (mode == ZoomingIn)
        cursor = view->GetZoom() == view->GetMaxZoom() ? cursorNoZoom : cursorZoomIn;
    else if (mode == ZoomingOut)
        cursor = view->GetZoom() == view->GetMinZoom() ? cursorNoZoom : cursorZoomOut;
    ui::setCursor(cursor);
    return true;
}

void ZoomTool::DrawOverlay(ui::DC& dc, const ui::Rect&) { rubber.DrawOverlay(dc); }

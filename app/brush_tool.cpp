#include "app/brush_tool.h"

#include "app/mask_editor.h"
#include "imglib/mask_paint.h"
#include "myviews/zoom_view.h"
#include "platform/ui/cursor.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/input.h"
#include "platform/ui/raster.h"
#include "platform/ui/window_dc.h"

#include <algorithm>
#include <cmath>

namespace SV {

namespace {

bool isAlt(std::uint32_t key) { return key == ui::vk::Menu || key == ui::vk::LMenu || key == ui::vk::RMenu; }

ui::Rect grown(ui::Rect r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

ui::Rect united(const ui::Rect& a, const ui::Rect& b) {
    if (a.left >= a.right || a.top >= a.bottom) return b;
    if (b.left >= b.right || b.top >= b.bottom) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

CBrushTool::CBrushTool(ViewMaskEditor& editor)
    : editor_(editor), cursor_(ui::loadCursor("CROSS", ui::Point{15, 15})) {}

ui::Point CBrushTool::mouse() const {
    return editor_.view().zoomView().screenToClient(ui::cursorPos());
}

ui::Rect CBrushTool::BrushRect(ui::Point p) const {
    const int r = static_cast<int>(float(size_.Radius()) * editor_.view().zoomView().GetZoom());
    return {p.x - r, p.y - r, p.x + r + 1, p.y + r + 1};
}

void CBrushTool::drawOutline(const ui::Rect& rect) {
    ZoomView& view = editor_.view().zoomView();
    if (!view.exists()) return;
    ui::ClientDC dc(view);
    dc.setROP2(ui::r2::NotXorPen);
    dc.selectPen(ui::Pen::solid(outlinePenWidth_, ui::rgb(0, 0, 0)));
    dc.selectBrush(ui::Brush::null());
    dc.ellipse(rect);
}

void CBrushTool::showOutline() {
    if (outlineDrawn_ || !inside_ || suppressed_) return;
    outlineRect_ = BrushRect(mouse());
    drawOutline(outlineRect_);
    outlineDrawn_ = true;
}

void CBrushTool::hideOutline() {
    if (!outlineDrawn_ || !inside_ || suppressed_) return;
    drawOutline(outlineRect_);
    outlineDrawn_ = false;
}

void CBrushTool::moveOutline() {
    drawOutline(outlineRect_);
    outlineRect_ = BrushRect(mouse());
    drawOutline(outlineRect_);
}

void CBrushTool::OnResume() {
    inside_ = editor_.view().zoomView().IsMouseInside();
    suppressed_ = false;
    showOutline();
}

void CBrushTool::OnSuspend() {
    hideOutline();
    // A temporary tool or the end of editing must not swallow what was painted.
    if (stroke_) EndStroke();
    resizeMode_ = false;
    inside_ = false;
    suppressed_ = true;
    outlineDrawn_ = false;
    outlinePenWidth_ = 1;
}

void CBrushTool::OnMouseEnter(std::uint32_t, int, int) {
    inside_ = true;
    showOutline();
}

void CBrushTool::OnMouseLeave() {
    hideOutline();
    inside_ = false;
}

void CBrushTool::press(bool paint) {
    if (resizeMode_) {
        SetRadius(size_.Radius() + (paint ? 1 : -1));
        return;
    }
    stroke_ = true;
    painting_ = paint;
    dab();
}

void CBrushTool::OnMouseMove(std::uint32_t, int, int) {
    if (stroke_) dab();
    else if (inside_ && outlineDrawn_ && !suppressed_) moveOutline();
}

void CBrushTool::EndStroke() {
    if (!stroke_) return;
    stroke_ = false;
    editor_.Commit();
}

void CBrushTool::dab() {
    ZoomView& view = editor_.view().zoomView();
    const ui::Point at = mouse();
    const ui::Rect client = BrushRect(at);
    const views::FloatRect f = view.ClientRectToImage(client);
    img::Bitmap& mask = editor_.GetWorkingMask();
    // Edges truncated (towards zero), then clipped to the mask.
    const auto edge = [](float v, std::uint32_t limit) {
        return int(std::clamp(std::trunc(v), 0.0f, float(limit)));
    };
    const int left = edge(f.left, mask.width), right = edge(f.right, mask.width);
    const int top = edge(f.top, mask.height), bottom = edge(f.bottom, mask.height);
    if (left >= right || top >= bottom) {
        if (inside_ && outlineDrawn_ && !suppressed_) moveOutline();
        return;
    }
    const views::FloatPoint c = view.ClientToImage(at.x, at.y);
    img::PaintDisc(mask, left, top, right, bottom, c.x, c.y, size_.Radius(), painting_);
    const ui::Rect dirty = grown(united(client, outlineRect_), 2);
    view.invalidateRect(&dirty, true);
    view.updateWindow();
}

void CBrushTool::SetRadius(int radius) { sizeChanged(size_.SetRadius(radius)); }

void CBrushTool::sizeChanged(bool changed) {
    if (changed && outlineDrawn_) moveOutline();
}

void CBrushTool::OnKeyDown(std::uint32_t key, std::uint32_t, std::uint32_t) {
    if (isAlt(key)) {
        if (resizeMode_) return;
        hideOutline();
        resizeMode_ = true;
        outlinePenWidth_ = 2;
        showOutline();
        return;
    }
    const bool grow = key == std::uint32_t(ui::vk::Oem6) || (resizeMode_ && key == std::uint32_t(ui::vk::Add));
    const bool shrink =
        key == std::uint32_t(ui::vk::Oem4) || (resizeMode_ && key == std::uint32_t(ui::vk::Subtract));
    // Every press counts, the display's auto-repeat included, so a held key speeds up.
    if (grow || shrink) sizeChanged(size_.KeyPress(grow));
}

void CBrushTool::OnKeyUp(std::uint32_t key, std::uint32_t, std::uint32_t) {
    size_.KeyRelease();
    if (isAlt(key) && resizeMode_) {
        hideOutline();
        resizeMode_ = false;
        outlinePenWidth_ = 1;
        showOutline();
    }
}

bool CBrushTool::OnSetCursor(ui::Window*, int, std::uint32_t) {
    ui::setCursor(cursor_);
    return true;
}

void CBrushTool::DrawOverlay(ui::DC& dc, const ui::Rect&) {
    if (!inside_ || suppressed_) return;
    outlineRect_ = BrushRect(mouse());
    outlinePenWidth_ = resizeMode_ ? 2 : 1;
    const int saved = dc.saveDC();
    dc.setROP2(ui::r2::NotXorPen);
    dc.selectPen(ui::Pen::solid(outlinePenWidth_, ui::rgb(0, 0, 0)));
    dc.selectBrush(ui::Brush::null());
    dc.ellipse(outlineRect_);
    dc.restoreDC(saved);
    outlineDrawn_ = true;
}

}  // namespace SV

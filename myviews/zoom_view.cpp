#include "myviews/zoom_view.h"

#include "platform/ui/input.h"

#include <algorithm>

ZoomView::ZoomView() : zoomTool(this) {
    auto enableWithContent = [this](ui::CmdUI& cmdUI) { cmdUI.enable(contentWidth != 0 || contentHeight != 0); };
    commands().on(CmdZoomTool, [this] { SetTool(&zoomTool); });
    commands().onUpdate(CmdZoomTool, [this, enableWithContent](ui::CmdUI& cmdUI) {
        enableWithContent(cmdUI);
        cmdUI.setCheck(GetTool() == &zoomTool ? 1 : 0);
        cmdUI.setText("Zoom (Z)");
    });
    commands().on(CmdZoomIn, [this] { ZoomBy(2.0f, ClientCentre()); });
    commands().onUpdate(CmdZoomIn, enableWithContent);
    commands().on(CmdZoomOut, [this] { ZoomBy(0.5f, ClientCentre()); });
    commands().onUpdate(CmdZoomOut, enableWithContent);
    commands().on(CmdFitToWindow, [this] { FitToWindow(); });
    commands().onUpdate(CmdFitToWindow, enableWithContent);
    commands().on(CmdActualPixels, [this] { SetZoom(1.0f); });
    commands().onUpdate(CmdActualPixels, [this, enableWithContent](ui::CmdUI& cmdUI) {
        enableWithContent(cmdUI);
        cmdUI.setCheck(zoom == 1.0f ? 1 : 0);
    });
}

ZoomView::~ZoomView() { SetTool(nullptr); }

void ZoomView::UpdateTemporaryTool() {
    const bool ctrl = ui::asyncKeyState(ui::vk::Control) != 0;
    const bool alt = ui::asyncKeyState(ui::vk::Menu) != 0;
    const bool space = ui::asyncKeyState(ui::vk::Space) != 0;
    if ((ctrl || space) && alt)
        SetTemporaryTool(&zoomTool);
    else if (ctrl || space)
        SetTemporaryTool(&panTool);
    else
        SetTemporaryTool(nullptr);
}

void ZoomView::OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    UpdateTemporaryTool();
    PanView::OnKeyDown(key, repeat, flags);
}
void ZoomView::OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    UpdateTemporaryTool();
    PanView::OnKeyUp(key, repeat, flags);
}
void ZoomView::OnSysKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    UpdateTemporaryTool();
    PanView::OnSysKeyDown(key, repeat, flags);
}
void ZoomView::OnSysKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    UpdateTemporaryTool();
    PanView::OnSysKeyUp(key, repeat, flags);
}

void ZoomView::UpdateContentSize() {
    const ui::Size s = views::contentSizeFor(imageWidth, imageHeight, zoom);
    SetContentSize(s.cx, s.cy);
}

void ZoomView::SetImageSize(float width, float height) {
    if (width == imageWidth && height == imageHeight) return;
    imageWidth = width;
    imageHeight = height;
    UpdateContentSize();
}

void ZoomView::SetZoom(float z) {
    z = std::min(std::max(z, minZoom), maxZoom);
    if (z == zoom) return;
    zoom = z;
    UpdateContentSize();
    OnZoomChanged();
}

ui::Point ZoomView::ClientCentre() const { return exists() ? clientRect().centerPoint() : ui::Point(); }

void ZoomView::ZoomAbout(float z, std::optional<ui::Point> clientPoint) {
    const ui::Point at = clientPoint ? *clientPoint : ClientCentre();
    const views::FloatPoint image = ClientToImage(at.x, at.y);
    SetZoom(z);
    ScrollImagePointTo(image, at);
}

void ZoomView::ZoomBy(float factor, std::optional<ui::Point> clientPoint) { ZoomAbout(zoom * factor, clientPoint); }

void ZoomView::FitToWindow() {
    views::fitToWindow(zoom, GetClientSize(), margin, imageWidth, imageHeight, minZoom, maxZoom, [this](float z) {
        SetZoom(z);
        return GetClientSize();
    });
}

void ZoomView::ScrollImagePointTo(views::FloatPoint imagePoint, ui::Point clientPoint) {
    const ui::Point p = ImageToClient(imagePoint.x, imagePoint.y);
    ScrollTo(scrollX + (p.x - clientPoint.x), scrollY + (p.y - clientPoint.y), false);
}

views::ZoomMapping ZoomView::Mapping() const {
    return views::ZoomMapping{{scrollX, scrollY}, margin, zoom, imageHeight, flipY};
}

views::FloatPoint ZoomView::ClientToImage(int x, int y) const { return Mapping().clientToImage(x, y); }
ui::Point ZoomView::ImageToClient(float x, float y) const { return Mapping().imageToClient(x, y); }
views::FloatRect ZoomView::ClientRectToImage(const ui::Rect& rect) const { return Mapping().clientRectToImage(rect); }
ui::Rect ZoomView::ImageRectToClient(const views::FloatRect& rect) const { return Mapping().imageRectToClient(rect); }
ui::Rect ZoomView::ImageRectToClient(const ui::Rect& rect) const {
    return ImageRectToClient(views::FloatRect{float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)});
}
ui::Rect ZoomView::AlignRectToPixels(ui::Rect& clientRect, int iterations) const {
    return Mapping().alignRectToPixels(clientRect, iterations);
}

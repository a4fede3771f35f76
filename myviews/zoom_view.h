#pragma once
// A view of an image of a given size in image pixels at a zoom factor, with the zoom
// operations, the zoom tool and the commands: select the zoom tool (60002, "Zoom (Z)"),
// zoom in (65000) and out (65001) about the centre, fit to window (65002), actual pixels
// (65003). The content is the image times the zoom, each side rounded up. Zooming about
// a point keeps the image point under it in place, within the rounding of the
// conversion, unless scrolling stops at an edge. Fit to window settles even when the
// scroll bars come and go with the zoom (view_math.h). While Ctrl or the space bar is
// held the hand is the temporary tool, with Alt as well the zoom tool.

#include "myviews/pan_view.h"
#include "myviews/view_math.h"
#include "myviews/view_tools.h"

#include <optional>

class ZoomView : public PanView {
public:
    static constexpr std::uint32_t CmdZoomTool = 60002;
    static constexpr std::uint32_t CmdZoomIn = 65000;
    static constexpr std::uint32_t CmdZoomOut = 65001;
    static constexpr std::uint32_t CmdFitToWindow = 65002;
    static constexpr std::uint32_t CmdActualPixels = 65003;

    ZoomView();
    ~ZoomView() override;

    virtual void OnZoomChanged() {}
    // The temporary tool from the keys held now.
    virtual void UpdateTemporaryTool();

    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnSysKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnSysKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;

    void SetImageSize(float width, float height);
    void SetZoom(float z);
    void ZoomAbout(float z, std::optional<ui::Point> clientPoint = std::nullopt);
    void ZoomBy(float factor, std::optional<ui::Point> clientPoint = std::nullopt);
    void FitToWindow();
    void ScrollImagePointTo(views::FloatPoint imagePoint, ui::Point clientPoint);
    views::FloatPoint ClientToImage(int x, int y) const;
    ui::Point ImageToClient(float x, float y) const;
    views::FloatRect ClientRectToImage(const ui::Rect& rect) const;
    ui::Rect ImageRectToClient(const views::FloatRect& rect) const;
    ui::Rect ImageRectToClient(const ui::Rect& rect) const;
    ui::Rect AlignRectToPixels(ui::Rect& clientRect, int iterations) const;

    float GetZoom() const { return zoom; }
    float GetMinZoom() const { return minZoom; }
    float GetMaxZoom() const { return maxZoom; }
    ZoomTool& GetZoomTool() { return zoomTool; }
    // The centre of the client area.
    ui::Point ClientCentre() const;

protected:
    views::ZoomMapping Mapping() const;
    void UpdateContentSize();

    float imageWidth = 0, imageHeight = 0;
    float zoom = 1.0f;
    ZoomTool zoomTool;
    float minZoom = 1.0f, maxZoom = 1.0f;
    bool flipY = false;
};

#pragma once
// The arithmetic of the zoomable, pannable views, apart from any window, so that the
// views' behaviour can be checked case by case.
//
// Three coordinate spaces meet here. Client: pixels of the view's client area.
// Content: pixels of the scrollable content, which starts at the margin, so content
// (0, 0) is client (margin - scrollX, margin - scrollY); the extent is the content plus
// the margin on both sides. Image: floating-point image pixels, content = image x zoom;
// with the flip flag, image rows count from the bottom (content y = (imageHeight - y) x
// zoom).
//
// Scrolling: an extent smaller than the client is centred (a negative position); a
// larger one is clamped so that no empty space shows past its end. Scroll bars: each
// bar's range is the extent and its page the client span the bar leaves, one larger when
// the content fits exactly, so that an exact fit shows no bar; a bar that appears takes
// room from the other axis, which is checked again (a vertical bar narrowing the view can
// make a horizontal bar necessary). Fit to window: the zoom is recomputed as long as the
// bars appearing or vanishing change the client size, and a run of zooms that comes back
// to one already tried (a bar showing at one zoom and not at the next) settles on the
// smallest of them, at which the image fits whatever the bars do.

#include "platform/ui/geometry.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace views {

struct FloatPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const FloatPoint&, const FloatPoint&) = default;
};

struct FloatRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

// The position on one axis: centred when the client is larger than the extent (the
// halving truncates toward zero), else clamped to [0, extent - client].
std::int32_t clampScroll(std::int32_t wanted, std::int32_t extent, std::int32_t client);
ui::Point clampScroll(ui::Point wanted, ui::Size extent, ui::Size client);

// One scroll bar as the view sets it: range 0 to max, the page and the position.
struct BarSettings {
    std::int32_t max = 0;
    std::int32_t page = 0;
    std::int32_t pos = 0;
    // The platform shows a bar whose page is smaller than its range (max - min + 1).
    bool shows() const { return page <= max; }
    friend bool operator==(const BarSettings&, const BarSettings&) = default;
};

struct ScrollBarsLayout {
    ui::Size client;  // the client size once the bars are set: the two pages
    BarSettings horizontal;
    BarSettings vertical;
    friend bool operator==(const ScrollBarsLayout&, const ScrollBarsLayout&) = default;
};

// The bars for an extent shown in a client area that has the bars `hShowing` and
// `vShowing` now. `thickness` is the width of a vertical bar (cx) and the height of a
// horizontal one (cy).
ScrollBarsLayout layoutScrollBars(ui::Size client, bool hShowing, bool vShowing,
                                  ui::Size thickness, ui::Size extent, ui::Point scroll);

// The new position on one axis for a scroll code (line 5 pixels, page the client span,
// thumb the 32-bit track position, top and bottom the ends); nothing for the end of a
// scroll or a code the view does not handle.
std::optional<std::int32_t> scrollForCode(int code, std::int32_t pos, std::int32_t client,
                                          std::int32_t extent, std::int32_t trackPos);

// The content size of an image at a zoom: each side rounded up.
ui::Size contentSizeFor(float imageWidth, float imageHeight, float zoom);

// The zoom at which the image fills the available area (client less the margins) along
// its tighter axis, clamped to the limits; an image side of 0 counts as zoom 1.
float fitZoomFor(ui::Size client, std::int32_t margin, float imageWidth, float imageHeight,
                 float minZoom, float maxZoom);

// Fits the image to the window. `apply` sets a zoom on the view and returns its client
// size afterwards (the bars follow the zoom); `client` is the client size now. Returns
// the zoom the view ends at.
float fitToWindow(float zoom, ui::Size client, std::int32_t margin, float imageWidth,
                  float imageHeight, float minZoom, float maxZoom,
                  const std::function<ui::Size(float)>& apply);

// Client, content and image coordinates of a zoomed view at one scroll position.
struct ZoomMapping {
    ui::Point scroll;
    std::int32_t margin = 0;
    float zoom = 1.0f;
    float imageHeight = 0;
    bool flipY = false;

    ui::Point clientToContent(ui::Point client) const;
    ui::Point contentToClient(ui::Point content) const;
    FloatPoint clientToImage(std::int32_t x, std::int32_t y) const;
    // Content rounded half away from zero, then to the client.
    ui::Point imageToClient(float x, float y) const;
    FloatRect clientRectToImage(const ui::Rect& client) const;
    // Outward to whole content pixels, then to the client.
    ui::Rect imageRectToClient(const FloatRect& image) const;
    // The image pixels that cover a client rectangle; the client rectangle is widened by
    // up to `iterations` pixels on each side so that its edges fall as close as they can to
    // image pixel edges. An inverted rectangle comes back inverted the same way.
    ui::Rect alignRectToPixels(ui::Rect& client, int iterations) const;
};

// Rounded half away from zero.
std::int32_t roundHalfAway(float v);

}  // namespace views

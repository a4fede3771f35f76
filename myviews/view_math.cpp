#include "myviews/view_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace views {

namespace {

// Scroll codes of the platform's scroll messages.
constexpr int LineUp = 0;
constexpr int LineDown = 1;
constexpr int PageUp = 2;
constexpr int PageDown = 3;
constexpr int ThumbPosition = 4;
constexpr int ThumbTrack = 5;
constexpr int Top = 6;
constexpr int Bottom = 7;

constexpr std::int32_t LineStep = 5;

// Floors, ceilings and roundings land in 32-bit coordinates; values beyond them (an
// absurd zoom of a huge image) stop at the ends instead of overflowing.
std::int32_t toInt(double v) {
    constexpr double lo = double(std::numeric_limits<std::int32_t>::min());
    constexpr double hi = double(std::numeric_limits<std::int32_t>::max());
    if (!(v >= lo)) return std::numeric_limits<std::int32_t>::min();
    if (v > hi) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

std::int32_t floorInt(float v) { return toInt(std::floor(double(v))); }
std::int32_t ceilInt(float v) { return toInt(std::ceil(double(v))); }

float clampZoom(float z, float minZoom, float maxZoom) {
    return std::min(std::max(z, minZoom), maxZoom);
}

}  // namespace

std::int32_t roundHalfAway(float v) {
    return v >= 0 ? toInt(double(v + 0.5f)) : toInt(double(v - 0.5f));
}

std::int32_t clampScroll(std::int32_t wanted, std::int32_t extent, std::int32_t client) {
    if (client > extent) return (extent - client) / 2;
    return std::min(std::max(wanted, 0), extent - client);
}

ui::Point clampScroll(ui::Point wanted, ui::Size extent, ui::Size client) {
    return {clampScroll(wanted.x, extent.cx, client.cx), clampScroll(wanted.y, extent.cy, client.cy)};
}

ScrollBarsLayout layoutScrollBars(ui::Size client, bool hShowing, bool vShowing,
                                  ui::Size thickness, ui::Size extent, ui::Point scroll) {
    // The client area as it would be without bars.
    std::int32_t w = client.cx + (vShowing ? thickness.cx : 0);
    std::int32_t h = client.cy + (hShowing ? thickness.cy : 0);

    bool hBar = extent.cx > w;
    if (hBar) h -= thickness.cy;
    if (extent.cy > h) {
        w -= thickness.cx;
        // The vertical bar narrowed the view: the width may no longer hold the content.
        if (!hBar && extent.cx > w) {
            hBar = true;
            h -= thickness.cy;
        }
    }

    ScrollBarsLayout out;
    out.client = {w, h};
    // An exact fit gets a page one larger than the range, so no bar shows.
    out.horizontal = {extent.cx, w == extent.cx ? w + 1 : w, scroll.x};
    out.vertical = {extent.cy, h == extent.cy ? h + 1 : h, scroll.y};
    return out;
}

std::optional<std::int32_t> scrollForCode(int code, std::int32_t pos, std::int32_t client,
                                          std::int32_t extent, std::int32_t trackPos) {
    switch (code) {
    case LineUp: return pos - LineStep;
    case LineDown: return pos + LineStep;
    case PageUp: return pos - client;
    case PageDown: return pos + client;
    case ThumbPosition:
    case ThumbTrack: return trackPos;
    case Top: return 0;
    case Bottom: return extent - client;
    default: return std::nullopt;
    }
}

ui::Size contentSizeFor(float imageWidth, float imageHeight, float zoom) {
    return {ceilInt(imageWidth * zoom), ceilInt(imageHeight * zoom)};
}

float fitZoomFor(ui::Size client, std::int32_t margin, float imageWidth, float imageHeight,
                 float minZoom, float maxZoom) {
    const std::int32_t availW = client.cx - 2 * margin;
    const std::int32_t availH = client.cy - 2 * margin;
    const float zx = imageWidth == 0 ? 1.0f : float(availW) / imageWidth;
    const float zy = imageHeight == 0 ? 1.0f : float(availH) / imageHeight;
    return clampZoom(zy >= zx ? zx : zy, minZoom, maxZoom);
}

float fitToWindow(float zoom, ui::Size client, std::int32_t margin, float imageWidth,
                  float imageHeight, float minZoom, float maxZoom,
                  const std::function<ui::Size(float)>& apply) {
    // Each step can only toggle the bars, so a handful of steps settles; the bound only
    // guards against a view whose client size does not follow its zoom.
    constexpr int MaxSteps = 16;
    std::vector<float> visited;
    for (int step = 0; step < MaxSteps; ++step) {
        const float z = fitZoomFor(client, margin, imageWidth, imageHeight, minZoom, maxZoom);
        if (z == zoom) return zoom;
        const auto seen = std::find(visited.begin(), visited.end(), z);
        if (seen != visited.end()) {
            // Back at a zoom tried before: the bars come and go between these zooms.
            // The smallest of them fits with the bars as well as without.
            const float smallest = std::min(zoom, *std::min_element(seen, visited.end()));
            if (smallest != zoom) {
                apply(smallest);
                zoom = smallest;
            }
            return zoom;
        }
        visited.push_back(zoom);
        client = apply(z);
        zoom = z;
    }
    return zoom;
}

ui::Point ZoomMapping::clientToContent(ui::Point client) const {
    return {client.x + scroll.x - margin, client.y + scroll.y - margin};
}

ui::Point ZoomMapping::contentToClient(ui::Point content) const {
    return {content.x - scroll.x + margin, content.y - scroll.y + margin};
}

FloatPoint ZoomMapping::clientToImage(std::int32_t x, std::int32_t y) const {
    const ui::Point c = clientToContent({x, y});
    const float iy = float(c.y) / zoom;
    return {float(c.x) / zoom, flipY ? imageHeight - iy : iy};
}

ui::Point ZoomMapping::imageToClient(float x, float y) const {
    const float cy = (flipY ? imageHeight - y : y) * zoom;
    return contentToClient({roundHalfAway(x * zoom), roundHalfAway(cy)});
}

FloatRect ZoomMapping::clientRectToImage(const ui::Rect& client) const {
    const ui::Point lt = clientToContent(client.topLeft());
    const ui::Point rb = clientToContent(client.bottomRight());
    FloatRect r;
    r.left = float(lt.x) / zoom;
    r.right = float(rb.x) / zoom;
    if (flipY) {
        r.top = imageHeight - float(rb.y) / zoom;
        r.bottom = imageHeight - float(lt.y) / zoom;
    } else {
        r.top = float(lt.y) / zoom;
        r.bottom = float(rb.y) / zoom;
    }
    return r;
}

ui::Rect ZoomMapping::imageRectToClient(const FloatRect& image) const {
    const float t = flipY ? imageHeight - image.bottom : image.top;
    const float b = flipY ? imageHeight - image.top : image.bottom;
    const ui::Point lt = contentToClient({floorInt(image.left * zoom), floorInt(t * zoom)});
    const ui::Point rb = contentToClient({ceilInt(image.right * zoom), ceilInt(b * zoom)});
    return {lt, rb};
}

ui::Rect ZoomMapping::alignRectToPixels(ui::Rect& client, int iterations) const {
    const bool swapX = client.left > client.right;
    const bool swapY = client.top > client.bottom;
    ui::Rect r = client;
    r.normalize();

    // How far each image edge lies inside the pixel edge outside it: left, top, right,
    // bottom of the image rectangle.
    auto distances = [this](const ui::Rect& c) {
        const FloatRect i = clientRectToImage(c);
        return std::array<float, 4>{i.left - std::floor(i.left), i.top - std::floor(i.top),
                                    std::ceil(i.right) - i.right, std::ceil(i.bottom) - i.bottom};
    };
    std::array<float, 4> best = distances(r);
    ui::Rect chosen = r;
    for (int i = 1; i <= iterations; ++i) {
        ui::Rect wide = r;
        wide.inflate(i, i);
        const std::array<float, 4> d = distances(wide);
        if (d[0] < best[0]) { chosen.left = wide.left; best[0] = d[0]; }
        if (d[2] < best[2]) { chosen.right = wide.right; best[2] = d[2]; }
        // With rows counted from the bottom, the image's top edge is the client's bottom.
        if (d[1] < best[1]) {
            (flipY ? chosen.bottom : chosen.top) = flipY ? wide.bottom : wide.top;
            best[1] = d[1];
        }
        if (d[3] < best[3]) {
            (flipY ? chosen.top : chosen.bottom) = flipY ? wide.top : wide.bottom;
            best[3] = d[3];
        }
    }

    const FloatRect f = clientRectToImage(chosen);
    ui::Rect out(floorInt(f.left), floorInt(f.top), ceilInt(f.right), ceilInt(f.bottom));
    if (swapX) {
        std::swap(chosen.left, chosen.right);
        std::swap(out.left, out.right);
    }
    if (swapY) {
        std::swap(chosen.top, chosen.bottom);
        std::swap(out.top, out.bottom);
    }
    client = chosen;
    return out;
}

}  // namespace views

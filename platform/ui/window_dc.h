#pragma once
// Device contexts over a window's retained surface. A client DC draws anywhere in the
// client area, straight into what the screen shows (so XOR feedback drawn twice restores
// the pixels exactly); a paint DC is the begin-paint of WM_PAINT: it reads and validates
// the update region, erases first when an erase is pending (WM_ERASEBKGND with the DC in
// wParam), and keeps every drawing inside the region it validated. Both are the layer's
// DC (dc.h) with the surface as target; their destructors hand the surface to the screen.

#include "platform/ui/dc.h"
#include "platform/ui/window.h"

namespace ui {

class ClientDC : public DC {
public:
    explicit ClientDC(Window& window);
    ~ClientDC();
    Window& window() const { return window_; }

private:
    Window& window_;
};

namespace detail {
// Holds the paint record ahead of the DC, which is built over its region.
struct PaintRecord {
    PaintStruct ps;
    explicit PaintRecord(Window& window);
};
}  // namespace detail

class PaintDC : private detail::PaintRecord, public DC {
public:
    explicit PaintDC(Window& window);
    ~PaintDC();
    const PaintStruct& paintStruct() const { return ps; }
    // The update region's box, as the record's rcPaint.
    const Rect& paintRect() const { return ps.paint; }
    Window& window() const { return window_; }

private:
    Window& window_;
};

}  // namespace ui

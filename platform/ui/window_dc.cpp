#include "platform/ui/window_dc.h"

#include "platform/ui/window_internal.h"

namespace ui {

ClientDC::ClientDC(Window& window) : DC(window.surface()), window_(window) {}

ClientDC::~ClientDC() {
    if (window_.exists())
        if (Window* top = window_.topLevelParent()) detail::hostUpdate(*top);
}

detail::PaintRecord::PaintRecord(Window& window) {
    ps.surface = &window.surface();
    ps.clip = Region::intersection(window.updateRegion(), Region(window.clientRect()));
    ps.paint = ps.clip.box();
}

PaintDC::PaintDC(Window& window) : PaintRecord(window), DC(window.surface(), ps.clip), window_(window) {
    ps.dc = this;
    window_.beginPaint(ps);
}

PaintDC::~PaintDC() { window_.endPaint(ps); }

}  // namespace ui

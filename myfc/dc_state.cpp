#include "myfc/dc_state.h"

#include "platform/ui/dc.h"

namespace My {

DCStateSaver::DCStateSaver(ui::DC& c) : dc(c), pen(c.pen()), brush(c.brush()), font(c.font()) {}

DCStateSaver::~DCStateSaver() {
    dc.selectPen(pen);
    dc.selectBrush(brush);
    dc.selectFont(font);
}

ClipGuard::ClipGuard(ui::DC& c, const ui::Rect& deviceRect) : dc(c) {
    hadRegion = dc.getClipRgn(saved);
    ui::Region region(deviceRect);
    if (hadRegion) region.combine(region, saved, ui::RegionOp::And);
    dc.selectClipRgn(&region);
}

ClipGuard::~ClipGuard() { dc.selectClipRgn(hadRegion ? &saved : nullptr); }

void selectFontInto(ui::DC& dc, ui::Font& font) { dc.selectFont(font); }

ui::Point setWindowOrigin(ui::DC& dc, ui::Point origin) { return dc.setWindowOrg(origin); }

}  // namespace My

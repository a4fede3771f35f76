#pragma once
// Scoped helpers of the paint walk. `DCStateSaver` records the device context's
// current pen, brush and font and selects the three back when it ends.
// `ClipGuard` narrows drawing to a rectangle in device coordinates: intersected
// with the clip region the context had, or as its only region when it had none;
// at the end the saved region is selected back, or the clip region removed.

#include "platform/ui/gdi_objects.h"
#include "platform/ui/geometry.h"
#include "platform/ui/region.h"

namespace ui {
class DC;
}

namespace My {

class DCStateSaver {
public:
    explicit DCStateSaver(ui::DC& dc);
    ~DCStateSaver();
    DCStateSaver(const DCStateSaver&) = delete;
    DCStateSaver& operator=(const DCStateSaver&) = delete;

private:
    ui::DC& dc;
    ui::Pen pen;
    ui::Brush brush;
    ui::Font font;
};

class ClipGuard {
public:
    ClipGuard(ui::DC& dc, const ui::Rect& deviceRect);
    ~ClipGuard();
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    ui::DC& dc;
    bool hadRegion = false;
    ui::Region saved;
};

void selectFontInto(ui::DC& dc, ui::Font& font);
// Sets the window origin; returns the previous one.
ui::Point setWindowOrigin(ui::DC& dc, ui::Point origin);

}  // namespace My

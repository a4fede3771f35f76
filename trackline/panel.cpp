#include "trackline/panel.h"

#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"

namespace My {

void Panel::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::Rect all{0, 0, s.cx, s.cy};
    dc.fillRect(all, ui::Brush::sysColor(ui::ColorBtnFace));
    dc.draw3dRect(all, ui::sysColor(ui::ColorBtnHighlight), ui::sysColor(ui::ColorBtnShadow));
}

}  // namespace My

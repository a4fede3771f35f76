#include "myfc/color_box.h"

#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/dc.h"
#include "platform/ui/ui_services.h"

namespace My {

void ColorBox::click() {
    if (!isEnabledInTree(this)) return;
    ui::ColorRef color = ui::rgb(0, 0, 0);
    if (!getColor(color)) color = ui::rgb(0, 0, 0);
    if (auto chosen = ui::uiServices().chooseColor(color, window(), DialogFlags)) setColor(*chosen);
}

ui::Size ColorBox::preferredSize() const { return {swatchWidth + 2, swatchHeight + 2}; }

void ColorBox::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    ui::Rect box(0, 0, swatchWidth, swatchHeight);
    box.inflate(1, 1);
    box = alignRect(ui::Rect(ui::Point(), s), box, align);
    if (box.width() > s.cx || box.height() > s.cy) return;

    DCStateSaver saver(dc);
    dc.draw3dRect(box, ui::sysColor(ui::ColorBtnShadow), ui::sysColor(ui::ColorBtnHighlight));
    if (!isEnabledInTree(this)) return;
    box.deflate(1, 1);
    dc.frameRect(box, ui::Brush::solid(ui::rgb(0, 0, 0)));
    box.deflate(1, 1);
    dc.frameRect(box, ui::Brush::solid(ui::rgb(255, 255, 255)));
    box.deflate(1, 1);
    ui::ColorRef color = 0;
    if (getColor(color)) dc.fillRect(box, ui::Brush::solid(color));
}

}  // namespace My

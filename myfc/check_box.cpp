#include "myfc/check_box.h"

#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"

namespace My {

CheckBox::CheckBox(const std::string& checkBitmap, const std::string& checkMask,
                   const std::string& uncheckedBitmap, const std::string& uncheckedMask) {
    const char* mask = checkMask.empty() ? nullptr : checkMask.c_str();
    checkGlyph.load(checkBitmap.c_str(), mask);
    if (!uncheckedBitmap.empty())
        uncheckedGlyph.load(uncheckedBitmap.c_str(), uncheckedMask.empty() ? nullptr : uncheckedMask.c_str());
    grayedGlyph.load(checkBitmap.c_str(), mask);
}

ui::Size CheckBox::preferredSize() const {
    return {checkGlyph.getWidth() + 2, checkGlyph.getHeight() + 2};
}

void CheckBox::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::Rect whole(ui::Point(), s);
    ui::Rect frame(0, 0, checkGlyph.getWidth(), checkGlyph.getHeight());
    frame.inflate(1, 1);
    frame = alignRect(whole, frame, align::Left | align::Middle);
    if (frame.width() > s.cx || frame.height() > s.cy) return;

    DCStateSaver saver(dc);
    dc.draw3dRect(frame, ui::sysColor(ui::ColorBtnShadow), ui::sysColor(ui::ColorBtnHighlight));

    const std::int32_t value = checkState();
    const Glyph* mark = nullptr;
    if (isEnabledInTree(this)) {
        if (value == 0 && (uncheckedGlyph.getWidth() != 0 || uncheckedGlyph.getHeight() != 0))
            mark = &uncheckedGlyph;
        else if (value == 1)
            mark = &checkGlyph;
        else if (value == 2)
            mark = &grayedGlyph;
    } else if (value != 0) {
        mark = &grayedGlyph;
    }
    if (mark) mark->drawIn(dc, frame, align::Center | align::Middle);
}

}  // namespace My

#pragma once
// Check boxes: a small sunken square, left in the control and vertically centred,
// with a glyph for one of three states (0 unchecked, 1 checked, 2 indeterminate). What a
// click does and what the state is are the subclass's. A disabled box shows the grayed
// mark for a set state and an empty square otherwise; a box too small for its square
// draws nothing at all.

#include "myfc/button.h"
#include "myfc/glyph.h"
#include "myfc/widget.h"

#include <cstdint>
#include <string>

namespace My {

class CheckBox : public Button, public Widget {
public:
    // The mark and its mask; the picture of the unchecked state only when its name is
    // not empty.
    CheckBox(const std::string& checkBitmap, const std::string& checkMask,
             const std::string& uncheckedBitmap, const std::string& uncheckedMask);

    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual std::int32_t checkState() const = 0;

    void draw(ui::DC& dc, const ui::Rect& clip) override;
    ui::Size preferredSize() const override;

protected:
    SysColorGlyph checkGlyph;
    SysColorGlyph uncheckedGlyph;
    GrayedGlyph grayedGlyph;
};

}  // namespace My

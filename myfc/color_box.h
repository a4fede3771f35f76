#pragma once
// A colour swatch that opens the colour dialog when clicked. It knows nothing of where
// the colour lives: subclasses read it (`getColor`, false when there is none to show)
// and store what the user chose (`setColor`). The swatch, 11 by 11 pixels by default,
// sits inside a black and a white frame and a sunken edge, 13 by 13 in all, placed in
// the control by `align` (left, vertically centred). A disabled box shows only the
// sunken edge and ignores clicks; a box too small for the edge draws nothing.

#include "myfc/button.h"
#include "myfc/widget.h"
#include "platform/ui/colour.h"

#include <cstdint>

namespace My {

class ColorBox : public Button, public Widget {
public:
    ColorBox() = default;

    void click() override;
    virtual bool getColor(ui::ColorRef& color) = 0;
    virtual void setColor(ui::ColorRef color) = 0;

    void draw(ui::DC& dc, const ui::Rect& clip) override;
    ui::Size preferredSize() const override;

    // The colour dialog's flags: full open, any colour.
    static constexpr std::uint32_t DialogFlags = 0x102;

protected:
    std::int32_t swatchWidth = 11;
    std::int32_t swatchHeight = 11;
    std::uint32_t align = 0x31;
};

}  // namespace My

#pragma once
// What the handles of the time strips share: the thumbs, brackets, grips and bars that
// draw nothing themselves (their strip draws them) but give the hit area, the tip and
// the drag. A drag remembers where the pointer was pressed and where the item stood,
// both in the strip's coordinates, so the item keeps the distance it was grabbed at;
// nothing can be dragged while the control is empty.
//
// A drag handler that moves its item must read the pointer's position in the strip
// (`pointerX`) before it changes the preview: the point it is given is in the item's
// own coordinates, which move with the item.

#include "myfc/control.h"
#include "myfc/glyph.h"
#include "trackline/toolkit_additions.h"

class SVTrackline;

namespace trackline {

// No composition, or one without frames (the owner's answer).
bool isEmpty(const SVTrackline& owner);

template <class Strip> class StripPart : public My::Control {
public:
    StripPart(Strip& strip, SVTrackline& owner) : strip(strip), owner(owner) {}

    bool beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) override {
        if (isEmpty(owner)) return false;
        pressX = My::toParent(*this, pressAt).x;
        grab();
        return true;
    }

protected:
    // Sets grabX (where the item stands, in the strip) and whatever else the drag keeps.
    virtual void grab() = 0;
    // The pointer's x in the strip, moved by where the item was grabbed.
    int dragged(ui::Point point) const { return pointerX(point) + grabX - pressX; }
    int pointerX(ui::Point point) const { return My::toParent(*this, point).x; }

    Strip& strip;
    SVTrackline& owner;
    int pressX = 0;
    int grabX = 0;
};

// A glyph's rectangle with its top-left corner at (left, top).
inline ui::Rect glyphAt(const My::Glyph& glyph, int left, int top) {
    return {left, top, left + glyph.getWidth(), top + glyph.getHeight()};
}
// The same, centred horizontally on x.
inline ui::Rect glyphCentredOn(const My::Glyph& glyph, int x, int top) {
    return glyphAt(glyph, x - glyph.getWidth() / 2, top);
}

// Hands a press on a strip to its current-time thumb, which stands under the pointer
// once the displayed frame moved there: the thumb takes the capture and drags at once.
void pressThumb(My::Control& thumb, std::uint32_t flags, ui::Point strip);

}  // namespace trackline

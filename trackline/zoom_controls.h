#pragma once
// The bottom-left corner of the time line: a zoom-out button, a zoom slider and a
// zoom-in button. The buttons halve or double the zoom; the slider sets it on a
// logarithmic scale from the zoom that fits the whole composition (left end) to the
// largest zoom (right end) and follows zoom changes made elsewhere. Following never
// feeds back: a position the slider takes from the zoom does not set the zoom again.
//
// The slider rests on the library's own small slider, which keeps its value itself
// (unlike the program's, of the same name, whose subclass keeps it); it lives in a
// namespace of its own so the two never meet.

#include "myfc/glyph.h"
#include "myfc/small_controls.h"
#include "myfc/widget.h"

class SVTrackline;

class ZoomIn : public SmallButton {
public:
    explicit ZoomIn(SVTrackline& owner);
    std::string tooltipText() const override { return "Zoom In (+)"; }
    void click() override;

private:
    SVTrackline& owner;
};

class ZoomOut : public SmallButton {
public:
    explicit ZoomOut(SVTrackline& owner);
    std::string tooltipText() const override { return "Zoom Out (-)"; }
    void click() override;

private:
    SVTrackline& owner;
};

namespace trackline {

// A value in [0, 1] shown as a thumb over a groove, set by a press (to the pointer,
// clamped) and by dragging the thumb.
class SmallSlider : public My::Widget {
public:
    SmallSlider();

    // Called whenever the value changes.
    virtual void valueChanged(double v);

    // Clamped to [0, 1]; an unchanged value does nothing.
    void setValue(double v);
    double value() const { return current; }

    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
    void drag(std::uint32_t flags, ui::Point& point) override;

    std::int32_t getTrackStart() const { return marginX + 1; }
    // From the present width, so the slider answers the mouse before its first paint.
    std::int32_t getTrackLength() const;

protected:
    std::int32_t marginX = 6;
    std::int32_t marginY = 3;
    My::Glyph thumb;
    std::int32_t dragPressX = 0;
    std::int32_t dragThumbPos = 0;

private:
    double current = 0.0;
};

}  // namespace trackline

class ZoomSlider : public trackline::SmallSlider {
public:
    explicit ZoomSlider(SVTrackline& owner);
    std::string tooltipText() const override { return "Time Scale"; }
    void valueChanged(double v) override;
    // Takes the position of the control's zoom.
    void syncFromZoom();

private:
    SVTrackline& owner;
    bool following = false;  // the value is being set from the zoom
};

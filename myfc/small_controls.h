#pragma once
// Two compact controls of the panels and of the time line, each with its behaviour left
// to a subclass. `SmallButton` is a push button showing one glyph on a button face,
// sunken while held with the mouse over it; it fires `click` when released over it
// after a press on it, and it does not consult its enabled state. A double click counts
// as a second click (press, immediate repaint, 100 ms, release). `SmallSlider` edits a
// value between 0 and 1 with a thumb over a grooved track: a press moves the value to
// the pointer (unclamped, the subclass decides what to keep), a drag moves the thumb
// with the pointer and never leaves [0, 1]; a value outside [0, 1] is drawn at the
// nearer end. The track is measured when the slider is drawn, so it reacts to the mouse
// only after its first paint.

#include "myfc/button.h"
#include "myfc/glyph.h"
#include "myfc/widget.h"

#include <cstdint>

class SmallButton : public My::Widget {
public:
    SmallButton(const char* bitmapName, const char* maskName);

    virtual void click();

    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;
    void onMouseMove(std::uint32_t flags, ui::Point& point) override;
    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;

    bool isHover() const { return hover; }
    bool isPressed() const { return pressed; }
    bool isSunken() const { return hover && pressed; }

protected:
    My::Glyph glyph;
    bool hover = false;
    bool pressed = false;
    My::DestroyWatch watch;
};

class SmallSlider : public My::Widget {
public:
    SmallSlider();

    virtual double value() const = 0;
    virtual void setValue(double v) = 0;

    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
    void drag(std::uint32_t flags, ui::Point& point) override;

    std::int32_t getTrackStart() const { return trackStart; }
    std::int32_t getTrackLength() const { return trackLength; }

protected:
    std::int32_t marginX = 6;
    std::int32_t marginY = 3;
    My::Glyph thumb;
    std::int32_t trackStart = 0;
    std::int32_t trackLength = 0;
    std::int32_t dragThumbPos = 0;
    std::int32_t dragPressX = 0;
};

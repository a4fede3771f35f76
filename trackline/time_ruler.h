#pragma once
// The time ruler: the 16-pixel strip between the thumb line and the time graph. It
// labels frames with their numbers (plus the composition's start frame, "07f") at a
// step of the 1-2-5 series wide enough for the widest label at the present zoom,
// marks the displayed frame with a pale cell, and lets the user scrub: a press moves
// the displayed frame to the pressed frame and drags the current-time thumb from
// there; the release sets the composition's current frame.

#include "myfc/container.h"
#include "platform/ui/gdi_objects.h"
#include "trackline/strip_part.h"

#include <string>

class SVTrackline;
class ThumbLine;

class TimeRuler : public My::Container {
public:
    TimeRuler(SVTrackline& owner, const ThumbLine& thumbLine);
    ~TimeRuler() override;

    ui::Rect bounds() const override;
    std::string tooltipText() const override { return "Time Ruler"; }
    ui::Font* font() const override { return &labelFont; }
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;

    // After every zoom change and a new start frame.
    void updateLabelStep();
    int getLabelStep() const { return labelStep; }
    // The label of frame f: f plus the start frame, at least two digits, then "f".
    std::string label(int frame) const;

    int xOf(double frame) const;
    double frameAt(int x) const;

    // The grip area of the current-time thumb within the ruler.
    class Thumb : public trackline::StripPart<TimeRuler> {
    public:
        using StripPart::StripPart;
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

private:
    SVTrackline& owner;
    const ThumbLine& thumbLine;
    Thumb thumb;
    mutable ui::Font labelFont;
    int labelStep = 1;
};

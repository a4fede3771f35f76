#pragma once
// The thumb line: the 13-pixel strip below the navigator. It shows the composition's
// range as a raised bar, the work area as a tinted band with a bracket at each end
// and a grip in the middle, and the current-time thumb above the displayed frame.
// Dragging the thumb scrubs (the displayed frame follows, the current frame is set on
// release); dragging a bracket moves one end of the work area, the grip shifts the
// whole of it; the work area is previewed while dragging and handed to the
// composition once, on release. A press elsewhere on the strip jumps the thumb there
// and goes on as a thumb drag.
//
// The four children only give hit areas, tips and drags; the strip draws them.

#include "myfc/container.h"
#include "myfc/glyph.h"
#include "trackline/strip_part.h"

class SVTrackline;

class ThumbLine : public My::Container {
public:
    explicit ThumbLine(SVTrackline& owner);
    ~ThumbLine() override;

    ui::Rect bounds() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;

    // The mapping of the time strips on this strip's width.
    int xOf(double frame) const;
    double frameAt(int x) const;
    const My::Glyph& thumbGlyph() const { return thumbPicture; }

    // The handles are hidden while the control is empty.
    class Control : public trackline::StripPart<ThumbLine> {
    public:
        using StripPart::StripPart;
        bool isVisible() const override;
    };

    class LeftBracket : public Control {
    public:
        using Control::Control;
        std::string tooltipText() const override { return "Work Area Start"; }
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

    class RightBracket : public Control {
    public:
        using Control::Control;
        std::string tooltipText() const override { return "Work Area End"; }
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

    class Grip : public Control {
    public:
        using Control::Control;
        std::string tooltipText() const override { return "Work Area"; }
        ui::Rect bounds() const override;
        bool isVisible() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
        int widthFrames = 0;
    };

    class Thumb : public Control {
    public:
        using Control::Control;
        std::string tooltipText() const override { return "Current Time"; }
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

private:
    SVTrackline& owner;
    LeftBracket leftBracket;
    RightBracket rightBracket;
    Grip grip;
    Thumb thumb;
    My::SysColorGlyph thumbPicture;
    My::SysColorGlyph startPicture;
    My::SysColorGlyph endPicture;
    My::SysColorGlyph gripPicture;
};

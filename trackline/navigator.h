#pragma once
// The navigator: the 8-pixel overview strip at the top of the time line. Unlike the
// other strips it maps the whole composition onto its width, and shows which part
// the other strips show (the visible area), the work area and the displayed frame.
// Dragging the visible-area bar scrolls; dragging either end of the visible area
// zooms while the other end stays put (down to the frames that fit at the largest
// zoom); dragging the thumb scrubs, and the release sets the current frame. The
// navigator never scrolls by itself.

#include "myfc/container.h"
#include "myfc/glyph.h"
#include "trackline/strip_part.h"

class SVTrackline;

class Navigator : public My::Container {
public:
    explicit Navigator(SVTrackline& owner);
    ~Navigator() override;

    ui::Rect bounds() const override;
    std::string tooltipText() const override { return "Navigator"; }
    void draw(ui::DC& dc, const ui::Rect& clip) override;

    // The navigator's own mapping over the whole composition.
    int navX(double frame) const;
    double navFrame(int x) const;

    using Control = trackline::StripPart<Navigator>;

    class Bracket : public Control {
    public:
        using StripPart::StripPart;

    protected:
        double fixedEnd = 0.0;
        int minX = 0;
        int maxX = 0;
    };

    class LeftBracket : public Bracket {
    public:
        using Bracket::Bracket;
        std::string tooltipText() const override { return "Visible Area Beginning"; }
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

    class RightBracket : public Bracket {
    public:
        using Bracket::Bracket;
        std::string tooltipText() const override { return "Visible Area End"; }
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

    class Bar : public Control {
    public:
        using StripPart::StripPart;
        std::string tooltipText() const override { return "Visible Area"; }
        ui::Rect bounds() const override;
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        void grab() override;
    };

    class Thumb : public Control {
    public:
        using StripPart::StripPart;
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
    Bar bar;
    Thumb thumb;
    My::SysColorGlyph thumbPicture;
    My::SysColorGlyph workStartPicture;
    My::SysColorGlyph workEndPicture;
    My::SysColorGlyph visibleStartPicture;
    My::SysColorGlyph visibleEndPicture;
};

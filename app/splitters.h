#pragma once
// The five handles on the main frame that size, hide and show its right and
// bottom bars with the mouse: a 5-pixel splitter beside each bar, a 5 x 21
// grip in the middle of each splitter, and a 15 x 15 grip where the two
// splitters cross. A splitter drag starts at once; a grip's only after the
// mouse moved more than 2 pixels (the sum of both directions) from the press,
// otherwise the release is a click that hides or shows its bar (the corner
// hides both, or shows both when both are hidden). A drag that makes a bar
// smaller than 10 pixels hides it, keeping the size it had when the drag
// began; every drag clears the auto-hidden marks of the bars it changes.
//
// None of them keeps a rectangle: each computes it from the frame, and every
// change goes through the frame's SetBarLayout. The drag arithmetic uses
// screen coordinates because the handles themselves move while the bars are
// resized. The splitters keep their strips at the window's edge when the bars
// are hidden, so a hidden bar can always be brought back.

#include "app/panels.h"
#include "myfc/control.h"
#include "myfc/glyph.h"

namespace SV {

class RightSplitter : public My::Control {
public:
    explicit RightSplitter(FrameLayout* owner);
    ui::Rect bounds() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) override;
    void drag(std::uint32_t flags, ui::Point& point) override;
    void endDrag(std::uint32_t, ui::Point&) override {}

protected:
    FrameLayout* owner;
    int startSize = 0;
    int startPosition = 0;
};

class BottomSplitter : public My::Control {
public:
    explicit BottomSplitter(FrameLayout* owner);
    ui::Rect bounds() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) override;
    void drag(std::uint32_t flags, ui::Point& point) override;
    void endDrag(std::uint32_t, ui::Point&) override {}

protected:
    FrameLayout* owner;
    int startSize = 0;
    int startPosition = 0;
};

class CornerGrip : public My::Control {
public:
    explicit CornerGrip(FrameLayout* owner);
    ui::Rect bounds() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) override;
    void drag(std::uint32_t flags, ui::Point& point) override;
    void endDrag(std::uint32_t, ui::Point&) override {}
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;

private:
    FrameLayout* owner;
    My::Glyph glyph;
    My::Glyph hiddenGlyph;
    int startRightSize = 0;
    int startBottomSize = 0;
    int startX = 0;
    int startY = 0;
};

class RightGrip : public RightSplitter {
public:
    explicit RightGrip(FrameLayout* owner);
    ui::Rect bounds() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    bool beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;

private:
    My::Glyph glyph;
    My::Glyph hiddenGlyph;
};

class BottomGrip : public BottomSplitter {
public:
    explicit BottomGrip(FrameLayout* owner);
    ui::Rect bounds() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    bool beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;

private:
    My::Glyph glyph;
    My::Glyph hiddenGlyph;
};

namespace grips {
constexpr int Length = 21;
constexpr int CornerSize = 15;
constexpr int ShortestSplitter = 51;
// A move of more than this (|dx| + |dy|, local coordinates) starts a grip's drag.
constexpr double DragThreshold = 2.0;
}  // namespace grips

}  // namespace SV

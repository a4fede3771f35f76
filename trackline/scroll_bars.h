#pragma once
// The time line's two scroll bars: real platform scroll-bar windows nested in the
// host window, created when the host's creation reaches them through the tree (or at
// the first paint, when the control joined a host that already had its window), and
// placed from the owner's size each time, so they follow it without storing anything.
// They show the owner's offsets and turn the user's scroll actions into new offsets
// for the owner, which clamps and applies them: a line is 50 pixels of time or one
// 14-pixel row, a page the visible width or height. Positions are 32-bit: a dragged
// thumb's position is read from the bar's own track position, not from the 16-bit
// word of the notification. A bar is enabled exactly when it can scroll.

#include "myfc/window.h"
#include "platform/ui/scroll_bar.h"

class SVTrackline;

class ScrollBar : public My::Window<ui::ScrollBarControl> {
public:
    void setScrollInfo(const ui::ScrollInfo& record);
    const ui::ScrollInfo& getInfo() const { return info; }
    bool createWindow() override;
    void handle(My::Event& event) override;
    using My::Window<ui::ScrollBarControl>::handle;

protected:
    // The new offset a scroll code asks for; false: nothing to do.
    bool offsetFor(int code, int current, int line, int page, int end, int& offset) const;

private:
    void apply();
    ui::ScrollInfo info{0, 0, 0, 0, 0, 0, 0};
};

class HorzScrollBar : public ScrollBar {
public:
    explicit HorzScrollBar(SVTrackline& owner);
    ui::Rect bounds() const override;
    std::intptr_t windowProc(ui::Message& message) override;

private:
    SVTrackline& owner;
};

class VertScrollBar : public ScrollBar {
public:
    explicit VertScrollBar(SVTrackline& owner);
    ui::Rect bounds() const override;
    std::intptr_t windowProc(ui::Message& message) override;

private:
    SVTrackline& owner;
};

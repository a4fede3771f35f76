#pragma once
// Scroll bars: the platform's scroll-information record and its arithmetic, shared by the
// window's own two bars (also in their flat form) and the scroll-bar control.
//
// Copied from the platform: the page is at most the range (nMax - nMin + 1); the position
// lies between nMin and the largest position nMax - max(nPage - 1, 0); a bar that cannot
// scroll (page covering the range, or an empty range) is hidden, or only disabled when the
// record carries SIF_DISABLENOSCROLL; the track position is 32 bits in the record, while
// the notification carries it in a 16-bit word. A bar never moves its own position on user
// input: it sends WM_HSCROLL or WM_VSCROLL with the scroll code (to its own window for the
// window's bars, to the parent for a control) and the owner sets the new information.
// Decided here: the arrows are as long as the bar is thick, the thumb is as long as
// track * page / range but at least 8 pixels, and repeated line and page steps while a
// button is held come every 50 ms after a first delay of 400 ms, on a timer of the layer.

#include "platform/ui/window.h"

#include <cstdint>

namespace ui {

namespace sif {
constexpr std::uint32_t Range = 0x0001;
constexpr std::uint32_t Page = 0x0002;
constexpr std::uint32_t Pos = 0x0004;
constexpr std::uint32_t DisableNoScroll = 0x0008;
constexpr std::uint32_t TrackPos = 0x0010;
constexpr std::uint32_t All = Range | Page | Pos | TrackPos;
}  // namespace sif

// Scroll-bar control styles.
namespace sbs {
constexpr std::uint32_t Horz = 0x0000;
constexpr std::uint32_t Vert = 0x0001;
}  // namespace sbs

// The platform's SCROLLINFO: seven 32-bit fields, 28 bytes.
struct ScrollInfo {
    std::uint32_t size = sizeof(ScrollInfo);
    std::uint32_t mask = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::uint32_t page = 0;
    std::int32_t pos = 0;
    std::int32_t trackPos = 0;
};
static_assert(sizeof(ScrollInfo) == 28);

// The state of one bar and the platform's arithmetic over it.
struct ScrollBarState {
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::uint32_t page = 0;
    std::int32_t pos = 0;
    std::int32_t trackPos = 0;
    bool tracking = false;  // the thumb is being dragged
    bool enabled = true;

    // Applies the masked fields, clamps as the platform does, returns the new position.
    std::int32_t apply(const ScrollInfo& info);
    // nMax - max(nPage - 1, 0), never below nMin.
    std::int32_t largestPosition() const;
    // The range allows scrolling: the page is smaller than the range.
    bool canScroll() const;
    void fill(ScrollInfo& info) const;  // the fields info.mask asks for
};

// Geometry of a bar along its length (arrows, thumb), pixels from the bar's start.
struct ScrollBarLayout {
    int length = 0;      // whole bar
    int arrow = 0;       // each arrow
    int thumbStart = 0;  // from the start of the bar
    int thumbLength = 0; // 0: no thumb (disabled or too short)
};
ScrollBarLayout scrollBarLayout(const ScrollBarState& state, int length, int thickness);
// The position a thumb whose start lies at thumbStart stands for.
std::int32_t positionFromThumb(const ScrollBarState& state, const ScrollBarLayout& layout,
                               int thumbStart);

// The scroll-bar control (class "SCROLLBAR"): a window whose default processing is the
// native bar. sbs::Vert in the style makes it vertical.
class ScrollBarControl : public Window {
public:
    bool create(std::uint32_t style, const Rect& rect, Window* parent, std::uint32_t id);
    int setScrollInfo(const ScrollInfo& info, bool redraw = true) {
        return Window::setScrollInfo(sb::Ctl, info, redraw);
    }
    bool getScrollInfo(ScrollInfo& info) const { return Window::getScrollInfo(sb::Ctl, info); }
    using Window::getScrollInfo;
    using Window::setScrollInfo;
};

}  // namespace ui

#pragma once
// The sizes and visibility of the main frame's right and bottom bars, and the
// rules that keep them sane: what the frame's SetBarLayout and its resize do,
// as plain functions over plain values so that they can be checked as tables.
//
// A bar is shown, hidden by the user, or hidden by the frame because the
// window became too small (auto-hidden); a resize moves only between shown and
// auto-hidden, so a bar the user hid stays hidden when the window grows. While
// the window exists, a shown bar is cut to leave at least 20 pixels beside it,
// and a size within 20 pixels of the one that leaves the view exactly one
// frame plus its margins wide snaps to it; every size is then raised to at
// least 10 and to what the bar's panels need.

#include "platform/ui/geometry.h"

namespace SV {

namespace layout {
constexpr int StatusBarHeight = 16;
constexpr int SplitterThickness = 5;
constexpr int SmallestBar = 10;
constexpr int MinimumBeside = 20;
constexpr int SnapDistance = 20;
}  // namespace layout

struct BarState {
    int rightBarSize = 0;
    int bottomBarSize = 0;
    bool rightBarVisible = false;
    bool bottomBarVisible = false;
    bool rightBarAutoHidden = false;
    bool bottomBarAutoHidden = false;

    friend bool operator==(const BarState&, const BarState&) = default;
};

// What the rules read of the frame.
struct BarLimits {
    bool windowExists = false;
    // The client area less the status bar and the tool strip.
    ui::Rect available;
    // One frame at full size plus the view's margins on both sides, plus the
    // splitter: composition width + 2 x margin + 5 (and the same for height).
    ui::Size fit;
    int rightPreferred = 0;   // the right bar's panels' width
    int bottomPreferred = 0;  // the bottom bar's panels' height
};

// SetBarLayout's validation; true when the state changed (then the frame lays
// out again). The auto-hidden marks are not touched.
bool ApplyBarLayout(BarState& state, int rightSize, int bottomSize, bool rightVisible, bool bottomVisible,
                    const BarLimits& limits);

// A resize to the available rectangle: hides a bar that no longer fits (and
// marks it auto-hidden) or brings back an auto-hidden one that fits again.
void AutoHideOnResize(BarState& state, const ui::Rect& available);

}  // namespace SV

#pragma once
// What the time-line library's build of the toolkit adds to it, as free functions
// over the toolkit's classes (the classes themselves are shared with the program's
// build and keep their layout): point conversion between a control and its parent,
// an exclusive-or dotted column, the mask of a glyph turned into its alpha, and the
// tool-tip requests the library's host tool can make beyond the toolkit's own.

#include "platform/ui/colour.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <string>

namespace ui {
class DC;
class Window;
}  // namespace ui

namespace My {

class Control;
class Glyph;
class WindowTipCtrl;

// A local point of the control in its parent's coordinates: plus the top-left
// corner of its bounds.
ui::Point toParent(const Control& control, ui::Point local);
// A point in the parent's coordinates as the control's local one.
ui::Point fromParent(const Control& control, ui::Point inParent);

// Inverts, by exclusive or with the colour, every second pixel of column x from the
// smaller row up to, not including, the larger one, starting at the smaller row.
// Drawing the same line twice restores the picture.
void xorDottedVLine(ui::DC& dc, std::int32_t x, std::int32_t y1, std::int32_t y2, ui::ColorRef color);

// Rewrites the glyph's picture with alpha 255 where its mask is set (every pixel
// when it has none) and 0 where it is clear, keeping the colours.
void maskToAlpha(Glyph& glyph);

// The host window's tool (identifier 0, subclassing):
// its text, at most 255 characters, into the buffer of 256; empty when there is none.
void getToolText(WindowTipCtrl& tips, ui::Window* host, char (&text)[256]);
// registered with the text of a string resource of the module that holds it.
void addTool(WindowTipCtrl& tips, ui::Window* host, std::uint32_t stringId, const ui::Rect* rect = nullptr);
// moved to a new rectangle (host client coordinates).
void setToolRect(WindowTipCtrl& tips, ui::Window* host, const ui::Rect& rect);
// given the text of a string resource.
void setToolTextFromResource(WindowTipCtrl& tips, std::uint32_t stringId, ui::Window* host);

}  // namespace My

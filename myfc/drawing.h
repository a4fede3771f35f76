#pragma once
// Small drawing helpers shared by the controls and the panels: colour mixing,
// placing a rectangle inside a frame or at a point, a one-pixel 3D frame whose
// two corners where the light and dark edges meet are softened, and a dotted
// horizontal line.
//
// Alignment flags take one value from each group, or'ed: horizontally 1 left,
// 2 right, 3 centre (low four bits), vertically 0x10 top, 0x20 bottom, 0x30 middle
// (next four bits); 0, or any other value in a group, keeps that coordinate.

#include "platform/ui/colour.h"
#include "platform/ui/geometry.h"

#include <cstdint>

namespace ui {
class DC;
}

namespace My {

namespace align {
constexpr std::uint32_t Left = 0x01;
constexpr std::uint32_t Right = 0x02;
constexpr std::uint32_t Center = 0x03;
constexpr std::uint32_t HorizontalMask = 0x0F;
constexpr std::uint32_t Top = 0x10;
constexpr std::uint32_t Bottom = 0x20;
constexpr std::uint32_t Middle = 0x30;
constexpr std::uint32_t VerticalMask = 0xF0;
}  // namespace align

// Each of red, green and blue the sum of the two halved, rounded down.
ui::ColorRef blend(ui::ColorRef a, ui::ColorRef b);
ui::ColorRef sysColorBlend(int indexA, int indexB);

// The rectangle moved, not resized, to the frame's edge or centre; a centred shift
// is (frame left + frame right - left - right) / 2, rounded toward zero.
ui::Rect alignRect(const ui::Rect& frame, const ui::Rect& rect, std::uint32_t alignment);
// A rectangle of rect's size with its left (right, centre) edge on the anchor; a
// group that keeps takes that coordinate from rect.
ui::Rect placeRect(const ui::Rect& rect, ui::Point anchor, std::uint32_t alignment);

// A one-pixel frame just inside the rectangle: left and top edges in the first
// colour, right and bottom in the second, the bottom-left and top-right corners in
// their blend. Pen, brush and font are restored.
void draw3dFrame(ui::DC& dc, const ui::Rect& rect, ui::ColorRef topLeft, ui::ColorRef bottomRight);
// Lights every second pixel of row y from the smaller column up to, not including,
// the larger one.
void dottedHLine(ui::DC& dc, std::int32_t y, std::int32_t x1, std::int32_t x2, ui::ColorRef color);

}  // namespace My

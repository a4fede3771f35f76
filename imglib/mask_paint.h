#pragma once
// The mask editor's painting on a 1-bit mask: the brush's round dab and the
// paint bucket's fill.

#include <cstdint>

#include "imglib/image.h"

namespace img {

// Sets (value true) or clears every pixel of the rectangle [left, right) x
// [top, bottom), clipped to the mask, whose centre (x + 0.5, y + 0.5) lies
// closer than radius to (cx, cy); pixels exactly at the radius are left.
// Returns false when the clipped rectangle is empty (nothing was looked at).
bool PaintDisc(Bitmap& mask, int left, int top, int right, int bottom, double cx, double cy, double radius,
               bool value);

// Gives value to the 4-connected region of pixels around (x, y) that do not
// have it yet; pixels that have it bound the region. Nothing changes when
// (x, y) lies outside the mask or already has the value. The spans still to
// be looked at are kept on a stack of their own, so a region of any shape
// (a full frame, a long spiral) needs no deeper call stack than a small one.
// Returns the number of pixels changed.
std::uint64_t FloodFill(Bitmap& mask, int x, int y, bool value);

} // namespace img

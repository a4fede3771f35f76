#pragma once
// Carrying a 1-bit mask to another frame by an affine transformation (source
// mask position to destination position).

#include "sv/merge/samplers.h"

namespace merge {

// Each destination bit takes the source bit nearest to its source position,
// or is cleared where that lies outside the source. An identity makes the
// destination an exact copy of the source's size (nothing when both are the
// same object); a whole-number translation shifts bit by bit. Otherwise the
// destination keeps its size. Bits are set and cleared one by one, so row
// padding keeps what it held.
// When src and dst are one object, the bits are read from a copy made first.
// Only the destination rows and columns whose source positions can reach the
// box of the source's set bits are read; the others are cleared.
void WarpMaskNearest(const types::affine& f, const Mask& src, Mask& dst);
// The transformation that WarpMaskNearest gives for one that is not a
// whole-number translation, read bit by bit over the whole destination (the
// reference that the limited walk is compared with); src and dst distinct.
void WarpMaskNearestEveryBit(const types::affine& f, const Mask& src, Mask& dst);

// As WarpMaskNearest for whole-number translations; otherwise a bit is set
// where the bilinear coverage of its source position is above 0.5 (exactly 0.5
// clears it) and cleared where the position lies outside the bilinear
// footprint of the source.
void WarpMaskBilinear(const types::affine& f, const Mask& src, Mask& dst);

} // namespace merge

#pragma once
// The reference family of the inverted straight interpretation, for the
// reference merge (reference.h).

#include "reference.h"

namespace ref {

// Opacity 255 minus the stored alpha byte, colour premultiplied by it
// (c * a' as an integer, times 1/255 as a float); results rounded without
// clamping, as for straight overlays.
extern const Family kInvertedStraight;

} // namespace ref

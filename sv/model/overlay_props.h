#pragma once
// The rows of the overlay's property sheet: alignment (with the six numbers
// of the initial transform beneath it), alpha interpretation, match frame,
// source offset, trimming and the read-only kind. Every row reads and
// writes through SV::Overlay, so each edit is one undo step.

#include "sv/model/property.h"

// Fills the overlay class's map (first GetProperties call).
void BuildOverlayProperties(PropertyMap& map);

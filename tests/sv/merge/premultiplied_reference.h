#pragma once
// The reference families of the two premultiplied interpretations, for the
// reference merge (reference.h).

#include "reference.h"

namespace ref {

// Colour and alpha as stored; results clamped at 255 from above.
extern const Family kPremultiplied;
// Colour as stored, alpha 255 minus the stored byte; the same clamp.
extern const Family kInvertedPremultiplied;

// Half away from zero, values above 255 as 255.
std::uint8_t RoundClampHigh(double v);

} // namespace ref

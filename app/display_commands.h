#pragma once
// The colour presets of the Display menu's background and mask colours:
// 0 black, 1 blue, 2 green, 3 red, 4 white, 5 the system's application
// workspace colour (read each time), 6 none of them (a custom colour).

#include "imglib/image.h"

namespace SV {

// Indexes 5 and above give the system colour.
img::Bgra PresetColor(int index);
// The first preset (0 to 5) equal to the colour in all four bytes, else 6.
int PresetIndex(img::Bgra colour);

}  // namespace SV

#include "app/brush_size.h"

#include <algorithm>

namespace SV {

bool BrushSize::SetRadius(int radius) {
    radius = std::clamp(radius, MinRadius, MaxRadius);
    if (radius == radius_) return false;
    radius_ = radius;
    return true;
}

bool BrushSize::KeyPress(bool grow) {
    // Counted without bound would overflow under a key held for ever; past 6
    // the step no longer changes.
    keyRepeat_ = std::min(keyRepeat_ + 1, 6);
    const int step = keyRepeat_ > 5 ? 10 : keyRepeat_ > 3 ? 5 : keyRepeat_ > 1 ? 2 : 1;
    return SetRadius(radius_ + (grow ? step : -step));
}

}  // namespace SV

#include "platform/ui/gdi_objects.h"

namespace ui {

Brush Brush::fromPattern(const Bitmap& tile) {
    if (tile.isNull()) return null();
    return {BrushStyle::Pattern, 0, std::make_shared<const Bitmap>(tile), false};
}

Brush Brush::fromMonochromePattern(const Bitmap& tile) {
    Brush b = fromPattern(tile);
    b.monochrome = !b.isNull();
    return b;
}

}  // namespace ui

#pragma once
// The Qt font a logical font is drawn with, for the layer's own sources (native controls
// that take a font, such as the edit control). Includes Qt: never from a public header.

#include "platform/ui/gdi_objects.h"

#include <QFont>

namespace ui::text {

// The bundled face at the size the logical font maps to, unantialiased, fully hinted.
QFont qtFont(const Font& font);

}  // namespace ui::text

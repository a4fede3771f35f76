#pragma once
// Bitmaps as Qt images, for the layer's own sources (showing a window's surface, reading
// pictures). Includes Qt: never from a public header.

#include "platform/ui/bitmap.h"

#include <QImage>

namespace ui {

// The bitmap's pixels as an opaque image, without a copy: valid while the bitmap lives
// and keeps its size. The alpha byte is ignored, as the screen ignores it.
QImage qtImageView(const Bitmap& bitmap);
// A copy of an image: with alpha, premultiplied pixels keeping their alpha; without, alpha 0.
Bitmap bitmapFromQImage(const QImage& image);

}  // namespace ui

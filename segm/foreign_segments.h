#pragma once
// Foreign segments: for one profile building, a ring of pixels just outside
// the mask is cut into pieces, each joined to the border segment whose border
// pixels are nearest, carrying that segment's key.

#include "imglib/image.h"
#include "segm/segmentation.h"

#include <cstdint>

namespace segm {

// Removes the foreign segments again when it goes out of scope, if any were
// added through it.
struct ForeignGuard {
    Segmentation& segmentation;
    bool added = false;

    explicit ForeignGuard(Segmentation& s) : segmentation(s) {}
    ~ForeignGuard();
    ForeignGuard(const ForeignGuard&) = delete;
    ForeignGuard& operator=(const ForeignGuard&) = delete;
};

// Ring = mask dilated ring_width times minus the mask; adds its foreign
// segments and sets the guard's flag. A negative width counts as 0.
void foreign_segments_entry(ForeignGuard& guard, const img::Bitmap& mask, std::int32_t ring_width);
// Marks the segments touching the border of the labelled area active and
// appends one foreign segment per border segment that is nearest to some
// ring pixel.
void add_foreign_segments(Segmentation& s, const img::Bitmap& ring);
void remove_foreign_segments(Segmentation& s);

// Clears, inside the clipped rectangle, every destination bit whose source
// bit is set (clipping as img::OrBlit).
void AndNotBlit(img::Bitmap& dest, int dx, int dy, int width, int height, const img::Bitmap& source, int sx,
                int sy);

} // namespace segm

#pragma once
// What a rendering needs of the preview view besides the frames it shows:
// its display settings, which a rendering sets for its output (underlay
// and overlay as asked, no mask tint, the overlay opaque, bilinear
// reading) and puts back when it ends. The settings travel as the display
// fields of a merge request (the four layer switches, background, overlay
// opacity, mask colour, mask opacity, interpolation); the other fields are
// not read.

#include "sv/merge/merge_details.h"
#include "sv/render/render_loop.h"

namespace SV {

class RenderView : public RenderSource {
public:
    virtual merge::MergeDetails GetDisplaySettings() const = 0;
    // Takes the display fields, repaints what lies around the image (the
    // background may have changed) and composes the displayed frame again.
    virtual void SetDisplaySettings(const merge::MergeDetails& settings) = 0;
};

}  // namespace SV

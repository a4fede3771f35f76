#pragma once
// The frame loop of a rendering and the rendering preferences as stored.
//
// A rendering shows each frame of the work area in the preview, waits for
// the merge worker's composite of it and hands that to the writer chain. The
// preview's image is written only when it is the composite of the frame
// being rendered, which its cache key (the merge request it was composed
// for) tells; otherwise the frame is asked for again, and an image that stays
// empty or stale fails the rendering instead of going into the output.

#include "sv/render/image_writer.h"
#include "sv/track/derived_image.h"

#include <cstdint>
#include <functional>
#include <string>

namespace SV {

// What a rendering drives: the preview view with its merge worker.
class RenderSource {
public:
    virtual ~RenderSource() = default;
    // Makes frame index the displayed frame, which asks the merge worker for
    // its composite (again, when asked twice).
    virtual void ShowFrame(std::int32_t index) = 0;
    // The request whose composite is the output for frame index.
    virtual MergeRequest RequestOf(std::int32_t index) = 0;
    // Waits until the view's image is ready (dispatching the thread's
    // messages meanwhile), then calls use with that image and the request it
    // was composed for, under the view's lock; both null when the view has
    // no image.
    virtual void UseComposedFrame(const std::function<void(const ImageBuffer*, const MergeRequest*)>& use) = 0;
};

// Told after every frame written; answers false when the user interrupted
// the rendering (the progress dialog was closed or cancelled).
using RenderProgress = std::function<bool(std::int32_t done, std::int32_t total)>;

enum class RenderOutcome { Completed, Interrupted };

// Renders frames [first, last) into writer. A frame whose composite does not
// come within `attempts` askings raises xtd::exception ("Rendering of frame
// <n> failed: the preview has no composed image of it" or "... the preview's
// image was composed for another frame or other settings"); the frames
// written before stay in the output. A completed or interrupted rendering
// finishes the writer (an AVI file gets its index; failures are thrown), so
// an interrupted one keeps every frame written; after a failure the caller
// deletes the chain, which also closes what it had opened.
RenderOutcome RenderFrames(RenderSource& source, ImageWriter& writer, std::int32_t first, std::int32_t last,
                           const RenderProgress& progress, int attempts = 3);

// "RenderingFormat" as the rendering uses it: lower case, and one of "avi",
// "bmp", "gif", "jpg", "jpeg", "png", "tga", "tif", "tiff"; anything else
// (a value edited by hand, one of a later version) reads as "tga".
std::string CheckedRenderingFormat(const std::string& stored);
// "RenderingField": below 0 reads as 0, above 2 as 2.
std::int32_t CheckedRenderingField(std::int64_t stored);

} // namespace SV

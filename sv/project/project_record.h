#pragma once
// A project as it stands in its file, apart from any live composition:
// reading fills a record completely and checks every value before the
// application takes anything of it, so a bad file never leaves a half-read
// composition; writing takes a record made from the composition.
//
// The file: root "Sorvane" with the composition's items, an "Underlay" frame
// list, an "Overlay" element, one "Segment" per segment (top first), then
// the overlay's "first", "InitialTransform" and "Transform" cache on the
// root. Items equal to their defaults are left out; readers ignore what
// they do not know.

#include <functional>
#include <string>
#include <vector>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/pixel_ratio.h"
#include "connect/span.h"
#include "imglib/image.h"
#include "mswin/timing.h"
#include "segm/tracking_params.h"
#include "sv/project/mask_codec.h"
#include "sv/project/xml_access.h"

namespace SV {

using ProjectAffine = types::basic_affine<double>;

struct SegmentRecord {
    int key_frame = 0;
    My::Span time_span;
    segm::TrackingParams params;
    img::Bitmap mask;
    std::vector<ProjectAffine> backward; // entry i: frame key - 1 - i
    std::vector<ProjectAffine> forward;  // entry i: frame key + i; never empty once read
    // Writing: the profiling tree is saved only for a segment that is not
    // queued. Reading leaves it true.
    bool idle = true;
    mswin::timing_tree timing;
};

struct OverlayRecord {
    int source_offset = 0;
    std::vector<std::string> images; // full paths; none = no overlay
    My::Span trimming;
    int match_frame = 0;
    unsigned width = 0;
    unsigned height = 0;
    AlphaInterpretation alpha = AI_Premul;
    Alignment alignment = AL_No;
    // Stored on the root element: the first frame of the transform cache,
    // the initial transform and the cache itself.
    int visible_first = 0;
    ProjectAffine initial_transform;
    std::vector<ProjectAffine> transforms;

    bool IsStill() const { return images.size() == 1; }
};

struct CompositionRecord {
    // The project file's own path: frame paths are stored relative to its
    // directory and resolved against it.
    std::string project_path;

    My::Span work_area;
    int current_frame = -1;
    int display_frame = -1;
    bool overlay_selected = false;
    int active_segment = -1;
    unsigned width = 0;
    unsigned height = 0;
    unsigned framerate = 30;
    PixelAspectRatio pixel_aspect;
    int start_frame = 0;
    float export_inaccuracy = 0;
    TaskType task = TT_Tracking;
    ExportModel export_model = EM_Auto;
    std::vector<std::string> frames; // full paths
    OverlayRecord overlay;
    std::vector<SegmentRecord> segments;

    int FrameCount() const { return static_cast<int>(frames.size()); }
    // The overlay's length in footage frames: its images, or the frame
    // count for a still.
    int OverlayLength() const;
};

// Asked when the overlay cannot be read, with "Overlay loading error:\n",
// the error and "\n\nOpen project without overlay?"; true opens the project
// without overlay, false fails with "operation canceled".
using OverlayQuestion = std::function<bool(const std::string& text)>;

struct ReadOptions {
    // Null: nobody to ask, the overlay's error fails the reading.
    OverlayQuestion ask_without_overlay;
};

// Deepest "TimingTree" nesting read.
inline constexpr int max_timing_depth = 64;
// Largest total of the segments' masks a project may hold.
inline constexpr unsigned long long max_mask_bytes = 1ull << 31;
// Largest project file read.
inline constexpr std::size_t max_project_bytes = std::size_t(512) << 20;

// Both directions by the archive's loading flag; reading replaces the
// record's fields (the project path stays) and throws at the first fault.
xml::archive& SerializeComposition(xml::archive& ar, CompositionRecord& record,
                                   const ReadOptions& options = ReadOptions());
// On the "Overlay" element; the composition's frames and project path are
// read already.
xml::archive& SerializeOverlay(xml::archive& ar, OverlayRecord& overlay, const CompositionRecord& owner,
                               const ReadOptions& options = ReadOptions());
// On a "Segment" element; reading checks the segment against the owner's
// frames and size.
xml::archive& SerializeSegment(xml::archive& ar, SegmentRecord& segment, const CompositionRecord& owner);
// On the "Param" element: the seven user settings; reading starts from the
// defaults and applies the segment's ranges.
xml::archive& SerializeParams(xml::archive& ar, segm::TrackingParams& params);

// The whole document as text / from text. Reading throws
// xml::stream_parse_error for text that is not well-formed.
std::string WriteProjectText(CompositionRecord& record);
CompositionRecord ReadProjectText(const std::string& text, const std::string& project_path,
                                  const ReadOptions& options = ReadOptions());

} // namespace SV

#pragma once
// One block-based motion estimation from a reference frame to a target frame,
// in the order a tracking step runs it: square segmentation of the mask on
// the reference frame, base displacements from the prediction, the foreign
// ring when the profile method wants it, displacement profiles, coherent
// motion and the fit of the motion model.

#include "connect/affine.h"
#include "imglib/image.h"
#include "segm/segmentation.h"
#include "segm/tracking_params.h"

#include <cstdint>

namespace mswin {
class timing_tree;
}

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

struct Estimate {
    bool ok = false;              // a transformation was found
    types::affine transform;      // reference frame coordinates -> target frame
    std::size_t segments = 0;     // segments the estimate rests on
    double quality = 0.0;         // motion quality of the chosen displacements
};

// The search radius of the profiles: MaxAcceleration around a usable
// prediction, InitialSearchRadius without one.
std::int32_t search_radius(const TrackingParams& p, bool have_prediction);

// Segments the mask (the frame's size) for the reference frame and points s
// at the frame, inside the timing scope "segmenting". Returns false, leaving
// s empty, when fewer than 10 segments remain. Throws xtd::exception when the
// sizes differ or the pieces outnumber the segment keys.
bool prepare_reference(Segmentation& s, const img::Bitmap& mask, Frame& reference, const TrackingParams& p,
                       mswin::timing_tree* timing = nullptr);

// prepare_reference in parts, for a caller that segments the mask while
// other work reads the frame: check_reference_size throws its exception for
// sizes that differ; segment_mask needs only the mask (false, s empty, when
// fewer than 10 segments remain); attach_reference then points s at the
// frame.
bool segment_mask(Segmentation& s, const img::Bitmap& mask, const TrackingParams& p,
                  mswin::timing_tree* timing = nullptr, ThreadPool* pool = nullptr);
void check_reference_size(const img::Bitmap& mask, const Frame& reference);
void attach_reference(Segmentation& s, Frame& reference);

// The estimate against one target frame for a prepared s. prediction maps
// the reference frame into the target (the identity when UsePrediction is
// off). Frames are re-laid out in place (packed, top-down). With a pool the
// profiles and the coherent steps run on its threads, with results
// bit-identical to the single-threaded run.
Estimate estimate_to_target(Segmentation& s, Frame& target, const img::Bitmap& mask, const TrackingParams& p,
                            const types::affine& prediction, std::int32_t radius, ThreadPool* pool = nullptr,
                            mswin::timing_tree* timing = nullptr);

// Both steps for one reference-to-target pair.
Estimate estimate_motion(Frame& reference, Frame& target, const img::Bitmap& mask, const TrackingParams& p,
                         const types::affine& prediction, std::int32_t radius, ThreadPool* pool = nullptr,
                         mswin::timing_tree* timing = nullptr);

} // namespace segm

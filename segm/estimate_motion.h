#pragma once
// The motion estimation of one tracking step, relative to a reference frame:
// the block estimation (estimate.h) gives the segments transform, the
// optic-flow refiner (optic_flow.h) measures and refines it and the
// prediction, and the better of the two is kept. The estimation method of the
// tracking parameters decides which candidates are computed and compared:
// "Fastest" refines the prediction alone; "Fast" uses the segments transform
// only for the first frame on each side of the key frame; "Normal" refines
// the segments transform, and the prediction too when it looked better
// before refinement; "Intensive" refines and compares both, with the
// point-flow solver after the normal-flow one.
//
// Progress lines go to the log stream (log.h); the phases are timed in the
// caller's profiling tree: "segmenting" and "optic flow" while preparing,
// "discrepancy calculating", "profiles building", "coherent motion" and
// "optic flow optimizing" while tracking.

#include "connect/affine.h"
#include "imglib/image.h"
#include "segm/optic_flow.h"
#include "segm/segmentation.h"
#include "segm/tracking_params.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace mswin {
class timing_tree;
}

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

// The candidates of one step and the one kept. All transformations map the
// reference frame into the target. Discrepancies are -1 without a refiner.
struct MotionResult {
    types::affine transform;       // the chosen transformation
    double discrepancy = -1.0;     // its discrepancy
    bool from_segments = false;    // the chosen one is the segments transform
    bool strange = false;          // the refined prediction beat the refined segments transform
    types::affine prediction;      // the prediction, refined when it was optimised
    double prediction_discrepancy = -1.0;
    bool have_segments = false;    // the block estimation gave a segments transform
    bool segments_refined = false; // and it was optimised
    types::affine segments;        // the segments transform, refined when it was optimised
    double segments_discrepancy = -1.0;
    bool prediction_refined = false;
};

// What a reference frame prepares once for all the target frames tracked
// from it: the segmentation and the refiner. Used by one thread at a time.
class ReferenceMotion {
public:
    // The pool, when given, runs the profiles, the coherent steps and the
    // evaluations, bit-identical to the run without one.
    explicit ReferenceMotion(ThreadPool* pool = nullptr);
    ~ReferenceMotion();
    ReferenceMotion(const ReferenceMotion&) = delete;
    ReferenceMotion& operator=(const ReferenceMotion&) = delete;

    // Rebuilds everything for a new reference frame with its mask (of the
    // frame's size). The segmentation is built unless the method is
    // "Fastest", or "Fast" and the reference is not the key frame; one with
    // fewer than 10 segments is dropped (no segments transform until the
    // next reference). The refiner is set up when OpticFlowIterations is
    // above 0. Returns false when the refiner cannot be set up on the mask
    // (no usable pixel, or a frame of 11 pixels or less): the mask became
    // singular. The reference frame must outlive the tracking from it; it
    // may be re-laid out in place. Throws xtd::exception for sizes that
    // differ and a motion model without solvers.
    bool Prepare(Frame& reference, const img::Bitmap& mask, const TrackingParams& params, bool reference_is_key,
                 mswin::timing_tree* timing = nullptr);
    // Prepare for a reference frame that load reads (timing the read in the
    // tree it is given): with a pool, on whichever thread sets up the refiner
    // while the mask is segmented; without one, after the mask is segmented
    // (so that a frame being read elsewhere meanwhile is ready by then). The
    // frame's read errors and a size that differs come out first, as when it
    // is read before.
    using FrameSource = std::function<Frame&(mswin::timing_tree*)>;
    bool Prepare(const FrameSource& load, const img::Bitmap& mask, const TrackingParams& params,
                 bool reference_is_key, mswin::timing_tree* timing = nullptr);

    // One step: prediction maps the reference frame into the target (the
    // identity for the first frame on either side of the key frame);
    // distance is the target's distance from the key frame (1 for the first
    // frame on either side). The target may be re-laid out in place.
    MotionResult Track(Frame& target, const types::affine& prediction, std::int32_t distance,
                       mswin::timing_tree* timing = nullptr);

    bool HasSegmentation() const { return segmentation_ != nullptr; }
    bool HasRefiner() const { return refiner_ != nullptr; }
    optic_flow* Refiner() const { return refiner_.get(); }
    Segmentation* SegmentationObject() const { return segmentation_.get(); }

private:
    double Measure(const Frame& target, const types::affine& t, mswin::timing_tree* timing);
    void Optimize(const Frame& target, types::affine& t, double& d, mswin::timing_tree* timing);

    ThreadPool* pool_;
    TrackingParams params_;
    img::Bitmap mask_;
    std::unique_ptr<Segmentation> segmentation_;
    std::unique_ptr<optic_flow> refiner_;
};

} // namespace segm

#include "segm/estimate_motion.h"

#include "mswin/timing.h"
#include "segm/estimate.h"
#include "segm/log.h"
#include "segm/point_fit.h"

#include <ostream>

namespace segm {

ReferenceMotion::ReferenceMotion(ThreadPool* pool) : pool_(pool) {}
ReferenceMotion::~ReferenceMotion() = default;

bool ReferenceMotion::Prepare(Frame& reference, const img::Bitmap& mask, const TrackingParams& params,
                              bool reference_is_key, mswin::timing_tree* timing)
{
    segmentation_.reset();
    refiner_.reset();
    params_ = params;
    mask_ = mask;
    const bool segments = params.MotionEstimation != Fastest && !(params.MotionEstimation == Fast && !reference_is_key);
    if (segments) {
        auto s = std::make_unique<Segmentation>();
        if (prepare_reference(*s, mask, reference, params, timing))
            segmentation_ = std::move(s);
    }
    if (params.OpticFlowIterations <= 0)
        return true;
    mswin::timing_scope scope(timing, "optic flow");
    auto refiner = std::make_unique<optic_flow>();
    refiner->use_pool(pool_);
    if (!refiner->prepare(types::affine::identity(), reference, mask, params.MotionModel,
                          params.MotionEstimation == Intensive))
        return false;
    refiner_ = std::move(refiner);
    return true;
}

double ReferenceMotion::Measure(const Frame& target, const types::affine& t, mswin::timing_tree* timing)
{
    if (!refiner_)
        return -1.0;
    refiner_->reset(t, -1.0);
    return refiner_->discrepancy(target, timing);
}

void ReferenceMotion::Optimize(const Frame& target, types::affine& t, double& d, mswin::timing_tree* timing)
{
    if (!refiner_)
        return;
    refiner_->reset(t, d);
    refiner_->refine(target, std::uint32_t(params_.OpticFlowIterations), timing);
    t = refiner_->record.transform;
    d = refiner_->record.discrepancy;
}

MotionResult ReferenceMotion::Track(Frame& target, const types::affine& prediction, std::int32_t distance,
                                    mswin::timing_tree* timing)
{
    std::ostream& log = log_stream();
    MotionResult r;
    r.prediction = prediction;
    r.prediction_discrepancy = Measure(target, prediction, timing);
    log << "prediction with discrepancy " << r.prediction_discrepancy << ":\n" << prediction << "\n";

    if (segmentation_ && !(params_.MotionEstimation == Fast && distance != 1)) {
        const bool predicted = distance > 1 && params_.UsePrediction;
        const Estimate e = estimate_to_target(*segmentation_, target, mask_, params_, prediction,
                                              search_radius(params_, predicted), pool_, timing);
        if (e.ok) {
            r.have_segments = true;
            r.segments = e.transform;
            r.segments_discrepancy = Measure(target, e.transform, timing);
            log << "segments transform discrepancy: " << r.segments_discrepancy << "\n";
        } else {
            // A failed fit has no transformation to compare.
            log << "segments transform not found\n";
        }
    }

    if (!r.have_segments) {
        Optimize(target, r.prediction, r.prediction_discrepancy, timing);
        r.prediction_refined = HasRefiner();
        r.transform = r.prediction;
        r.discrepancy = r.prediction_discrepancy;
        return r;
    }
    if (r.segments_discrepancy <= r.prediction_discrepancy && params_.MotionEstimation != Intensive) {
        Optimize(target, r.segments, r.segments_discrepancy, timing);
        r.segments_refined = HasRefiner();
    } else {
        log << "Optimizing and comparing both predicted and segments transformations...\n";
        Optimize(target, r.prediction, r.prediction_discrepancy, timing);
        log << "Second optimization...\n";
        Optimize(target, r.segments, r.segments_discrepancy, timing);
        r.prediction_refined = r.segments_refined = HasRefiner();
        if (r.prediction_discrepancy < r.segments_discrepancy) {
            log << "Optimized predicted transform is better than segments one!\n";
            r.strange = true;
            r.transform = r.prediction;
            r.discrepancy = r.prediction_discrepancy;
            return r;
        }
        log << "Optimized segments transform is better than predicted one, as expected.\n";
    }
    r.from_segments = true;
    r.transform = r.segments;
    r.discrepancy = r.segments_discrepancy;
    return r;
}

} // namespace segm

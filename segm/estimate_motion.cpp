#include "segm/estimate_motion.h"

#include "mswin/timing.h"
#include "pool/thread_pool.h"
#include "segm/estimate.h"
#include "segm/log.h"
#include "segm/point_fit.h"

#include <exception>
#include <ostream>

namespace segm {

namespace {

void add_node(mswin::timing_node& into, const mswin::timing_node& from)
{
    into.calls_count += from.calls_count;
    into.node_time += from.node_time;
    into.subtree_time += from.subtree_time;
    into.node_count += from.node_count;
    into.subtree_count += from.subtree_count;
    for (const auto& [name, node] : from.children)
        add_node(*into.child(name), *node);
}

// Adds the completed runs below from's root to the tree's running node, as
// if they had run there: a part of its work measured on another thread.
void add_runs(mswin::timing_tree& tree, const mswin::timing_tree& from)
{
    mswin::timing_node& running = *tree.current;
    for (const auto& [name, node] : from.root->children) {
        add_node(*running.child(name), *node);
        running.open_children_time += node->subtree_time;
        running.open_children_count += node->subtree_count;
    }
}

} // namespace

ReferenceMotion::ReferenceMotion(ThreadPool* pool) : pool_(pool) {}
ReferenceMotion::~ReferenceMotion() = default;

bool ReferenceMotion::Prepare(Frame& reference, const img::Bitmap& mask, const TrackingParams& params,
                              bool reference_is_key, mswin::timing_tree* timing)
{
    return Prepare([&](mswin::timing_tree*) -> Frame& { return reference; }, mask, params, reference_is_key, timing);
}

bool ReferenceMotion::Prepare(const FrameSource& load, const img::Bitmap& mask, const TrackingParams& params,
                              bool reference_is_key, mswin::timing_tree* timing)
{
    // The former segmentation's label image serves the new one (a frame of
    // labels is slow to allocate and touch anew); all else starts afresh.
    std::unique_ptr<Segmentation> s = std::move(segmentation_);
    refiner_.reset();
    params_ = params;
    mask_ = mask;
    const bool segments = params.MotionEstimation != Fastest && !(params.MotionEstimation == Fast && !reference_is_key);
    if (!segments)
        s.reset();
    else if (!s)
        s = std::make_unique<Segmentation>();
    else
        restart_keeping_storage(*s);
    std::unique_ptr<optic_flow> refiner = params.OpticFlowIterations > 0 ? std::make_unique<optic_flow>() : nullptr;

    // The segmenting needs only the mask; the refiner needs the frame, read
    // first, and the mask. With a pool the two run side by side.
    Frame* reference = nullptr;
    bool segmented = false, prepared = false;
    const auto segment = [&](mswin::timing_tree* t) { segmented = segment_mask(*s, mask_, params_, t, pool_); };
    const auto read = [&](mswin::timing_tree* t) {
        reference = &load(t);
        if (segments)
            check_reference_size(mask_, *reference);
    };
    const auto refine = [&](mswin::timing_tree* t) {
        mswin::timing_scope scope(t, "optic flow");
        refiner->use_pool(pool_);
        prepared = refiner->prepare(types::affine::identity(), *reference, mask_, params_.MotionModel,
                                    params_.MotionEstimation == Intensive);
    };
    std::exception_ptr read_error, segment_error, refine_error;
    if (pool_ && s && refiner) {
        // Each half times itself in a tree of its own, on whichever thread
        // runs it, and the runs are added to the caller's tree afterwards.
        // The log goes where the caller's goes (neither half writes it now).
        mswin::timing_tree trees[2];
        std::ostream& log = log_stream();
        pool_->ForEach(2, [&](std::size_t half) {
            LogRedirect redirect(log);
            mswin::timing_tree* t = timing ? &trees[half] : nullptr;
            if (half == 0) {
                try {
                    segment(t);
                } catch (...) {
                    segment_error = std::current_exception();
                }
                return;
            }
            try {
                read(t);
            } catch (...) {
                read_error = std::current_exception();
                return;
            }
            try {
                refine(t);
            } catch (...) {
                refine_error = std::current_exception();
            }
        });
        if (timing)
            for (const mswin::timing_tree& t : trees)
                add_runs(*timing, t);
    } else {
        // The segmenting first: meanwhile another thread (the prefetcher)
        // may be reading the frame that load then takes over.
        if (s) {
            try {
                segment(timing);
            } catch (...) {
                segment_error = std::current_exception();
            }
        }
        try {
            read(timing);
        } catch (...) {
            read_error = std::current_exception();
        }
        if (refiner && !read_error) {
            try {
                refine(timing);
            } catch (...) {
                refine_error = std::current_exception();
            }
        }
    }
    // What the one-after-the-other order gives: the frame's read and size
    // first, then the segmenting's failure, and a segmentation kept when only
    // the refiner fails.
    if (read_error)
        std::rethrow_exception(read_error);
    if (segment_error)
        std::rethrow_exception(segment_error);
    if (segmented) {
        attach_reference(*s, *reference);
        segmentation_ = std::move(s);
    }
    if (refine_error)
        std::rethrow_exception(refine_error);
    if (!refiner)
        return true;
    if (!prepared)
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

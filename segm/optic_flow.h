#pragma once
// The optic-flow refiner: improves, at pixel level, a transformation that
// carries a masked region of a reference frame onto a target frame. It
// selects the masked reference pixels once (prepare), then repeatedly has a
// solver compute an amendment, composes it into the transformation and
// measures a robust colour discrepancy between the reference pixels and the
// target sampled at their transformed positions, keeping the best
// transformation found. Progress goes to the motion estimation's log stream
// (log.h); the phases are timed in the caller's profiling tree.
//
// One thread uses a refiner at a time. With a thread pool (use_pool) the
// evaluations are shared out over its threads, bit-identical to the run
// without one.

#include "connect/affine.h"
#include "imglib/image.h"
#include "segm/flow_solver.h"
#include "segm/segmentation.h"
#include "segm/tracking_params.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mswin {
class timing_tree;
}

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

// The refinement record: the current transformation, the composition of all
// steps applied since the last reset, and the discrepancy of the current
// transformation (negative: not known).
struct flow_record {
    types::affine transform;
    types::affine amendment;
    double discrepancy = -1.0;

    void reset(const types::affine& t, double d)
    {
        transform = t;
        amendment = types::affine::identity();
        discrepancy = d;
    }
    // This record (the best so far) := other when other's discrepancy is
    // lower; a discrepancy that is not a number never wins.
    bool take_if_better(const flow_record& other);
};

// Which family the main solver is taken from; the second solver, when asked
// for, is always a point-flow solver.
enum class flow_family { normal, point };

// Bilinear read of a four-float image at (X, Y) (pixel centres at integer +
// 0.5 here, as the refiner passes them). True when (X − 0.5, Y − 0.5) lies
// inside the square of pixel centres; outside, out receives the border
// interpolation and the read reports false.
bool sample_bilinear(const Frame& image, float X, float Y, float out[4]);
// Per channel p00·(1 − fx)·(1 − fy) + p01·(1 − fx)·fy + p10·fx·(1 − fy) +
// p11·fx·fy in single precision, p01 being the pixel below p00 and p10 the
// one to its right. bilinear4 uses the vector unit where there is one, with
// results bit-identical to bilinear4_scalar.
void bilinear4(const float* p00, const float* p01, const float* p10, const float* p11, float fx, float fy,
               float out[4]);
void bilinear4_scalar(const float* p00, const float* p01, const float* p10, const float* p11, float fx, float fy,
                      float out[4]);

class optic_flow {
public:
    optic_flow();
    ~optic_flow();
    optic_flow(const optic_flow&) = delete;
    optic_flow& operator=(const optic_flow&) = delete;

    // Selects the samples (masked pixels off the outermost rows and columns
    // whose transformed position lies at least 5 pixels inside the left and
    // top edges and more than 6 inside the right and bottom ones) and makes
    // the solvers for the model: a main solver of the family, and a point
    // solver as second when use_second_solver is set. The record becomes
    // (initial, identity, −1). False when the image is 11 pixels wide or
    // high or less, or no sample was found: the refiner then has no samples
    // and no solvers. The main solver's portion coefficient carries over to
    // the next preparation; without one (new, or after a failed preparation)
    // the solvers start at 1. Throws xtd::exception for a mask of another size
    // than the image and a model without solvers.
    bool prepare(const types::affine& initial, const Frame& reference, const img::Bitmap& mask,
                 TransformClass model, bool use_second_solver, flow_family main_family = flow_family::normal);

    // record := (t, identity, d); a negative d means not known.
    void reset(const types::affine& t, double d) { record.reset(t, d); }

    // Evaluates the record's transformation on the target: stores the
    // discrepancy in the record and returns it. Rebuilds the main solver's
    // right-hand side. +inf when no sample lands inside the target; 0.0
    // (and nothing changed) without a main solver. The solver may keep the
    // pass: when iterate starts from this transformation on this target
    // with this discrepancy, it rebuilds the right-hand side from it.
    double discrepancy(const Frame& target, mswin::timing_tree* timing = nullptr);

    // Up to limit solver steps with the main solver, leaving the best record
    // found. Ends after five steps in a row that do not lower the
    // discrepancy; a step whose equations cannot be solved leaves the
    // transformation unchanged and counts as one of them. A record with a
    // known discrepancy is trusted (not measured again); its first step uses
    // a right-hand side rebuilt for it when the last evaluation was of
    // another transformation or target.
    void iterate(const Frame& target, std::uint32_t limit, mswin::timing_tree* timing = nullptr);

    // iterate with the main solver, then, if there is one, with the second
    // solver from the best record found, its discrepancy measured afresh.
    void refine(const Frame& target, std::uint32_t limit, mswin::timing_tree* timing = nullptr);

    std::size_t sample_count() const { return samples_.size(); }
    const flow_samples& samples() const { return samples_; }
    flow_solver* main_solver() const { return main_.get(); }
    flow_solver* second_solver() const { return second_.get(); }

    // The pool the evaluations run on (none: the calling thread).
    void use_pool(ThreadPool* pool) { pool_ = pool; }

    flow_record record;

private:
    using pass_memory = flow_solver::pass_memory;
    double evaluate(const Frame& target, mswin::timing_tree* timing, pass_memory memory);
    void drop_solvers();
    void select_samples(const Frame& reference, const img::Bitmap& mask);
    bool rhs_matches(const Frame& target) const;

    std::unique_ptr<flow_solver> main_;
    std::unique_ptr<flow_solver> second_;
    std::uint32_t width_ = 0, height_ = 0;
    flow_samples samples_;
    flow_targets targets_;
    ThreadPool* pool_ = nullptr;
    // What the main solver's right-hand side was last built for.
    bool rhs_valid_ = false;
    const flow_solver* rhs_solver_ = nullptr;
    const Frame* rhs_target_ = nullptr;
    std::uint32_t rhs_width_ = 0, rhs_height_ = 0;
    types::affine rhs_transform_;
};

} // namespace segm

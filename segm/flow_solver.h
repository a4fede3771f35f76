#pragma once
// The solvers of the optic-flow refiner behind one interface. A solver turns
// the reference pixels' colour gradients and the colour differences measured
// at the current transformation into an amendment: a small transformation D
// that, composed after the current transformation, lowers the discrepancy.
// Two families exist, one solver per motion model in each: normal-flow
// solvers (flow_normal.h), which solve a fixed matrix against a changing
// right-hand side, and point-flow solvers (flow_point.h), which fit the model
// to point correspondences afresh at every evaluation.
//
// Per-pixel data is single precision, sums are double precision. The sums
// over the samples are taken in fixed blocks of kFlowBlock samples whose
// partial sums are added in block order, with or without a thread pool, so a
// threaded evaluation gives bit-identical results to the single-threaded one.

#include "connect/affine.h"
#include "imglib/image.h"
#include "segm/segmentation.h"
#include "segm/tracking_params.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace mswin {
class timing_tree;
}

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

// One selected reference pixel.
struct flow_sample {
    float value[4];      // the reference pixel's channels (0 to 2 colour, 3 alpha)
    float energy;        // Σ over the four channels of gx² + gy²
    std::uint32_t x, y;  // reference pixel coordinates
};

// The target image's value at each sample's transformed position, in sample
// order (four zeros for a position outside the target).
using flow_targets = std::vector<img::Pixel4f>;

// One per sample and colour channel: the unit gradient direction, the inverse
// gradient magnitude and the weight. An entry with w = 0 takes part in nothing;
// gradient_entry{} is all zeros.
struct gradient_entry {
    float ux, uy, inv, w;
};

// Elements made without a value are left uninitialised: the samples and
// entries are written by many threads, and their pages are then first
// touched on those threads instead of being cleared on one beforehand (a
// first touch costs microseconds a page).
template <class T>
struct uninitialised_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = uninitialised_allocator<U>;
    };
    uninitialised_allocator() = default;
    template <class U>
    uninitialised_allocator(const uninitialised_allocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using gradient_entries = std::vector<gradient_entry, uninitialised_allocator<gradient_entry>>;
using flow_samples = std::vector<flow_sample, uninitialised_allocator<flow_sample>>;

// The entry of a channel gradient (gx, gy): none (all zeros) for a squared
// magnitude of 0.0001 or less.
gradient_entry make_gradient_entry(float gx, float gy);

// Samples per block of the sums (see above).
inline constexpr std::size_t kFlowBlock = 2048;

// Weight factor of an entry: w = K · |g|², K = 2/255².
inline constexpr float kFlowWeight = 2.0f / (255.0f * 255.0f);

class flow_solver {
public:
    virtual ~flow_solver() = default;
    // "translation", "rigid", "rigid+scale" or "affine".
    virtual const char* name() const = 0;
    // The gradient entries become 3·n, unset until set_entries sets them
    // (set_entries of different samples may run at the same time).
    virtual void resize_entries(std::size_t n) = 0;
    // Entries first, first + 1 and first + 2 from colour channels 2, 1, 0.
    virtual void set_entries(std::size_t first, std::uint32_t x, std::uint32_t y, const flow_sample& sample,
                             const float gx[4], const float gy[4]) = 0;
    // Once per preparation, after every set_entries: the matrix of the
    // normal-flow solvers, its sums added in sample order. start_matrix,
    // then add_to_matrix over consecutive ranges that cover the samples in
    // order (a preparation adds the samples whose entries are set while it
    // sets others).
    virtual void start_matrix() {}
    virtual void add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end) {}
    void prepare_matrix(const flow_samples& samples)
    {
        start_matrix();
        add_to_matrix(samples, 0, samples.size());
    }
    // The robust pass at the current transformation: rebuilds the right-hand
    // side or the moment sums, adapts the portion coefficient and returns the
    // truncated error sum. The pool, when given, shares the blocks out.
    virtual double accumulate(const flow_samples& samples, const flow_targets& targets,
                              ThreadPool* pool) = 0;
    // Makes the next accumulate read the target itself at every sample's
    // position under t (X = a·x + b·y + (tx + 0.5), likewise Y, rounded to
    // single precision; four zeros outside), in the same pass as its sums,
    // instead of the targets it is given: the same results without storing
    // the target values. The pass times its reading as "bilinear diff." and
    // its final sums as "setting rhs". False when the solver cannot.
    virtual bool sample_next_pass(const Frame& target, const types::affine& t, mswin::timing_tree* timing)
    {
        return false;
    }
    // What the next reading pass does with the passes the solver keeps: a
    // solver may keep the block sums of a few passes, and a pass of the same
    // target and transformation at the same portion coefficient gives the
    // same sums, so when asked it takes them instead of reading again
    // (merging them, counting and adjusting the portion as the pass would).
    // A new pass of a target and transformation replaces the kept one at
    // any portion.
    enum class pass_memory { none, keep, reuse };
    virtual void remember_next_pass(pass_memory) {}
    // Whether the solver keeps a pass of target under t at the current
    // portion, with its truncated error sum and inside count.
    virtual bool kept_pass(const Frame& target, const types::affine& t, double& error, std::size_t& inside) const
    {
        return false;
    }
    // Samples that the last reading pass found inside the target.
    virtual std::size_t inside_count() const { return 0; }
    // Computes and logs the amendment; false (the amendment left as the
    // identity) when the equations cannot be solved.
    virtual bool solve(mswin::timing_tree* timing) = 0;
    virtual bool should_stop() const = 0;
    // t := t after the amendment, t(D(p)).
    virtual void amend(types::affine& t) const = 0;
    virtual void set_portion(float p) = 0;
    virtual float portion() const = 0;
};

// The portion coefficient and the amendment.
class flow_solver_base : public flow_solver {
public:
    void amend(types::affine& t) const override;
    void set_portion(float p) override { portion_ = p; }
    float portion() const override { return portion_; }
    bool should_stop() const override { return false; }

    // The amendment of the last solve (the identity after a failed one).
    const types::affine& amendment() const { return amendment_; }

protected:
    // Stores D widened from single precision and logs it; true.
    bool found(float tx, float ty, float a, float b, float c, float d);
    // Leaves D as the identity and logs that no amendment was found; false.
    bool not_found();
    // Logs the ignored-pixel share of N outliers among M samples and doubles
    // or halves the portion coefficient.
    void adjust_portion(std::size_t outliers, std::size_t count);

    float portion_ = 1.0f;
    types::affine amendment_;
};

// The gradient entries, and the robust pass over the samples that both
// families share.
class gradient_solver : public flow_solver_base {
public:
    void resize_entries(std::size_t n) override;
    void set_entries(std::size_t first, std::uint32_t x, std::uint32_t y, const flow_sample& sample,
                     const float gx[4], const float gy[4]) override;
    bool sample_next_pass(const Frame& target, const types::affine& t, mswin::timing_tree* timing) override;
    std::size_t inside_count() const override { return inside_; }

    // Every entry (a solver may leave some out of set_entries and write
    // them only when they are asked for).
    const gradient_entries& entries() const
    {
        complete_entries();
        return entries_;
    }

protected:
    // Per-block partial sums of a pass: the family's sums (a type with an
    // array s of doubles), the truncated error and the outlier count.
    template <class Sums>
    struct pass_block {
        Sums sums{};
        double error = 0;
        std::size_t outliers = 0;
        std::size_t inside = 0;
    };

    // Runs work(sums, entry, x, y, residual, outlier) for the three entries
    // of every sample (the residual of channel 2 − k for entry 3·j + k),
    // adds the blocks' sums into total in block order, adjusts the portion
    // and returns the truncated error sum.
    template <class Sums, class Work>
    double robust_pass(const flow_samples& samples, const flow_targets& targets, ThreadPool* pool,
                       Sums& total, const Work& work);

    // Adds the blocks' sums into total in block order, counts, adjusts the
    // portion and returns the truncated error sum (timed as "setting rhs").
    template <class Sums>
    double merge_blocks(const std::vector<pass_block<Sums>>& parts, std::size_t samples, Sums& total,
                        mswin::timing_tree* timing);

    void remember_next_pass(pass_memory m) override { memory_ = m; }

    // What sample_next_pass and remember_next_pass set, handed to the pass
    // that uses it.
    struct reading {
        const Frame* target = nullptr;
        types::affine transform;
        mswin::timing_tree* timing = nullptr;
        pass_memory memory = pass_memory::none;
    };
    reading take_reading()
    {
        reading r = reading_;
        r.memory = memory_;
        reading_ = reading{};
        memory_ = pass_memory::none;
        return r;
    }
    // The target the next pass is to read, if any.
    const Frame* pending_target() const { return reading_.target; }

    // Writes the entries that set_entries left out, if any.
    virtual void complete_entries() const {}

    // complete_entries writes the entries set_entries left out.
    mutable gradient_entries entries_;

private:
    template <class Sums, class Source, class Work>
    void run_blocks(const flow_samples& samples, const Source& source, ThreadPool* pool,
                    std::vector<pass_block<Sums>>& parts, const Work& work) const;

    reading reading_;
    pass_memory memory_ = pass_memory::none;
    std::size_t inside_ = 0;
};

// New solvers, owned by the caller; null for a model without one.
std::unique_ptr<flow_solver> make_normal_solver(TransformClass model);
std::unique_ptr<flow_solver> make_point_solver(TransformClass model);

// Whether the two factories make solvers for the model.
bool has_flow_solver(std::int32_t model);

} // namespace segm

#include "segm/optic_flow.h"

#include "mswin/exception.h"
#include "mswin/timing.h"
#include "segm/flow_sampling.h"
#include "segm/flow_solver_pass.h"
#include "segm/log.h"
#include "segm/point_fit.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <utility>


namespace segm {

using namespace flow_detail;

namespace {

// A pause in a wait for another thread, now and then giving the processor
// up (that thread may be waiting for one).
inline void pool_relax(unsigned spins)
{
#if defined(__x86_64__) || defined(__i386__)
    if (spins % 64 != 0) {
        __builtin_ia32_pause();
        return;
    }
#endif
    std::this_thread::yield();
}

} // namespace

bool flow_record::take_if_better(const flow_record& other)
{
    if (std::isnan(other.discrepancy))
        return false;
    if (other.discrepancy < discrepancy || std::isnan(discrepancy)) {
        *this = other;
        return true;
    }
    return false;
}

// --- bilinear reads ------------------------------------------------------------

void bilinear4_scalar(const float* p00, const float* p01, const float* p10, const float* p11, float fx, float fy,
                      float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = p00[c] * (1 - fx) * (1 - fy) + p01[c] * (1 - fx) * fy + p10[c] * fx * (1 - fy) + p11[c] * fx * fy;
}

namespace {

inline void lerp4(const float* a, const float* b, float f, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = a[c] * (1 - f) + b[c] * f;
}

} // namespace

void bilinear4(const float* p00, const float* p01, const float* p10, const float* p11, float fx, float fy,
               float out[4])
{
    bilinear4_inline(p00, p01, p10, p11, fx, fy, out);
}

bool sample_bilinear(const Frame& image, float X, float Y, float out[4])
{
    if (image.Empty()) {
        std::fill(out, out + 4, 0.0f);
        return false;
    }
    std::uint32_t ix = 0, iy = 0;
    float fx = 0, fy = 0;
    const side sx = locate(X - 0.5f, image.width, ix, fx);
    const side sy = locate(Y - 0.5f, image.height, iy, fy);
    if (sx == side::inside && sy == side::inside) {
        const img::Pixel4f* r0 = image.rows[iy];
        const img::Pixel4f* r1 = image.rows[iy + 1];
        bilinear4_inline(r0[ix].c, r1[ix].c, r0[ix + 1].c, r1[ix + 1].c, fx, fy, out);
        return true;
    }
    const std::uint32_t col = sx == side::low ? 0 : image.width - 1;
    const std::uint32_t row = sy == side::low ? 0 : image.height - 1;
    if (sy == side::inside)
        lerp4(image.rows[iy][col].c, image.rows[iy + 1][col].c, fy, out);
    else if (sx == side::inside)
        lerp4(image.rows[row][ix].c, image.rows[row][ix + 1].c, fx, out);
    else
        std::copy(image.rows[row][col].c, image.rows[row][col].c + 4, out);
    return false;
}

// --- the refiner -------------------------------------------------------------------

optic_flow::optic_flow() = default;
optic_flow::~optic_flow() = default;

void optic_flow::drop_solvers()
{
    main_.reset();
    second_.reset();
    rhs_valid_ = false;
}

void optic_flow::select_samples(const Frame& reference, const img::Bitmap& mask)
{
    const types::affine& t = record.transform;
    const std::uint32_t W = width_, H = height_;
    const float right = float(W) - 6, bottom = float(H) - 6;
    const std::size_t row_bytes = mask.RowBytes();
    // The samples of rows [y0, y1) in raster order, written to out when
    // given; their count.
    const auto scan = [&](std::uint32_t y0, std::uint32_t y1, flow_sample* out) {
        std::size_t count = 0;
        for (std::uint32_t y = std::max(y0, 1u); y < y1 && y + 1 < H; ++y) {
            const unsigned char* bits = mask.rows[y];
            for (std::size_t xb = 0; xb < row_bytes; ++xb) {
                const unsigned byte = bits[xb];
                if (!byte)
                    continue;
                for (std::uint32_t bit = 0; bit < 8; ++bit) {
                    const std::uint32_t x = std::uint32_t(xb * 8) + bit;
                    if (x >= W)
                        break;
                    if (!(byte & (0x80u >> bit)) || x == 0 || x == W - 1)
                        continue;
                    const float X = float(t.xx * x + t.xy * y + t.x);
                    const float Y = float(t.yx * x + t.yy * y + t.y);
                    if (!(X >= 5 && Y >= 5 && X < right && Y < bottom))
                        continue;
                    if (out) {
                        flow_sample& s = out[count];
                        s = flow_sample{};
                        std::copy(reference.rows[y][x].c, reference.rows[y][x].c + 4, s.value);
                        s.x = x;
                        s.y = y;
                    }
                    ++count;
                }
            }
        }
        return count;
    };
    // Bands of rows on the pool: counted, then written at their places.
    constexpr std::uint32_t kBand = 8;
    const std::size_t bands = (H + kBand - 1) / kBand;
    std::vector<std::size_t> first(bands + 1, 0);
    pool::parallel_for(pool_, bands, [&](std::size_t b) {
        first[b + 1] = scan(std::uint32_t(b) * kBand, std::min(H, std::uint32_t(b + 1) * kBand), nullptr);
    });
    for (std::size_t b = 0; b < bands; ++b)
        first[b + 1] += first[b];
    samples_.clear();
    samples_.resize(first[bands]);
    pool::parallel_for(pool_, bands, [&](std::size_t b) {
        scan(std::uint32_t(b) * kBand, std::min(H, std::uint32_t(b + 1) * kBand), samples_.data() + first[b]);
    });
}

namespace {
std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + " x " + std::to_string(h); }
} // namespace

bool optic_flow::prepare(const types::affine& initial, const Frame& reference, const img::Bitmap& mask,
                         TransformClass model, bool use_second_solver, flow_family main_family)
{
    if (!has_flow_solver(model))
        throw xtd::exception("The optic flow has no solver for the motion model " + std::to_string(int(model)) + ".");
    if (mask.width != reference.width || mask.height != reference.height)
        throw xtd::exception("The mask (" + size_text(mask.width, mask.height) + ") and the reference frame (" +
                             size_text(reference.width, reference.height) + ") of the optic flow differ in size.");
    record.reset(initial, -1.0);
    width_ = reference.width;
    height_ = reference.height;
    if (float(width_) - 6 <= 5 || float(height_) - 6 <= 5) {
        // Nothing of an earlier reference frame may stay in use.
        samples_.clear();
        drop_solvers();
        return false;
    }
    select_samples(reference, mask);

    // Only a main solver passes its coefficient on: after a failed
    // preparation the next one starts afresh.
    float portion = 1.0f;
    if (main_) {
        portion = main_->portion();
        log_stream() << "initial portion coefficient: " << portion << "\n";
    }
    drop_solvers();
    if (samples_.empty())
        return false;

    main_ = main_family == flow_family::normal ? make_normal_solver(model) : make_point_solver(model);
    if (use_second_solver)
        second_ = make_point_solver(model);
    flow_solver* const solvers[2] = {main_.get(), second_.get()};
    for (flow_solver* s : solvers)
        if (s) {
            s->set_portion(portion);
            s->resize_entries(samples_.size());
        }

    // Every sample's gradients and entries are its own: blocks of samples
    // on the pool. The matrix sums are one chain in sample order: item 0
    // adds the blocks in order while the other items set them, and sets a
    // block itself when no other item has taken it yet (so it never waits
    // for an item that has not started).
    const std::size_t n = samples_.size(), blocks = (n + kFlowBlock - 1) / kFlowBlock;
    const auto set_block = [&](std::size_t b) {
        for (std::size_t i = b * kFlowBlock; i < std::min(n, (b + 1) * kFlowBlock); ++i) {
            flow_sample& s = samples_[i];
            const img::Pixel4f* row = reference.rows[s.y];
            const img::Pixel4f* up = reference.rows[s.y - 1];
            const img::Pixel4f* down = reference.rows[s.y + 1];
            float gx[4], gy[4];
            float energy = 0;
            for (int c = 0; c < 4; ++c) {
                gx[c] = (row[s.x + 1].c[c] - row[s.x - 1].c[c]) * 0.5f;
                gy[c] = (down[s.x].c[c] - up[s.x].c[c]) * 0.5f;
                energy += gx[c] * gx[c] + gy[c] * gy[c];
            }
            s.energy = energy;
            for (flow_solver* solver : solvers)
                if (solver)
                    solver->set_entries(3 * i, s.x, s.y, s, gx, gy);
        }
    };
    enum : std::uint8_t { kFree, kTaken, kSet };
    const std::unique_ptr<std::atomic<std::uint8_t>[]> state(new std::atomic<std::uint8_t>[blocks]);
    for (std::size_t b = 0; b < blocks; ++b)
        state[b].store(kFree, std::memory_order_relaxed);
    const auto take = [&](std::size_t b) {
        std::uint8_t free = kFree;
        if (!state[b].compare_exchange_strong(free, kTaken, std::memory_order_relaxed))
            return false;
        set_block(b);
        state[b].store(kSet, std::memory_order_release);
        return true;
    };
    pool::parallel_for(pool_, blocks + 1, [&](std::size_t item) {
        if (item > 0) {
            take(item - 1);
            return;
        }
        for (flow_solver* s : solvers)
            if (s)
                s->start_matrix();
        for (std::size_t b = 0; b < blocks; ++b) {
            if (!take(b))
                for (unsigned spins = 1; state[b].load(std::memory_order_acquire) != kSet; ++spins)
                    pool_relax(spins);
            for (flow_solver* s : solvers)
                if (s)
                    s->add_to_matrix(samples_, b * kFlowBlock, std::min(n, (b + 1) * kFlowBlock));
        }
    });
    return true;
}

namespace {

double discrepancy_of(double sum, std::size_t valid)
{
    // No sample inside the target: nothing was measured, which must never
    // look like a match.
    return valid ? std::sqrt(sum / double(valid)) : std::numeric_limits<double>::infinity();
}

} // namespace

double optic_flow::discrepancy(const Frame& target, mswin::timing_tree* timing)
{
    return evaluate(target, timing, pass_memory::keep);
}

double optic_flow::evaluate(const Frame& target, mswin::timing_tree* timing, pass_memory memory)
{
    if (!main_)
        return 0.0;
    mswin::timing_scope all(timing, "discrepancy calculating");
    const types::affine& t = record.transform;
    const std::size_t n = samples_.size();
    std::size_t valid = 0;
    double sum;
    if (main_->sample_next_pass(target, t, timing)) {
        // The solver reads the target in its own pass.
        main_->remember_next_pass(memory);
        sum = main_->accumulate(samples_, targets_, pool_);
        valid = 3 * main_->inside_count();
    } else {
        {
            mswin::timing_scope scope(timing, "bilinear diff.");
            targets_.resize(n);
            const std::size_t blocks = (n + kFlowBlock - 1) / kFlowBlock;
            std::vector<std::size_t> inside(blocks, 0);
            const auto run = [&](std::size_t b) {
                const flow_detail::sampled_targets source(target, t);
                const std::size_t end = std::min(n, (b + 1) * kFlowBlock);
                std::size_t count = 0;
                for (std::size_t i = b * kFlowBlock; i < end; ++i)
                    count += source(i, samples_[i], targets_[i].c) ? 1 : 0;
                inside[b] = count;
            };
            if (blocks > 1 && pool_)
                pool::parallel_for(pool_, blocks, run);
            else
                for (std::size_t b = 0; b < blocks; ++b)
                    run(b);
            for (std::size_t c : inside)
                valid += 3 * c;
        }
        mswin::timing_scope scope(timing, "setting rhs");
        sum = main_->accumulate(samples_, targets_, pool_);
    }
    const double d = discrepancy_of(sum, valid);
    record.discrepancy = d;
    rhs_valid_ = true;
    rhs_solver_ = main_.get();
    rhs_target_ = &target;
    rhs_width_ = target.width;
    rhs_height_ = target.height;
    rhs_transform_ = t;
    return d;
}

bool optic_flow::rhs_matches(const Frame& target) const
{
    return rhs_valid_ && rhs_solver_ == main_.get() && rhs_target_ == &target && rhs_width_ == target.width &&
           rhs_height_ == target.height && rhs_transform_ == record.transform;
}

void optic_flow::iterate(const Frame& target, std::uint32_t limit, mswin::timing_tree* timing)
{
    if (!main_)
        return;
    std::ostream& log = log_stream();
    if (record.discrepancy < 0) {
        log << "Initial discrepancy is ";
        evaluate(target, timing, pass_memory::none);
        log << record.discrepancy << "\n";
    } else if (!rhs_matches(target)) {
        // The trusted value stays; only the equations are brought up to it,
        // from the pass that measured it when the solver kept that pass (a
        // kept pass of another discrepancy was of other pixels).
        const double trusted = record.discrepancy;
        log << "right-hand side rebuilt for the starting transformation ";
        double error = 0;
        std::size_t inside = 0;
        const bool kept = main_->kept_pass(target, record.transform, error, inside) &&
                          discrepancy_of(error, 3 * inside) == trusted;
        evaluate(target, timing, kept ? pass_memory::reuse : pass_memory::none);
        record.discrepancy = trusted;
        log << "\n";
    }
    const double initial = record.discrepancy;
    flow_record best = record;
    std::uint32_t streak = 0, i = 0;
    while (i < limit) {
        log << "iteration #" << i << ", ";
        bool improved = false;
        if (main_->solve(timing)) {
            main_->amend(record.transform);
            main_->amend(record.amendment);
            log << "corrected transformation with discrepancy ";
            evaluate(target, timing, pass_memory::none);
            log << record.discrepancy << " is\n" << record.transform << "\n";
            improved = best.take_if_better(record);
        } else {
            log << "transformation left unchanged\n";
        }
        if (improved) {
            streak = 0;
        } else if (++streak >= 5 || main_->should_stop()) {
            ++i;
            break;
        }
        ++i;
    }
    if (best.discrepancy < record.discrepancy || !std::isfinite(record.discrepancy))
        record = best;
    const double final_d = record.discrepancy;
    const double gain = initial - final_d;
    log << "best transformation (from iteration " << (static_cast<long long>(i) - streak - 1)
        << ") with discrepancy " << final_d << " is\n"
        << record.transform << "\ndiscrepancy lowering gain: " << gain;
    const std::streamsize precision = log.precision(3);
    const double percent = initial > 0 && std::isfinite(initial) && std::isfinite(gain) ? 100 * gain / initial : 0.0;
    log << " (" << percent << "%)\noverall amendment:\n" << record.amendment << "\n";
    log.precision(precision);
}

void optic_flow::refine(const Frame& target, std::uint32_t limit, mswin::timing_tree* timing)
{
    if (!main_)
        return;
    std::ostream& log = log_stream();
    log << "\nMaking more precise transformation on pixel level (" << main_->name() << " model)...\n";
    {
        mswin::timing_scope scope(timing, "optic flow optimizing");
        iterate(target, limit, timing);
    }
    if (!second_)
        return;
    log << "Switching over extra optic flow solver\n";
    mswin::timing_scope scope(timing, "optic flow optimizing (extra solver)");
    struct exchange {
        optic_flow& f;
        explicit exchange(optic_flow& o) : f(o) { std::swap(f.main_, f.second_); }
        ~exchange() { std::swap(f.main_, f.second_); }
    } swapped(*this);
    record.discrepancy = -1;
    iterate(target, limit, timing);
}

} // namespace segm

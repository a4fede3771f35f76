/*
 * Compares each sample with its target once and gathers error, outlier count and weighted sums for
 * the caller. robust_pass chooses where the targets come from, run_blocks fills one partial result
 * per block, and merge_blocks adds the partial results together. The threshold portion_ is read as
 * the blocks start and adjusted after the merge, so a change first acts on the following pass.
 */
#pragma once
// The robust pass shared by the optic-flow solvers (included by their
// sources only).

#include "mswin/timing.h"
#include "pool/thread_pool.h"
#include "segm/flow_sampling.h"
#include "segm/flow_solver.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace segm {

namespace flow_detail {

// The target values handed to the pass.
struct stored_targets {
    // Indexed by sample number: there must be an entry for each sample of the pass.
    const flow_targets& targets;
    bool operator()(std::size_t j, const flow_sample&, float out[4]) const
    {
        const float* t = targets[j].c;
        out[0] = t[0], out[1] = t[1], out[2] = t[2], out[3] = t[3];
        return true;
    }
};

// The target read at the sample's transformed position.
struct sampled_targets {
    const Frame& target;
    double xx, xy, yx, yy, ox, oy;
    // The 0.5 is folded into the offsets once: under the identity, a sample at x = 3 is read at X
    // = 3.5.
    sampled_targets(const Frame& f, const types::affine& t)
        : target(f), xx(t.xx), xy(t.xy), yx(t.yx), yy(t.yy), ox(t.x + 0.5), oy(t.y + 0.5)
    {
    }
    bool operator()(std::size_t, const flow_sample& s, float out[4]) const
    {
        const float X = float(xx * s.x + xy * s.y + ox);
        const float Y = float(yx * s.x + yy * s.y + oy);
        if (read_inside(target, X, Y, out))
            return true;
        // The sample still takes part, with a target of zero, so its difference is minus its own
        // value; the false only keeps it out of the inside count.
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return false;
    }
};

} // namespace flow_detail

// Each block's sums are kept in locals (registers) and stored once; blocks
// go to the pool's threads in chunks, and their sums are added in block
// order afterwards, so the result does not depend on the threads.
template <class Sums, class Source, class Work>
void gradient_solver::run_blocks(const flow_samples& samples, const Source& source, ThreadPool* pool,
                                 std::vector<pass_block<Sums>>& parts, const Work& work) const
{
    const std::size_t n = samples.size();
    // Rounds up, so a partly filled last block counts; no samples give no blocks.
    const std::size_t blocks = (n + kFlowBlock - 1) / kFlowBlock;
    const float p = portion_;
    parts.assign(blocks, pass_block<Sums>{});
    const auto run = [&](std::size_t b) {
        Sums sums{};
        double error = 0;
        std::size_t outliers = 0, inside = 0;
        const std::size_t end = std::min(n, (b + 1) * kFlowBlock);
        for (std::size_t j = b * kFlowBlock; j < end; ++j) {
            const flow_sample& s = samples[j];
            float t[4];
            inside += source(j, s, t) ? 1 : 0;
            const float d[4] = {t[0] - s.value[0], t[1] - s.value[1], t[2] - s.value[2], t[3] - s.value[3]};
            const float e = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
            // With energy 8 and portion 0.5 the limit is 4: an e of 5 is an outlier, yet work
            // still receives it, flagged.
            const bool outlier = e > s.energy * p;
            outliers += outlier ? 1 : 0;
            const float x = float(s.x), y = float(s.y);
            // Three entries per sample, paired with the channels in reverse: entry 0 takes d[2],
            // entry 2 takes d[0]. d[3] counts in e but has no entry.
            const gradient_entry* en = &entries_[3 * j];
            for (int k = 0; k < 3; ++k)
                if (en[k].w > 0)
                    work(sums, en[k], x, y, d[2 - k], outlier);
            // One sample adds at most its own energy: with energy 8, an e of 5 adds 5 and an e of
            // 10 adds 8.
            error += s.energy <= e ? s.energy : e;
        }
        pass_block<Sums>& part = parts[b];
        part.sums = sums;
        part.error = error;
        part.outliers = outliers;
        part.inside = inside;
    };
    // No lock is needed, as each call writes only its own element of parts, which was sized
    // beforehand.
    if (blocks > 1 && pool)
        pool::parallel_for(pool, blocks, run);
    else
        for (std::size_t b = 0; b < blocks; ++b)
            run(b);
}

template <class Sums>
double gradient_solver::merge_blocks(const std::vector<pass_block<Sums>>& parts, std::size_t samples, Sums& total,
                                     mswin::timing_tree* timing)
{
    mswin::timing_scope scope(timing, "setting rhs");
    double error = 0;
    std::size_t outliers = 0;
    // The inside count starts afresh here, but total is added to as it stands, so the caller must
    // pass it zeroed.
    inside_ = 0;
    for (const pass_block<Sums>& part : parts) {
        for (std::size_t i = 0; i < std::size(total.s); ++i)
            total.s[i] += part.sums.s[i];
        error += part.error;
        outliers += part.outliers;
        inside_ += part.inside;
    }
    adjust_portion(outliers, samples);
    return error;
}

template <class Sums, class Work>
double gradient_solver::robust_pass(const flow_samples& samples, const flow_targets& targets,
                                    ThreadPool* pool, Sums& total, const Work& work)
{
    std::vector<pass_block<Sums>> parts;
    const reading r = take_reading();
    // When the reading carries a target frame, the targets argument is not used.
    if (r.target) {
        const flow_detail::sampled_targets source(*r.target, r.transform);
        mswin::timing_scope scope(r.timing, "bilinear diff.");
        run_blocks(samples, source, pool, parts, work);
    } else {
        run_blocks(samples, flow_detail::stored_targets{targets}, pool, parts, work);
    }
    return merge_blocks(parts, samples.size(), total, r.timing);
}

} // namespace segm

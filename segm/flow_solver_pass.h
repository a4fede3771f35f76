#pragma once
// The robust pass shared by the optic-flow solvers (included by their
// sources only).

#include "segm/flow_solver.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace segm {

template <class Sums, class Work>
double gradient_solver::robust_pass(const std::vector<flow_sample>& samples, const flow_targets& targets,
                                    ThreadPool* pool, Sums& total, const Work& work)
{
    const std::size_t n = samples.size();
    const std::size_t blocks = (n + kFlowBlock - 1) / kFlowBlock;
    const float p = portion_;
    std::vector<pass_block<Sums>> parts(blocks);
    const auto run = [&](std::size_t b) {
        pass_block<Sums>& part = parts[b];
        const std::size_t end = std::min(n, (b + 1) * kFlowBlock);
        for (std::size_t j = b * kFlowBlock; j < end; ++j) {
            const flow_sample& s = samples[j];
            const float* t = targets[j].c;
            const float d[4] = {t[0] - s.value[0], t[1] - s.value[1], t[2] - s.value[2], t[3] - s.value[3]};
            const float e = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
            const bool outlier = e > s.energy * p;
            if (outlier)
                ++part.outliers;
            const float x = float(s.x), y = float(s.y);
            const gradient_entry* en = &entries_[3 * j];
            for (int k = 0; k < 3; ++k)
                if (en[k].w > 0)
                    work(part.sums, en[k], x, y, d[2 - k], outlier);
            part.error += s.energy <= e ? s.energy : e;
        }
    };
    if (blocks > 1 && pool)
        pool::parallel_for(pool, blocks, run);
    else
        for (std::size_t b = 0; b < blocks; ++b)
            run(b);
    double error = 0;
    std::size_t outliers = 0;
    for (const pass_block<Sums>& part : parts) {
        for (std::size_t i = 0; i < std::size(total.s); ++i)
            total.s[i] += part.sums.s[i];
        error += part.error;
        outliers += part.outliers;
    }
    adjust_portion(outliers, n);
    return error;
}

} // namespace segm

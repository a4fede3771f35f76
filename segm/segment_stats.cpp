#include "segm/segment_stats.h"

#include "pool/thread_pool.h"

#include <algorithm>

namespace segm {

void compute_statistics(Segmentation& s, bool scale, float k, ThreadPool* pool)
{
    if (s.statistics_valid && s.statistics_scaled == scale)
        return;
    const Frame& ref = *s.reference;
    const SegmentRuns& runs = segment_runs(s);
    // Each segment sums its own pixels in row-major order, whichever thread
    // runs it.
    pool::parallel_for(pool, s.segments.size(), [&](std::size_t i) {
        SegmentRecord& r = s.segments[i];
        double sum[3] = {0.0, 0.0, 0.0};
        for (std::uint32_t q = runs.first[i]; q < runs.first[i + 1]; ++q) {
            const PixelRun& run = runs.runs[q];
            const img::Pixel4f* row = ref.rows[std::uint32_t(run.y)];
            for (std::int32_t x = run.x_begin; x < run.x_end; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += row[x].c[c];
        }
        const double inv = 1.0 / double(r.area);
        for (int c = 0; c < 3; ++c)
            r.mean[c] = float(sum[c] * inv);
        double var = 0.0;
        for (std::uint32_t q = runs.first[i]; q < runs.first[i + 1]; ++q) {
            const PixelRun& run = runs.runs[q];
            const img::Pixel4f* row = ref.rows[std::uint32_t(run.y)];
            for (std::int32_t x = run.x_begin; x < run.x_end; ++x) {
                double e = 0.0;
                for (int c = 0; c < 3; ++c) {
                    const double d = double(row[x].c[c]) - double(r.mean[c]);
                    e += d * d;
                }
                var += e;
            }
        }
        r.variance = r.area > 1 ? var / double(r.area - 1) : 0.0;
        if (scale) {
            r.variance *= double(k);
            if (r.variance == 0.0)
                r.variance = 1e-5;
        }
    });
    s.statistics_valid = true;
    s.statistics_scaled = scale;
}

void compute_positions(Segmentation& s)
{
    if (s.positions_valid)
        return;
    const std::size_t n = s.segments.size();
    std::vector<double> sx(n, 0.0), sy(n, 0.0);
    std::vector<bool> unseen(n, true);
    const Segmentation::Box box = scan_box(s);
    // A row's pixels in runs of one label: the sums of whole coordinates are
    // exact in double (far below 2^53), so adding a run's sum at once gives
    // the bits that adding its pixels one by one gives.
    for (std::uint32_t y = box.y0; y < box.y1; ++y) {
        const std::int32_t* row = s.labels[y];
        std::uint32_t x = box.x0;
        while (x < box.x1) {
            const std::int32_t l = row[x];
            std::uint32_t e = x + 1;
            while (e < box.x1 && row[e] == l)
                ++e;
            if (l >= 0) {
                const std::size_t i = std::size_t(l);
                SegmentRecord& r = s.segments[i];
                const std::uint64_t count = e - x;
                sx[i] += double((std::uint64_t(x) + e - 1) * count / 2);
                sy[i] += double(std::uint64_t(y) * count);
                const std::int32_t xi = std::int32_t(x), xe = std::int32_t(e), yi = std::int32_t(y);
                if (unseen[i]) {
                    unseen[i] = false;
                    r.x0 = xi;
                    r.y0 = yi;
                    r.x1 = xe;
                    r.y1 = yi + 1;
                } else {
                    r.x0 = std::min(r.x0, xi);
                    r.y0 = std::min(r.y0, yi);
                    r.x1 = std::max(r.x1, xe);
                    r.y1 = std::max(r.y1, yi + 1);
                }
            }
            x = e;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        SegmentRecord& r = s.segments[i];
        r.cx = sx[i] * (1.0 / double(r.area));
        r.cy = sy[i] / double(r.area);
    }
    s.positions_valid = true;
}

} // namespace segm

#include "segm/motion_approx.h"

#include "segm/log.h"
#include "segm/motion_fit.h"
#include "segm/point_tree.h"
#include "segm/segment_stats.h"
#include "segm/union_find.h"
#include "pool/thread_pool.h"

#include <ostream>

namespace segm {

namespace {
// The same sum as motion_quality, from the cache's scores.
void log_quality(const Segmentation& s, MotionCache& c)
{
    log_stream() << "motion quality=" << cached_quality(s, c) << std::endl;
}
} // namespace

bool functional_maximization(Segmentation& s, types::affine& result, const MotionParams& params, ThreadPool* pool)
{
    std::ostream& log = log_stream();
    log << "\nFunctional maximization" << std::endl;
    // The profiles, bases and neighbours do not change below: what the
    // optimisations take of them is taken once, into storage kept from one
    // estimation to the next of this thread, the centroids with them.
    compute_positions(s);
    thread_local MotionCache kept;
    MotionCache& c = kept;
    // After the first optimisation and each one after it: the quality,
    // then the next pass's fit and projection (from the cache: the same
    // pairs and cells as from the records, read from compact arrays);
    // whether its optimisation follows. The records get the displacements
    // at the end.
    const std::size_t count = s.segments.size();
    const auto pairs = [&] { return PointPairs{c.centre.data(), c.position.data(), count}; };
    std::int32_t pass = -1;
    bool few = false, ok = true;
    const auto next = [&] {
        log_quality(s, c);
        if (pass < 0 && count < kMinSegmentsForFit) {
            few = true;
            return false;
        }
        if (++pass >= params.refinement_passes)
            return false;
        fit_motion_model(result, pairs(), params.motion_model);
        if (!project_into_cache(c, result))
            return ok = false;
        log_quality(s, c);
        return true;
    };
    run_motion(s, c, params, pool, next);
    if (few) {
        give_displacements(s, c);
        log << "Segments count is less than 10, so it was decided not to find motion approximation\n";
        result = types::affine::identity();
        return true;
    }
    if (ok) {
        fit_motion_model(result, pairs(), params.motion_model);
        if (params.final_projection && (ok = project_into_cache(c, result)))
            log_quality(s, c);
    }
    give_displacements(s, c);
    return ok;
}

std::int32_t merge_find(MergeTable& t, std::int32_t i) { return find_root(t, i); }

int merge_union(MergeTable& t, std::int32_t a, std::int32_t b)
{
    MergeEntry& ea = t[std::size_t(a)];
    MergeEntry& eb = t[std::size_t(b)];
    auto absorb = [](MergeEntry& into, MergeEntry& from, std::int32_t into_index) {
        from.parent = into_index;
        const double sum = double(from.area) + double(into.area);
        into.cx = (into.cx * into.area + from.cx * from.area) / sum;
        into.cy = (into.cy * into.area + from.cy * from.area) / sum;
        into.area += from.area;
    };
    if (ea.rank <= eb.rank) {
        const bool equal = ea.rank == eb.rank;
        absorb(eb, ea, b);
        if (equal)
            ++eb.rank;
        return 0;
    }
    absorb(ea, eb, a);
    return 1;
}

void apply_segment_merge(Segmentation& s, MergeTable& t)
{
    const std::size_t n = s.segments.size();
    std::map<SegmentKey, std::int32_t> keys;
    std::vector<SegmentRecord> records;
    std::vector<std::int32_t> new_index(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i].parent >= 0)
            continue;
        const SegmentKey k = s.segments[i].key;
        auto [it, inserted] = keys.try_emplace(k, std::int32_t(records.size()));
        if (inserted) {
            records.emplace_back(k);
            records.back().area = t[i].area;
        }
        new_index[i] = it->second;
    }
    std::vector<std::int32_t> mapped(n);
    for (std::size_t i = 0; i < n; ++i)
        mapped[i] = new_index[std::size_t(merge_find(t, std::int32_t(i)))];
    const Segmentation::Box box = scan_box(s);
    for (std::uint32_t y = box.y0; y < box.y1; ++y) {
        std::int32_t* row = s.labels[y];
        for (std::uint32_t x = box.x0; x < box.x1; ++x)
            if (row[x] >= 0)
                row[x] = mapped[std::size_t(row[x])];
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t r = mapped[i];
        for (const auto& [key, j] : s.segments[i].neighbours) {
            const std::int32_t tj = mapped[std::size_t(j)];
            // Parts that were neighbours of each other make one segment that
            // lists itself among its neighbours: a zero term in the coherence
            // sum that still counts in its divisor and in the initial guess.
            records[std::size_t(r)].neighbours[records[std::size_t(tj)].key] = tj;
        }
    }
    s.keys.swap(keys);
    s.segments.swap(records);
    invalidate_caches(s);
}

void merge_small_segments(Segmentation& s, std::uint32_t min_area)
{
    compute_positions(s);
    const std::size_t n = s.segments.size();
    MergeTable t(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i].area = s.segments[i].area;
        t[i].cx = s.segments[i].cx;
        t[i].cy = s.segments[i].cy;
    }
    PointTree tree;
    for (;;) {
        std::size_t roots = 0;
        bool small = false, pass = false;
        for (std::size_t i = 0; i < n && !pass; ++i) {
            if (t[i].parent >= 0)
                continue;
            ++roots;
            small = small || t[i].area < min_area;
            pass = small && roots > 1;
        }
        if (!pass)
            break;
        std::vector<TreePoint> points;
        for (std::size_t i = 0; i < n; ++i)
            if (t[i].parent < 0)
                points.push_back(TreePoint{t[i].cx, t[i].cy, std::int32_t(i)});
        tree.Build(points);
        bool lost = false;
        for (std::size_t i = 0; i < n; ++i) {
            t[i].target = -1;
            if (lost || t[i].parent >= 0 || t[i].area >= min_area)
                continue;
            const PointTree::Result found = tree.Nearest(t[i].cx, t[i].cy, true);
            if (!found.best)
                lost = true;
            else
                t[i].target = found.best->index;
        }
        if (lost)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            if (t[i].target < 0)
                continue;
            const std::int32_t r = merge_find(t, std::int32_t(i));
            if (t[std::size_t(r)].area >= min_area)
                continue;
            const std::int32_t u = merge_find(t, t[i].target);
            if (r != u)
                merge_union(t, r, u);
        }
    }
    apply_segment_merge(s, t);
}

} // namespace segm

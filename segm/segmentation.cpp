#include "segm/segmentation.h"

#include <algorithm>

namespace segm {

void clear_segmentation(Segmentation& s)
{
    s = Segmentation();
}

namespace {

// Index of key k, appending a record when it is new.
std::int32_t index_of(Segmentation& s, SegmentKey k)
{
    auto [it, inserted] = s.keys.try_emplace(k, std::int32_t(s.segments.size()));
    if (inserted)
        s.segments.emplace_back(k);
    return it->second;
}

} // namespace

namespace {

// The build over a frame of W x H whose keys are those of part placed at
// (px, py) and 0 everywhere else.
void build_from_part(Segmentation& s, const img::ImageBuffer<std::uint32_t>& part, std::uint32_t px,
                     std::uint32_t py, std::uint32_t W, std::uint32_t H)
{
    s.width = W;
    s.height = H;
    s.keys.clear();
    s.segments.clear();
    s.labels.Resize(W, H, -1);
    s.label_box = Segmentation::Box{0, 0, 0, 0};
    invalidate_caches(s);
    if (W == 0)
        return;
    const std::uint32_t pw = part.width, ph = part.height;
    auto key_at = [&](std::uint32_t x, std::uint32_t y) {
        return x - px < pw && y - py < ph ? part.rows[y - py][x - px] & SegmentKey::kMax : 0u;
    };
    auto link = [&](std::int32_t i, std::uint32_t k, std::uint32_t kn, std::uint32_t xn, std::uint32_t yn) {
        const std::int32_t j = index_of(s, SegmentKey(kn));
        s.labels[yn][xn] = j;
        s.segments[std::size_t(i)].neighbours[SegmentKey(kn)] = j;
        s.segments[std::size_t(j)].neighbours[SegmentKey(k)] = i;
    };
    // Key 0 pixels do nothing in the scan: walk only the box around the
    // others (a column-by-column walk of a whole frame is slow).
    std::uint32_t bx0 = W, by0 = H, bx1 = 0, by1 = 0;
    for (std::uint32_t y = 0; y < ph; ++y) {
        const std::uint32_t* row = part.rows[y];
        for (std::uint32_t x = 0; x < pw; ++x) {
            if ((row[x] & SegmentKey::kMax) == 0)
                continue;
            bx0 = std::min(bx0, px + x);
            bx1 = std::max(bx1, px + x + 1);
            by0 = std::min(by0, py + y);
            by1 = std::max(by1, py + y + 1);
        }
    }
    if (bx0 < bx1)
        s.label_box = Segmentation::Box{bx0, by0, bx1, by1};
    std::uint32_t last_key = 0;
    std::int32_t last_index = -1;
    for (std::uint32_t x = bx0; x < bx1; ++x) {
        for (std::uint32_t y = by0; y < by1; ++y) {
            const std::uint32_t k = key_at(x, y);
            if (k == 0)
                continue;
            // Runs of one key down a column are the rule: skip the map then.
            if (k != last_key) {
                last_key = k;
                last_index = index_of(s, SegmentKey(k));
            }
            const std::int32_t i = last_index;
            s.labels[y][x] = i;
            ++s.segments[std::size_t(i)].area;
            if (x + 1 < W) {
                const std::uint32_t kr = key_at(x + 1, y);
                if (kr != 0 && kr != k)
                    link(i, k, kr, x + 1, y);
            }
            if (y + 1 < H) {
                const std::uint32_t kd = key_at(x, y + 1);
                if (kd != 0 && kd != k)
                    link(i, k, kd, x, y + 1);
            }
        }
    }
}

} // namespace

void build_from_key_image(Segmentation& s, const img::ImageBuffer<std::uint32_t>& image)
{
    build_from_part(s, image, 0, 0, image.width, image.height);
}

void build_from_key_part(Segmentation& s, const img::ImageBuffer<std::uint32_t>& part, std::uint32_t x0,
                         std::uint32_t y0, std::uint32_t width, std::uint32_t height)
{
    build_from_part(s, part, x0, y0, width, height);
}

double motion_quality(const Segmentation& s)
{
    double sum = 0.0;
    for (const SegmentRecord& r : s.segments)
        sum += r.profile[std::uint32_t(r.oy + r.dy)][std::uint32_t(r.ox + r.dx)];
    return sum;
}

void reset_profiles(Segmentation& s, std::int32_t radius, bool active_only)
{
    for (SegmentRecord& r : s.segments) {
        const std::int32_t rr = (active_only && !r.active) ? 0 : radius;
        const std::uint32_t n = std::uint32_t(2 * rr + 1);
        r.profile.Resize(n, n, 0.0);
        r.profile_counts.Resize(n, n, 0);
        r.ox = r.oy = rr;
    }
}

void invalidate_caches(Segmentation& s)
{
    s.positions_valid = false;
    s.statistics_valid = false;
    s.runs_valid = false;
    s.runs = SegmentRuns();
    s.self_profiles = SelfProfiles();
}

const SegmentRuns& segment_runs(Segmentation& s)
{
    if (!s.runs_valid) {
        s.runs = collect_runs(s);
        s.runs_valid = true;
    }
    return s.runs;
}

SegmentRuns collect_runs(const Segmentation& s)
{
    SegmentRuns out;
    const std::size_t n = s.segments.size();
    std::vector<std::uint32_t> count(n + 1, 0);
    const Segmentation::Box box = scan_box(s);
    auto walk = [&](auto&& emit) {
        for (std::uint32_t y = box.y0; y < box.y1; ++y) {
            const std::int32_t* row = s.labels[y];
            std::uint32_t x = box.x0;
            while (x < box.x1) {
                const std::int32_t l = row[x];
                std::uint32_t e = x + 1;
                while (e < box.x1 && row[e] == l)
                    ++e;
                if (l >= 0)
                    emit(l, PixelRun{std::int32_t(y), std::int32_t(x), std::int32_t(e)});
                x = e;
            }
        }
    };
    walk([&](std::int32_t l, const PixelRun&) { ++count[std::size_t(l) + 1]; });
    for (std::size_t i = 0; i < n; ++i)
        count[i + 1] += count[i];
    out.first = count;
    out.runs.resize(count[n]);
    walk([&](std::int32_t l, const PixelRun& r) { out.runs[count[std::size_t(l)]++] = r; });
    return out;
}

} // namespace segm

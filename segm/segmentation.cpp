#include "segm/segmentation.h"

#include <algorithm>
#include <vector>

namespace segm {

void clear_segmentation(Segmentation& s)
{
    s = Segmentation();
}

void restart_keeping_storage(Segmentation& s)
{
    const Segmentation::Box box = scan_box(s);
    for (std::uint32_t y = box.y0; y < box.y1; ++y)
        std::fill(s.labels[y] + box.x0, s.labels[y] + box.x1, -1);
    IntGrid labels = std::move(s.labels);
    s = Segmentation();
    s.labels = std::move(labels);
    s.labels_clear = !s.labels.empty();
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

// index_of with a table in front of the key map for keys up to a few
// million (the dense piece numbers of the square segmentation): the same
// indices, handed out on first sight in the same order.
class KeyIndex {
public:
    KeyIndex(Segmentation& s, std::uint32_t max_key) : s_(s)
    {
        if (max_key < kTableKeys)
            table_.assign(std::size_t(max_key) + 1, -1);
    }
    std::int32_t operator()(std::uint32_t k)
    {
        if (table_.empty())
            return index_of(s_, SegmentKey(k));
        std::int32_t& slot = table_[k];
        if (slot < 0)
            slot = index_of(s_, SegmentKey(k));
        return slot;
    }

private:
    static constexpr std::uint32_t kTableKeys = 1u << 22;
    Segmentation& s_;
    std::vector<std::int32_t> table_;
};

// The build over a frame of W x H whose keys are those of part placed at
// (px, py) and 0 everywhere else.
void build_from_part(Segmentation& s, const img::ImageBuffer<std::uint32_t>& part, std::uint32_t px,
                     std::uint32_t py, std::uint32_t W, std::uint32_t H)
{
    s.width = W;
    s.height = H;
    s.keys.clear();
    s.segments.clear();
    if (!s.labels_clear || s.labels.columns() != W || s.labels.rows() != H)
        s.labels.Resize(W, H, -1);
    s.labels_clear = false;
    s.label_box = Segmentation::Box{0, 0, 0, 0};
    invalidate_caches(s);
    if (W == 0)
        return;
    const std::uint32_t pw = part.width, ph = part.height;
    // Key 0 pixels do nothing in the scan: walk only the box around the
    // others (a column-by-column walk of a whole frame is slow).
    std::uint32_t bx0 = W, by0 = H, bx1 = 0, by1 = 0, max_key = 0;
    for (std::uint32_t y = 0; y < ph; ++y) {
        const std::uint32_t* row = part.rows[y];
        for (std::uint32_t x = 0; x < pw; ++x) {
            const std::uint32_t k = row[x] & SegmentKey::kMax;
            if (k == 0)
                continue;
            max_key = std::max(max_key, k);
            bx0 = std::min(bx0, px + x);
            bx1 = std::max(bx1, px + x + 1);
            by0 = std::min(by0, py + y);
            by1 = std::max(by1, py + y + 1);
        }
    }
    if (bx0 >= bx1)
        return;
    s.label_box = Segmentation::Box{bx0, by0, bx1, by1};
    // The box's rows of keys; every key outside the box is 0. The walk goes
    // down the columns: the cache lines of one column serve the next ones.
    const std::uint32_t bw = bx1 - bx0, bh = by1 - by0;
    std::vector<const std::uint32_t*> rows(bh);
    for (std::uint32_t y = 0; y < bh; ++y)
        rows[y] = part.rows[by0 - py + y] + (bx0 - px);
    const auto key_at = [&](std::uint32_t x, std::uint32_t y) { return rows[y][x] & SegmentKey::kMax; };
    // One record per piece number at most.
    s.segments.reserve(std::size_t(max_key));
    KeyIndex index(s, max_key);
    // Every neighbour entry the walk finds, (segment, neighbour's key), in
    // both directions; the maps are filled afterwards, each in key order.
    // A map's content is the set of its keys, each with its key's index,
    // whatever order the entries come in.
    struct Link {
        std::int32_t i;
        std::uint32_t kn;
    };
    std::vector<Link> links;
    // A link repeats the one before it along a border: its neighbour
    // entries are listed already, so it is skipped.
    Link last_right{-1, 0}, last_down{-1, 0};
    auto link = [&](Link& last, std::int32_t i, std::uint32_t k, std::uint32_t kn) {
        const std::int32_t j = index(kn);
        if (last.i == i && last.kn == kn)
            return;
        last = Link{i, kn};
        links.push_back(Link{i, kn});
        links.push_back(Link{j, k});
    };
    // Segments are numbered by first sight in this walk, neighbours
    // included; each pixel's label is its key's index, written afterwards.
    // Areas are counted a run of one key at a time.
    std::uint32_t last_key = 0;
    std::int32_t last_index = -1;
    std::uint32_t run = 0;
    for (std::uint32_t x = 0; x < bw; ++x) {
        const bool right = x + 1 < bw;
        for (std::uint32_t y = 0; y < bh; ++y) {
            const std::uint32_t k = key_at(x, y);
            if (k == 0)
                continue;
            // Runs of one key down a column are the rule: skip the lookup then.
            if (k != last_key) {
                if (run != 0)
                    s.segments[std::size_t(last_index)].area += run;
                run = 0;
                last_key = k;
                last_index = index(k);
            }
            const std::int32_t i = last_index;
            ++run;
            if (right) {
                const std::uint32_t kr = key_at(x + 1, y);
                if (kr != 0 && kr != k)
                    link(last_right, i, k, kr);
            }
            if (y + 1 < bh) {
                const std::uint32_t kd = key_at(x, y + 1);
                if (kd != 0 && kd != k)
                    link(last_down, i, k, kd);
            }
        }
    }
    if (run != 0)
        s.segments[std::size_t(last_index)].area += run;
    // The links grouped by segment (a counting sort), then each segment's
    // keys sorted and entered at the end of its map.
    {
        const std::size_t n = s.segments.size();
        std::vector<std::uint32_t> first(n + 1, 0);
        for (const Link& l : links)
            ++first[std::size_t(l.i) + 1];
        for (std::size_t i = 0; i < n; ++i)
            first[i + 1] += first[i];
        std::vector<std::uint32_t> keys(links.size());
        std::vector<std::uint32_t> at(first.begin(), first.end() - 1);
        for (const Link& l : links)
            keys[at[std::size_t(l.i)]++] = l.kn;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t* b = keys.data() + first[i];
            std::uint32_t* e = keys.data() + first[i + 1];
            std::sort(b, e);
            NeighbourMap& map = s.segments[i].neighbours;
            for (const std::uint32_t* p = b; p != e; ++p)
                if (p == b || *p != p[-1])
                    map.emplace_hint(map.end(), SegmentKey(*p), index(*p));
        }
    }
    for (std::uint32_t y = 0; y < bh; ++y) {
        std::int32_t* labels = s.labels[by0 + y] + bx0;
        for (std::uint32_t x = 0; x < bw; ++x) {
            const std::uint32_t k = key_at(x, y);
            if (k != 0)
                labels[x] = index(k);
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
    s.exact_segments.reset();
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

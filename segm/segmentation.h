#pragma once
// The motion-estimation context of one reference frame: the segments of the
// tracked region, the label image that tells which segment every pixel
// belongs to, and what the later stages learn about each segment (profile,
// colour statistics, centroid and box, chosen and base displacements).

#include "imglib/image.h"
#include "segm/crand.h"
#include "segm/grid.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace segm {

struct ExactSegments; // profile_exact.h

// Three bytes naming a segment, ordered as b0 + 256 b1 + 65536 b2. Key 0
// names no segment.
struct SegmentKey {
    std::uint8_t b[3] = {0, 0, 0};

    static constexpr std::uint32_t kMax = 0xFFFFFFu;

    constexpr SegmentKey() = default;
    constexpr explicit SegmentKey(std::uint32_t v)
        : b{std::uint8_t(v & 0xFFu), std::uint8_t((v >> 8) & 0xFFu), std::uint8_t((v >> 16) & 0xFFu)} {}
    constexpr std::uint32_t value() const { return b[0] + 256u * b[1] + 65536u * b[2]; }

    friend constexpr bool operator==(const SegmentKey& l, const SegmentKey& r) { return l.value() == r.value(); }
    friend constexpr std::strong_ordering operator<=>(const SegmentKey& l, const SegmentKey& r)
    {
        return l.value() <=> r.value();
    }
};

using NeighbourMap = std::map<SegmentKey, std::int32_t>;

struct SegmentRecord {
    SegmentKey key;
    std::uint32_t area = 0;
    bool active = false;  // touches the border of the labelled area
    bool foreign = false; // ring pixels outside the mask, belongs to the segment of the same key
    NeighbourMap neighbours;
    DoubleGrid profile;       // score per candidate displacement, never positive
    IntGrid profile_counts;   // pixels that reached each cell
    float mean[3] = {0, 0, 0};
    double variance = 0.0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // bounding box, x1 and y1 exclusive
    double cx = 0.0, cy = 0.0;                   // centroid
    std::int32_t ox = 0, oy = 0;                 // profile cell of the zero displacement
    std::int32_t dx = 0, dy = 0;                 // chosen displacement, relative to the base
    std::int32_t bx = 0, by = 0;                 // base displacement: the window centre

    SegmentRecord() = default;
    explicit SegmentRecord(SegmentKey k) : key(k) {}
};

using Frame = img::ImageBuffer<img::Pixel4f>;

struct PixelRun {
    std::int32_t y, x_begin, x_end; // x_end exclusive
};
struct SegmentRuns {
    std::vector<std::uint32_t> first; // runs of segment i: [first[i], first[i + 1])
    std::vector<PixelRun> runs;
};

// The profiles of every segment against the reference frame itself that the
// self-pattern method compares with, and what they were built with.
struct SelfProfiles {
    bool valid = false;
    const Frame* reference = nullptr;
    std::int32_t radius = 0, colour_source = 0, cost_class = 0;
    float variance_scale = 0.0f;
    std::vector<DoubleGrid> grids;
};

class Segmentation {
public:
    Segmentation() = default;

    std::map<SegmentKey, std::int32_t> keys; // index of the non-foreign segment of each key
    std::vector<SegmentRecord> segments;     // foreign segments come last
    IntGrid labels;                          // rows = height; segment index or -1
    std::uint32_t width = 0, height = 0;
    // A box [x0, x1) x [y0, y1) holding every labelled pixel (it may hold
    // more): scans of the label image walk only this box. The whole image
    // until the labels are built.
    struct Box {
        std::uint32_t x0 = 0, y0 = 0, x1 = UINT32_MAX, y1 = UINT32_MAX;
    } label_box;
    // Every label is -1: the next build need not fill the label image
    // (restart_keeping_storage).
    bool labels_clear = false;
    Frame* reference = nullptr;              // not owned; set by the tracking step
    bool positions_valid = false;
    bool statistics_valid = false;
    bool statistics_scaled = false;
    // Kept from one target frame to the next of this reference, dropped with
    // the labels (invalidate_caches).
    bool runs_valid = false;
    SegmentRuns runs;
    SelfProfiles self_profiles;
    // The profile kernel's integer colours of every segment (profile_exact.h),
    // kept like the runs. Immutable once built: a copied context shares it.
    std::shared_ptr<const ExactSegments> exact_segments;
    // Tie-breaks of the initial approximation; every context starts from the
    // same state, so an estimation repeats exactly.
    CRand random;
};

// The label box clipped to the label image.
inline Segmentation::Box scan_box(const Segmentation& s)
{
    const std::uint32_t w = s.labels.columns(), h = s.labels.rows();
    Segmentation::Box b = s.label_box;
    b.x1 = b.x1 < w ? b.x1 : w;
    b.y1 = b.y1 < h ? b.y1 : h;
    b.x0 = b.x0 < b.x1 ? b.x0 : b.x1;
    b.y0 = b.y0 < b.y1 ? b.y0 : b.y1;
    return b;
}

// Makes the box hold pixel (x, y) too.
inline void grow_box(Segmentation::Box& b, std::uint32_t x, std::uint32_t y)
{
    b.x0 = x < b.x0 ? x : b.x0;
    b.y0 = y < b.y0 ? y : b.y0;
    b.x1 = x + 1 > b.x1 ? x + 1 : b.x1;
    b.y1 = y + 1 > b.y1 ? y + 1 : b.y1;
}

// Back to the state of a new context (the generator state included).
void clear_segmentation(Segmentation& s);
// The same, but the label image's storage is kept for the next build,
// cleared (only its label box can hold labels, so only that is written).
void restart_keeping_storage(Segmentation& s);

// Rebuilds keys, records, areas, neighbour maps and labels from a key image
// whose bytes 0, 1, 2 are the key of each pixel (0: none). Segments are
// numbered by first sight in a column-by-column scan.
void build_from_key_image(Segmentation& s, const img::ImageBuffer<std::uint32_t>& keys);
// The same for a key image of width x height whose keys are those of part
// placed at (x0, y0) and 0 everywhere else; part must lie inside it. Only
// the part is read, so no frame-sized key image is needed.
void build_from_key_part(Segmentation& s, const img::ImageBuffer<std::uint32_t>& part, std::uint32_t x0,
                         std::uint32_t y0, std::uint32_t width, std::uint32_t height);

// Σ over segments of profile[oy + dy][ox + dx].
double motion_quality(const Segmentation& s);

// Every profile (2r + 1)² cells of 0.0, counts 0, origin (r, r); r is 0 for
// inactive segments when active_only is set.
void reset_profiles(Segmentation& s, std::int32_t radius, bool active_only);

// Drops what was derived from the labels and the reference frame: positions,
// statistics, pixel runs, self-pattern profiles.
void invalidate_caches(Segmentation& s);

// Pixel runs of every segment, in row-major order: the pixels of one segment
// are visited in the same order as a scan of the whole label image, without
// the scan.
SegmentRuns collect_runs(const Segmentation& s);
// The runs of the current labels, collected once and kept until the labels
// change (invalidate_caches).
const SegmentRuns& segment_runs(Segmentation& s);

} // namespace segm

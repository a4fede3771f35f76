#pragma once
// Motion approximation of a segmented region (coherent displacements, then a
// motion model fitted and refined in passes) and the merging of small
// segments into their nearest neighbours.

#include "connect/affine.h"
#include "segm/coherent_motion.h"
#include "segm/segmentation.h"

#include <cstdint>
#include <vector>

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

// Below this many segments no transformation is fitted.
inline constexpr std::size_t kMinSegmentsForFit = 10;

// Turns the profiles into one transformation in result. Below 10 segments
// result becomes the identity; a model code outside 0, 2, 3, 4 leaves it as
// it was. Returns false when the estimate failed: a fitted transformation
// that moves a segment by a non-finite or absurd displacement.
bool functional_maximization(Segmentation& s, types::affine& result, const MotionParams& params,
                             ThreadPool* pool = nullptr);

// Merges every segment below min_area pixels into the segment whose centroid
// is nearest, until none is left or one segment remains; rebuilds records,
// labels, key map and neighbour maps.
void merge_small_segments(Segmentation& s, std::uint32_t min_area);

struct MergeEntry {
    std::int32_t parent = -1;
    std::int32_t rank = 0;
    std::uint32_t area = 0;
    std::int32_t target = -1;
    double cx = 0, cy = 0;
};
using MergeTable = std::vector<MergeEntry>;

std::int32_t merge_find(MergeTable& t, std::int32_t i);
// 0 when a went under b, 1 when b went under a.
int merge_union(MergeTable& t, std::int32_t a, std::int32_t b);
void apply_segment_merge(Segmentation& s, MergeTable& t);

} // namespace segm

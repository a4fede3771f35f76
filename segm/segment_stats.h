#pragma once
// Cached per-segment summaries of a segmentation: colour statistics over the
// reference frame, and centroids with bounding boxes.

#include "segm/segmentation.h"

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

// Mean colour and sample colour variance of every segment in the reference
// frame; with scale set each variance is multiplied by k and an exact 0
// becomes 1e-5. Kept while valid and the scale flag is unchanged (k is not
// compared).
void compute_statistics(Segmentation& s, bool scale, float k, ThreadPool* pool = nullptr);

// Centroid and bounding box of every segment.
void compute_positions(Segmentation& s);

} // namespace segm

#pragma once
// Between segment displacements and one transformation of the tracked
// region: fitting a motion model to the segments' point pairs (centroid,
// centroid + absolute displacement), and projecting a transformation back to
// whole-pixel displacements.

#include "connect/affine.h"
#include "segm/segmentation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace segm {

// Largest displacement, in pixels, that projection accepts: beyond it (or
// for a non-finite one) the transformation is a failed estimate.
inline constexpr double kMaxDisplacement = 1 << 20;

// Fits the model of the code (0 affine, 2 translation, 3 rigid, 4 rigid plus
// scale) to every segment's pair and stores it in result, with a log line.
// Any other code does nothing and returns false; a fit that fails (points
// without spread) leaves result as it was and returns false.
bool fit_motion_model(types::affine& result, Segmentation& s, std::int32_t model);
// The same pairs from compact arrays: each segment's centroid and its
// absolute displacement (bx + dx, by + dy), for count segments in order.
struct PointPairs {
    const std::pair<double, double>* centre = nullptr;
    const std::pair<std::int64_t, std::int64_t>* displacement = nullptr;
    std::size_t count = 0;
};
bool fit_motion_model(types::affine& result, const PointPairs& pairs, std::int32_t model);
bool match_affine(types::affine& result, Segmentation& s);
bool match_translation(types::affine& result, Segmentation& s);
bool match_rigid(types::affine& result, Segmentation& s);
bool match_rigid_scale(types::affine& result, Segmentation& s);

// Every centroid's displacement under t, rounded half away from zero, into
// out (x and y of each); false, at the first that is not finite or larger
// than kMaxDisplacement.
bool projected_displacements(const std::pair<double, double>* centre, std::size_t count, const types::affine& t,
                             std::int32_t* out);
// Calls set(segment, nx, ny) with every segment's centroid displacement
// under t, rounded half away from zero. Returns false, calling nothing, when
// any displacement is not finite or larger than kMaxDisplacement.
bool for_each_projected_displacement(Segmentation& s,
                                     const std::function<void(SegmentRecord&, std::int32_t, std::int32_t)>& set,
                                     const types::affine& t);
// Base displacements := the rounded displacements under t.
bool set_base_from_transform(Segmentation& s, const types::affine& t);
// Chosen displacements := rounded displacement minus base, clamped to the
// profile window.
bool project_displacements(Segmentation& s, const types::affine& t);

} // namespace segm

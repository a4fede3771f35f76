#pragma once
// Displacement profiles: for every segment, a score for each candidate
// integer displacement in a square window around its base displacement. 0 is
// a perfect match, more negative is worse.

#include "segm/segmentation.h"
#include "segm/tracking_params.h"

#include <cstdint>

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;

struct ProfileParams {
    std::int32_t colour_source = 0; // 0: each pixel's own colour; else the segment's mean colour
    std::int32_t cost_class = 0;    // 0 squared difference, 1 truncated, 2 saturating
    std::int32_t method = 1;        // 0 plain, 1 self pattern, 2 and 3 foreign
    std::int32_t radius = 15;       // window of (2R + 1)² cells
    std::int32_t self_radius = 2;   // window radius of the self pattern
    std::int32_t extra = 10;        // carried, not read by the profile building
    float variance_scale = 2.0f;    // k of the colour statistics
    float foreign_weight = -1.0f;   // methods 2 and 3; negative: weights from the areas
};

// Fields 2 to 9 of the tracking parameters with the given search radius.
ProfileParams profile_params(const TrackingParams& p, std::int32_t radius);

// Scales the variance by the variance scale, re-lays out the reference frame
// and the target in place (packed rows, top-down), then runs the method. A
// method or cost class outside the tables builds nothing.
void build_profiles_entry(Segmentation& s, Frame& target, const ProfileParams& params, bool active_only,
                          ThreadPool* pool = nullptr);

// One build against target with radius R: reset, accumulate the cost of
// every segment pixel over the window, normalise.
void build_profiles(std::int32_t colour_source, std::int32_t cost_class, Segmentation& s, const Frame& reference,
                    const Frame& target, std::int32_t radius, bool active_only, ThreadPool* pool = nullptr);

// Every cell becomes minus the mean cost over the pixels that reached it. A
// cell no pixel reached takes the worst score of its profile, so a window
// that leaves the frame never looks like a perfect match.
void normalize_profiles(Segmentation& s, ThreadPool* pool = nullptr);

void build_profiles_self_pattern(Segmentation& s, Frame& target, const ProfileParams& params,
                                 ThreadPool* pool = nullptr);
void build_profiles_foreign(Segmentation& s, Frame& target, const ProfileParams& params,
                            ThreadPool* pool = nullptr);

// The window loops are compiled for AVX2 and for the base instruction set;
// the best the processor has is used unless base is set (tests compare the
// two; results are the same).
void use_base_profile_kernels(bool base);

// Packed rows (alignment 1) and row 0 first in the block, the picture kept.
void make_packed_topdown(Frame& f);

} // namespace segm

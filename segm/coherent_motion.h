#pragma once
// Coherent motion: one displacement per segment chosen to maximise
// F = Fc + mu·Fd, where Fc sums each segment's profile score at its chosen
// displacement and Fd (never positive) penalises neighbours that move apart.

#include "connect/affine.h"
#include "segm/segmentation.h"
#include "segm/tracking_params.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace pool {
class ThreadPool;
template <class Sig>
class FunctionRef;
}

namespace segm {

using pool::ThreadPool;

// Parameters of the motion approximation.
struct MotionParams {
    float neighbour_weight = 1.0f;    // alpha of the initial approximation
    std::int32_t iteration_limit = 30; // negative: no optimisation
    float tolerance = 0.01f;          // eps of the stop rule
    std::int32_t mu_mode = 2;         // 0 fixed, 1 estimated once, 2 at every evaluation
    float initial_mu = 1000.0f;
    float lambda = 0.8f;              // balance used to estimate mu
    std::int32_t motion_model = 0;    // TransformClass code
    std::int32_t refinement_passes = 3;
    bool final_projection = false;
};

// Fields 14 to 22 of the tracking parameters.
MotionParams motion_params(const TrackingParams& p);

// Every segment's neighbours in one flat array, each segment's in the order
// of its map (by key): the loops below walk these instead of the maps.
struct NeighbourArrays {
    std::vector<std::uint32_t> first; // neighbours of segment i: index[first[i] .. first[i + 1])
    std::vector<std::int32_t> index;
};
NeighbourArrays flat_neighbours(const Segmentation& s, ThreadPool* pool = nullptr);

// What the optimisations of one estimation share while the profiles, bases
// and neighbour maps stay as they are: the neighbour arrays, every profile
// row's largest value (NaN left out, -inf for a row of NaN only) and every
// profile's lowest value (what a shifted profile shows outside itself), all
// taken in one pass over the profiles. And the displacements as the last
// step left them, in compact arrays: each segment's absolute displacement
// and its profile's score there; `current` while they are the records'.
// The passes read the profiles through the cache's own copies of where they
// lie, so they stay valid while no profile is resized.
struct MotionCache {
    struct Profile {
        const double* cells = nullptr;
        std::uint32_t columns = 0, rows = 0;
    };
    NeighbourArrays nb;
    std::vector<Profile> profile;
    std::vector<std::uint32_t> top_first; // rows of segment i: row_top[top_first[i] .. top_first[i + 1])
    std::vector<double> row_top;
    std::vector<double> lowest;
    std::vector<std::pair<std::int64_t, std::int64_t>> origin;   // bx - ox, by - oy
    std::vector<std::pair<std::int64_t, std::int64_t>> position; // bx + dx, by + dy
    std::vector<double> score;                                   // profile[oy + dy][ox + dx]
    // The segments' centroids (cx, cy) as the records held them when the
    // cache was made (for the model fits: valid where the positions were).
    std::vector<std::pair<double, double>> centre;
    bool current = false;
};
MotionCache motion_cache(const Segmentation& s, ThreadPool* pool = nullptr);
// The same into a cache of an earlier estimation, its storage kept.
void motion_cache(const Segmentation& s, MotionCache& into, ThreadPool* pool = nullptr);
// motion_quality of s (the scores summed in segment order), from the cache;
// the displacements are taken from the records first unless current.
double cached_quality(const Segmentation& s, MotionCache& c);

// project_displacements(s, t) into the cache alone, from its centroids:
// false, changing nothing, where that fails. The cache is current after
// it (its displacements are what the optimisation and cached_quality take)
// while the records keep theirs until give_displacements.
bool project_into_cache(MotionCache& c, const types::affine& t);
// The cache's displacements into the records.
void give_displacements(Segmentation& s, const MotionCache& c);

// With a pool the segments' sums are shared out; the picks are the same.
void initial_approximation(Segmentation& s, float alpha, ThreadPool* pool = nullptr);
// The same with the cache of s (made with its present bases), which it
// leaves current.
void initial_approximation(Segmentation& s, MotionCache& c, float alpha, ThreadPool* pool = nullptr);
void coherent_motion_optimize(Segmentation& s, const MotionParams& params, ThreadPool* pool = nullptr);
// The same with the neighbour arrays of s already made (they stay valid
// while the neighbour maps do): several optimisations in a row need them
// once.
void coherent_motion_optimize(Segmentation& s, const NeighbourArrays& nb, const MotionParams& params,
                              ThreadPool* pool = nullptr);
// The same with the cache of s (mark it not current after changing the
// displacements); leaves it current. Without give the records keep their
// displacements (give_displacements puts the cache's there).
void coherent_motion_optimize(Segmentation& s, MotionCache& c, const MotionParams& params,
                              ThreadPool* pool = nullptr, bool give = true);
// The coherent motion of the motion approximation as one loop on the pool:
// the cache of s made into c, then (with a negative iteration limit) the
// bases set to zero, or the initial approximation and an optimisation;
// then, on this thread, next() and, while it returns true, another
// optimisation (next may move the cache's displacements, leaving it
// current). The optimisations leave the records' displacements as they
// are (give_displacements puts the cache's there). The same as those calls
// one after the other.
void run_motion(Segmentation& s, MotionCache& c, const MotionParams& params, ThreadPool* pool,
                pool::FunctionRef<bool()> next);
double coherent_motion_functional(const Segmentation& s, float& mu, bool first, const MotionParams& params);
double coherent_motion_functional(const Segmentation& s, const NeighbourArrays& nb, float& mu, bool first,
                                  const MotionParams& params);
void coherent_motion_step(Segmentation& s, float mu, ThreadPool* pool = nullptr);
void coherent_motion_step(Segmentation& s, const NeighbourArrays& nb, float mu, ThreadPool* pool = nullptr);
// Tests: scalar runs every step cell by cell in 64-bit integers, as first
// written; base takes the vector step compiled for the base instruction set.
void use_scalar_coherent_step(bool scalar, bool base);
void accumulate_shifted_profile(DoubleGrid& sum, double weight, const DoubleGrid& neighbour, std::int32_t ox,
                                std::int32_t oy, double fill);
// The cell (x, y) of the largest value, ties broken at random; (0, 0) when
// no value is above the most negative double.
std::pair<std::int32_t, std::int32_t> pick_random_maximum(const DoubleGrid& g, CRand& random);

} // namespace segm

/*
 * Turns a mask and a pair of frames into one Estimate, in two stages that share a Segmentation.
 * The first cuts the mask into segments and then ties them to the reference frame; the second sets
 * base displacements, builds profiles against the target and fits the transformation. The second
 * stage gives up with ok false unless the first has succeeded on the same Segmentation. One
 * prepared Segmentation can serve several targets.
 */
#include "segm/estimate.h"

#include "mswin/exception.h"
#include "mswin/timing.h"
#include "segm/foreign_segments.h"
#include "segm/motion_approx.h"
#include "segm/motion_fit.h"
#include "segm/profiles.h"
#include "segm/square_segmentation.h"

#include <string>

namespace segm {

// ReferenceMotion::Track passes distance > 1 && UsePrediction, so at distance 1 the radius is
// InitialSearchRadius even though a prediction is supplied.
std::int32_t search_radius(const TrackingParams& p, bool have_prediction)
{
    return std::int32_t(have_prediction ? p.MaxAcceleration : p.InitialSearchRadius);
}

namespace {
std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + " x " + std::to_string(h); }
} // namespace

void check_reference_size(const img::Bitmap& mask, const Frame& reference)
{
    if (mask.width != reference.width || mask.height != reference.height)
        throw xtd::exception("The mask (" + size_text(mask.width, mask.height) + ") and the reference frame (" +
                             size_text(reference.width, reference.height) + ") differ in size.");
}

bool segment_mask(Segmentation& s, const img::Bitmap& mask, const TrackingParams& p, mswin::timing_tree* timing,
                  ThreadPool* pool)
{
    {
        mswin::timing_scope scope(timing, "segmenting");
        segmentation_step(s, mask, p.ImageBlockSize, 0, nullptr, pool);
    }
    // A reused Segmentation may still point at its former frame. With null here,
    // estimate_to_target refuses to run until attach_reference is called.
    s.reference = nullptr;
    invalidate_caches(s);
    if (s.segments.size() < kMinSegmentsForFit) {
        clear_segmentation(s);
        return false;
    }
    return true;
}

void attach_reference(Segmentation& s, Frame& reference)
{
    s.reference = &reference;
    invalidate_caches(s);
}

bool prepare_reference(Segmentation& s, const img::Bitmap& mask, Frame& reference, const TrackingParams& p,
                       mswin::timing_tree* timing)
{
    // Checked before segmenting, so a size mismatch throws with s still untouched.
    check_reference_size(mask, reference);
    if (!segment_mask(s, mask, p, timing))
        return false;
    attach_reference(s, reference);
    return true;
}

Estimate estimate_to_target(Segmentation& s, Frame& target, const img::Bitmap& mask, const TrackingParams& p,
                            const types::affine& prediction, std::int32_t radius, ThreadPool* pool,
                            mswin::timing_tree* timing)
{
    Estimate out;
    if (!s.reference || s.segments.size() < kMinSegmentsForFit)
        return out;
    if (!set_base_from_transform(s, p.UsePrediction ? prediction : types::affine::identity()))
        return out;
    {
        mswin::timing_scope scope(timing, "profiles building");
        // The guard lives to the end of this block: it spans the profile building and is gone
        // before the coherent motion starts.
        ForeignGuard guard(s);
        if (p.ProfileMethod == 2 || p.ProfileMethod == 3)
            foreign_segments_entry(guard, mask, std::int32_t(p.ForeignRingWidth));
        build_profiles_entry(s, target, profile_params(p, radius), false, pool);
    }
    {
        mswin::timing_scope scope(timing, "coherent motion");
        out.transform = types::affine::identity();
        out.ok = functional_maximization(s, out.transform, motion_params(p), pool);
    }
    // Filled in even when the fit failed, so callers must test ok, not a nonzero segment count.
    out.segments = s.segments.size();
    out.quality = motion_quality(s);
    return out;
}

Estimate estimate_motion(Frame& reference, Frame& target, const img::Bitmap& mask, const TrackingParams& p,
                         const types::affine& prediction, std::int32_t radius, ThreadPool* pool,
                         mswin::timing_tree* timing)
{
    Segmentation s;
    if (!prepare_reference(s, mask, reference, p, timing))
        return Estimate{};
    return estimate_to_target(s, target, mask, p, prediction, radius, pool, timing);
}

} // namespace segm

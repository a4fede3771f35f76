/*
 * Brings a parameter record into its value ranges, working on a copy that is returned, and holds
 * the process-wide help language code.
 */
#include "segm/tracking_params.h"

#include <atomic>

namespace segm {

namespace {

void clamp_unsigned(unsigned int& v, unsigned int lo, unsigned int hi)
{
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
}

// "below 0 becomes 0" written so that NaN also becomes 0.
void floor_zero(float& v)
{
    if (!(0.0f <= v))
        v = 0.0f;
}

void clamp_float(float& v, float hi)
{
    // The floor comes first because NaN would pass the upper test; infinity ends at hi.
    floor_zero(v);
    if (v > hi)
        v = hi;
}

std::atomic<int> g_hint_language{0};

} // namespace

TrackingParams ApplyParamRanges(TrackingParams r)
{
    // Zero is raised to 1; there is no upper limit.
    if (r.MaskGenerationPitch == 0)
        r.MaskGenerationPitch = 1;
    clamp_unsigned(r.InitialSearchRadius, 1, 100);
    clamp_unsigned(r.SelfPatternRadius, 1, 20);
    clamp_float(r.ProfileExtra, 100.0f);
    floor_zero(r.VarianceScale);
    clamp_unsigned(r.ImageBlockSize, 1, 100);
    clamp_unsigned(r.ForeignRingWidth, 1, 100);
    clamp_unsigned(r.MaxAcceleration, 1, 100);
    floor_zero(r.NeighbourWeight);
    // The lowest value kept is -1, so -5 becomes -1 and 5000 becomes 1000.
    if (r.IterationLimit < -1)
        r.IterationLimit = -1;
    else if (r.IterationLimit > 1000)
        r.IterationLimit = 1000;
    floor_zero(r.Tolerance);
    floor_zero(r.InitialMu);
    clamp_float(r.Lambda, 1.0f);
    if (r.RefinementPasses > 1000)
        r.RefinementPasses = 1000;
    return r;
}

// Relaxed order suffices, as the code guards no other data.
int GetHintLanguage() { return g_hint_language.load(std::memory_order_relaxed); }
void SetHintLanguage(int language) { g_hint_language.store(language, std::memory_order_relaxed); }

} // namespace segm

/*
 * Decides whether an affine is a plain whole-pixel move, and inverts affines so that output
 * positions can be mapped back to source positions. The functions share no state and report a
 * rejected affine only through their return value.
 */
#include "sv/merge/samplers.h"

#include <cmath>

namespace merge {

namespace {
// Nearest integer, half away from zero, when it lies within +-(2^31 - 1), so
// that both it and its negation are 32-bit integers; tested in floating point
// before the conversion.
bool NearestInt32(double v, std::int32_t& out)
{
    // The negated test also rejects NaN, for which both comparisons are false.
    if (!(v > -2147483647.5 && v < 2147483647.5))
        return false;
    out = static_cast<std::int32_t>(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
    return true;
}
} // namespace

bool IsIntegerTranslation(const types::affine& f, std::int32_t* ox, std::int32_t* oy)
{
    const double e = kIntegerEpsilon;
    if (!(std::fabs(f.xx - 1) <= e) || !(std::fabs(f.xy) <= e) || !(std::fabs(f.yx) <= e) ||
        !(std::fabs(f.yy - 1) <= e))
        return false;
    std::int32_t ix, iy;
    if (!NearestInt32(f.x, ix) || !NearestInt32(f.y, iy))
        return false;
    // From magnitude 16 up, neighbouring doubles lie further apart than the tolerance, so only
    // exact integers pass.
    if (!(std::fabs(f.x - ix) <= e) || !(std::fabs(f.y - iy) <= e))
        return false;
    // Reached only after every test, so a false return leaves both outputs untouched.
    if (ox)
        *ox = ix;
    if (oy)
        *oy = iy;
    return true;
}

const char* SamplerKindName(SamplerKind kind)
{
    switch (kind) {
    case SamplerKind::None: return "none";
    case SamplerKind::Background: return "background";
    case SamplerKind::Nearest: return "nearest";
    case SamplerKind::Bilinear: return "bilinear";
    case SamplerKind::Shift: return "shift";
    }
    return "?";
}

InverseAffine::InverseAffine(const types::affine& f)
{
    const double det = f.xx * f.yy - f.xy * f.yx;
    const double k = 1.0 / det;
    // With scale 2 and x translation 6, det is 4, itx is -3 and ia 0.5: output 10 maps to source
    // 2.
    itx = (f.xy * f.y - f.yy * f.x) * k;
    ity = (f.yx * f.x - f.xx * f.y) * k;
    ia = f.yy * k;
    ib = -f.xy * k;
    ic = -f.yx * k;
    id = f.xx * k;
}

} // namespace merge

#include "sv/track/model_services.h"

#include "sv/merge/mask_warp.h"

namespace SV {

void MaskWarpService::Warp(const types::basic_affine<double>& transform, const img::Bitmap& source,
                           img::Bitmap& destination, bool bilinear)
{
    if (bilinear)
        merge::WarpMaskBilinear(transform, source, destination);
    else
        merge::WarpMaskNearest(transform, source, destination);
}

} // namespace SV

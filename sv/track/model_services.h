#pragma once
// The tracking driver's side of the composition model's service interfaces:
// the image cache's trim and the mask warping. (The processor itself is the
// model's processing queue.)

#include "sv/model/services.h"
#include "sv/track/image_cache.h"

namespace SV {

class CacheService : public ImageCache {
public:
    explicit CacheService(Cache& cache) : cache_(cache) {}
    void Trim() override { cache_.Trim(); }

private:
    Cache& cache_;
};

class MaskWarpService : public MaskWarper {
public:
    void Warp(const types::basic_affine<double>& transform, const img::Bitmap& source, img::Bitmap& destination,
              bool bilinear) override;
};

} // namespace SV

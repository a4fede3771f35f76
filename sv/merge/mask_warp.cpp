#include "sv/merge/mask_warp.h"

#include <cstring>

namespace merge {

namespace {

void CopyMask(const Mask& src, Mask& dst)
{
    dst.Resize(src.width, src.height, 4);
    if (dst.stride == src.stride && dst.topdown == src.topdown) {
        if (dst.size)
            std::memcpy(dst.block, src.block, dst.size);
        return;
    }
    for (std::uint32_t y = 0; y < src.height; ++y)
        std::memcpy(dst.rows[y], src.rows[y], src.RowBytes());
}

// Walks the destination raster; bit(x, y, out) tells the bit of a pixel or
// false where it lies outside.
template <class S, class F>
void Walk(S s, Mask& dst, F&& bit)
{
    for (std::uint32_t y = 0; y < dst.height; ++y) {
        s.RowStart(y);
        for (std::uint32_t x = 0; x < dst.width; ++x) {
            bool b = false;
            dst.Set(x, y, bit(s, x, y, b) && b);
            s.Advance();
        }
    }
}

} // namespace

void WarpMaskNearest(const types::affine& f, const Mask& src, Mask& dst)
{
    std::int32_t ox = 0, oy = 0;
    if (IsIntegerTranslation(f, &ox, &oy)) {
        if (ox == 0 && oy == 0) {
            if (&src != &dst)
                CopyMask(src, dst);
            return;
        }
        Walk(MaskShiftSampler(src, -ox, -oy), dst,
             [](const MaskShiftSampler& s, std::uint32_t x, std::uint32_t y, bool& b) { return s.ReadBit(x, y, b); });
        return;
    }
    Walk(MaskNearestSampler(src, f), dst,
         [](const MaskNearestSampler& s, std::uint32_t x, std::uint32_t y, bool& b) { return s.ReadBit(x, y, b); });
}

void WarpMaskBilinear(const types::affine& f, const Mask& src, Mask& dst)
{
    if (IsIntegerTranslation(f))
        return WarpMaskNearest(f, src, dst);
    Walk(MaskBilinearSampler(src, f), dst,
         [](const MaskBilinearSampler& s, std::uint32_t x, std::uint32_t y, bool& b) {
             float v;
             if (!s.Read(x, y, v))
                 return false;
             b = v > 0.5f;
             return true;
         });
}

} // namespace merge

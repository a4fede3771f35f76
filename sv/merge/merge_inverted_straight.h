#pragma once
// The inverted straight-alpha family: colour bytes stored straight, the alpha
// byte stored inverted (255 minus the pixel's opacity, so 0 is fully opaque).

#include "sv/merge/merge_kernel.h"

#include <cstdint>

namespace merge {

// The opacity a' = 255 - A is formed for each pixel before anything is
// weighted: a bilinear read sums (255 - A_k) w_k over its four neighbours,
// which differs from 255 minus the weighted alpha wherever the single-
// precision weights do not sum to exactly 1. Colour is premultiplied by a' as
// it is read, c * a' as an integer times 1/255, as the straight rule does with
// the stored alpha.
struct InvertedStraightRule {
    static constexpr bool kInvertAlpha = true;
    static constexpr bool kPremultiply = true;
    static void Expand(const Pixel& p, double v[4])
    {
        const std::uint8_t* b = Bytes(p);
        const int a = 255 - b[3];
        v[0] = static_cast<double>(b[0] * a) * static_cast<double>(kInv255);
        v[1] = static_cast<double>(b[1] * a) * static_cast<double>(kInv255);
        v[2] = static_cast<double>(b[2] * a) * static_cast<double>(kInv255);
        v[3] = a;
    }
};

// Once read, the overlay is an ordinary premultiplied sample with a
// non-inverted alpha, so the standard blend applies, at full opacity too
// (the alpha keeps the underlay's share, U3 k + O3). Colour never exceeds
// its opacity, so as for straight overlays every result rounds to at most
// 255 and needs no clamp.
struct InvertedStraightFamily {
    static constexpr int kAlpha = static_cast<int>(AI_InvStraight);
    using OverlayRule = InvertedStraightRule;
    using Blend = StandardBlend;
    static constexpr ByteRule kByteRule = ByteRule::Wrap;
    static std::uint8_t ToByte(double v) { return RoundByte(v); }
};

} // namespace merge

#pragma once
// The two families whose overlay colour is stored premultiplied: the
// premultiplied one (alpha as stored) and the inverted premultiplied one
// (alpha stored as 255 minus the coverage, 0 fully opaque). Both lay the
// overlay by the standard blend and clamp a result at 255 from above.

#include "sv/merge/merge_kernel.h"

#include <cstdint>

namespace merge {

// Half away from zero, then at most 255, then the low eight bits. A
// premultiplied colour channel may exceed its alpha in a stored image, and
// then the blend exceeds 255; such a channel saturates instead of wrapping.
// There is no lower clamp: with opacities within [0, 1] nothing is negative.
inline std::uint8_t RoundByteClampHigh(double v)
{
    const double half = v >= 0 ? 0.5 : -0.5;
    const std::int64_t n = static_cast<std::int64_t>(v + half);
    return static_cast<std::uint8_t>((n > 255 ? 255 : n) & 0xff);
}

// Premultiplied colour is taken as stored, with its alpha: the plain read.
using PremultipliedRule = PlainRule;

// Inverted premultiplied: colour as stored, alpha 255 minus the stored byte.
// A bilinear read weights each neighbour's inverted alpha, so the sample's
// alpha is the weighted coverage.
struct InvertedPremultipliedRule {
    static constexpr bool kInvertAlpha = true;
    static constexpr bool kPremultiply = false;
    static void Expand(const Pixel& p, double v[4])
    {
        const std::uint8_t* b = Bytes(p);
        v[0] = b[0];
        v[1] = b[1];
        v[2] = b[2];
        v[3] = 255 - b[3];
    }
};

struct PremultipliedFamily {
    static constexpr int kAlpha = static_cast<int>(AI_Premul);
    using OverlayRule = PremultipliedRule;
    using Blend = StandardBlend;
    static constexpr ByteRule kByteRule = ByteRule::ClampHigh;
    static std::uint8_t ToByte(double v) { return RoundByteClampHigh(v); }
};

struct InvertedPremultipliedFamily {
    static constexpr int kAlpha = static_cast<int>(AI_InvPremul);
    using OverlayRule = InvertedPremultipliedRule;
    using Blend = StandardBlend;
    static constexpr ByteRule kByteRule = ByteRule::ClampHigh;
    static std::uint8_t ToByte(double v) { return RoundByteClampHigh(v); }
};

} // namespace merge

#include "sv/merge/merge_details.h"

#include "mswin/exception.h"

#include <cmath>

namespace merge {

AlphaInterpretation ToAlphaInterpretation(std::int32_t value)
{
    if (value < 0 || value > 3)
        throw xtd::exception("Unknown overlay alpha interpretation " + std::to_string(value) +
                             " (expected 0 Straight, 1 Premultiplied, 2 Inverted Straight or 3 Inverted Premultiplied)");
    return static_cast<AlphaInterpretation>(value);
}

float ClampOpacity(float value)
{
    // fmax picks the number when one side is NaN.
    return std::fmin(std::fmax(value, 0.0f), 1.0f);
}

MergeDetails MakeMergeDetails(MergeDetails raw)
{
    raw.alpha = ToAlphaInterpretation(static_cast<std::int32_t>(raw.alpha));
    raw.overlayOpacity = ClampOpacity(raw.overlayOpacity);
    raw.maskOpacity = ClampOpacity(raw.maskOpacity);
    return raw;
}

MergeSources MakeMergeSources(const MergeDetails& details, Image& output, const Image* underlay,
                              const Image* overlay, const Mask* mask)
{
    MergeSources s;
    s.output = &output;
    if (details.underlayVisible) {
        s.underlay = underlay;
        s.underlayAffine = details.underlayAffine;
    }
    if (details.overlayVisible) {
        s.overlay = overlay;
        s.overlayAffine = details.overlayAffine;
    }
    s.alpha = details.alpha;
    if (details.maskVisible) {
        s.mask = mask;
        s.maskAffine = details.maskAffine;
    }
    return s;
}

bool MergeDetails::DisplayEquals(const MergeDetails& o) const
{
    if (underlayVisible != o.underlayVisible || overlayVisible != o.overlayVisible || maskVisible != o.maskVisible)
        return false;
    if (maskVisible &&
        (inverse != o.inverse || !(maskColour == o.maskColour) || maskOpacity != o.maskOpacity ||
         interpolation != o.interpolation))
        return false;
    if (overlayVisible && (overlayOpacity != o.overlayOpacity || interpolation != o.interpolation))
        return false;
    if (!underlayVisible && !(background == o.background))
        return false;
    return true;
}

bool MergeDetails::operator==(const MergeDetails& o) const
{
    if (!DisplayEquals(o))
        return false;
    if (width != o.width || height != o.height)
        return false;
    if (underlayVisible) {
        if (underlayFrame != o.underlayFrame || !(underlayAffine == o.underlayAffine))
            return false;
        // A moved underlay leaves pixels uncovered, which show the background.
        std::int32_t ox = 0, oy = 0;
        const bool still = IsIntegerTranslation(underlayAffine, &ox, &oy) && ox == 0 && oy == 0;
        if (!still && (!(background == o.background) || interpolation != o.interpolation))
            return false;
    }
    if (overlayVisible &&
        (overlayFrame != o.overlayFrame || !(overlayAffine == o.overlayAffine) || alpha != o.alpha))
        return false;
    if (maskVisible && (mask != o.mask || !(maskAffine == o.maskAffine)))
        return false;
    return true;
}

bool IsTrivialMerge(const MergeDetails& details, const types::affine& affine)
{
    if (!details.underlayVisible || details.overlayVisible || details.maskVisible)
        return false;
    std::int32_t ox = 0, oy = 0;
    return IsIntegerTranslation(affine, &ox, &oy) && ox == 0 && oy == 0;
}

void TintMask(const Image& source, const Mask& mask, std::int32_t x0, std::int32_t y0, bool inverse,
              Pixel colour, float opacity, Image& output)
{
    const double keep = 1.0 - static_cast<double>(opacity);
    const std::uint8_t* k = Bytes(colour);
    for (std::uint32_t y = 0; y < output.height; ++y) {
        std::uint32_t sy, my;
        if (!detail::ShiftIndex(y, y0, source.height, sy) || !detail::ShiftIndex(y, y0, mask.height, my))
            continue;
        Pixel* out = output.rows[y];
        for (std::uint32_t x = 0; x < output.width; ++x) {
            std::uint32_t sx, mx;
            if (!detail::ShiftIndex(x, x0, source.width, sx) || !detail::ShiftIndex(x, x0, mask.width, mx))
                continue;
            const Pixel s = source.rows[sy][sx];
            if (detail::MaskBit(mask.rows.data(), mx, my) == inverse) {
                out[x] = s;
                continue;
            }
            Pixel r;
            for (int c = 0; c < 4; ++c)
                Bytes(r)[c] = RoundByte(Bytes(s)[c] * keep + k[c] * static_cast<double>(opacity));
            out[x] = r;
        }
    }
}

} // namespace merge

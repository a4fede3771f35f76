#pragma once
// The request for one merged frame (MergeDetails), the images it is composed
// from (MergeSources), the cache's comparison of requests, and the preview's
// plain mask tint.

#include "sv/merge/samplers.h"

#include "connect/enums.h"

#include <cstdint>
#include <string>

namespace merge {

// How an overlay's alpha byte is read: the shared enumeration (AI_Straight,
// AI_Premul, AI_InvStraight, AI_InvPremul).
using ::AlphaInterpretation;

// The interpretation for a stored or entered number; anything outside 0 to 3
// is refused with an xtd::exception naming the value.
AlphaInterpretation ToAlphaInterpretation(std::int32_t value);

// An opacity kept within [0, 1]; NaN counts as 0.
float ClampOpacity(float value);

// One request; a plain value. The view fills one per displayed frame (through
// MakeMergeDetails, which keeps it sound), the merge worker and the image
// cache copy it; the strings and masks it points to must outlive every copy.
struct MergeDetails {
    bool underlayVisible = false;
    bool overlayVisible = false;
    bool maskVisible = false;
    bool inverse = false;           // tint the mask's complement
    Pixel background{0, 0, 0, 0};   // stands where no underlay pixel exists
    float overlayOpacity = 1.0f;    // exactly 1 selects the opaque kernels
    Pixel maskColour{0, 0, 0, 0};
    float maskOpacity = 0.0f;
    std::int32_t interpolation = 0; // 1 "Bilinear", anything else nearest
    std::uint32_t width = 0, height = 0;
    const std::string* underlayFrame = nullptr; // compared by identity
    types::affine underlayAffine;
    std::string overlayFrame;                   // compared by content
    types::affine overlayAffine;
    AlphaInterpretation alpha = AI_Straight;
    const Mask* mask = nullptr;                 // compared by identity
    types::affine maskAffine;

    // The fields that decide how the frame is shown (visibility, tint,
    // opacity, interpolation, background of a hidden underlay).
    bool DisplayEquals(const MergeDetails& o) const;
    // The cache's equality: fields of hidden layers never count.
    bool operator==(const MergeDetails& o) const;
};

// The request as a merge may take it: opacities clamped to [0, 1] and the
// alpha interpretation checked (outside 0 to 3: xtd::exception). A number
// read from a file or the user interface goes through ToAlphaInterpretation
// before it is stored in a request.
MergeDetails MakeMergeDetails(MergeDetails raw);

// The images of one Merge call; owns nothing. Fields of hidden layers are not
// read.
struct MergeSources {
    Image* output = nullptr;
    const Image* underlay = nullptr;
    types::affine underlayAffine;
    const Image* overlay = nullptr;
    types::affine overlayAffine;
    AlphaInterpretation alpha = AI_Straight;
    const Mask* mask = nullptr;
    types::affine maskAffine;
};

// Sources for a request: the affines and the interpretation come from the
// request, the images of hidden layers are left out.
MergeSources MakeMergeSources(const MergeDetails& details, Image& output, const Image* underlay,
                              const Image* overlay, const Mask* mask);

// True when the request is just the underlay frame: underlay shown, overlay and
// mask hidden, and the affine a whole-number translation by (0, 0).
bool IsTrivialMerge(const MergeDetails& details, const types::affine& affine);

// The preview's tint of a mask over a picture: output (x, y) takes source
// (x + x0, y + y0), tinted with the colour at the opacity where the mask bit
// there differs from the inverse flag. Output pixels whose source pixel or
// mask bit would lie outside the source or the mask are left as they are.
void TintMask(const Image& source, const Mask& mask, std::int32_t x0, std::int32_t y0, bool inverse,
              Pixel colour, float opacity, Image& output);

} // namespace merge

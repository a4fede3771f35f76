#pragma once
// A reference merge for the tests: every output pixel computed on its own,
// straight from the pixel rules, with none of the kernels' code. A family is
// given by its overlay read rule (and its byte rule), so the same reference
// serves every alpha interpretation.

#include "sv/merge/merge_details.h"

#include <cstdint>
#include <string>

namespace ref {

using merge::Image;
using merge::Mask;
using merge::MergeDetails;
using merge::MergeSources;
using merge::Pixel;

enum class Kind { None, Background, Nearest, Bilinear, Shift };
const char* KindName(Kind k);

// How a family reads one overlay pixel into four exact values (colour
// premultiplied by a non-inverted alpha, and that alpha), and how it turns a
// result into a byte.
struct Family {
    int alpha;
    void (*expand)(const std::uint8_t p[4], double v[4]);
    std::uint8_t (*toByte)(double v);
};
extern const Family kStraight;

std::uint8_t RoundHalfAway(double v);

// The whole-number test and the sampler a layer gets.
bool IntegerTranslation(const types::affine& f, std::int32_t& ox, std::int32_t& oy);
Kind ChooseKind(const types::affine& f, std::int32_t interpolation);

struct Kinds {
    Kind underlay = Kind::None, overlay = Kind::None, mask = Kind::None;
    bool opaque = false;
};
// The kinds the rules give a request.
Kinds Choose(const MergeSources& s, const MergeDetails& d);

// The composed frame; it starts as a copy of *s.output, so an output without
// pixels comes back as it was.
Image Compose(const MergeSources& s, const MergeDetails& d, const Family& family);
// The same with the sampler kinds given (for kernels no request reaches).
Image ComposeWith(const MergeSources& s, const MergeDetails& d, const Family& family, const Kinds& kinds);

} // namespace ref

#pragma once
// Cuts a mask into the pieces of a regular grid of squares: every 4-connected
// piece of the mask inside one square becomes a segment, and pieces that are
// too small are merged into their nearest neighbours.

#include "imglib/image.h"
#include "segm/segmentation.h"

#include <cstdint>
#include <vector>

namespace pool {
class ThreadPool;
}

namespace segm {

using pool::ThreadPool;
using KeyImage = img::ImageBuffer<std::uint32_t>;

struct SquareGrid {
    const img::Bitmap* mask = nullptr; // set bits are inside
    std::uint32_t size = 8;            // side of a square
    std::uint32_t phase = 8;           // size - grid shift
};

struct LabelEntry {
    std::int32_t parent = -1;
    std::int32_t rank = 0;
    std::int32_t dense = -1;
};
using LabelSet = std::vector<LabelEntry>;

// Builds the segments of s from the mask with squares of side size shifted
// by shift pixels; colour, when given, replaces the piece numbers by distinct
// mean colours first. Throws xtd::exception when the pieces outnumber the
// three-byte segment keys. With a pool, a label image that must be made or
// filled anew is filled beside the labelling of the pieces (the same result).
void segmentation_step(Segmentation& s, const img::Bitmap& mask, std::uint32_t size, std::uint32_t shift,
                       const img::ImageBuffer<img::Bgra>* colour = nullptr, ThreadPool* pool = nullptr);

// The box [x0, x1) x [y0, y1) of the mask's set bits (the bits after its
// width do not count); false, and box unchanged, when there are none.
bool set_bits_box(const img::Bitmap& mask, std::uint32_t box[4]);

// First pass: provisional labels with union-find; labels must have the mask's size.
void label_square_components(KeyImage& labels, LabelSet& set, const SquareGrid& grid);
std::int32_t labelset_find(LabelSet& set, std::int32_t label);
// 1 when b went under a, 0 when a went under b.
int labelset_union(LabelSet& set, std::int32_t a, std::int32_t b);
// Second pass: dense numbers from 1 in row order of each piece's first
// pixel (0 stays free for "no segment"); returns the number of pieces.
// Throws xtd::exception when there are more than max_pieces.
std::uint32_t compact_labels(KeyImage& labels, LabelSet& set, std::uint32_t max_pieces = SegmentKey::kMax);
// Replaces labels by distinct mean colours of the colour image's pixels.
void colour_labels_by_mean(const img::ImageBuffer<img::Bgra>& colour, const KeyImage& labels, KeyImage& out,
                           std::uint32_t spread, bool keep_black);

} // namespace segm

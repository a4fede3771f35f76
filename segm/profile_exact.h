#pragma once
// The profile build's fast path for frames of whole numbers (frames read from
// 8-bit images), squared-difference cost and each pixel's own colour: every
// per-pixel cost is then an integer below 2^18 and every cell's sum an exact
// integer, so the sums can be taken in integer registers, in any order, and
// converted once; the result has the bits of the general kernel's. The
// counts follow from the geometry: a segment whose whole window lies inside
// the target reaches every cell with each of its pixels. Segments whose
// windows cross the frame edge, or whose colours are not whole numbers in
// [0, 255], are left to the general kernel (profiles.cpp).

#include "segm/grid.h"
#include "segm/segmentation.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pool {
class ThreadPool;
}

namespace segm {

// The part of the target the eligible segments' windows reach, as planes of
// 16-bit lane pairs per pixel: (channel 0, channel 1) and (channel 2, channel
// 2 of the pixel to the right); the sums of the pixels' squared colours above
// and left of each pixel (area[y · hstride + x]: of the pixels (x', y') with
// x' < x and y' < y, h + 1 rows, in wrapping 32-bit arithmetic, so that a
// difference is exact wherever the true sum is below 2^32); spare columns on
// the right so that a group of 16 cells never reads past a row. The storage
// is kept from one build to the next and never filled before it is written.
struct ExactRegion {
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0, stride = 0, hstride = 0;
    LineVector<std::int32_t> p01, p22;
    LineVector<std::uint32_t> area;
};

// Two horizontally neighbouring pixels (a at an even distance from the
// segment's leftmost column, b to its right) of which at least one belongs
// to the segment, the other one, if not, with colour 0: channels 0 and 1 of
// each as the planes' lane pairs, and channel 2 of both.
struct ExactPair {
    std::int32_t c01a = 0, c01b = 0;
    std::int32_t c22 = 0;
};

// Pairs of one column in consecutive rows: the first one's row and column
// (of pixel a), how many, and where their colours start.
struct ExactColumn {
    std::int32_t y, x, length, first;
};

// A piece of a pixel run, of kExactPiece pixels at most, and the same
// piece in the rows below it: the rectangle [x_begin, x_end) x [y, y + rows).
struct ExactPiece {
    std::int32_t y, x_begin, x_end, rows;
};

// A part of a segment whose cost sums fit in 31 bits: its columns and
// pieces, and the sum of its pixels' squared colours.
struct ExactChunk {
    std::uint32_t column_begin = 0, column_end = 0, piece_begin = 0, piece_end = 0;
    std::uint32_t colour_squares = 0;
};

// One segment's pixels laid out for the integer kernel, in frame
// coordinates, so that it serves every target and window radius: its
// columns, pieces and chunks are the ranges [begin, end) of its block's
// arrays (the chunks' ranges count from the segment's first column and
// piece; the columns' colours index the block's colours).
struct ExactSegment {
    bool whole = false; // every colour a whole number in [0, 255]
    std::int64_t pixels = 0;
    std::uint32_t block = 0;
    std::uint32_t column_begin = 0, column_end = 0, piece_begin = 0, piece_end = 0, chunk_begin = 0, chunk_end = 0;
};

// The layouts of a run of consecutive segments, one after the other.
struct ExactBlock {
    std::vector<ExactColumn> columns;
    std::vector<ExactPair> colours;
    std::vector<ExactPiece> pieces;
    std::vector<ExactChunk> chunks;
};

// Every segment of a context laid out against one reference frame. The
// context keeps the one of its own reference from target to target
// (Segmentation::exact_segments), dropped with the labels.
struct ExactSegments {
    const Frame* reference = nullptr;
    std::vector<ExactBlock> blocks;
    std::vector<ExactSegment> segments;
};

// Pixels of a run piece at most (even), and of a chunk; a segment of
// kExactSplit pixels or more is built by several threads.
inline constexpr std::int32_t kExactPiece = 4096;
inline constexpr std::int32_t kExactChunk = 8192;
inline constexpr std::int32_t kExactSplit = 4096;

// Lays out every segment of s (runs) against reference, on the pool if any.
std::shared_ptr<const ExactSegments> make_exact_segments(const Segmentation& s, const SegmentRuns& runs,
                                                         const Frame& reference, pool::ThreadPool* pool);

// Cells of one group of the window row.
inline constexpr std::int32_t kExactGroup = 16;

// Fills region from the target over the box [x0, x1) x [y0, y1); false when a
// value there is not a whole number in [0, 255] (the fast path is then off).
bool exact_region(const Frame& target, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  ExactRegion& region, pool::ThreadPool* pool);

// The profile of radius R of segment i (the runs [begin, end), laid out
// against reference in layouts) at base displacement (bx, by), normalised
// ((2R + 1)² cells, row after row: the mean cost over the pixels, negated),
// into profile and the pixels that reached every cell into count; false,
// with nothing written, when a reference colour is not a whole number in
// [0, 255] or the segment has no pixels. The window must lie inside the
// region. A segment of kExactSplit pixels or more has its window rows
// shared out on the pool, if any (a loop from inside a loop of it).
bool exact_profile(std::int32_t bx, std::int32_t by, const PixelRun* begin, const PixelRun* end,
                   const Frame& reference, const ExactSegments& layouts, std::size_t i, const ExactRegion& region,
                   std::int32_t R, double* profile, std::int32_t& count, pool::ThreadPool* pool = nullptr);

// Tests: off forces the general kernel everywhere; base the kernel compiled
// for the base instruction set.
void use_exact_profiles(bool on);
bool exact_profiles_enabled();
void use_base_exact_kernel(bool base);

} // namespace segm

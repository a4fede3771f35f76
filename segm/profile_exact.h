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

#include "segm/segmentation.h"

#include <cstdint>
#include <vector>

namespace pool {
class ThreadPool;
}

namespace segm {

// The part of the target the eligible segments' windows reach, as planes of
// 16-bit lane pairs per pixel: (channel 0, channel 1) and (channel 2, channel
// 2 of the pixel to the right), and the prefix sums along each row of the
// pixels' squared colours (squares[y · hstride + x]: of the pixels left of x), with
// spare columns on the right so that a group of 16 cells never reads past a
// row.
struct ExactRegion {
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0, stride = 0, hstride = 0;
    std::vector<std::int32_t> p01, p22;
    std::vector<std::uint32_t> squares;
};

// The reference's colours over a box, as the planes' lane pairs: channels 0
// and 1 in c01, channel 2 in c2; -1 in both where a colour is not a whole
// number in [0, 255]. Read in row order once per build, so that the
// segments, built one below the other, do not each fetch their rows from
// all over a frame larger than the caches.
struct ExactColours {
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<std::int32_t> c01, c2;
};

// Fills colours from the reference over the box [x0, x1) x [y0, y1).
void exact_colours(const Frame& reference, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                   ExactColours& colours, pool::ThreadPool* pool);

// Cells of one group of the window row.
inline constexpr std::int32_t kExactGroup = 16;

// Fills region from the target over the box [x0, x1) x [y0, y1); false when a
// value there is not a whole number in [0, 255] (the fast path is then off).
bool exact_region(const Frame& target, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  ExactRegion& region, pool::ThreadPool* pool);

// The window of r of radius R inside a W x H target for every pixel of the
// runs [begin, end).
bool window_inside(const SegmentRecord& r, const PixelRun* begin, const PixelRun* end, std::int32_t R,
                   std::int32_t W, std::int32_t H);

// r's profile of radius R, normalised ((2R + 1)² cells, row after row: the
// mean cost over the pixels, negated), into profile and the pixels that
// reached every cell into count; false, with nothing written, when a
// reference colour is not a whole number in [0, 255] or the segment has no
// pixels. The window must lie inside the region, the pixels inside colours.
bool exact_profile(const SegmentRecord& r, const PixelRun* begin, const PixelRun* end, const ExactColours& colours,
                   const ExactRegion& region, std::int32_t R, double* profile, std::int32_t& count);

// Tests: off forces the general kernel everywhere; base the kernel compiled
// for the base instruction set.
void use_exact_profiles(bool on);
bool exact_profiles_enabled();
void use_base_exact_kernel(bool base);

} // namespace segm

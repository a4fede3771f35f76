#pragma once
// One frame of a segment's sequence as the tracking needs it: which frame it
// is, its image held in the image cache (so the cache cannot drop it while
// the target frame lives) and a floating-point copy of that image on which
// the motion estimation works.

#include "mswin/timing.h"
#include "segm/segmentation.h"
#include "sv/track/image_cache.h"

#include <cstddef>
#include <string>

class SVSegment;

namespace pool {
class ThreadPool;
}

namespace SV {

class ConvertedFrames;

// Sizes the floating-point image like the 32-bit one (rows aligned to 4
// bytes, top-down) and copies each pixel's four bytes, in stored order, into
// four floats of the same values; the rows are shared out on the pool when
// there is one.
// Frames of this size and more are written past the caches (see
// img::convert_row).
inline constexpr std::size_t kStreamedFrameBytes = std::size_t(8) << 20;
void ConvertToFloatImage(segm::Frame& out, const ImageBuffer& in, pool::ThreadPool* pool = nullptr);

class TargetFrame {
public:
    // Frames of the segment's composition, read through the cache given (the
    // program's one by default).
    explicit TargetFrame(SVSegment* segment, Cache* cache = nullptr);
    TargetFrame(const TargetFrame&) = delete;
    TargetFrame& operator=(const TargetFrame&) = delete;
    ~TargetFrame() = default;

    // The frame at distance n from the key frame: forward (direction 1) or
    // backward (0); then Load.
    void SetOffset(int direction, int n);
    void SetFrame(int frame);
    // Reads the frame's image (timed as "image loading") and its
    // floating-point copy, taken over from the copies made ahead when one of
    // that image is there. A read error passes out; the frame index stays
    // and no image is held.
    void Load();
    // Load, timed in that tree instead (none: not timed).
    void Load(mswin::timing_tree* timing);
    // The frame that the next Load reads; the image held so far is let go
    // (its floating-point storage stays for the next copy).
    void Select(int frame);
    // The frame at distance n from the key frame in that direction.
    int FrameAt(int direction, int n) const;

    struct Position {
        int distance;
        int direction;  // 0 before the key frame, else 1 (the key frame itself is 1)
    };
    Position Offset() const;
    // The frame's file name.
    std::string Path() const;
    void Swap(TargetFrame& other) noexcept;
    mswin::timing_scope StartTiming(const std::string& name) const;

    SVSegment* Segment() const { return segment_; }
    int Frame() const { return frame_; }
    const ImageRef& Image() const { return image_; }
    segm::Frame& FloatImage() { return float_image_; }
    const segm::Frame& FloatImage() const { return float_image_; }
    // The pool that converts the frames loaded from now on (none: this
    // thread).
    void UsePool(pool::ThreadPool* pool) { pool_ = pool; }
    // Where the frames loaded from now on look for a copy made ahead, and
    // for storage to convert into when this frame has none (none: always
    // converted here).
    void UseConverted(ConvertedFrames* converted) { converted_ = converted; }

private:
    SVSegment* segment_;
    Cache* cache_;
    int frame_ = -1;
    ImageRef image_;
    segm::Frame float_image_;
    pool::ThreadPool* pool_ = nullptr;
    ConvertedFrames* converted_ = nullptr;
};

} // namespace SV

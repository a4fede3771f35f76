#pragma once
// The tracking step: for one target frame, the transformation that carries
// the segment from its key frame into that frame. It works relative to a
// reference frame (the key frame at first, later a frame already tracked):
// the prediction continues the motion of the last two frames, the motion
// estimation gives the segments transform, both are refined by optic flow,
// the better one is kept and composed with the reference frame's own
// transformation. KeyFrame holds the reference frame and everything prepared
// on it; a preparation serves every target until the reference changes.

#include "connect/affine.h"
#include "imglib/image.h"
#include "segm/estimate_motion.h"
#include "sv/track/target_frame.h"

#include <stdexcept>

class SVSegment;

namespace pool {
class ThreadPool;
}

namespace SV {

// The tracked region is lost: the mask moved to a reference frame is empty
// or covers the whole frame, or the optic flow cannot be set up on it.
class SingularMask : public std::exception {
public:
    explicit SingularMask(int frame_index) : frame(frame_index) {}
    const char* what() const noexcept override { return "Mask became singular"; }
    int frame;
};

class KeyFrame {
public:
    using Affine = types::affine;

    // The pool, when given, runs the estimation's parallel paths (results
    // bit-identical to the single-threaded ones).
    KeyFrame(SVSegment* segment, Cache* cache = nullptr, pool::ThreadPool* pool = nullptr);
    KeyFrame(const KeyFrame&) = delete;
    KeyFrame& operator=(const KeyFrame&) = delete;
    ~KeyFrame();

    // Where the reference frames loaded from now on look for a copy made
    // ahead (see TargetFrame::UseConverted).
    void UseConverted(ConvertedFrames* converted) { reference_.UseConverted(converted); }

    // The key frame becomes the reference (unless it is already).
    void StartAtKey();
    // The frame at offset r in that direction, already tracked, becomes the
    // reference.
    void MoveReference(int direction, int r);
    // The loaded target becomes the reference; the old reference ends in
    // the target object.
    void AdoptReference(TargetFrame& target);

    // Key frame to target frame.
    Affine Track(TargetFrame& target);

    // The stored transformation of the reference frame.
    Affine ReferenceTransform() const;
    // The stored transformation of the frame at offset n in that direction;
    // offset 0 is the key frame (the identity) in either direction.
    Affine TransformAt(int direction, int n) const;
    // The prediction for the target, relative to the reference frame.
    Affine Predict(const TargetFrame& target) const;

    const TargetFrame& Reference() const { return reference_; }
    const img::Bitmap& ReferenceMask() const { return mask_; }
    bool HasSegmentation() const { return motion_.HasSegmentation(); }

private:
    // With load, the reference frame is read while its mask is segmented.
    void PrepareReference(bool load);

    SVSegment* segment_;
    TargetFrame reference_;
    img::Bitmap mask_;
    segm::ReferenceMotion motion_;
};

} // namespace SV

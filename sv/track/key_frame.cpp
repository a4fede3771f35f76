#include "sv/track/key_frame.h"

#include "segm/log.h"
#include "segm/point_fit.h"
#include "sv/merge/mask_warp.h"
#include "sv/model/segment.h"
#include "sv/track/debug_output.h"

#include <ostream>
#include <string>

namespace SV {

KeyFrame::KeyFrame(SVSegment* segment, Cache* cache, pool::ThreadPool* pool)
    : segment_(segment), reference_(segment, cache), motion_(pool)
{
    reference_.UsePool(pool);
}

KeyFrame::~KeyFrame() = default;

void KeyFrame::StartAtKey()
{
    if (reference_.Frame() == segment_->GetKeyFrame() && !reference_.Image().Empty())
        return;
    reference_.Select(segment_->GetKeyFrame());
    PrepareReference(true);
}

void KeyFrame::MoveReference(int direction, int r)
{
    reference_.Select(reference_.FrameAt(direction, r));
    PrepareReference(true);
}

void KeyFrame::AdoptReference(TargetFrame& target)
{
    reference_.Swap(target);
    PrepareReference(false);
}

KeyFrame::Affine KeyFrame::TransformAt(int direction, int n) const
{
    const int key = segment_->GetKeyFrame();
    return segment_->GetTransformAt(direction == 1 ? key + n : key - n);
}

KeyFrame::Affine KeyFrame::ReferenceTransform() const { return segment_->GetTransformAt(reference_.Frame()); }

void KeyFrame::PrepareReference(bool load)
{
    mswin::timing_scope preparing = reference_.StartTiming("key frame preparing");
    const img::Bitmap& key_mask = segment_->GetMask();
    const segm::TrackingParams& params = segment_->GetParams();
    const bool at_key = reference_.Frame() == segment_->GetKeyFrame();
    // The mask needs only the reference's transformation, not its image.
    if (!at_key && !params.OriginalMaskInAllFrames) {
        mswin::timing_scope transforming = reference_.StartTiming("mask transforming");
        mask_.Resize(key_mask.width, key_mask.height, key_mask.alignment);
        merge::WarpMaskNearest(ReferenceTransform(), key_mask, mask_);
        const std::size_t count = mask_.CountSet();
        if (count == 0 || count == std::size_t(mask_.width) * mask_.height) {
            // A frame that cannot be read is reported before a lost region.
            if (load)
                reference_.Load();
            throw SingularMask(reference_.Frame());
        }
    } else {
        mask_ = key_mask;
    }
    mswin::timing_tree* const tree = &segment_->GetTimingTree();
    const bool prepared =
        load ? motion_.Prepare(
                   [&](mswin::timing_tree* timing) -> segm::Frame& {
                       reference_.Load(timing);
                       return reference_.FloatImage();
                   },
                   mask_, params, at_key, tree)
             : motion_.Prepare(reference_.FloatImage(), mask_, params, at_key, tree);
    if (!prepared)
        throw SingularMask(reference_.Frame());
}

KeyFrame::Affine KeyFrame::Predict(const TargetFrame& target) const
{
    const TargetFrame::Position at = target.Offset();
    if (at.distance <= 1)
        return Affine::identity();
    const Affine a = TransformAt(at.direction, at.distance - 1);
    const Affine b = TransformAt(at.direction, at.distance - 2);
    // The last frame-to-frame step repeated, relative to the reference.
    return a * InverseOrIdentity(b) * a * InverseOrIdentity(ReferenceTransform());
}

KeyFrame::Affine KeyFrame::Track(TargetFrame& target)
{
    std::ostream& log = segm::log_stream();
    const std::string rule(80, '-');
    log << "\n\n\n" << rule << "\nfrom " << reference_.Path() << " to " << target.Path() << "\n" << rule << std::endl;

    const TargetFrame::Position at = target.Offset();
    const segm::MotionResult r =
        motion_.Track(target.FloatImage(), Predict(target), at.distance, &segment_->GetTimingTree());
    WriteDiscrepancyRow(target, r.discrepancy, r.strange);
    return r.transform * ReferenceTransform();
}

} // namespace SV

#include "sv/track/target_frame.h"

#include "pool/thread_pool.h"
#include "sv/model/segment.h"
#include "sv/track/prefetcher.h"

namespace SV {

void ConvertToFloatImage(segm::Frame& out, const ImageBuffer& in, pool::ThreadPool* pool)
{
    out.SetTopDown(true);
    out.Resize(in.width, in.height, 4);
    // Every pixel is written, so storage kept from an earlier frame of the
    // same size serves as it is. A frame beyond the caches is streamed out:
    // the estimation reads it a frame later, from memory either way.
    const bool streaming = out.size >= kStreamedFrameBytes;
    const auto rows = [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y)
            img::convert_row(out.rows[y], in.rows[y], in.width, streaming);
    };
    if (pool)
        pool->ForRanges(in.height, 32, rows);
    else
        rows(0, in.height);
}

TargetFrame::TargetFrame(SVSegment* segment, Cache* cache) : segment_(segment), cache_(cache ? cache : &TheCache())
{
}

int TargetFrame::FrameAt(int direction, int n) const
{
    const int key = segment_->GetKeyFrame();
    return direction == 1 ? key + n : key - n;
}

void TargetFrame::SetOffset(int direction, int n) { SetFrame(FrameAt(direction, n)); }

void TargetFrame::SetFrame(int frame)
{
    Select(frame);
    Load();
}

void TargetFrame::Select(int frame)
{
    frame_ = frame;
    image_.Release();
}

void TargetFrame::Load() { Load(&segment_->GetTimingTree()); }

void TargetFrame::Load(mswin::timing_tree* timing)
{
    mswin::timing_scope scope(timing, "image loading");
    image_.Release();
    const std::string path = Path();
    image_.Load(*cache_, path, true);
    if (converted_ && converted_->Take(path, image_, float_image_))
        return;
    if (converted_ && float_image_.Empty()) {
        segm::Frame storage = converted_->Spare();
        float_image_.Swap(storage);
    }
    ConvertToFloatImage(float_image_, image_.Image(), pool_);
}

TargetFrame::Position TargetFrame::Offset() const
{
    const int key = segment_->GetKeyFrame();
    if (frame_ < key)
        return {key - frame_, 0};
    return {frame_ - key, 1};
}

std::string TargetFrame::Path() const { return segment_->GetFrameName(frame_); }

void TargetFrame::Swap(TargetFrame& other) noexcept
{
    std::swap(segment_, other.segment_);
    std::swap(cache_, other.cache_);
    std::swap(frame_, other.frame_);
    image_.Swap(other.image_);
    float_image_.Swap(other.float_image_);
    std::swap(pool_, other.pool_);
    std::swap(converted_, other.converted_);
}

mswin::timing_scope TargetFrame::StartTiming(const std::string& name) const
{
    return mswin::timing_scope(&segment_->GetTimingTree(), name);
}

} // namespace SV

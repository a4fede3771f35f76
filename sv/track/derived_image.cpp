#include "sv/track/derived_image.h"

#include "sv/merge/merge.h"

#include <functional>

namespace SV {

BadImageDim::BadImageDim(const std::string& file_name, std::uint32_t width, std::uint32_t height,
                         std::uint32_t expected_width, std::uint32_t expected_height)
    : xtd::exception("Bad size of image " + file_name + " - " + std::to_string(width) + "x" +
                     std::to_string(height) + ", expected - " + std::to_string(expected_width) + "x" +
                     std::to_string(expected_height))
{
}

MergeRequest::MergeRequest(const merge::MergeDetails& details, std::string underlay_frame,
                           std::shared_ptr<const img::Bitmap> mask, std::uint64_t mask_id,
                           std::uint64_t mask_revision)
    : details_(merge::MakeMergeDetails(details)), underlay_(std::move(underlay_frame)), mask_(std::move(mask)),
      mask_id_(mask_id), mask_revision_(mask_revision)
{
    Bind();
}

MergeRequest::MergeRequest(const MergeRequest& other)
    : details_(other.details_), underlay_(other.underlay_), mask_(other.mask_), mask_id_(other.mask_id_),
      mask_revision_(other.mask_revision_)
{
    Bind();
}

MergeRequest& MergeRequest::operator=(const MergeRequest& other)
{
    if (this != &other) {
        details_ = other.details_;
        underlay_ = other.underlay_;
        mask_ = other.mask_;
        mask_id_ = other.mask_id_;
        mask_revision_ = other.mask_revision_;
        Bind();
    }
    return *this;
}

void MergeRequest::Bind()
{
    details_.underlayFrame = &underlay_;
    details_.mask = mask_.get();
}

bool MergeRequest::operator==(const MergeRequest& o) const
{
    if (details_.underlayVisible && underlay_ != o.underlay_)
        return false;
    if (details_.maskVisible && (mask_id_ != o.mask_id_ || mask_revision_ != o.mask_revision_))
        return false;
    // The names and the mask are compared above by value; the details'
    // equality then looks at everything else.
    merge::MergeDetails a = details_, b = o.details_;
    a.underlayFrame = b.underlayFrame = nullptr;
    a.mask = b.mask = nullptr;
    return a == b;
}

std::unique_ptr<DerivedRequest> MergeRequest::Clone() const { return std::make_unique<MergeRequest>(*this); }

bool MergeRequest::Equals(const DerivedRequest& other) const
{
    const auto* o = dynamic_cast<const MergeRequest*>(&other);
    return o != nullptr && *this == *o;
}

std::size_t MergeRequest::Hash() const
{
    // Only fields that equal requests always share.
    std::size_t h = std::hash<std::uint64_t>()(std::uint64_t(details_.width) << 32 | details_.height);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::size_t(details_.underlayVisible) | std::size_t(details_.overlayVisible) << 1 |
        std::size_t(details_.maskVisible) << 2);
    if (details_.underlayVisible)
        mix(std::hash<std::string>()(underlay_));
    if (details_.overlayVisible)
        mix(std::hash<std::string>()(details_.overlayFrame));
    if (details_.maskVisible) {
        mix(std::hash<std::uint64_t>()(mask_id_));
        mix(std::hash<std::uint64_t>()(mask_revision_));
    }
    return h;
}

std::string MergeRequest::TrivialSource() const
{
    return merge::IsTrivialMerge(details_, details_.underlayAffine) ? underlay_ : std::string();
}

bool MergeRequest::ShowsMask(std::uint64_t mask_id) const { return details_.maskVisible && mask_id_ == mask_id; }

bool MergeRequest::Build(Cache& cache, const std::atomic<bool>* cancel, ImageBuffer& output) const
{
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    ImageRef underlay, overlay;
    if (details_.underlayVisible) {
        underlay.Load(cache, underlay_, false);
        if (cancelled())
            return false;
        if (underlay->width != details_.width || underlay->height != details_.height)
            throw BadImageDim(underlay_, underlay->width, underlay->height, details_.width, details_.height);
    }
    if (details_.overlayVisible) {
        overlay.Load(cache, details_.overlayFrame, false);
        if (cancelled())
            return false;
    }
    output.Resize(details_.width, details_.height, 4);
    const merge::MergeSources sources =
        merge::MakeMergeSources(details_, output, underlay ? &underlay.Image() : nullptr,
                                overlay ? &overlay.Image() : nullptr, mask_.get());
    merge::Merge(sources, details_);
    return true;
}

} // namespace SV

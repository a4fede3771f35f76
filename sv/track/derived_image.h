#pragma once
// Merged frames as derived images of the image cache: the request of one
// merged frame as a cache key, and its composition from the cached source
// frames.
//
// The key holds values only: the underlay frame's file name, the overlay's
// file name, and the id and revision of the mask, so an edited mask (a new
// revision) or a replaced frame list (new names) never finds the picture of
// the old one. The mask's pixels travel with the request as a shared,
// never-changed snapshot, so a worker composing the frame never reads a
// mask the main thread is editing.

#include "mswin/exception.h"
#include "sv/merge/merge_details.h"
#include "sv/track/image_cache.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace SV {

// An underlay frame whose size differs from the merged frame's.
class BadImageDim : public xtd::exception {
public:
    // "Bad size of image <file> - <w>x<h>, expected - <ew>x<eh>"
    BadImageDim(const std::string& file_name, std::uint32_t width, std::uint32_t height, std::uint32_t expected_width,
                std::uint32_t expected_height);
};

class MergeRequest : public DerivedRequest {
public:
    MergeRequest() { Bind(); }
    // The details' underlayFrame and mask pointers are not used: the
    // underlay frame is named here, and the mask given as a snapshot with
    // the id and revision that tell it apart. The details are made sound
    // (merge::MakeMergeDetails), which may throw.
    MergeRequest(const merge::MergeDetails& details, std::string underlay_frame,
                 std::shared_ptr<const img::Bitmap> mask = {}, std::uint64_t mask_id = 0,
                 std::uint64_t mask_revision = 0);
    MergeRequest(const MergeRequest& other);
    MergeRequest& operator=(const MergeRequest& other);
    ~MergeRequest() override = default;

    // With underlayFrame and mask pointing into this request.
    const merge::MergeDetails& Details() const { return details_; }
    const std::string& UnderlayFrame() const { return underlay_; }
    std::uint64_t MaskId() const { return mask_id_; }
    std::uint64_t MaskRevision() const { return mask_revision_; }

    // The cache's equality: the fields of hidden layers never count.
    bool operator==(const MergeRequest& other) const;

    std::unique_ptr<DerivedRequest> Clone() const override;
    bool Equals(const DerivedRequest& other) const override;
    std::size_t Hash() const override;
    // The underlay frame of a request that shows it alone and unmoved.
    std::string TrivialSource() const override;
    bool ShowsMask(std::uint64_t mask_id) const override;
    // Loads the visible sources (at the back of the cache's order), checks
    // the underlay's size (BadImageDim) and composes the frame. False when
    // the cancel flag is found set after a source was loaded.
    bool Build(Cache& cache, const std::atomic<bool>* cancel, ImageBuffer& output) const override;

private:
    void Bind();

    merge::MergeDetails details_;
    std::string underlay_;
    std::shared_ptr<const img::Bitmap> mask_;
    std::uint64_t mask_id_ = 0;
    std::uint64_t mask_revision_ = 0;
};

} // namespace SV

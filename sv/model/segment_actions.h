#pragma once
// The undoable changes of the segment list and of one segment's data. Each
// is handed to the composition's ExecuteAction; a Do that returns false
// leaves no undo step. Segment-list edits run inside an ActiveSegmentGuard,
// so the active segment stays active wherever it moved.
//
// A segment that is queued or being tracked is never changed under the
// processing thread: deleting or un-creating it stops its tracking and waits
// first; changing its parameters, mask or data is refused (Do returns
// false), and undoing such a change stops its tracking first.

#include <string>
#include <vector>

#include "imglib/image.h"
#include "segm/tracking_params.h"
#include "sv/model/action_queue.h"
#include "sv/model/segment_data.h"

class SVComp;
class SVSegment;

class CreateSegmentAction : public Action {
public:
    // The new segment is built now, its mask from what the preview shows at
    // the display frame, carried to the key frame.
    CreateSegmentAction(SVComp* composition, int key_frame, bool copy_from_active);
    ~CreateSegmentAction() override;
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Create Segment"; }
    // The segment this action creates (owned by the action while it is not
    // in the list).
    SVSegment* GetSegment() const { return segment_; }

private:
    SVComp* comp_;
    SVSegment* segment_ = nullptr;
    bool owned_ = true;
};

// Deletes the active segment.
class DeleteSegmentAction : public Action {
public:
    explicit DeleteSegmentAction(SVComp* composition);
    ~DeleteSegmentAction() override;
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Clear"; }

private:
    SVComp* comp_;
    int index_ = -1;
    SVSegment* segment_ = nullptr; // owned while removed
    bool was_active_ = false;
};

// Moves the active segment to a position of the list.
class MoveSegmentAction : public Action {
public:
    MoveSegmentAction(SVComp* composition, int target);
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Move Segment"; }

private:
    bool valid() const;

    SVComp* comp_;
    int to_;
    int from_ = -1;
};

class SelectAction : public Action {
public:
    // That segment, unless it is the active one.
    SelectAction(SVComp* composition, int index);
    // Every segment but the active one.
    explicit SelectAction(SVComp* composition);
    // The listed segments, leaving out the active one and invalid indices.
    SelectAction(SVComp* composition, const std::vector<int>& indices);
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Select"; }

private:
    void set(bool selected);

    SVComp* comp_;
    std::vector<int> indices_;
};

class DeselectAction : public Action {
public:
    // That segment, when it is the active one.
    DeselectAction(SVComp* composition, int index);
    // The active segment, if any.
    explicit DeselectAction(SVComp* composition);
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Deselect"; }

private:
    void set(bool selected);

    SVComp* comp_;
    std::vector<int> indices_;
};

// Drops the transformations outside the segment's time span.
class SegmentTrimAction : public Action {
public:
    explicit SegmentTrimAction(SVSegment* segment) : segment_(segment) {}
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Trim Data"; }

private:
    SVSegment* segment_;
    SVSegmentDataPtr old_data_;
};

// A change that discards the computed transformations: the segment gets a
// fresh data object, and undo brings the old one back.
class SegmentDataAction : public Action {
public:
    bool Do() override;
    void Undo() override;

protected:
    explicit SegmentDataAction(SVSegment* segment) : segment_(segment) {}
    virtual bool Apply() = 0;
    virtual void Revert() = 0;

    SVSegment* segment_;
    SVSegmentDataPtr old_data_;
    SVSegmentDataPtr new_data_;
};

class SegmentParamsAction : public SegmentDataAction {
public:
    SegmentParamsAction(SVSegment* segment, const segm::TrackingParams& params)
        : SegmentDataAction(segment), new_params_(params) {}
    std::string GetName() const override { return "Change Parameters"; }

protected:
    bool Apply() override;
    void Revert() override;

private:
    segm::TrackingParams old_params_;
    segm::TrackingParams new_params_;
};

class SegmentMaskAction : public SegmentDataAction {
public:
    SegmentMaskAction(SVSegment* segment, const img::Bitmap& mask) : SegmentDataAction(segment), new_mask_(mask) {}
    std::string GetName() const override { return "Change Mask"; }

protected:
    bool Apply() override;
    void Revert() override;

private:
    img::Bitmap new_mask_;
    img::Bitmap old_mask_;
};

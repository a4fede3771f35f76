#pragma once
// The SV::Segment face of one segment: what the time line's segment bar and
// the user interface see and edit, and the segment's sheet for the property
// editor. Its edits are undo steps of the composition's queue; it holds the
// one listener and turns the segment's change events into its calls.

#include <string>

#include "sv/model/model_interfaces.h"
#include "sv/model/property.h"
#include "sv/model/services.h"

class SVSegment;
class SVComp;

class SVSegmentInterface : public SV::Segment, public Editable<SVSegmentInterface>, private SV::EventSink {
public:
    // Part of its segment; takes the segment's change events.
    explicit SVSegmentInterface(SVSegment* owner);
    ~SVSegmentInterface() override;
    SVSegmentInterface(const SVSegmentInterface&) = delete;
    SVSegmentInterface& operator=(const SVSegmentInterface&) = delete;

    SVSegment* GetOwner() const { return owner_; }

    bool IsActive() const override;
    bool IsCurrent() const override { return IsActive(); }
    int GetKeyFrame() const override;
    void GetTimeSpan(My::Span& span) const override;
    void SetTimeSpan(int first, int last) override;
    void GetDataSpan(My::Span& span) const override;
    bool IsQueued() const override;
    bool Process() override;
    void StopProcessingAndWait() override;
    bool IsEdited() const override;
    void EditMask() override;
    void EndEditMask() override;
    const segm::TrackingParams& GetParams() const override;
    void SetParams(const segm::TrackingParams& params) override;
    const img::Bitmap& GetMask() const override;
    void SetMask(const img::Bitmap& mask) override;
    void SetEventListener(EventListener* listener) override { listener_ = listener; }
    void TrimData() override;
    using SV::Segment::GetDataSpan;
    using SV::Segment::GetTimeSpan;

    // The time range in the time line's numbers (start frame added), for
    // the property editor.
    My::Span GetShownTimeSpan() const;
    void SetShownTimeSpan(My::Span span);

    std::string GetCaption() const override { return "Segment"; }
    static void BuildProperties(PropertyMap& map);

private:
    void Raise(int event) override;

    SVSegment* owner_;
    EventListener* listener_ = nullptr;
};

// Hands the action to the composition's undo queue; without a composition
// the change is made and not kept for undo.
bool ExecuteModelAction(SVComp* composition, Action* action);

// "Time range" through the interface: the segment's clamping SetTimeSpan,
// so a range clamped to the current one is no undo step.
class SegmentTimeSpanAction : public ChangeValueAction<My::Span> {
public:
    SegmentTimeSpanAction(SVSegment* segment, My::Span span, std::string name);

protected:
    My::Span Get() const override;
    void Set(My::Span span) override;

private:
    SVSegment* segment_;
};

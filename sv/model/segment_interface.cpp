/*
 * Passes calls from the user interface to the owning segment and passes the segment's events back
 * to the one listener. Queries go straight through, while changes of time span, parameters, mask
 * and data are wrapped in actions and run by ExecuteModelAction, so they can be undone when the
 * segment has a composition. Processing and mask editing act on the segment directly and leave no
 * undo step here.
 */
#include "sv/model/segment_interface.h"

#include <memory>

#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "sv/model/segment_actions.h"
#include "sv/model/segment_props.h"

bool ExecuteModelAction(SVComp* composition, Action* action)
{
    if (composition)
        return composition->ExecuteAction(action);
    // Takes ownership, so the action is freed after its one Do, even if that throws.
    std::unique_ptr<Action> owned(action);
    return owned->Do();
}

SVSegmentInterface::SVSegmentInterface(SVSegment* owner) : owner_(owner)
{
    // The owner is still being constructed here. Its sink pointer is declared before this member
    // and so already initialized; otherwise its null initializer would wipe out this registration.
    owner_->SetEventSink(this);
}

SVSegmentInterface::~SVSegmentInterface()
{
    // Members are destroyed in reverse order, so the owner's sink pointer still exists, and events
    // raised later in its destruction find no sink.
    owner_->SetEventSink(nullptr);
}

void SVSegmentInterface::Raise(int event)
{
    // Events without a listener are dropped, not kept for one that is set later.
    if (!listener_)
        return;
    switch (event) {
    case SVSegment::TimeSpanChanged: listener_->OnTimeSpanChanged(); break;
    case SVSegment::DataSpanChanged: listener_->OnDataChanged(); break;
    case SVSegment::StateChanged: listener_->OnStateChanged(); break;
    case 3: listener_->OnOtherChange(); break;
    case 4: listener_->OnOtherChange2(); break;
    default: break;
    }
}

bool SVSegmentInterface::IsActive() const
{
    return owner_->IsActive();
}

int SVSegmentInterface::GetKeyFrame() const
{
    return owner_->GetKeyFrame();
}

void SVSegmentInterface::GetTimeSpan(My::Span& span) const
{
    span = owner_->GetTimeSpan();
}

void SVSegmentInterface::SetTimeSpan(int first, int last)
{
    ExecuteModelAction(owner_->GetComposition(), new SegmentTimeSpanAction(owner_, My::Span(first, last), "Adjust Segment"));
}

void SVSegmentInterface::GetDataSpan(My::Span& span) const
{
    span = owner_->GetDataSpan();
}

bool SVSegmentInterface::IsQueued() const
{
    return owner_->IsQueued();
}

bool SVSegmentInterface::Process()
{
    return owner_->Process();
}

void SVSegmentInterface::StopProcessingAndWait()
{
    owner_->StopProcessingAndWait();
}

bool SVSegmentInterface::IsEdited() const
{
    return owner_->IsEdited();
}

void SVSegmentInterface::EditMask()
{
    // The processing thread reads the mask of a queued segment, so the request is ignored until
    // the segment is idle.
    if (!owner_->IsQueued())
        owner_->EditMask();
}

void SVSegmentInterface::EndEditMask()
{
    if (owner_->IsEdited())
        owner_->EndEditMask();
}

const segm::TrackingParams& SVSegmentInterface::GetParams() const
{
    return owner_->GetParams();
}

void SVSegmentInterface::SetParams(const segm::TrackingParams& params)
{
    // The action also discards the computed transformations, and it changes nothing while the
    // segment is queued.
    ExecuteModelAction(owner_->GetComposition(), new SegmentParamsAction(owner_, params));
}

const img::Bitmap& SVSegmentInterface::GetMask() const
{
    return owner_->GetMask();
}

void SVSegmentInterface::SetMask(const img::Bitmap& mask)
{
    ExecuteModelAction(owner_->GetComposition(), new SegmentMaskAction(owner_, mask));
}

void SVSegmentInterface::TrimData()
{
    ExecuteModelAction(owner_->GetComposition(), new SegmentTrimAction(owner_));
}

static long long start_frame_of(const SVSegment* segment)
{
    const SVComp* comp = segment->GetComposition();
    // A segment without a composition has no offset, so shown and stored frame numbers are the
    // same.
    return comp ? comp->GetStartFrame() : 0;
}

My::Span SVSegmentInterface::GetShownTimeSpan() const
{
    // With start frame 100 a stored span [5, 16) is shown as [105, 116).
    return ShiftSpan(owner_->GetTimeSpan(), start_frame_of(owner_));
}

void SVSegmentInterface::SetShownTimeSpan(My::Span span)
{
    // The opposite shift, back to frames counted from 0; the edit then goes through SetTimeSpan
    // and becomes an undo step.
    const My::Span stored = ShiftSpan(span, -start_frame_of(owner_));
    SetTimeSpan(stored.first, stored.last);
}

void SVSegmentInterface::BuildProperties(PropertyMap& map)
{
    BuildSegmentProperties(map);
}

// --- the time range action -----------------------------------------------------------------------

SegmentTimeSpanAction::SegmentTimeSpanAction(SVSegment* segment, My::Span span, std::string name)
    : ChangeValueAction<My::Span>(span, std::move(name)), segment_(segment)
{
}

My::Span SegmentTimeSpanAction::Get() const
{
    // Reads what the segment kept after clamping, which may differ from the span that was asked
    // for.
    return segment_->GetTimeSpan();
}

void SegmentTimeSpanAction::Set(My::Span span)
{
    segment_->SetTimeSpan(span.first, span.last);
}

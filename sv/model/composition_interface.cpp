#include "sv/model/composition_interface.h"

#include "sv/model/composition.h"
#include "sv/model/composition_props.h"
#include "sv/model/overlay_interface.h"
#include "sv/model/segment_actions.h"
#include "sv/model/segment_interface.h"

SVCompInterface::SVCompInterface(SVComp* owner) : owner_(owner)
{
    owner_->SetEventSink(this);
}

SVCompInterface::~SVCompInterface()
{
    owner_->SetEventSink(nullptr);
}

void SVCompInterface::Raise(int event)
{
    if (!listener_)
        return;
    switch (event) {
    case SVComp::Loaded: listener_->OnOpen(); break;
    case SVComp::Closed: listener_->OnClose(); break;
    case SVComp::StartFrameChanged: listener_->OnStartFrameChanged(); break;
    case SVComp::WorkAreaChanged: listener_->OnWorkAreaChanged(); break;
    case SVComp::CurrentFrameChanged: listener_->OnCurrentFrameChanged(); break;
    case SVComp::DisplayFrameChanged: listener_->OnDisplayedFrameChanged(); break;
    case SVComp::SegmentsChanged: listener_->OnSegmentsChanged(); break;
    case SVComp::ActiveSegmentChanged: listener_->OnActiveSegmentChanged(); break;
    case 8: listener_->OnOtherChange(); break;
    default: break;
    }
}

int SVCompInterface::GetStartFrame() const
{
    return owner_->GetStartFrame();
}

void SVCompInterface::SetStartFrame(int start)
{
    owner_->ExecuteAction(new StartFrameAction(owner_, start, "Change Start Frame"));
}

int SVCompInterface::GetFrameCount() const
{
    return owner_->GetFrameCount();
}

void SVCompInterface::GetWorkArea(My::Span& area) const
{
    area = owner_->GetWorkArea();
}

void SVCompInterface::SetWorkArea(int first, int last)
{
    owner_->ExecuteAction(new WorkAreaAction(owner_, My::Span(first, last), "Change Work Area"));
}

int SVCompInterface::GetCurrentFrame() const
{
    return owner_->GetCurrentFrame();
}

void SVCompInterface::SetCurrentFrame(int frame)
{
    owner_->SetCurrentFrame(frame);
}

int SVCompInterface::GetDisplayFrame() const
{
    return owner_->GetDisplayFrame();
}

void SVCompInterface::SetDisplayFrame(int frame)
{
    owner_->SetDisplayFrame(frame, true);
}

int SVCompInterface::GetSegmentCount() const
{
    return owner_->GetSegmentCount();
}

SV::Segment* SVCompInterface::GetSegment(int index)
{
    SVSegment* segment = owner_->GetSegment(index);
    return segment ? &segment->GetInterface() : nullptr;
}

int SVCompInterface::GetActiveSegment() const
{
    return owner_->GetActiveSegment();
}

void SVCompInterface::SetActiveSegment(int index)
{
    owner_->SetActiveSegment(index);
}

SV::Overlay* SVCompInterface::GetOverlay()
{
    return &owner_->GetOverlay().GetInterface();
}

bool SVCompInterface::IsOverlaySelected() const
{
    return owner_->IsOverlaySelected();
}

void SVCompInterface::SelectOverlay(bool selected)
{
    owner_->SelectOverlay(selected);
}

void SVCompInterface::SelectSegment(int index)
{
    owner_->ExecuteAction(new SelectAction(owner_, index));
}

void SVCompInterface::SelectSegments(const std::vector<int>& indices)
{
    owner_->ExecuteAction(new SelectAction(owner_, indices));
}

void SVCompInterface::DeselectSegment(int index)
{
    owner_->ExecuteAction(new DeselectAction(owner_, index));
}

void SVCompInterface::SelectAllSegments()
{
    owner_->ExecuteAction(new SelectAction(owner_));
}

void SVCompInterface::DeselectAllSegments()
{
    owner_->ExecuteAction(new DeselectAction(owner_));
}

void SVCompInterface::CreateSegment(int key_frame, bool copy)
{
    owner_->ExecuteAction(new CreateSegmentAction(owner_, key_frame, copy));
}

void SVCompInterface::DeleteActiveSegment()
{
    owner_->ExecuteAction(new DeleteSegmentAction(owner_));
}

void SVCompInterface::MoveActiveSegment(int position)
{
    owner_->ExecuteAction(new MoveSegmentAction(owner_, position));
}

unsigned SVCompInterface::GetFramerate() const
{
    return owner_->GetFramerate();
}

void SVCompInterface::SetFramerate(unsigned framerate)
{
    owner_->ExecuteAction(new FramerateAction(owner_, framerate, "Change Framerate"));
}

const PixelAspectRatio& SVCompInterface::GetPixelAspectRatio() const
{
    return owner_->GetPixelAspectRatio();
}

void SVCompInterface::SetPixelAspectRatio(const PixelAspectRatio& ratio)
{
    owner_->ExecuteAction(new PixelAspectAction(owner_, ratio, "Change Pixel Aspect Ratio"));
}

float SVCompInterface::GetExportInaccuracy() const
{
    return owner_->GetExportInaccuracy();
}

void SVCompInterface::SetExportInaccuracy(float inaccuracy)
{
    owner_->ExecuteAction(new ExportInaccuracyAction(owner_, inaccuracy, "Change Export Inaccuracy"));
}

TaskType SVCompInterface::GetTaskType() const
{
    return owner_->GetTask();
}

void SVCompInterface::SetTaskType(TaskType task)
{
    owner_->ExecuteAction(new TaskTypeAction(owner_, task, "Change Task"));
}

ExportModel SVCompInterface::GetExportModel() const
{
    return owner_->GetExportModel();
}

void SVCompInterface::SetExportModel(ExportModel model)
{
    owner_->ExecuteAction(new ExportModelAction(owner_, model, "Change Export Model"));
}

My::Span SVCompInterface::GetShownWorkArea() const
{
    return ShiftSpan(GetWorkArea(), GetStartFrame());
}

void SVCompInterface::SetShownWorkArea(My::Span area)
{
    const My::Span stored = ShiftSpan(area, -static_cast<long long>(GetStartFrame()));
    SetWorkArea(stored.first, stored.last);
}

EditableObject* SVCompInterface::EditableFor(const SV::PropertyTarget& target)
{
    switch (target.kind) {
    case SV::PropertyTarget::Composition: return this;
    case SV::PropertyTarget::Segment: return target.segment ? &target.segment->GetInterface() : nullptr;
    case SV::PropertyTarget::Overlay: return &owner_->GetOverlay().GetInterface();
    default: return nullptr;
    }
}

void SVCompInterface::BuildProperties(PropertyMap& map)
{
    BuildCompositionProperties(map);
}

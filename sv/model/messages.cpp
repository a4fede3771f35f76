/*
 * Carries out messages on the main thread: opening files, reporting segment progress, showing the
 * busy state and notices. Each Execute looks up its target afresh, the composition or a segment by
 * id, and returns quietly when that or a service it needs is absent. Segment messages update the
 * model before the preview.
 */
#include "sv/model/messages.h"

#include "mswin/path.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

namespace {

SV::Shell* app_shell()
{
    SVComp* comp = GetComposition();
    return comp ? comp->Services().shell : nullptr;
}

} // namespace

void FileOpenMessage::Execute()
{
    SV::Shell* shell = app_shell();
    if (!shell)
        return;
    if (mswin::has_extension(file_, ".svp"))
        shell->OpenProjectCommand(file_);
    else
        shell->OpenSequenceCommand(file_);
}

// Only the id is kept, so the segment may be deleted before Execute runs; a null segment is stored
// as id 0.
SegmentStatusMessage::SegmentStatusMessage(const SVSegment* segment, int status)
    : segment_(segment ? segment->GetId() : 0), status_(status)
{
}

void SegmentStatusMessage::Execute()
{
    SVSegment* seg = SVSegment::Find(segment_);
    if (!seg)
        return;
    seg->SetQueued(status_);
    if (status_ != 0)
        return;
    SVComp* comp = seg->GetComposition();
    if (!comp)
        return;
    SV::PreviewView* view = comp->Services().view;
    if (!view)
        return;
    view->SetTrackedSegment(nullptr);
    // Tracking progress moves only the display frame, so when nothing is queued any more the
    // current frame catches up with it. The new status is stored above, before AnyQueued is asked.
    if (view->GetPlayMode() == SV::PreviewView::follow_tracking && !comp->AnyQueued())
        comp->SetCurrentFrame(comp->GetDisplayFrame());
}

SegmentDataSpanMessage::SegmentDataSpanMessage(const SVSegment* segment, int first, int last, int frame)
    : segment_(segment ? segment->GetId() : 0), first_(first), last_(last), frame_(frame)
{
}

void SegmentDataSpanMessage::Execute()
{
    SVSegment* seg = SVSegment::Find(segment_);
    if (!seg)
        return;
    seg->SetDataSpan(first_, last_);
    SVComp* comp = seg->GetComposition();
    if (!comp)
        return;
    comp->GetUndoQueue().Touch();
    SV::PreviewView* view = comp->Services().view;
    if (!view)
        return;
    view->SetTrackedSegment(seg);
    if (view->GetPlayMode() == SV::PreviewView::follow_tracking) {
        // A frame the view is too busy to show is skipped.
        if (view->IsIdle())
            comp->SetDisplayFrame(frame_, false);
    } else {
        // The displayed frame stays, but the new data may change its picture.
        view->Redraw();
    }
}

void ChangeCursorMessage::Execute()
{
    if (SV::Shell* shell = app_shell())
        shell->SetBusy(busy_);
}

void AsyncMessageBox::Execute()
{
    if (SV::Shell* shell = app_shell())
        shell->ShowMessage(text_, SV::MessageIcon::Information, SV::MessageButtons::Ok);
}

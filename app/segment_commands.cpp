// The Segment menu's commands of creation, activation and processing: new
// segments keyed on the current frame, moving the active mark up and down
// the list, queueing segments for the processing thread and taking them out
// again, and trimming what was calculated outside a segment's time span.
//
// Queueing is the segment's own operation (it refuses a segment that is
// fully calculated, already queued, or whose key mask is blank or full, the
// last with "Segment mask is empty."). The preview switches to following
// the tracking only when a segment was really queued: following with
// nothing to follow would only end mask editing and stop playback. Neither
// Cancel waits for the processing thread; the thread reports the end of its
// job through its messages.

#include "app/sorvane.h"

#include "sv/model/composition.h"
#include "sv/model/segment.h"

namespace SV {

namespace {

bool fullyCalculated(const SVSegment& s) {
    const My::Span span = s.GetTimeSpan(), data = s.GetDataSpan();
    return data.first <= span.first && data.last >= span.last;
}

bool canTrim(const SVSegment& s) {
    const My::Span span = s.GetTimeSpan(), data = s.GetDataSpan();
    return data.first < span.first || data.last > span.last;
}

bool canProcess(const SVSegment* s) { return s && !fullyCalculated(*s) && !s->IsQueued(); }

}  // namespace

void Sorvane::registerSegmentCommands() {
    ui::CommandMap& map = commands();
    auto loaded = [this] { return m_composition && !m_composition->IsEmpty(); };
    auto active = [this] { return m_composition ? m_composition->GetActive() : nullptr; };

    map.on(cmd::NewSegment, [this] { OnNewSegment(false); });
    map.onUpdate(cmd::NewSegment, [loaded](ui::CmdUI& c) { c.enable(loaded()); });
    map.on(cmd::NewFromActive, [this] { OnNewSegment(true); });
    map.onUpdate(cmd::NewFromActive, [loaded, active](ui::CmdUI& c) { c.enable(loaded() && active()); });

    map.on(cmd::ActivateBelow, [this] { OnActivateNext(+1); });
    map.onUpdate(cmd::ActivateBelow, [this](ui::CmdUI& c) {
        const int n = m_composition ? m_composition->GetSegmentCount() : 0;
        const int a = m_composition ? m_composition->GetActiveSegment() : -1;
        c.enable(a < 0 ? n > 0 : a + 1 < n);
    });
    map.on(cmd::ActivateAbove, [this] { OnActivateNext(-1); });
    map.onUpdate(cmd::ActivateAbove, [this](ui::CmdUI& c) {
        const int n = m_composition ? m_composition->GetSegmentCount() : 0;
        const int a = m_composition ? m_composition->GetActiveSegment() : -1;
        c.enable(a < 0 ? n > 0 : a >= 1);
    });

    map.on(cmd::Process, [this] { OnProcess(); });
    map.onUpdate(cmd::Process, [active](ui::CmdUI& c) { c.enable(canProcess(active())); });
    map.on(cmd::CancelProcess, [this] { OnCancelProcess(); });
    map.onUpdate(cmd::CancelProcess, [active](ui::CmdUI& c) {
        const SVSegment* s = active();
        c.enable(s && s->IsQueued());
    });
    map.on(cmd::ProcessAll, [this] { OnProcessAll(); });
    map.onUpdate(cmd::ProcessAll, [this](ui::CmdUI& c) {
        bool any = false;
        if (m_composition)
            for (const SVSegment* s : m_composition->GetSegments()) any = any || canProcess(s);
        c.enable(any);
    });
    map.on(cmd::CancelAll, [this] { OnCancelAll(); });
    map.onUpdate(cmd::CancelAll, [this](ui::CmdUI& c) { c.enable(m_composition && m_composition->AnyQueued()); });
    map.on(cmd::Trim, [this] {
        if (SVSegment* s = m_composition ? m_composition->GetActive() : nullptr) s->GetInterface().TrimData();
    });
    map.onUpdate(cmd::Trim, [active](ui::CmdUI& c) {
        const SVSegment* s = active();
        c.enable(s && !s->IsQueued() && canTrim(*s));
    });
}

void Sorvane::OnNewSegment(bool copyActive) {
    if (!m_composition || m_composition->IsEmpty()) return;
    if (copyActive && !m_composition->GetActive()) return;
    m_composition->GetInterface().CreateSegment(m_composition->GetCurrentFrame(), copyActive);
}

void Sorvane::OnActivateNext(int step) {
    if (!m_composition) return;
    const int n = m_composition->GetSegmentCount();
    const int a = m_composition->GetActiveSegment();
    int next = a < 0 ? (step > 0 ? 0 : n - 1) : a + step;
    if (n == 0 || next < 0 || next >= n) return;
    m_composition->GetInterface().SetActiveSegment(next);
}

void Sorvane::followIfAsked(bool queued) {
    PreviewView* view = m_frame ? m_frame->View() : nullptr;
    if (queued && view && view->GetAutoFollow()) view->SetPlayMode(PreviewView::follow_tracking);
}

void Sorvane::OnProcess() {
    SVSegment* s = m_composition ? m_composition->GetActive() : nullptr;
    if (!s) return;
    followIfAsked(s->Process());
}

void Sorvane::OnProcessAll() {
    if (!m_composition) return;
    bool queued = false;
    // A copy: queueing may end mask editing, which notifies the list's views.
    const std::vector<SVSegment*> segments = m_composition->GetSegments();
    for (SVSegment* s : segments)
        if (s->Process()) queued = true;
    followIfAsked(queued);
}

void Sorvane::OnCancelProcess() {
    if (SVSegment* s = m_composition ? m_composition->GetActive() : nullptr) s->StopProcessing();
}

void Sorvane::OnCancelAll() {
    if (m_processor) m_processor->StopAll();
}

}  // namespace SV

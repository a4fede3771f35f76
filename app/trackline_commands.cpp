// The Trackline menu: the time line's zoom, the work area's ends and the active
// segment's ends at the current frame. The zoom commands act on the control in
// the bottom bar; the others are the composition's and the segment's undoable
// changes ("Change Work Area", "Adjust Segment"). Each runs only while its update
// handler enables it, and the rules never let a command empty, invert or keep a
// range: an end moves only where the range stays non-empty and changes, and a
// segment's range always keeps its key frame.

#include "app/sorvane.h"

#include "platform/ui/command.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "trackline/trackline.h"

namespace SV {

namespace {

bool hasFrames(const SVComp* comp) { return comp && !comp->IsEmpty(); }

bool canBeginWorkArea(const SVComp* comp) {
    if (!hasFrames(comp)) return false;
    const int current = comp->GetCurrentFrame();
    const My::Span area = comp->GetWorkArea();
    return current != area.first && current < area.last;
}

bool canEndWorkArea(const SVComp* comp) {
    if (!hasFrames(comp)) return false;
    const int current = comp->GetCurrentFrame();
    const My::Span area = comp->GetWorkArea();
    return current != area.last - 1 && current >= area.first;
}

// The active segment, when there is one (and frames).
SVSegment* activeSegment(const SVComp* comp) { return hasFrames(comp) ? comp->GetActive() : nullptr; }

bool canSetSegmentBack(const SVComp* comp) {
    const SVSegment* s = activeSegment(comp);
    if (!s) return false;
    const int current = comp->GetCurrentFrame();
    return current != s->GetTimeSpan().first && current <= s->GetKeyFrame();
}

bool canSetSegmentFront(const SVComp* comp) {
    const SVSegment* s = activeSegment(comp);
    if (!s) return false;
    const int current = comp->GetCurrentFrame();
    return current != s->GetTimeSpan().last - 1 && current >= s->GetKeyFrame();
}

}  // namespace

void Sorvane::registerTracklineCommands() {
    ui::CommandMap& map = commands();
    auto timeLine = [this]() -> Trackline* {
        AppFrame* frame = GetMainFrame();
        return frame && hasFrames(GetComposition()) ? frame->TimeLine() : nullptr;
    };

    // A zoom command runs while the time line is not yet at its limit that way.
    auto zoomCommand = [&map, timeLine](std::uint32_t id, void (Trackline::*zoom)(), bool (Trackline::*atLimit)()) {
        map.on(id, [timeLine, zoom] {
            if (Trackline* t = timeLine()) (t->*zoom)();
        });
        map.onUpdate(id, [timeLine, atLimit](ui::CmdUI& c) {
            Trackline* t = timeLine();
            c.enable(t && !(t->*atLimit)());
        });
    };
    zoomCommand(cmd::TracklineZoomIn, &Trackline::ZoomIn, &Trackline::IsMaxZoom);
    zoomCommand(cmd::TracklineZoomOut, &Trackline::ZoomOut, &Trackline::IsMinZoom);
    zoomCommand(cmd::TracklineFit, &Trackline::ZoomToFit, &Trackline::IsMinZoom);

    map.on(cmd::BeginWorkArea, [this] {
        SVComp* comp = GetComposition();
        if (!canBeginWorkArea(comp)) return;
        comp->GetInterface().SetWorkArea(comp->GetCurrentFrame(), comp->GetWorkArea().last);
    });
    map.onUpdate(cmd::BeginWorkArea, [this](ui::CmdUI& c) { c.enable(canBeginWorkArea(GetComposition())); });
    map.on(cmd::EndWorkArea, [this] {
        SVComp* comp = GetComposition();
        if (!canEndWorkArea(comp)) return;
        comp->GetInterface().SetWorkArea(comp->GetWorkArea().first, comp->GetCurrentFrame() + 1);
    });
    map.onUpdate(cmd::EndWorkArea, [this](ui::CmdUI& c) { c.enable(canEndWorkArea(GetComposition())); });

    map.on(cmd::SetSegmentBack, [this] {
        SVComp* comp = GetComposition();
        if (!canSetSegmentBack(comp)) return;
        SVSegment* s = comp->GetActive();
        s->GetInterface().SetTimeSpan(comp->GetCurrentFrame(), s->GetTimeSpan().last);
    });
    map.onUpdate(cmd::SetSegmentBack, [this](ui::CmdUI& c) { c.enable(canSetSegmentBack(GetComposition())); });
    map.on(cmd::SetSegmentFront, [this] {
        SVComp* comp = GetComposition();
        if (!canSetSegmentFront(comp)) return;
        SVSegment* s = comp->GetActive();
        s->GetInterface().SetTimeSpan(s->GetTimeSpan().first, comp->GetCurrentFrame() + 1);
    });
    map.onUpdate(cmd::SetSegmentFront, [this](ui::CmdUI& c) { c.enable(canSetSegmentFront(GetComposition())); });
}

}  // namespace SV

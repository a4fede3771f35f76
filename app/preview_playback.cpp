// The preview's playback: the play timer, the steps through the work area
// (loop or bounce, app/playback_steps.h) and the follow mode. The timer stops
// while the merge worker is busy and starts again after the next paint, so
// playback waits for every frame instead of skipping one.

#include "app/playback_steps.h"
#include "app/sv_view.h"
#include "sv/model/composition.h"

namespace SV {

namespace {

WorkArea AreaOf(const SVComp& composition) {
    const My::Span span = composition.GetWorkArea();
    return {span.first, span.last};
}

}  // namespace

int SVView::NextFrame() const {
    return composition ? NextPlayFrame(composition->GetDisplayFrame(), AreaOf(*composition), playback.loop) : 0;
}

int SVView::PrevFrame() const {
    return composition ? PrevPlayFrame(composition->GetDisplayFrame(), AreaOf(*composition), playback.loop) : 0;
}

void SVView::StepForward() { Step(PlayForward); }

void SVView::StepBackward() { Step(PlayBackward); }

void SVView::Step(int direction) {
    if (!composition) return;
    const PlayStep step = StepPlayback(composition->GetDisplayFrame(), direction, AreaOf(*composition), playback.loop);
    if (step.mode == PlayStopped) {
        // Nowhere to go: the work area's only frame, then stop.
        composition->SetDisplayFrame(step.frame, false);
        SetPlayMode(PlayStopped);
        return;
    }
    if (playMode == PlayForward || playMode == PlayBackward) playMode = step.mode;
    composition->SetDisplayFrame(step.frame, false);
}

void SVView::SetPlayMode(int mode) {
    if (mode == playMode) return;
    if (mode == PlayFollow) {
        if (playMode == PlayForward || playMode == PlayBackward) StopTimer();
        playMode = mode;
        SVSegment* followed = GetTrackedSegment();
        if (followed && composition && followed != composition->GetActive()) Redraw(false);
        if (composition) composition->EndMaskEditing();
        return;
    }
    if (playMode == PlayFollow) SetTrackedSegment(nullptr);
    playMode = mode;
    if (mode == PlayStopped) {
        StopTimer();
        if (composition) composition->SetCurrentFrame(composition->GetDisplayFrame());
    } else {
        ContinuePlayback(true);
    }
}

void SVView::SetPlayTimerDelay(int ms) {
    if (ms == playback.playTimerDelay) return;
    playback.playTimerDelay = ms;
    if (timerId) StartTimer();
}

void SVView::ContinuePlayback(bool advance) {
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (slot.repaintOnDelivery) return;
    }
    if (playMode != PlayForward && playMode != PlayBackward) return;
    if (advance && HasFrames()) RequestFrame(playMode == PlayForward ? NextFrame() : PrevFrame());
    if (!timerId) StartTimer();
}

void SVView::OnPlayTimer() {
    if (!merger->IsIdle()) StopTimer();
    if (playMode == PlayForward) StepForward();
    else if (playMode == PlayBackward) StepBackward();
    else StopTimer();
}

void SVView::StartTimer() {
    if (!exists()) return;
    timerId = setTimer(PlayTimerId, std::uint32_t(playback.playTimerDelay));
}

void SVView::StopTimer() {
    if (timerId && exists()) killTimer(PlayTimerId);
    timerId = 0;
}

}  // namespace SV

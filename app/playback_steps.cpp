#include "app/playback_steps.h"

namespace SV {

int NextPlayFrame(int d, WorkArea a, bool loop) {
    if (a.end - a.start <= 1) return a.start;
    if (d + 1 < a.end) return d + 1;
    if (loop || d + 1 != a.end) return a.start;
    return a.end - 2;
}

int PrevPlayFrame(int d, WorkArea a, bool loop) {
    if (a.end - a.start <= 1) return a.start;
    if (d - 1 >= a.start) return d - 1;
    if (loop || d - 1 != a.start - 1) return a.end - 1;
    return a.start + 1;
}

PlayStep StepPlayback(int d, int mode, WorkArea a, bool loop) {
    if (a.end - a.start <= 1) return {a.start, PlayStopped};
    if (mode == PlayBackward) {
        const int n = PrevPlayFrame(d, a, loop);
        return {n, !loop && n == d + 1 ? PlayForward : PlayBackward};
    }
    // Wrapping around a work area of two frames also lands beside the frame
    // shown; only a bounce turns round.
    const int n = NextPlayFrame(d, a, loop);
    return {n, !loop && n == d - 1 ? PlayBackward : PlayForward};
}

}  // namespace SV

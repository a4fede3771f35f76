#pragma once
// Where the preview's playback goes next within the work area [start, end):
// forward or backward, wrapping around at the ends (loop) or turning back
// (bounce). A work area of one frame or none has nowhere to go: playback
// shows its first frame and stops there instead of looping on one frame or
// bouncing between it and a frame outside the work area for ever.

namespace SV {

enum PlayMode : int { PlayStopped = 0, PlayForward = 1, PlayBackward = 2, PlayFollow = 3 };

struct WorkArea {
    int start = 0;
    int end = 0;  // exclusive
};

// The frame after `displayed` (forward) or before it (backward).
int NextPlayFrame(int displayed, WorkArea area, bool loop);
int PrevPlayFrame(int displayed, WorkArea area, bool loop);

struct PlayStep {
    int frame;
    int mode;  // turned round at a bounce (never when looping); PlayStopped when there is nowhere to go
};

// One timer step of playback in mode PlayForward or PlayBackward.
PlayStep StepPlayback(int displayed, int mode, WorkArea area, bool loop);

}  // namespace SV

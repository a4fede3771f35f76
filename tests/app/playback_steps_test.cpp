// The frames playback shows one timer step after another.

#include "app/playback_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
    std::vector<int> frames;
    std::vector<int> modes;
};

Seen Play(int displayed, int mode, SV::WorkArea area, bool loop, int steps) {
    Seen seen;
    for (int i = 0; i < steps && mode != SV::PlayStopped; ++i) {
        const SV::PlayStep s = SV::StepPlayback(displayed, mode, area, loop);
        displayed = s.frame;
        mode = s.mode;
        seen.frames.push_back(displayed);
        seen.modes.push_back(mode);
    }
    return seen;
}

TEST(Playback, LoopAndBounceTables) {
    using V = std::vector<int>;
    const int F = SV::PlayForward, B = SV::PlayBackward, S = SV::PlayStopped;
    struct Case {
        const char* name;
        int displayed, mode;
        SV::WorkArea area;
        bool loop;
        int steps;
        V frames, modes;
    };
    const Case cases[] = {
        {"forward loop wraps", 18, F, {10, 20}, true, 3, {19, 10, 11}, {F, F, F}},
        {"forward bounce turns at the end", 18, F, {10, 20}, false, 4, {19, 18, 17, 16}, {F, B, B, B}},
        {"backward loop wraps", 11, B, {10, 20}, true, 3, {10, 19, 18}, {B, B, B}},
        {"backward bounce turns at the start", 11, B, {10, 20}, false, 3, {10, 11, 12}, {B, F, F}},
        {"outside the work area, forward, jumps to its start", 25, F, {10, 20}, false, 2, {10, 11}, {F, F}},
        {"before the work area, forward, just advances", 3, F, {10, 20}, true, 2, {4, 5}, {F, F}},
        {"two frames bounce between them", 10, F, {10, 12}, false, 4, {11, 10, 11, 10}, {F, B, F, B}},
        {"two frames, loop, keep the direction", 10, F, {10, 12}, true, 4, {11, 10, 11, 10}, {F, F, F, F}},
        {"two frames, loop, backward", 11, B, {10, 12}, true, 3, {10, 11, 10}, {B, B, B}},
        {"one frame, bounce: shown and stopped", 10, F, {10, 11}, false, 5, {10}, {S}},
        {"one frame, loop, backward: shown and stopped", 10, B, {10, 11}, true, 5, {10}, {S}},
        {"an empty work area stops", 4, F, {7, 7}, true, 5, {7}, {S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = Play(c.displayed, c.mode, c.area, c.loop, c.steps);
        EXPECT_EQ(seen.frames, c.frames);
        EXPECT_EQ(seen.modes, c.modes);
    }
    // The frame asked for in advance is the one the step then shows.
    EXPECT_EQ(SV::NextPlayFrame(19, {10, 20}, true), 10);
    EXPECT_EQ(SV::NextPlayFrame(19, {10, 20}, false), 18);
    EXPECT_EQ(SV::PrevPlayFrame(10, {10, 20}, true), 19);
    EXPECT_EQ(SV::PrevPlayFrame(10, {10, 20}, false), 11);
}

}  // namespace

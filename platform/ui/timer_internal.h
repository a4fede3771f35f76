#pragma once
// Window timers, private to the layer: kept per window, expired ones taken by the loop.

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

#include <cstdint>

namespace ui::detail {

std::uintptr_t setTimer(Window& w, std::uintptr_t id, std::uint32_t elapse, TimerProc proc);
bool killTimer(Window& w, std::uintptr_t id);
void killAllTimers(Window& w);
// The first expired timer as WM_TIMER (lParam: its procedure, if any); with remove, its
// next tick is due one period from now.
bool takeTimer(QueuedMessage& out, bool remove);
// Milliseconds until the next timer expires (0: one has), -1 when none runs.
long msUntilNextTimer();
// The procedure of a running timer, or null.
TimerProc timerProc(const Window* w, std::uintptr_t id);

}  // namespace ui::detail

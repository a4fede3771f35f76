#include "platform/ui/timer_internal.h"

#include <algorithm>
#include <vector>

namespace ui::detail {

namespace {

struct Timer {
    std::uintptr_t window = 0;  // handle
    std::uintptr_t id = 0;
    std::uint32_t elapse = 0;
    std::uint32_t due = 0;
    TimerProc proc = nullptr;
};

std::vector<Timer>& timers() {
    static std::vector<Timer> t;
    return t;
}

bool expired(const Timer& t, std::uint32_t now) { return std::int32_t(now - t.due) >= 0; }

}  // namespace

std::uintptr_t setTimer(Window& w, std::uintptr_t id, std::uint32_t elapse, TimerProc proc) {
    // The platform's smallest interval.
    elapse = std::max<std::uint32_t>(elapse, 10);
    const std::uint32_t now = clock::now();
    for (Timer& t : timers()) {
        if (t.window == w.handle() && t.id == id) {
            t.elapse = elapse;
            t.due = now + elapse;
            t.proc = proc;
            return id;
        }
    }
    timers().push_back({w.handle(), id, elapse, now + elapse, proc});
    return id;
}

bool killTimer(Window& w, std::uintptr_t id) {
    auto& all = timers();
    const auto before = all.size();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Timer& t) { return t.window == w.handle() && t.id == id; }),
              all.end());
    return all.size() != before;
}

void killAllTimers(Window& w) {
    auto& all = timers();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Timer& t) { return t.window == w.handle(); }),
              all.end());
}

bool takeTimer(QueuedMessage& out, bool remove) {
    const std::uint32_t now = clock::now();
    for (Timer& t : timers()) {
        Window* w = Window::fromHandle(t.window);
        if (!w || !expired(t, now)) continue;
        out = QueuedMessage{};
        out.window = w;
        out.message = {msg::Timer, t.id, reinterpret_cast<std::intptr_t>(t.proc)};
        out.time = now;
        if (remove) {
            t.due = now + t.elapse;
            // The one pending tick is taken; the others wait their turn behind it.
            std::rotate(timers().begin(), timers().begin() + (&t - timers().data()) + 1,
                        timers().end());
        }
        return true;
    }
    return false;
}

long msUntilNextTimer() {
    const std::uint32_t now = clock::now();
    long best = -1;
    for (const Timer& t : timers()) {
        const std::int32_t left = std::int32_t(t.due - now);
        const long l = left < 0 ? 0 : left;
        if (best < 0 || l < best) best = l;
    }
    return best;
}

TimerProc timerProc(const Window* w, std::uintptr_t id) {
    if (!w) return nullptr;
    for (const Timer& t : timers())
        if (t.window == w->handle() && t.id == id) return t.proc;
    return nullptr;
}

}  // namespace ui::detail

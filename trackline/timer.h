#pragma once
// The time line's share of the toolkit: a list of listeners that events are handed
// to, and a timer that ticks on a hidden window of its own, so it needs no window
// of the tree and keeps ticking whatever the tree does.

#include "myfc/control.h"
#include "myfc/event.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {
class Window;
}

namespace My {

class TimerEvent : public Event {
public:
    static constexpr EventKind staticKind = EventKind::Timer;
    static constexpr bool matches(EventKind kind) { return kind == EventKind::Timer; }
    TimerEvent() : Event(staticKind) {}
};

class EventDispatcher {
public:
    virtual ~EventDispatcher() = default;
    void addListener(EventListener* listener);
    // Every entry equal to listener.
    void removeListener(EventListener* listener);
    // To each listener in order; a listener may remove itself (or others) meanwhile.
    void dispatch(Event& event);

private:
    std::vector<EventListener*> listeners;  // not owned
};

class Timer : public EventDispatcher {
public:
    // Stopped, with a period of one second.
    Timer();
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start();
    void stop();
    void setRunning(bool running);
    bool isRunning() const { return timerId != 0; }
    std::uint32_t getPeriod() const { return period; }
    // A running timer restarts its interval with the new period; the same period
    // changes nothing.
    void setPeriod(std::uint32_t milliseconds);
    // Once per tick; the default hands a TimerEvent to every listener.
    virtual void onTimer();

private:
    std::uint32_t period = 1000;
    std::unique_ptr<ui::Window> hiddenWindow;
    std::uintptr_t timerId = 0;
};

}  // namespace My

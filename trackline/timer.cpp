#include "trackline/timer.h"

#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

#include <algorithm>

namespace My {

namespace {

constexpr const char* TimerWindowClass = "My::TimerWindow";

void timerProc(ui::Window* window, std::uint32_t, std::uintptr_t, std::uint32_t) {
    if (auto* timer = reinterpret_cast<Timer*>(window->userData()))
        timer->onTimer();
}

}  // namespace

void EventDispatcher::addListener(EventListener* listener) { listeners.push_back(listener); }

void EventDispatcher::removeListener(EventListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void EventDispatcher::dispatch(Event& event) {
    // Walk a copy, skipping entries removed meanwhile: a listener that removes
    // itself (or a later one) never makes the walk skip or reach a stale entry.
    const std::vector<EventListener*> snapshot = listeners;
    for (EventListener* listener : snapshot) {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->handle(event);
    }
}

Timer::Timer() : hiddenWindow(std::make_unique<ui::Window>()) {
    ui::WindowClass windowClass;
    windowClass.name = TimerWindowClass;
    ui::registerClass(windowClass);  // a second timer finds the class already there
    hiddenWindow->create(TimerWindowClass, TimerWindowClass, 0, ui::Rect{}, nullptr);
    hiddenWindow->setUserData(reinterpret_cast<std::intptr_t>(this));
}

Timer::~Timer() {
    // Destroying the window ends its timer; clear the back pointer first so no tick
    // can reach a timer half destroyed.
    hiddenWindow->setUserData(0);
    hiddenWindow->destroyWindow();
}

void Timer::start() {
    if (timerId == 0)
        timerId = hiddenWindow->setTimer(1, period, timerProc);
}

void Timer::stop() {
    if (timerId != 0) {
        hiddenWindow->killTimer(timerId);
        timerId = 0;
    }
}

void Timer::setRunning(bool running) {
    if (running)
        start();
    else
        stop();
}

void Timer::setPeriod(std::uint32_t milliseconds) {
    if (milliseconds == period)
        return;
    const bool running = isRunning();
    stop();
    period = milliseconds;
    if (running)
        start();
}

void Timer::onTimer() {
    TimerEvent event;
    dispatch(event);
}

}  // namespace My

#pragma once
// The user-interface thread's message queue and loop, with the framework's idle processing.
//
// Copied from the platform: a message is taken in this order of priority: messages sent
// from other threads, posted messages (in posting order; thread-safe), the quit request,
// input (mouse and keys, in arrival order), WM_PAINT for a window with a non-empty update
// region (parents before children), and last WM_TIMER for an expired timer (one pending
// tick per timer, however late), so a pending paint is always delivered before a timer
// tick. A key-down that maps to a character is followed by a posted WM_CHAR (translation).
// Copied from the framework: before dispatching, the pre-translation hook is asked (by
// default each window from the target up to its top level, see Window::preTranslate-
// Message); idle processing runs when the queue is empty, with a count starting at 0, and
// again with the count raised as long as the idle handler answers true; it is re-armed by
// every dispatched message except WM_PAINT and a WM_MOUSEMOVE at the same point as the
// previous one, so idle runs after input and timer ticks but settles after a paint. The
// default idle handler sends WM_IDLEUPDATECMDUI to the main window and its descendants at
// count 0 and asks for no more after count 1. Decided by the layer: the loop waits in Qt's
// event dispatcher, which wakes for posted messages, input from the display and the next
// timer; while a Qt dialog runs its own loop the layer keeps delivering its own messages
// (without idle), as the platform's modal loops do; time comes from a clock that tests can
// replace, so timers are tested without waiting.

#include "platform/ui/message.h"

#include <cstdint>
#include <functional>

namespace ui {

// A message taken from the queue, with the cursor position (screen) and time at posting.
struct QueuedMessage {
    Window* window = nullptr;  // null for a thread message
    // The window's handle when the message was taken. The loop looks the window up by it
    // again before each step, since a step may destroy the window or delete its object;
    // 0 in a record made by hand, whose window is taken as it is.
    std::uintptr_t handle = 0;
    Message message;
    Point point;
    std::uint32_t time = 0;
    std::uint32_t character = 0;   // the character a key-down produces, for translation
    std::function<void()> task;    // a posted task (window null)
};

namespace loop {

// Takes the next message (blocking); false when it is WM_QUIT.
bool getMessage(QueuedMessage& out);
// Takes (remove) or looks at the next message without blocking; false when there is none.
bool peekMessage(QueuedMessage& out, bool remove);
// Translation (WM_CHAR after key-downs) and dispatch to the window procedure (or the
// timer procedure of a WM_TIMER). A message whose window is gone goes nowhere.
void translateMessage(const QueuedMessage& m);
std::intptr_t dispatchMessage(QueuedMessage& m);
// One framework pump step: get, pre-translate, translate, dispatch. False on WM_QUIT.
bool pumpMessage();
// The framework's run loop with idle processing; returns the quit code.
int run();
void postQuitMessage(int exitCode);

// Pre-translation of every message before dispatch (the application's override); true
// eats the message. Default (empty function): defaultPreTranslate.
void setPreTranslateHook(std::function<bool(QueuedMessage&)> hook);
// The framework's own: each window from the target up to its top level, then the main
// window when the target lies outside it.
bool defaultPreTranslate(QueuedMessage& m);
// Idle processing (the application's override); the count starts at 0 for each idle
// period; true asks for another call. Default (empty function): defaultIdle.
void setIdleHandler(std::function<bool(long count)> handler);
bool defaultIdle(long count);
// Whether a dispatched message re-arms idle processing.
bool isIdleMessage(const QueuedMessage& m);

// For tests and nested waits: dispatches everything pending now (sent, posted, input,
// paint, expired timers) and runs idle processing as the run loop would, until nothing is
// left and idle has settled; never blocks. Returns the number of messages dispatched.
// WM_QUIT stops it and is kept for the run loop.
int runPending();
// Dispatches pending messages without idle processing, after letting the display deliver
// its input and paint events; for waits inside a handler (a modeless progress dialog
// stays alive this way).
int dispatchPending();

// Runs a modal loop for window (the framework's modal loop): the main window is disabled
// until endModalLoop is called for window, then enabled again. Messages keep flowing,
// idle included. Returns the code given to endModalLoop.
int runModalLoop(Window& window);
void endModalLoop(Window& window, int result);
// True while a modal loop or a modal dialog runs.
bool inModalState();
// Disables the main window for the lifetime of the object (a dialog of the layer's
// services is up); nests.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// A task for the user-interface thread, run in posting order among posted messages; safe
// from any thread. This is what worker threads reach the interface through.
void postTask(std::function<void()> task);

}  // namespace loop

// The layer's clock: milliseconds, as the platform's tick count. Tests may replace it.
namespace clock {
std::uint32_t now();
// From now on time stands still except through advance (manual clock), or runs again.
void useManualClock(bool manual);
void advance(std::uint32_t milliseconds);
}  // namespace clock

}  // namespace ui

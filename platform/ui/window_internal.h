#pragma once
// The layer's private state of windows, shared by the window, loop, input and scroll-bar
// sources. Not part of the public interface.

#include "platform/ui/bitmap.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

struct Window::Data {
    Window* self = nullptr;
    // False once the object is deleted. A handler may delete its own window object (as the
    // framework's self-deleting windows do), so whoever sends a message and goes on using
    // the window afterwards holds a copy and looks first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // 0: no window. Read by other threads posting to the window, hence atomic.
    std::atomic<std::uintptr_t> handle{0};
    const WindowClass* cls = nullptr;
    std::string className;
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t id = 0;
    Window* parent = nullptr;
    std::vector<Window*> children;  // topmost first
    Rect rect;                      // window rectangle, parent client (screen for top level)
    Rect lastClient;                // client rectangle in parent client coordinates, as last reported
    Bitmap surface;
    Region update;
    bool erase = false;
    bool trackingLeave = false;
    bool destroying = false;  // WM_DESTROY is on its way or sent
    bool freeing = false;     // WM_NCDESTROY is being sent
    bool created = false;  // WM_CREATE has answered
    std::intptr_t userData = 0;
    Menu* menu = nullptr;
    std::vector<Message*> messages;  // being handled, innermost last
    ScrollBarState bars[3];          // Horz, Vert, Ctl
    bool flatBars = false;
    int flatThickness[2] = {16, 16};
    void* host = nullptr;  // the display's widget of a shown top-level window
    int scrollTracking = -1;  // the bar being pressed, or -1
    int scrollPart = 0;       // what of it: see scroll_bar.cpp
    int scrollGrab = 0;       // thumb drag: offset of the press in the thumb
    bool scrollTimer = false;

    bool isTopLevel() const { return parent == nullptr; }
    // Client rectangle within the window rectangle (window coordinates).
    Rect clientInWindow() const;
    // Thickness of a window bar when it is shown.
    int barThickness(int bar) const;
    // The menu bar's band along the top of a top-level window that has a menu, in its
    // non-client area as on the platform.
    int menuBarHeight() const;
};

namespace detail {

// Watches a window object across sends whose handlers may destroy the window or delete
// the object (an in-place edit ends itself on its own key or kill-focus message).
class WindowWatch {
public:
    explicit WindowWatch(const Window* w) : w_(w), alive_(w ? w->data().alive : nullptr) {}
    // The object still lives.
    bool alive() const { return alive_ && *alive_; }
    // The object lives and its window exists.
    bool exists() const { return alive() && w_->exists(); }

private:
    const Window* w_;
    std::shared_ptr<bool> alive_;
};

struct UiState {
    std::unordered_map<std::uintptr_t, Window*> windows;
    std::uintptr_t nextHandle = 0x100;
    std::vector<Window*> topLevels;  // topmost first
    Window* focus = nullptr;
    Window* capture = nullptr;
    Window* active = nullptr;
    Window* main = nullptr;
    Point cursor;
    // The cursor position for messages posted by other threads.
    std::atomic<std::uint64_t> publishedCursor{0};
    void setCursor(Point p) {
        cursor = p;
        publishedCursor.store((std::uint64_t(std::uint32_t(p.x)) << 32) | std::uint32_t(p.y), std::memory_order_relaxed);
    }
    Point postedCursor() const {
        const std::uint64_t v = publishedCursor.load(std::memory_order_relaxed);
        return {std::int32_t(std::uint32_t(v >> 32)), std::int32_t(std::uint32_t(v))};
    }
};
UiState& state();

// The first window, in painting order, whose update region waits for WM_PAINT.
Window* windowNeedingPaint();
// Window rectangle in screen coordinates of a window's client origin.
Point clientOrigin(const Window& w);
// Where a screen point lies on a window: ht::Client, ht::HScroll, ht::VScroll, ht::Border
// or ht::Nowhere.
int hitTest(const Window& w, Point screen);

// Scroll-bar behaviour (scroll_bar.cpp).
// A press on a window bar (bar sb::Horz/Vert) or a control (sb::Ctl) at a point in window
// coordinates; move and release while it is pressed.
void scrollBarPress(Window& w, int bar, Point inWindow);
void scrollBarMove(Window& w, Point inWindow);
void scrollBarRelease(Window& w, Point inWindow);
void scrollBarTimer(Window& w);
std::intptr_t scrollBarControlProc(Window& w, Message& m);
// Rectangle of a shown window bar in window coordinates; empty when hidden.
Rect windowBarRect(const Window& w, int bar);
// Draws a bar into a picture at rect.
void drawScrollBar(Bitmap& target, const Rect& rect, const ScrollBarState& state,
                   bool vertical, int pressedPart);
// The internal timer id the bars use for repeats.
constexpr std::uintptr_t ScrollRepeatTimer = 0xFFFF0001u;

// Default procedures of the built-in control classes.
std::intptr_t editControlProc(Window& w, Message& m);
std::intptr_t statusBarProc(Window& w, Message& m);
std::intptr_t toolTipProc(Window& w, Message& m);
// Tool tips watching the mouse messages of their tools' windows (tool_tip.cpp).
void toolTipRelay(const QueuedMessage& m);

// The display (qt_host.cpp): keeps the widget of a top-level window in step. Does nothing
// headless.
void hostUpdate(Window& w);
void hostDestroy(Window& w);
void hostCursorChanged();
// Shows a tool tip at a screen point, or hides it for an empty text.
void hostShowToolTip(const std::string& text, Point screen);
bool displayActive();

// Calls the window procedure with the message recorded as the one being handled.
std::intptr_t callWindowProc(Window& w, Message& m);
// Invalidates a window that became visible, with its visible descendants.
void invalidateTree(Window& w);
// The main window's enabled state, published for other threads.
void publishMainWindowState();
// The thread that runs the windows (the first to use the layer).
bool onUiThread();
std::intptr_t sendFromOtherThread(Window* w, std::uint32_t id, std::uintptr_t wParam,
                                  std::intptr_t lParam);

// Input (input.cpp): the next input record as a window message, with the platform's side
// effects (cursor position, set-cursor query, activation, leave reports); without remove
// only whether one waits.
bool takeInput(QueuedMessage& out, bool remove);
// Key state as of the message being taken (input.cpp).
void noteDispatched(const QueuedMessage& m);

// The display's event dispatcher (qt_host.cpp): waits until an event arrives, the timeout
// passes (negative: no timeout) or another thread wakes it.
void waitForEvents(long timeoutMs);
// Lets the display deliver what it has, without waiting (for loops inside a handler).
void processDisplayEvents();
// A handler that the display called (a size or activation from the window system, a menu
// opening, the layer's messages pumped during a Qt dialog) may throw; the exception must not
// cross Qt's event loop. It is kept and thrown again from the layer's own loop, where the
// program's message loop can report it and go on (qt_host.cpp).
void rethrowDeferredException();
void wakeUiThread();

// Frame changes: the client area moved or resized; sends WM_SIZE as the platform does.
void frameChanged(Window& w);

}  // namespace detail
}  // namespace ui

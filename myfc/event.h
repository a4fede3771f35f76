#pragma once
// Events of the light-control toolkit. An event is a plain value built on the
// sender's stack and handed to a receiver by reference; the receiver may write
// fields back (a cursor event's `handled`) and the sender reads them afterwards.
//
// The time-line library carries its own build of the toolkit, and events cross
// between it and the program by pointer. Each build has its own type
// information, so a receiver never asks the C++ run time what an event is: every
// event carries a kind, a number fixed in this header, whose high bits name the
// groups the routing cares about (broadcast, window, mouse, key). An event built
// in one deliverable is therefore recognised in the other.

#include "platform/ui/geometry.h"

#include <cstdint>

namespace My {

// Group bits of an event kind.
namespace group {
constexpr std::uint32_t Broadcast = 0x0100;  // reaches a container and its whole subtree
constexpr std::uint32_t Window = 0x0200;     // concerns real windows embedded in a tree
constexpr std::uint32_t Mouse = 0x0400;      // carries flags and a point
constexpr std::uint32_t Key = 0x0800;        // carries a key, a repeat count and flags
constexpr std::uint32_t Mask = 0xFF00;
}  // namespace group

enum class EventKind : std::uint32_t {
    Plain = 0x0000,
    Focus = 0x0001,
    Unfocus = 0x0002,
    MouseLeave = 0x0003,
    Timer = 0x0004,

    Broadcast = group::Broadcast,
    Activate = group::Broadcast | 1,
    Font = group::Broadcast | 2,
    UpdateUI = group::Broadcast | 3,

    Window = group::Window,
    WindowCreate = group::Window | 1,
    WindowDestroy = group::Window | 2,
    WindowBounds = group::Window | 3,
    WindowVisible = group::Window | 4,

    Mouse = group::Mouse,
    LeftDown = group::Mouse | 1,
    LeftUp = group::Mouse | 2,
    LeftDoubleClick = group::Mouse | 3,
    RightDown = group::Mouse | 4,
    RightUp = group::Mouse | 5,
    RightDoubleClick = group::Mouse | 6,
    MouseMove = group::Mouse | 7,
    MouseEnter = group::Mouse | 8,
    Cursor = group::Mouse | 9,

    Key = group::Key,
    KeyDown = group::Key | 1,
    KeyUp = group::Key | 2,
};

constexpr bool inGroup(EventKind kind, std::uint32_t g) {
    return (static_cast<std::uint32_t>(kind) & g) != 0;
}

class Event {
public:
    // A plain event of no particular kind.
    Event() = default;
    virtual ~Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    EventKind kind() const { return kind_; }
    static constexpr bool matches(EventKind) { return true; }

protected:
    explicit Event(EventKind kind) : kind_(kind) {}

private:
    EventKind kind_ = EventKind::Plain;
};

// The event as E when it is one (by its kind), else null.
template <class E> E* eventCast(Event& event) {
    return E::matches(event.kind()) ? static_cast<E*>(&event) : nullptr;
}
template <class E> bool isA(const Event& event) { return E::matches(event.kind()); }

// A leaf class: exactly one kind.
#define MY_EVENT_KIND(K)                                                              \
    static constexpr EventKind staticKind = EventKind::K;                             \
    static constexpr bool matches(EventKind kind) { return kind == EventKind::K; }

class BroadcastEvent : public Event {
public:
    static constexpr bool matches(EventKind kind) { return inGroup(kind, group::Broadcast); }

protected:
    explicit BroadcastEvent(EventKind kind) : Event(kind) {}
};

class ActivateEvent : public BroadcastEvent {
public:
    MY_EVENT_KIND(Activate)
    explicit ActivateEvent(bool isActive) : BroadcastEvent(staticKind), active(isActive) {}
    bool active;
};

class FontEvent : public BroadcastEvent {
public:
    MY_EVENT_KIND(Font)
    FontEvent() : BroadcastEvent(staticKind) {}
};

class UpdateUIEvent : public BroadcastEvent {
public:
    MY_EVENT_KIND(UpdateUI)
    UpdateUIEvent() : BroadcastEvent(staticKind) {}
};

class WindowEvent : public Event {
public:
    static constexpr bool matches(EventKind kind) { return inGroup(kind, group::Window); }

protected:
    explicit WindowEvent(EventKind kind) : Event(kind) {}
};

class WindowCreateEvent : public WindowEvent {
public:
    MY_EVENT_KIND(WindowCreate)
    WindowCreateEvent() : WindowEvent(staticKind) {}
};

class WindowDestroyEvent : public WindowEvent {
public:
    MY_EVENT_KIND(WindowDestroy)
    WindowDestroyEvent() : WindowEvent(staticKind) {}
};

class WindowBoundsEvent : public WindowEvent {
public:
    MY_EVENT_KIND(WindowBounds)
    explicit WindowBoundsEvent(bool isPainting) : WindowEvent(staticKind), painting(isPainting) {}
    bool painting;
};

class WindowVisibleEvent : public WindowEvent {
public:
    MY_EVENT_KIND(WindowVisible)
    explicit WindowVisibleEvent(bool isVisible) : WindowEvent(staticKind), visible(isVisible) {}
    bool visible;
};

class MouseEvent : public Event {
public:
    static constexpr bool matches(EventKind kind) { return inGroup(kind, group::Mouse); }

    std::uint32_t flags;  // key and button state, as the mouse messages report it
    ui::Point point;      // in the receiver's local coordinates

protected:
    MouseEvent(EventKind kind, std::uint32_t f, ui::Point p) : Event(kind), flags(f), point(p) {}
};

#define MY_MOUSE_EVENT(Name, K)                                                       \
    class Name : public MouseEvent {                                                  \
    public:                                                                           \
        MY_EVENT_KIND(K)                                                              \
        Name(std::uint32_t f, ui::Point p) : MouseEvent(staticKind, f, p) {}          \
    };

MY_MOUSE_EVENT(LeftDownEvent, LeftDown)
MY_MOUSE_EVENT(LeftUpEvent, LeftUp)
MY_MOUSE_EVENT(LeftDoubleClickEvent, LeftDoubleClick)
MY_MOUSE_EVENT(RightDownEvent, RightDown)
MY_MOUSE_EVENT(RightUpEvent, RightUp)
MY_MOUSE_EVENT(RightDoubleClickEvent, RightDoubleClick)
MY_MOUSE_EVENT(MouseMoveEvent, MouseMove)
MY_MOUSE_EVENT(MouseEnterEvent, MouseEnter)
#undef MY_MOUSE_EVENT

class CursorEvent : public MouseEvent {
public:
    MY_EVENT_KIND(Cursor)
    CursorEvent(std::uint32_t f, ui::Point p) : MouseEvent(staticKind, f, p) {}
    bool handled = false;  // the receiver has set the cursor
};

class MouseLeaveEvent : public Event {
public:
    MY_EVENT_KIND(MouseLeave)
    MouseLeaveEvent() : Event(staticKind) {}
};

class KeyEvent : public Event {
public:
    static constexpr bool matches(EventKind kind) { return inGroup(kind, group::Key); }

    std::uint32_t key;       // character code of the key message
    std::uint32_t repeat;    // repeat count
    std::uint32_t keyFlags;  // the key message's flags

protected:
    KeyEvent(EventKind kind, std::uint32_t k, std::uint32_t r, std::uint32_t f)
        : Event(kind), key(k), repeat(r), keyFlags(f) {}
};

class KeyDownEvent : public KeyEvent {
public:
    MY_EVENT_KIND(KeyDown)
    KeyDownEvent(std::uint32_t k, std::uint32_t r, std::uint32_t f) : KeyEvent(staticKind, k, r, f) {}
};

class KeyUpEvent : public KeyEvent {
public:
    MY_EVENT_KIND(KeyUp)
    KeyUpEvent(std::uint32_t k, std::uint32_t r, std::uint32_t f) : KeyEvent(staticKind, k, r, f) {}
};

class FocusEvent : public Event {
public:
    MY_EVENT_KIND(Focus)
    FocusEvent() : Event(staticKind) {}
};

class UnfocusEvent : public Event {
public:
    MY_EVENT_KIND(Unfocus)
    UnfocusEvent() : Event(staticKind) {}
};

#undef MY_EVENT_KIND

}  // namespace My

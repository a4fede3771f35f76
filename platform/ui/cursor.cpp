#include "platform/ui/cursor.h"

#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/window_internal.h"

#include <map>
#include <memory>

namespace ui {

namespace {

struct CursorState {
    std::map<int, std::unique_ptr<Cursor>> standard;
    std::map<std::string, std::unique_ptr<Cursor>> named;
    const Cursor* current = nullptr;
    int waiting = 0;
};

CursorState& cursors() {
    static CursorState s;
    return s;
}

}  // namespace

const Cursor* loadCursor(StdCursor kind) {
    auto& slot = cursors().standard[int(kind)];
    if (!slot) slot = std::make_unique<Cursor>(kind);
    return slot.get();
}

const Cursor* loadCursor(const std::string& name, Point hotSpot) {
    auto& slot = cursors().named[name];
    if (!slot) slot = std::make_unique<Cursor>(name, hotSpot);
    return slot.get();
}

const Cursor* setCursor(const Cursor* cursor) {
    auto& s = cursors();
    const Cursor* old = s.current;
    // While the wait cursor is up, windows choosing theirs do not replace it on screen.
    if (s.waiting > 0 && cursor != loadCursor(StdCursor::Wait)) return old;
    s.current = cursor;
    if (old != cursor) detail::hostCursorChanged();
    return old;
}

const Cursor* currentCursor() { return cursors().current; }

WaitCursor::WaitCursor() {
    auto& s = cursors();
    if (s.waiting++ == 0) {
        s.current = loadCursor(StdCursor::Wait);
        detail::hostCursorChanged();
    }
}

WaitCursor::~WaitCursor() {
    auto& s = cursors();
    if (--s.waiting == 0) restoreCursor();
}

void restoreCursor() {
    const Point p = detail::state().cursor;
    Window* under = windowFromPoint(p);
    if (Window::capture()) under = Window::capture();
    if (!under) {
        setCursor(loadCursor(StdCursor::Arrow));
        return;
    }
    const int hit = detail::hitTest(*under, p);
    sendMessage(under, msg::SetCursor, under->handle(),
                std::intptr_t(makeLong(std::uint16_t(hit), std::uint16_t(msg::MouseMove))));
}

}  // namespace ui

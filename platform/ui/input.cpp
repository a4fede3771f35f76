#include "platform/ui/input.h"

#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_internal.h"

#include <cstdlib>
#include <deque>

namespace ui {

namespace {

struct InputRecord {
    enum Kind { Move, Button, Wheel, Key } kind = Move;
    Point point;
    MouseButton button = MouseButton::Left;
    bool down = false;
    int delta = 0;
    int vk = 0;
    bool autoRepeat = false;
    std::string text;
    std::uint32_t time = 0;
};

struct InputState {
    std::deque<InputRecord> queue;
    std::uint8_t async[256] = {};
    std::uint8_t sync[256] = {};
    // The previous press, for double clicks.
    std::uintptr_t lastPressWindow = 0;
    MouseButton lastPressButton = MouseButton::Left;
    std::uint32_t lastPressTime = 0;
    Point lastPressPoint;
    bool havePress = false;
};

InputState& in() {
    static InputState s;
    return s;
}

constexpr std::uint32_t DoubleClickTime = 500;

int buttonKey(MouseButton b) {
    switch (b) {
    case MouseButton::Left: return vk::LButton;
    case MouseButton::Right: return vk::RButton;
    case MouseButton::Middle: return vk::MButton;
    }
    return vk::LButton;
}

void setKey(std::uint8_t* table, int key, bool down) {
    if (key <= 0 || key > 255) return;
    if (down) {
        if (!(table[key] & 0x80)) table[key] ^= 0x01;  // toggles on each press
        table[key] |= 0x80;
    } else {
        table[key] &= std::uint8_t(~0x80);
    }
    // The side-neutral codes follow either side.
    auto merge = [&](int neutral, int left, int right) {
        const bool any = (table[left] & 0x80) || (table[right] & 0x80);
        if (key == left || key == right) table[neutral] = std::uint8_t((table[neutral] & 0x01) | (any ? 0x80 : 0));
    };
    merge(vk::Shift, vk::LShift, vk::RShift);
    merge(vk::Control, vk::LControl, vk::RControl);
    merge(vk::Menu, vk::LMenu, vk::RMenu);
}

bool down(const std::uint8_t* table, int key) { return (table[key] & 0x80) != 0; }

std::uintptr_t mouseFlags() {
    const auto* t = in().sync;
    std::uintptr_t f = 0;
    if (down(t, vk::LButton)) f |= mk::LButton;
    if (down(t, vk::RButton)) f |= mk::RButton;
    if (down(t, vk::MButton)) f |= mk::MButton;
    if (down(t, vk::Shift)) f |= mk::Shift;
    if (down(t, vk::Control)) f |= mk::Control;
    return f;
}

std::uint32_t buttonMessage(MouseButton b, bool isDown, bool dbl) {
    const std::uint32_t base = b == MouseButton::Left    ? msg::LButtonDown
                               : b == MouseButton::Right ? msg::RButtonDown
                                                         : msg::MButtonDown;
    if (!isDown) return base + 1;
    return dbl ? base + 2 : base;
}

bool isExtended(int key) {
    switch (key) {
    case vk::Prior: case vk::Next: case vk::End: case vk::Home: case vk::Left: case vk::Up:
    case vk::Right: case vk::Down: case vk::Insert: case vk::Delete: case vk::Divide:
    case vk::NumLock: case vk::RControl: case vk::RMenu: case vk::Snapshot:
        return true;
    default:
        return false;
    }
}

std::uint32_t decodeFirst(const std::string& s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return c;
    int n = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : 1;
    std::uint32_t cp = c & (0x3F >> n);
    for (int i = 1; i <= n && i < int(s.size()); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[std::size_t(i)]) & 0x3F);
    return cp;
}

// The character a key gives when the display did not say.
std::uint32_t characterOf(int key) {
    const auto* t = in().sync;
    const bool shift = down(t, vk::Shift);
    const bool ctrl = down(t, vk::Control);
    if (key >= 'A' && key <= 'Z') {
        if (ctrl) return std::uint32_t(key - 'A' + 1);
        return std::uint32_t(shift ? key : key - 'A' + 'a');
    }
    if (ctrl) return 0;
    if (key >= '0' && key <= '9' && !shift) return std::uint32_t(key);
    if (key >= vk::Numpad0 && key <= vk::Numpad9) return std::uint32_t('0' + key - vk::Numpad0);
    switch (key) {
    case vk::Space: return ' ';
    case vk::Return: return '\r';
    case vk::Back: return 8;
    case vk::Escape: return 27;
    case vk::Tab: return 9;
    case vk::Add: return '+';
    case vk::Subtract: return '-';
    case vk::Multiply: return '*';
    case vk::Divide: return '/';
    case vk::Decimal: return '.';
    case vk::Oem4: return shift ? '{' : '[';
    case vk::Oem6: return shift ? '}' : ']';
    case vk::OemMinus: return shift ? '_' : '-';
    case vk::OemPlus: return shift ? '+' : '=';
    case vk::OemComma: return shift ? '<' : ',';
    case vk::OemPeriod: return shift ? '>' : '.';
    case vk::Oem1: return shift ? ':' : ';';
    case vk::Oem2: return shift ? '?' : '/';
    case vk::Oem3: return shift ? '~' : '`';
    case vk::Oem5: return shift ? '|' : '\\';
    case vk::Oem7: return shift ? '"' : '\'';
    default: return 0;
    }
}

void reportLeaves(Point p) {
    Window* under = windowFromPoint(p);
    // Copy: a leave report may not change the set we walk.
    std::vector<Window*> tracking;
    for (auto& [h, w] : detail::state().windows)
        if (w->data().trackingLeave) tracking.push_back(w);
    for (Window* w : tracking) {
        if (under == w && detail::hitTest(*w, p) == ht::Client) continue;
        w->data().trackingLeave = false;
        postMessage(w, msg::MouseLeave, 0, 0);
    }
}

Window* scrollTracker() {
    for (auto& [h, w] : detail::state().windows)
        if (w->data().scrollTracking >= 0) return w;
    return nullptr;
}

bool takeMouse(const InputRecord& r, QueuedMessage& out) {
    auto& s = detail::state();
    s.setCursor(r.point);
    if (r.kind == InputRecord::Button) setKey(in().sync, buttonKey(r.button), r.down);
    reportLeaves(r.point);

    // A scroll bar being pressed follows the mouse until the release, wherever it goes.
    if (Window* bar = scrollTracker()) {
        const Point inWindow = r.point - bar->windowRect().topLeft();
        if (r.kind == InputRecord::Move) detail::scrollBarMove(*bar, inWindow);
        else if (r.kind == InputRecord::Button && !r.down && r.button == MouseButton::Left)
            detail::scrollBarRelease(*bar, inWindow);
        return false;
    }

    if (r.kind == InputRecord::Wheel) {
        Window* target = Window::focus();
        if (!target) return false;
        out = QueuedMessage{};
        out.window = target;
        out.message = {msg::MouseWheel,
                       std::uintptr_t(makeLong(std::uint16_t(mouseFlags()), std::uint16_t(std::int16_t(r.delta)))),
                       pointToLParam(r.point)};
        out.point = r.point;
        out.time = r.time;
        return true;
    }

    Window* target = Window::capture();
    const bool captured = target != nullptr;
    if (!target) target = windowFromPoint(r.point);
    if (!target) return false;
    if (!captured && (target->style() & ws::Disabled)) return false;  // behind a modal window

    const int hit = captured ? ht::Client : detail::hitTest(*target, r.point);
    std::uint32_t id = r.kind == InputRecord::Move ? msg::MouseMove : buttonMessage(r.button, r.down, false);

    // The handlers asked on the way may destroy the target or delete its object: it is
    // looked up again by its handle after each of them.
    const std::uintptr_t targetHandle = target->handle();
    if (!captured) {
        sendMessage(target, msg::SetCursor, targetHandle,
                    std::intptr_t(makeLong(std::uint16_t(std::int16_t(hit)), std::uint16_t(id))));
        target = Window::fromHandle(targetHandle);
        if (!target) return false;
    }
    if (r.kind == InputRecord::Button && r.down) {
        Window* top = target->topLevelParent();
        if (top && top != Window::activeWindow()) {
            const std::uintptr_t topHandle = top->handle();
            const std::intptr_t a = sendMessage(target, msg::MouseActivate, topHandle,
                                                std::intptr_t(makeLong(std::uint16_t(hit), std::uint16_t(id))));
            top = Window::fromHandle(topHandle);
            if ((a == 1 || a == 2) && top) top->setActiveWindow();
            target = Window::fromHandle(targetHandle);
            if (a == 2 || a == 4 || !target) return false;  // activated and eaten
        }
    }
    if (!captured && (hit == ht::HScroll || hit == ht::VScroll)) {
        if (r.kind == InputRecord::Button && r.down && r.button == MouseButton::Left)
            detail::scrollBarPress(*target, hit == ht::HScroll ? sb::Horz : sb::Vert,
                                   r.point - target->windowRect().topLeft());
        return false;
    }
    if (!captured && hit != ht::Client) return false;

    if (r.kind == InputRecord::Button && r.down) {
        auto& st = in();
        const WindowClass* cls = target->windowClass();
        const bool wantsDouble = cls && (cls->style & cs::DblClks);
        const bool isDouble = wantsDouble && st.havePress && st.lastPressWindow == target->handle() &&
                              st.lastPressButton == r.button &&
                              r.time - st.lastPressTime <= DoubleClickTime &&
                              std::abs(r.point.x - st.lastPressPoint.x) <= sysMetric(MetricCxDoubleClk) / 2 &&
                              std::abs(r.point.y - st.lastPressPoint.y) <= sysMetric(MetricCyDoubleClk) / 2;
        if (isDouble) {
            id = buttonMessage(r.button, true, true);
            st.havePress = false;
        } else {
            st.havePress = true;
            st.lastPressWindow = target->handle();
            st.lastPressButton = r.button;
            st.lastPressTime = r.time;
            st.lastPressPoint = r.point;
        }
    }
    out = QueuedMessage{};
    out.window = target;
    out.message = {id, mouseFlags(), pointToLParam(target->screenToClient(r.point))};
    out.point = r.point;
    out.time = r.time;
    return true;
}

bool takeKey(const InputRecord& r, QueuedMessage& out) {
    if (r.autoRepeat && !r.down) return false;  // the display's repeat pair: not a release
    auto& st = in();
    const bool wasDown = down(st.sync, r.vk);
    const bool altBefore = down(st.sync, vk::Menu);
    setKey(st.sync, r.vk, r.down);
    const bool altNow = down(st.sync, vk::Menu);
    const bool isAlt = r.vk == vk::Menu || r.vk == vk::LMenu || r.vk == vk::RMenu;
    bool sys = isAlt || r.vk == vk::F10 || (r.down ? altNow : altBefore);
    Window* target = Window::focus();
    if (!target) {
        target = Window::activeWindow();
        sys = true;
    }
    if (!target) return false;
    Window* top = target->topLevelParent();
    if (!top || (top->style() & ws::Disabled)) return false;
    const bool altContext = r.down ? altNow : altBefore;
    out = QueuedMessage{};
    out.window = target;
    const std::uint32_t id = r.down ? (sys ? msg::SysKeyDown : msg::KeyDown) : (sys ? msg::SysKeyUp : msg::KeyUp);
    out.message = {id, std::uintptr_t(r.vk),
                   keyLParam(1, scanCodeOf(r.vk), isExtended(r.vk), altContext,
                             r.down ? wasDown : true, !r.down)};
    out.point = detail::state().cursor;
    out.time = r.time;
    if (r.down) {
        const std::uint32_t c = r.text.empty() ? characterOf(r.vk) : decodeFirst(r.text);
        out.character = c;
    }
    return true;
}

}  // namespace

namespace detail {

bool takeInput(QueuedMessage& out, bool remove) {
    auto& q = in().queue;
    while (!q.empty()) {
        if (!remove) {
            out = QueuedMessage{};
            out.message.id = q.front().kind == InputRecord::Key ? msg::KeyDown : msg::MouseMove;
            out.point = q.front().point;
            return true;
        }
        const InputRecord r = q.front();
        q.pop_front();
        if (r.kind == InputRecord::Key ? takeKey(r, out) : takeMouse(r, out)) return true;
    }
    return false;
}

void noteDispatched(const QueuedMessage&) {}

}  // namespace detail

std::int16_t keyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    const std::uint8_t v = in().sync[virtualKey];
    return std::int16_t(((v & 0x80) ? 0x8000 : 0) | (v & 0x01));
}

std::int16_t asyncKeyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    const std::uint8_t v = in().async[virtualKey];
    return std::int16_t((v & 0x80) ? 0x8000 : 0);
}

Point cursorPos() { return detail::state().cursor; }

void setCursorPos(Point screen) { input::mouseMove(screen); }

std::intptr_t keyLParam(int repeat, int scanCode, bool extended, bool altDown, bool wasDown,
                        bool releasing) {
    std::uint32_t l = std::uint32_t(repeat & 0xFFFF) | (std::uint32_t(scanCode & 0xFF) << 16);
    if (extended) l |= 1u << 24;
    if (altDown) l |= 1u << 29;
    if (wasDown) l |= 1u << 30;
    if (releasing) l |= 1u << 31;
    return std::intptr_t(l);
}

int scanCodeOf(int key) {
    static const char* const letters = "QWERTYUIOP";
    static const char* const letters2 = "ASDFGHJKL";
    static const char* const letters3 = "ZXCVBNM";
    for (int i = 0; letters[i]; ++i) if (key == letters[i]) return 0x10 + i;
    for (int i = 0; letters2[i]; ++i) if (key == letters2[i]) return 0x1E + i;
    for (int i = 0; letters3[i]; ++i) if (key == letters3[i]) return 0x2C + i;
    if (key >= '1' && key <= '9') return 0x02 + (key - '1');
    if (key >= vk::F1 && key <= vk::F10) return 0x3B + (key - vk::F1);
    switch (key) {
    case '0': return 0x0B;
    case vk::Escape: return 0x01;
    case vk::OemMinus: return 0x0C;
    case vk::OemPlus: return 0x0D;
    case vk::Back: return 0x0E;
    case vk::Tab: return 0x0F;
    case vk::Oem4: return 0x1A;
    case vk::Oem6: return 0x1B;
    case vk::Return: return 0x1C;
    case vk::Control: case vk::LControl: case vk::RControl: return 0x1D;
    case vk::Oem1: return 0x27;
    case vk::Oem7: return 0x28;
    case vk::Oem3: return 0x29;
    case vk::Shift: case vk::LShift: return 0x2A;
    case vk::Oem5: return 0x2B;
    case vk::OemComma: return 0x33;
    case vk::OemPeriod: return 0x34;
    case vk::Oem2: case vk::Divide: return 0x35;
    case vk::RShift: return 0x36;
    case vk::Multiply: return 0x37;
    case vk::Menu: case vk::LMenu: case vk::RMenu: return 0x38;
    case vk::Space: return 0x39;
    case vk::Capital: return 0x3A;
    case vk::NumLock: return 0x45;
    case vk::Scroll: return 0x46;
    case vk::Home: case vk::Numpad0 + 7: return 0x47;
    case vk::Up: case vk::Numpad0 + 8: return 0x48;
    case vk::Prior: case vk::Numpad0 + 9: return 0x49;
    case vk::Subtract: return 0x4A;
    case vk::Left: case vk::Numpad0 + 4: return 0x4B;
    case vk::Numpad0 + 5: return 0x4C;
    case vk::Right: case vk::Numpad0 + 6: return 0x4D;
    case vk::Add: return 0x4E;
    case vk::End: case vk::Numpad0 + 1: return 0x4F;
    case vk::Down: case vk::Numpad0 + 2: return 0x50;
    case vk::Next: case vk::Numpad0 + 3: return 0x51;
    case vk::Insert: case vk::Numpad0: return 0x52;
    case vk::Delete: case vk::Decimal: return 0x53;
    case vk::F1 + 10: return 0x57;
    case vk::F1 + 11: return 0x58;
    default: return 0;
    }
}

namespace input {

void mouseMove(Point screen) {
    InputRecord r;
    r.kind = InputRecord::Move;
    r.point = screen;
    r.time = clock::now();
    in().queue.push_back(r);
}

void mouseButton(MouseButton button, bool isDown, Point screen) {
    InputRecord r;
    r.kind = InputRecord::Button;
    r.button = button;
    r.down = isDown;
    r.point = screen;
    r.time = clock::now();
    setKey(in().async, buttonKey(button), isDown);
    in().queue.push_back(r);
}

void mouseWheel(int delta, Point screen) {
    InputRecord r;
    r.kind = InputRecord::Wheel;
    r.delta = delta;
    r.point = screen;
    r.time = clock::now();
    in().queue.push_back(r);
}

void key(int virtualKey, bool isDown, bool autoRepeat, const std::string& text) {
    InputRecord r;
    r.kind = InputRecord::Key;
    r.vk = virtualKey;
    r.down = isDown;
    r.autoRepeat = autoRepeat;
    r.text = text;
    r.time = clock::now();
    r.point = detail::state().cursor;
    if (!(autoRepeat && !isDown)) setKey(in().async, virtualKey, isDown);
    in().queue.push_back(r);
}

void click(Point screen, MouseButton button) {
    mouseButton(button, true, screen);
    mouseButton(button, false, screen);
    loop::runPending();
}

void typeKey(int virtualKey) {
    key(virtualKey, true);
    key(virtualKey, false);
    loop::runPending();
}

int pendingCount() { return int(in().queue.size()); }

}  // namespace input
}  // namespace ui

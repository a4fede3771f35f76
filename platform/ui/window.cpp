#include "platform/ui/window.h"

#include "platform/ui/colour.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/timer_internal.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ui {

namespace detail {

UiState& state() {
    static UiState s;
    return s;
}

namespace {

std::atomic<bool> mainEnabled{false};

void publishMainEnabled() {
    Window* m = state().main;
    mainEnabled.store(m && m->exists() && m->isWindowEnabled(), std::memory_order_release);
}

// Calls the window procedure with the message recorded as the one being handled.
std::intptr_t call(Window& w, Message& m) {
    w.data().messages.push_back(&m);
    struct Pop {
        Window::Data& d;
        std::shared_ptr<bool> alive;
        ~Pop() {
            if (*alive) d.messages.pop_back();
        }
    } pop{w.data(), w.data().alive};
    return w.windowProc(m);
}

Window* findPaint(Window* w) {
    auto& d = w->data();
    if (!(d.style & ws::Visible)) return nullptr;
    if (!d.update.isEmpty() || d.erase) return w;
    for (Window* c : d.children)
        if (Window* p = findPaint(c)) return p;
    return nullptr;
}

void resizeSurface(Window& w, Size client) {
    auto& d = w.data();
    if (d.surface.size() == client) return;
    Bitmap next(std::max(client.cx, 0), std::max(client.cy, 0));
    const int cw = std::min(client.cx, d.surface.width());
    const int ch = cw > 0 ? std::min(client.cy, d.surface.height()) : 0;  // no rows of an empty width
    for (int y = 0; y < ch; ++y)
        std::memcpy(next.row(y), d.surface.row(y), std::size_t(cw) * sizeof(Pixel));
    d.surface = std::move(next);
}

Size clientSizeOf(const Window::Data& d) {
    const Rect c = d.clientInWindow();
    return {std::max(c.width(), 0), std::max(c.height(), 0)};
}

void unlink(Window& w) {
    auto& d = w.data();
    auto& list = d.parent ? d.parent->data().children : state().topLevels;
    list.erase(std::remove(list.begin(), list.end(), &w), list.end());
}

void linkTop(Window& w) {
    auto& d = w.data();
    auto& list = d.parent ? d.parent->data().children : state().topLevels;
    list.insert(list.begin(), &w);
}

// The handles of a window's children, topmost first: what a walk that sends messages
// resolves again before each step, since a handler may destroy or delete any of them.
std::vector<std::uintptr_t> childHandles(const Window& w) {
    std::vector<std::uintptr_t> out;
    for (const Window* c : w.data().children) out.push_back(c->handle());
    return out;
}

void sendDestroy(Window& w) {
    auto& s = state();
    const WindowWatch watch(&w);
    w.data().destroying = true;
    if (s.focus && w.isParentOf(s.focus)) {
        Window* p = w.parent();
        if (p && p->exists() && !p->data().destroying) p->setFocus();
        if (!watch.exists()) return;
        if (s.focus && w.isParentOf(s.focus)) {
            Window* old = s.focus;
            s.focus = nullptr;
            sendMessage(old, msg::KillFocus, 0, 0);
            if (!watch.exists()) return;
        }
    }
    if (s.capture == &w) Window::releaseCapture();
    if (!watch.exists()) return;
    sendMessage(&w, msg::Destroy, 0, 0);
    if (!watch.exists()) return;
    for (std::uintptr_t h : childHandles(w))
        if (Window* c = Window::fromHandle(h)) sendDestroy(*c);
}

// Forgets the window: its timers, display widget, place in the tree, handle and state.
void releaseWindow(Window& w) {
    auto& s = state();
    auto& d = w.data();
    killAllTimers(w);
    hostDestroy(w);
    unlink(w);
    s.windows.erase(d.handle);
    if (s.focus == &w) s.focus = nullptr;
    if (s.capture == &w) s.capture = nullptr;
    if (s.active == &w) s.active = nullptr;
    d.handle = 0;
    d.parent = nullptr;
    d.children.clear();
    d.update = Region();
    d.erase = false;
    d.trackingLeave = false;
    d.destroying = false;
    d.created = false;
    d.surface = Bitmap();
    d.freeing = false;
    const bool wasMain = s.main == &w;
    if (wasMain) {
        s.main = nullptr;
        publishMainEnabled();
        loop::postQuitMessage(0);
    }
}

void freeWindow(Window& w) {
    for (std::uintptr_t h : childHandles(w))
        if (Window* c = Window::fromHandle(h)) freeWindow(*c);
    const WindowWatch watch(&w);
    w.data().destroying = true;
    w.data().freeing = true;
    sendMessage(&w, msg::NcDestroy, 0, 0);
    if (!watch.alive()) return;  // deleted by its handler: the destructor released it
    releaseWindow(w);
    w.postNcDestroy();
}

}  // namespace

void publishMainWindowState() { publishMainEnabled(); }

std::intptr_t callWindowProc(Window& w, Message& m) { return call(w, m); }

void invalidateTree(Window& w) {
    if (!(w.style() & ws::Visible)) return;
    w.invalidateRect(nullptr, true);
    for (Window* c : w.data().children) invalidateTree(*c);
}

Window* windowNeedingPaint() {
    for (Window* t : state().topLevels)
        if (Window* p = findPaint(t)) return p;
    return nullptr;
}

Point clientOrigin(const Window& w) {
    const auto& d = w.data();
    const Rect c = d.clientInWindow();
    Point o{d.rect.left + c.left, d.rect.top + c.top};
    if (d.parent) o += clientOrigin(*d.parent);
    return o;
}

int hitTest(const Window& w, Point screen) {
    const Rect wr = w.windowRect();
    if (!wr.contains(screen)) return ht::Nowhere;
    const Point p = screen - wr.topLeft();
    const auto& d = w.data();
    if (d.clientInWindow().contains(p)) return ht::Client;
    if (p.y < d.menuBarHeight()) return ht::Menu;
    if (windowBarRect(w, sb::Horz).contains(p)) return ht::HScroll;
    if (windowBarRect(w, sb::Vert).contains(p)) return ht::VScroll;
    return ht::Border;
}

void frameChanged(Window& w) {
    w.setWindowPos(nullptr, 0, 0, 0, 0,
                   swp::NoMove | swp::NoSize | swp::NoZOrder | swp::NoActivate |
                       swp::FrameChanged);
}

}  // namespace detail

using detail::state;

// ---- Data -----------------------------------------------------------------------------

int Window::Data::barThickness(int bar) const {
    if (flatBars) return flatThickness[bar == sb::Vert ? 1 : 0];
    return sysMetric(bar == sb::Vert ? MetricCxVScroll : MetricCyHScroll);
}

int Window::Data::menuBarHeight() const { return !parent && menu ? sysMetric(MetricCyMenu) : 0; }

Rect Window::Data::clientInWindow() const {
    Rect c(0, 0, rect.width(), rect.height());
    c.top += menuBarHeight();
    int inset = 0;
    if (parent && (style & ws::Border)) inset += 1;
    if (exStyle & wsx::ClientEdge) inset += 2;
    c.deflate(inset, inset);
    if (style & ws::VScroll) c.right -= barThickness(sb::Vert);
    if (style & ws::HScroll) c.bottom -= barThickness(sb::Horz);
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

// ---- Construction ----------------------------------------------------------------------

Window::Window() : data_(std::make_unique<Data>()) {
    data_->self = this;
    data_->bars[sb::Horz].max = 100;
    data_->bars[sb::Vert].max = 100;
}

Window::~Window() {
    // An object deleted while its window is being destroyed (in its own WM_DESTROY or
    // WM_NCDESTROY handler) finishes that destruction here, without sending again what
    // it was already sent.
    if (exists()) {
        if (data_->freeing) {
            detail::releaseWindow(*this);
        } else if (data_->destroying) {
            for (std::uintptr_t h : detail::childHandles(*this))
                if (Window* c = fromHandle(h); c && !c->data().destroying) detail::sendDestroy(*c);
            if (exists()) detail::freeWindow(*this);
        } else {
            destroyWindow();
        }
    }
    *data_->alive = false;
}

bool Window::exists() const { return data_->handle != 0; }
std::uintptr_t Window::handle() const { return data_->handle; }

Window* Window::fromHandle(std::uintptr_t handle) {
    if (!handle) return nullptr;
    auto& w = state().windows;
    auto it = w.find(handle);
    return it == w.end() ? nullptr : it->second;
}

bool Window::create(const std::string& className, const std::string& windowName,
                    std::uint32_t style, const Rect& rect, Window* parent, std::uint32_t id,
                    std::uint32_t exStyle, void* createParams) {
    if (exists()) return false;
    if (parent && !parent->exists()) return false;
    std::string cls = className;
    CreateStruct cs;
    cs.className = cls.empty() ? nullptr : cls.c_str();
    cs.windowName = windowName.c_str();
    cs.style = style;
    cs.exStyle = exStyle;
    cs.rect = rect;
    cs.parent = parent;
    cs.id = id;
    cs.createParams = createParams;
    if (!preCreateWindow(cs)) return false;
    std::string chosen = cs.className ? std::string(cs.className) : std::string(DefaultClassName);
    if (chosen == DefaultClassName && !findClass(DefaultClassName)) {
        WindowClass wc;
        wc.name = DefaultClassName;
        wc.style = cs::DblClks | cs::HRedraw | cs::VRedraw;
        wc.cursor = loadCursor(StdCursor::Arrow);
        registerClass(wc);
    }
    const WindowClass* wc = findClass(chosen);
    if (!wc) return false;

    auto& s = state();
    auto& d = *data_;
    d.handle = s.nextHandle++;
    s.windows[d.handle] = this;
    d.cls = wc;
    d.className = chosen;
    d.style = cs.style & ~ws::Visible;
    d.exStyle = cs.exStyle;
    d.id = cs.id;
    d.parent = cs.parent;
    d.rect = cs.rect;
    d.text.clear();
    if (!d.parent && (cs.style & ws::Maximize))
        d.rect = Rect(0, 0, sysMetric(MetricCxScreen), sysMetric(MetricCyScreen));
    if (!d.parent) d.style &= ~ws::Child;
    detail::linkTop(*this);
    detail::resizeSurface(*this, detail::clientSizeOf(d));
    {
        const Rect c = d.clientInWindow();
        d.lastClient = Rect(Point{d.rect.left + c.left, d.rect.top + c.top}, detail::clientSizeOf(d));
    }

    CreateStruct sent = cs;
    sent.className = d.className.c_str();
    sent.rect = d.rect;
    const detail::WindowWatch watch(this);
    if (!sendMessage(this, msg::NcCreate, 0, reinterpret_cast<std::intptr_t>(&sent))) {
        if (watch.exists()) destroyWindow();
        return false;
    }
    if (!watch.exists()) return false;
    sendMessage(this, msg::NcCalcSize, 0, 0);
    if (!watch.exists()) return false;
    if (sendMessage(this, msg::Create, 0, reinterpret_cast<std::intptr_t>(&sent)) == -1) {
        if (watch.exists()) destroyWindow();
        return false;
    }
    if (!watch.exists()) return false;
    d.created = true;
    const Size client = detail::clientSizeOf(d);
    const std::uintptr_t type = (d.style & ws::Maximize) ? sizeType::Maximized : sizeType::Restored;
    sendMessage(this, msg::Size, type, std::intptr_t(makeLong(std::uint16_t(client.cx),
                                                              std::uint16_t(client.cy))));
    if (!watch.exists()) return false;
    const Rect c = d.clientInWindow();
    sendMessage(this, msg::Move, 0,
                pointToLParam({d.rect.left + c.left, d.rect.top + c.top}));
    if (!watch.exists()) return false;
    if (this == s.main) detail::publishMainWindowState();
    if (cs.style & ws::Visible)
        showWindow((cs.style & ws::Maximize) && !d.parent ? sw::ShowMaximized : sw::Show);
    return watch.exists();
}

bool Window::destroyWindow() {
    if (!exists() || data_->destroying) return false;
    auto& d = *data_;
    const detail::WindowWatch watch(this);
    d.destroying = true;
    if (d.style & ws::Visible) {
        if (d.parent) showWindow(sw::Hide);
        else
            setWindowPos(nullptr, 0, 0, 0, 0,
                         swp::HideWindow | swp::NoActivate | swp::NoZOrder | swp::NoMove |
                             swp::NoSize);
    }
    if (!watch.exists()) return true;
    auto& s = state();
    if (!d.parent && s.active == this) {
        s.active = nullptr;
        sendMessage(this, msg::NcActivate, 0, 0);
        if (watch.exists()) sendMessage(this, msg::Activate, wa::Inactive, 0);
    }
    if (!watch.exists()) return true;
    detail::sendDestroy(*this);
    if (watch.exists()) detail::freeWindow(*this);
    return true;
}

// ---- Messages ----------------------------------------------------------------------------

std::intptr_t Window::windowProc(Message& m) {
    switch (m.id) {
    case msg::Create:
        return onCreate(*reinterpret_cast<CreateStruct*>(m.lParam));
    case msg::Destroy:
        onDestroy();
        return 0;
    case msg::Size:
        onSize(std::uint32_t(m.wParam), loWord(std::uintptr_t(m.lParam)),
               hiWord(std::uintptr_t(m.lParam)));
        return 0;
    case msg::Move: {
        const Point p = pointFromLParam(m.lParam);
        onMove(p.x, p.y);
        return 0;
    }
    case msg::SetFocus:
        onSetFocus(fromHandle(m.wParam));
        return 0;
    case msg::KillFocus:
        onKillFocus(fromHandle(m.wParam));
        return 0;
    case msg::Activate:
        onActivate(loWord(m.wParam), fromHandle(std::uintptr_t(m.lParam)), hiWord(m.wParam) != 0);
        return 0;
    case msg::SetCursor:
        return onSetCursor(fromHandle(m.wParam), std::int16_t(loWord(std::uintptr_t(m.lParam))),
                           hiWord(std::uintptr_t(m.lParam)))
                   ? 1
                   : 0;
    case msg::HScroll:
        onHScroll(loWord(m.wParam), hiWord(m.wParam), fromHandle(std::uintptr_t(m.lParam)));
        return 0;
    case msg::VScroll:
        onVScroll(loWord(m.wParam), hiWord(m.wParam), fromHandle(std::uintptr_t(m.lParam)));
        return 0;
    case msg::Timer:
        onTimer(m.wParam);
        return 0;
    case msg::Close:
        onClose();
        return 0;
    case msg::Paint:
        onPaint();
        return 0;
    case msg::Command:
        if (onCommand(m.wParam, m.lParam)) return 0;
        return defaultProc(m);
    default:
        return defaultProc(m);
    }
}

std::intptr_t Window::defaultProc(Message& m) {
    const WindowClass* c = data_->cls;
    if (c && c->procedure) return c->procedure(*this, m);
    return defWindowProc(*this, m);
}

std::intptr_t Window::defaultProcessing() {
    if (data_->messages.empty()) return 0;
    return defaultProc(*data_->messages.back());
}

const Message* Window::currentMessage() const {
    return data_->messages.empty() ? nullptr : data_->messages.back();
}

std::intptr_t Window::send(std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    return sendMessage(this, id, wParam, lParam);
}

bool Window::post(std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    return postMessage(this, id, wParam, lParam);
}

bool Window::preTranslateMessage(Message&) { return false; }
bool Window::preCreateWindow(CreateStruct&) { return true; }
void Window::postNcDestroy() {}

int Window::onCreate(CreateStruct&) { return int(defaultProcessing()); }
void Window::onDestroy() { defaultProcessing(); }
void Window::onSize(std::uint32_t, int, int) { defaultProcessing(); }
void Window::onMove(int, int) { defaultProcessing(); }
void Window::onSetFocus(Window*) { defaultProcessing(); }
void Window::onKillFocus(Window*) { defaultProcessing(); }
void Window::onActivate(std::uint32_t, Window*, bool) { defaultProcessing(); }
bool Window::onSetCursor(Window*, int, std::uint32_t) { return defaultProcessing() != 0; }
void Window::onHScroll(int, int, Window*) { defaultProcessing(); }
void Window::onVScroll(int, int, Window*) { defaultProcessing(); }
void Window::onTimer(std::uintptr_t) { defaultProcessing(); }
void Window::onClose() { defaultProcessing(); }
void Window::onPaint() { defaultProcessing(); }

bool Window::onCommand(std::uintptr_t wParam, std::intptr_t lParam) {
    const std::uint32_t id = loWord(wParam);
    const int code = hiWord(wParam);
    if (Window* control = fromHandle(std::uintptr_t(lParam))) {
        if (control != this &&
            sendMessage(control, msg::ReflectBase + msg::Command, wParam, lParam) != 0)
            return true;
        return onCmdMsg(id, code, nullptr);
    }
    if (id == 0) return false;
    CmdUI probe(id);
    onCmdMsg(id, cn::UpdateCommandUI, &probe);
    if (!probe.enabled()) return true;  // disabled since the element was shown: dropped
    return onCmdMsg(id, cn::Command, nullptr);
}

// ---- Geometry ------------------------------------------------------------------------------

Rect Window::clientRect() const {
    const Size s = detail::clientSizeOf(*data_);
    return {0, 0, s.cx, s.cy};
}

Rect Window::windowRect() const {
    Rect r = data_->rect;
    if (data_->parent) r.offset(detail::clientOrigin(*data_->parent));
    return r;
}

Rect Window::rectInParent() const { return data_->rect; }

Point Window::clientToScreen(Point p) const {
    if (!exists()) return p;
    return p + detail::clientOrigin(*this);
}

Point Window::screenToClient(Point p) const {
    if (!exists()) return p;
    return p - detail::clientOrigin(*this);
}

Rect Window::clientToScreen(const Rect& r) const {
    return {clientToScreen(r.topLeft()), clientToScreen(r.bottomRight())};
}

Rect Window::screenToClient(const Rect& r) const {
    return {screenToClient(r.topLeft()), screenToClient(r.bottomRight())};
}

bool Window::setWindowPos(Window* insertAfter, int x, int y, int cx, int cy,
                          std::uint32_t flags) {
    if (!exists()) return false;
    auto& d = *data_;
    WindowPos wp;
    wp.window = this;
    wp.insertAfter = insertAfter;
    wp.x = (flags & swp::NoMove) ? d.rect.left : x;
    wp.y = (flags & swp::NoMove) ? d.rect.top : y;
    wp.cx = (flags & swp::NoSize) ? d.rect.width() : std::max(cx, 0);
    wp.cy = (flags & swp::NoSize) ? d.rect.height() : std::max(cy, 0);
    wp.flags = flags;
    if ((flags & swp::ShowWindow) && (d.style & ws::Visible)) wp.flags &= ~swp::ShowWindow;
    if ((flags & swp::HideWindow) && !(d.style & ws::Visible)) wp.flags &= ~swp::HideWindow;
    const detail::WindowWatch watch(this);
    sendMessage(this, msg::WindowPosChanging, 0, reinterpret_cast<std::intptr_t>(&wp));
    if (!watch.exists()) return false;

    const bool wasVisible = isWindowVisible();
    // What was reported last: a style change may already have moved the client edges.
    const Point oldOrigin = d.lastClient.topLeft();
    const Size oldSize = d.lastClient.size();

    d.rect = Rect(wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy);
    if (!(wp.flags & swp::NoZOrder)) {
        detail::unlink(*this);
        auto& list = d.parent ? d.parent->data().children : state().topLevels;
        auto at = std::find(list.begin(), list.end(), insertAfter);
        list.insert(at == list.end() ? list.begin() : at + 1, this);
    }
    if (wp.flags & swp::ShowWindow) d.style |= ws::Visible;
    if (wp.flags & swp::HideWindow) d.style &= ~ws::Visible;
    if (wp.flags & swp::FrameChanged) sendMessage(this, msg::NcCalcSize, 1, 0);
    if (!watch.exists()) return false;

    const Rect newClient = d.clientInWindow();
    const Point newOrigin{d.rect.left + newClient.left, d.rect.top + newClient.top};
    const Size newSize = detail::clientSizeOf(d);
    d.lastClient = Rect(newOrigin, newSize);
    detail::resizeSurface(*this, newSize);

    const bool nowVisible = isWindowVisible();
    if (!(wp.flags & swp::NoRedraw) && nowVisible) {
        if (!wasVisible) {
            detail::invalidateTree(*this);
        } else if (newSize != oldSize) {
            const std::uint32_t cstyle = d.cls ? d.cls->style : 0;
            if (((cstyle & cs::HRedraw) && newSize.cx != oldSize.cx) ||
                ((cstyle & cs::VRedraw) && newSize.cy != oldSize.cy)) {
                invalidateRect(nullptr, true);
            } else {
                Region grown(Rect(0, 0, newSize.cx, newSize.cy));
                grown.combine(grown, Region(Rect(0, 0, oldSize.cx, oldSize.cy)), RegionOp::Diff);
                invalidateRegion(grown, true);
            }
        }
    }
    if (newSize == oldSize) wp.flags |= swp::NoClientSize;
    if (newOrigin == oldOrigin) wp.flags |= swp::NoClientMove;
    sendMessage(this, msg::WindowPosChanged, 0, reinterpret_cast<std::intptr_t>(&wp));
    if (!watch.exists()) return true;
    Window* top = topLevelParent();
    if (top) detail::hostUpdate(*top);
    return true;
}

bool Window::moveWindow(const Rect& r, bool repaint) {
    return setWindowPos(nullptr, r.left, r.top, r.width(), r.height(),
                        swp::NoZOrder | swp::NoActivate | (repaint ? 0 : swp::NoRedraw));
}

bool Window::showWindow(int command) {
    if (!exists()) return false;
    auto& d = *data_;
    const bool wasVisible = (d.style & ws::Visible) != 0;
    const detail::WindowWatch watch(this);
    if (command == sw::Hide) {
        if (!wasVisible) return false;
        sendMessage(this, msg::ShowWindow, 0, 0);
        if (!watch.exists()) return true;
        setWindowPos(nullptr, 0, 0, 0, 0,
                     swp::HideWindow | swp::NoSize | swp::NoMove | swp::NoZOrder |
                         swp::NoActivate);
        if (!watch.exists()) return true;
        auto& s = state();
        if (s.focus && isParentOf(s.focus)) {
            Window* p = parent();
            if (p) p->setFocus();
            else {
                Window* old = s.focus;
                s.focus = nullptr;
                sendMessage(old, msg::KillFocus, 0, 0);
            }
        }
        if (watch.exists() && !d.parent && state().active == this) {
            state().active = nullptr;
            sendMessage(this, msg::NcActivate, 0, 0);
            if (watch.exists()) sendMessage(this, msg::Activate, wa::Inactive, 0);
        }
        return true;
    }
    std::uint32_t flags = swp::ShowWindow | swp::NoZOrder;
    Rect target = d.rect;
    if (command == sw::ShowMaximized && !d.parent) {
        target = Rect(0, 0, sysMetric(MetricCxScreen), sysMetric(MetricCyScreen));
        d.style |= ws::Maximize;
    } else if (command == sw::Restore || command == sw::ShowNormal) {
        d.style &= ~ws::Maximize;
    }
    if (target == d.rect) flags |= swp::NoMove | swp::NoSize;
    const bool activate = !d.parent && (command == sw::Show || command == sw::ShowNormal ||
                                        command == sw::ShowMaximized || command == sw::Restore);
    if (!activate) flags |= swp::NoActivate;
    if (!wasVisible) {
        sendMessage(this, msg::ShowWindow, 1, 0);
        if (!watch.exists()) return false;
    }
    setWindowPos(nullptr, target.left, target.top, target.width(), target.height(), flags);
    if (watch.exists() && activate && !(d.style & ws::Disabled)) setActiveWindow();
    return wasVisible;
}

bool Window::isWindowVisible() const {
    if (!exists()) return false;
    for (const Window* w = this; w; w = w->data_->parent)
        if (!(w->data_->style & ws::Visible)) return false;
    return true;
}

bool Window::enableWindow(bool enable) {
    if (!exists()) return false;
    auto& d = *data_;
    const bool wasDisabled = (d.style & ws::Disabled) != 0;
    if (enable == !wasDisabled) return wasDisabled;
    const detail::WindowWatch watch(this);
    if (enable) {
        d.style &= ~ws::Disabled;
    } else {
        sendMessage(this, msg::CancelMode, 0, 0);
        if (!watch.exists()) return wasDisabled;
        d.style |= ws::Disabled;
        auto& s = state();
        if (s.focus && isParentOf(s.focus)) {
            Window* old = s.focus;
            s.focus = nullptr;
            sendMessage(old, msg::KillFocus, 0, 0);
            if (!watch.exists()) return wasDisabled;
        }
        if (s.capture && isParentOf(s.capture)) releaseCapture();
    }
    if (!watch.exists()) return wasDisabled;
    sendMessage(this, msg::Enable, enable ? 1 : 0, 0);
    if (this == state().main) detail::publishMainWindowState();
    return wasDisabled;
}

bool Window::isWindowEnabled() const { return exists() && !(data_->style & ws::Disabled); }
bool Window::isZoomed() const { return exists() && (data_->style & ws::Maximize); }

// ---- Tree ------------------------------------------------------------------------------------

Window* Window::parent() const { return data_->parent; }

Window* Window::topLevelParent() const {
    if (!exists()) return nullptr;
    const Window* w = this;
    while (w->data_->parent) w = w->data_->parent;
    return const_cast<Window*>(w);
}

std::vector<Window*> Window::children() const { return data_->children; }

Window* Window::childWithId(std::uint32_t id) const {
    for (Window* c : data_->children)
        if (c->data_->id == id) return c;
    return nullptr;
}

bool Window::isParentOf(const Window* window) const {
    for (const Window* w = window; w; w = w->data_->parent)
        if (w == this) return true;
    return false;
}

Window* Window::windowFromPoint(Point screen) {
    if (!exists() || !(data_->style & ws::Visible) || (data_->style & ws::Disabled))
        return nullptr;
    const Rect wr = windowRect();
    if (!wr.contains(screen)) return nullptr;
    const Point origin = detail::clientOrigin(*this);
    const Rect client = clientRect().offsetted(origin);
    if (client.contains(screen)) {
        for (Window* c : data_->children)
            if (Window* hit = c->windowFromPoint(screen)) return hit;
    }
    return this;
}

// ---- Attributes --------------------------------------------------------------------------------

std::uint32_t Window::style() const { return data_->style; }
std::uint32_t Window::exStyle() const { return data_->exStyle; }

namespace {
// The framework's modify-style: change the bits, then recompute the frame when asked.
bool modifyBits(Window& w, std::uint32_t& bits, std::uint32_t remove, std::uint32_t add,
                std::uint32_t swpFlags) {
    const std::uint32_t next = (bits & ~remove) | add;
    if (next == bits) return false;
    bits = next;
    if (swpFlags && w.exists())
        w.setWindowPos(nullptr, 0, 0, 0, 0,
                       swp::NoSize | swp::NoMove | swp::NoZOrder | swp::NoActivate | swpFlags |
                           swp::FrameChanged);
    return true;
}
}  // namespace

bool Window::modifyStyle(std::uint32_t remove, std::uint32_t add, std::uint32_t swpFlags) {
    return modifyBits(*this, data_->style, remove, add, swpFlags);
}

bool Window::modifyStyleEx(std::uint32_t remove, std::uint32_t add, std::uint32_t swpFlags) {
    return modifyBits(*this, data_->exStyle, remove, add, swpFlags);
}

std::uint32_t Window::controlId() const { return data_->id; }

void Window::setWindowText(const std::string& text) {
    if (!exists()) {
        data_->text = text;
        return;
    }
    sendMessage(this, msg::SetText, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
}

std::string Window::windowText() const {
    if (!exists()) return data_->text;
    Window* self = const_cast<Window*>(this);
    const detail::WindowWatch watch(this);
    const std::intptr_t n = sendMessage(self, msg::GetTextLength, 0, 0);
    if (!watch.exists()) return {};
    std::string out(std::size_t(std::max<std::intptr_t>(n, 0)) + 1, '\0');
    const std::intptr_t got =
        sendMessage(self, msg::GetText, out.size(), reinterpret_cast<std::intptr_t>(out.data()));
    out.resize(std::size_t(std::max<std::intptr_t>(got, 0)));
    return out;
}

const std::string& Window::className() const { return data_->className; }
const WindowClass* Window::windowClass() const { return data_->cls; }
std::intptr_t Window::userData() const { return data_->userData; }
void Window::setUserData(std::intptr_t value) { data_->userData = value; }

void Window::setMenu(Menu* menu) {
    if (data_->parent) return;
    const bool hadBar = data_->menu != nullptr;
    data_->menu = menu;
    if (!exists()) return;
    // The client area grows or shrinks by the menu bar's band, reported as the platform does.
    if (hadBar != (menu != nullptr)) detail::frameChanged(*this);
    if (exists()) detail::hostUpdate(*this);
}

Menu* Window::menu() const { return data_->menu; }

// ---- Painting ----------------------------------------------------------------------------------

Bitmap& Window::surface() { return data_->surface; }
const Bitmap& Window::surface() const { return data_->surface; }

void Window::invalidate(bool erase) { invalidateRect(nullptr, erase); }

void Window::invalidateRect(const Rect* rect, bool erase) {
    const Rect client = clientRect();
    invalidateRegion(Region(rect ? Rect::intersection(*rect, client) : client), erase);
}

void Window::invalidateRegion(const Region& region, bool erase) {
    if (!isWindowVisible()) return;
    Region r = Region::intersection(region, Region(clientRect()));
    if (r.isEmpty()) return;
    data_->update.combine(data_->update, r, RegionOp::Or);
    if (erase) data_->erase = true;
}

void Window::validateRect(const Rect* rect) {
    validateRegion(Region(rect ? *rect : clientRect()));
}

void Window::validateRegion(const Region& region) {
    data_->update.combine(data_->update, region, RegionOp::Diff);
    if (data_->update.isEmpty()) data_->erase = false;
}

bool Window::getUpdateRect(Rect* rect, bool erase) {
    auto& d = *data_;
    if (rect) *rect = d.update.box();
    if (erase && d.erase && !d.update.isEmpty()) {
        d.erase = false;
        const detail::WindowWatch watch(this);
        {
            DC dc(d.surface, d.update);
            sendMessage(this, msg::EraseBkgnd, reinterpret_cast<std::uintptr_t>(&dc), 0);
        }
        if (!watch.exists()) return false;
    }
    return !d.update.isEmpty();
}

Region Window::updateRegion() const { return data_->update; }
bool Window::erasePending() const { return data_->erase; }

void Window::updateWindow() {
    if (!isWindowVisible()) return;
    const detail::WindowWatch watch(this);
    if (!data_->update.isEmpty() || data_->erase) sendMessage(this, msg::Paint, 0, 0);
    if (!watch.exists()) return;
    for (std::uintptr_t h : detail::childHandles(*this))
        if (Window* c = fromHandle(h)) c->updateWindow();
}

void Window::beginPaint(PaintStruct& ps) {
    auto& d = *data_;
    ps.surface = &d.surface;
    ps.clip = Region::intersection(d.update, Region(clientRect()));
    ps.paint = ps.clip.box();
    ps.erase = false;
    const bool erase = d.erase;
    d.update = Region();
    d.erase = false;
    if (erase) {
        // The erase message carries a DC clipped to the region being painted.
        if (ps.dc) {
            ps.erase = sendMessage(this, msg::EraseBkgnd, reinterpret_cast<std::uintptr_t>(ps.dc), 0) == 0;
        } else {
            DC dc(d.surface, ps.clip);
            ps.erase = sendMessage(this, msg::EraseBkgnd, reinterpret_cast<std::uintptr_t>(&dc), 0) == 0;
        }
    }
}

void Window::endPaint(PaintStruct&) {
    if (Window* top = topLevelParent()) detail::hostUpdate(*top);
}

void Window::scrollWindowEx(int dx, int dy, const Rect* scroll, const Rect* clip,
                            std::uint32_t flags) {
    if (!exists()) return;
    auto& d = *data_;
    const Rect client = clientRect();
    const Rect sr = scroll ? Rect::intersection(*scroll, client) : client;
    const Rect cr = clip ? Rect::intersection(*clip, client) : client;
    const Rect dest = Rect::intersection(sr.offsetted({dx, dy}), cr);
    if (!dest.isEmpty() && (dx || dy)) {
        const Bitmap before = d.surface;
        for (int y = dest.top; y < dest.bottom; ++y) {
            const Pixel* src = before.row(y - dy) + (dest.left - dx);
            std::memcpy(d.surface.row(y) + dest.left, src, std::size_t(dest.width()) * sizeof(Pixel));
        }
    }
    const Region srcClip = Region(Rect::intersection(sr, cr));
    Region exposed = srcClip;
    exposed.combine(exposed, Region(dest), RegionOp::Diff);
    if (isWindowVisible()) {
        Region moved = Region::intersection(d.update, Region(sr));
        moved.offset(dx, dy);
        moved = Region::intersection(moved, Region(dest));
        Region kept = d.update;
        kept.combine(kept, Region(dest), RegionOp::Diff);
        kept.combine(kept, srcClip, RegionOp::Diff);
        kept.combine(kept, moved, RegionOp::Or);
        d.update = kept;
        if (flags & swf::Invalidate) invalidateRegion(exposed, (flags & swf::Erase) != 0);
        else if (d.update.isEmpty()) d.erase = false;
    }
    if (flags & swf::ScrollChildren) {
        const std::vector<Window*> kids = d.children;
        for (Window* c : kids) {
            const Rect r = c->rectInParent();
            if (scroll && !r.intersects(sr)) continue;
            c->setWindowPos(nullptr, r.left + dx, r.top + dy, 0, 0,
                            swp::NoSize | swp::NoZOrder | swp::NoActivate);
        }
    }
    if (Window* top = topLevelParent()) detail::hostUpdate(*top);
}

void Window::scrollWindow(int dx, int dy, const Rect* scroll, const Rect* clip) {
    scrollWindowEx(dx, dy, scroll, clip,
                   swf::Invalidate | swf::Erase | (scroll ? 0 : swf::ScrollChildren));
}

// ---- Input ---------------------------------------------------------------------------------------

Window* Window::setCapture() {
    if (!exists()) return nullptr;
    auto& s = state();
    Window* old = s.capture;
    s.capture = this;
    if (old && old != this)
        sendMessage(old, msg::CaptureChanged, 0, std::intptr_t(handle()));
    return old;
}

bool Window::releaseCapture() {
    auto& s = state();
    Window* old = s.capture;
    if (!old) return true;
    s.capture = nullptr;
    sendMessage(old, msg::CaptureChanged, 0, 0);
    return true;
}

Window* Window::capture() { return state().capture; }

Window* Window::setFocus() {
    auto& s = state();
    Window* previous = s.focus;
    if (!exists()) return nullptr;
    if (previous == this) return previous;
    for (const Window* w = this; w; w = w->data_->parent)
        if (w->data_->style & (ws::Disabled | ws::Minimize)) return nullptr;
    Window* top = topLevelParent();
    const detail::WindowWatch watch(this);
    if (top != s.active) {
        top->setActiveWindow();
        if (!watch.exists() || s.active != top) return nullptr;
        if (s.focus == this) return previous;
        previous = s.focus;
    }
    s.focus = this;
    // The old window may end itself on losing the focus (an in-place edit does).
    const std::uintptr_t previousHandle = previous ? previous->handle() : 0;
    if (previous) {
        sendMessage(previous, msg::KillFocus, handle(), 0);
        if (!watch.exists() || s.focus != this) return fromHandle(previousHandle);
    }
    sendMessage(this, msg::SetFocus, previousHandle, 0);
    return fromHandle(previousHandle);
}

Window* Window::focus() { return state().focus; }

Window* Window::setActiveWindow() {
    auto& s = state();
    Window* top = topLevelParent();
    Window* previous = s.active;
    if (!top || previous == top) return previous;
    const detail::WindowWatch watch(top);
    const std::uintptr_t topHandle = top->handle();
    const std::uintptr_t previousHandle = previous ? previous->handle() : 0;
    if (previous) {
        sendMessage(previous, msg::NcActivate, 0, std::intptr_t(topHandle));
        sendMessage(fromHandle(previousHandle), msg::Activate, wa::Inactive, std::intptr_t(topHandle));
    }
    if (!watch.exists()) return fromHandle(previousHandle);
    s.active = top;
    sendMessage(top, msg::NcActivate, 1, std::intptr_t(previousHandle));
    if (watch.exists()) sendMessage(top, msg::Activate, wa::Active, std::intptr_t(previousHandle));
    if (watch.exists() && s.active == top) {
        if (!s.focus || s.focus->topLevelParent() != top) {
            // The focus stays in the window activated; give it to the window itself.
            Window* old = s.focus;
            if (old != top) {
                s.focus = top;
                const std::uintptr_t oldHandle = old ? old->handle() : 0;
                if (old) sendMessage(old, msg::KillFocus, topHandle, 0);
                if (watch.exists() && s.focus == top) sendMessage(top, msg::SetFocus, oldHandle, 0);
            }
        }
    }
    if (watch.exists()) detail::hostUpdate(*top);
    return fromHandle(previousHandle);
}

Window* Window::activeWindow() { return state().active; }

bool Window::trackMouseLeave(bool cancel) {
    if (!exists()) return false;
    if (cancel) {
        data_->trackingLeave = false;
        return true;
    }
    const Point p = state().cursor;
    Window* under = ui::windowFromPoint(p);
    if (under != this || detail::hitTest(*this, p) != ht::Client) {
        data_->trackingLeave = false;
        postMessage(this, msg::MouseLeave, 0, 0);
        return true;
    }
    data_->trackingLeave = true;
    return true;
}

bool Window::isTrackingMouseLeave() const { return data_->trackingLeave; }

// ---- Timers ------------------------------------------------------------------------------------

std::uintptr_t Window::setTimer(std::uintptr_t id, std::uint32_t elapse, TimerProc proc) {
    if (!exists()) return 0;
    return detail::setTimer(*this, id, elapse, proc);
}

bool Window::killTimer(std::uintptr_t id) {
    if (!exists()) return false;
    return detail::killTimer(*this, id);
}

// ---- Free functions ---------------------------------------------------------------------------

void setMainWindow(Window* window) {
    state().main = window;
    detail::publishMainWindowState();
}

Window* mainWindow() { return state().main; }

bool isMainWindowEnabled() { return detail::mainEnabled.load(std::memory_order_acquire); }

std::vector<Window*> topLevelWindows() { return state().topLevels; }

Window* windowFromPoint(Point screen) {
    for (Window* t : state().topLevels) {
        if (!(t->style() & ws::Visible)) continue;
        if (!t->windowRect().contains(screen)) continue;
        // A disabled top level still takes the point (so it reaches nothing behind it).
        if (t->style() & ws::Disabled) return t;
        return t->windowFromPoint(screen);
    }
    return nullptr;
}

std::intptr_t sendMessage(Window* window, std::uint32_t id, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    if (!window || !window->exists()) return 0;
    if (!detail::onUiThread()) return detail::sendFromOtherThread(window, id, wParam, lParam);
    Message m{id, wParam, lParam};
    return detail::callWindowProc(*window, m);
}

void sendMessageToDescendants(Window* window, std::uint32_t id, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    if (!window || !window->exists()) return;
    for (std::uintptr_t h : detail::childHandles(*window)) {
        Window* c = Window::fromHandle(h);
        if (!c) continue;
        sendMessage(c, id, wParam, lParam);
        sendMessageToDescendants(Window::fromHandle(h), id, wParam, lParam);
    }
}

}  // namespace ui

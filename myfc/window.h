#pragma once
// Window adapters: real windows that are also the roots of trees of light
// controls. `Window<T>` derives from a window class `T` of the window-system
// layer and from the root container. It turns the window's messages into toolkit
// events and hands them to its own `handle`, which gives mouse events to the
// control holding the capture and key events to the focused control, or routes
// them down the tree; it keeps the tree's single focus and capture records and
// maps them onto the window's own focus and mouse capture; it owns the window's
// tool tip. An event that ends at the root control itself runs the window class's
// default processing of the message being handled, so a native control (an edit
// field, a scroll bar) keeps its own behaviour.
//
// An adapter can also be a control inside another adapter's tree: a real window
// nested in the host window. The host's tree tells it when to create and destroy
// its window, where to put it and whether to show it, through the window events.
// A change of its bounds, or of any enclosing container, only marks it unplaced;
// it moves when its container next paints, once however many changes came first.
// The host's painting never draws into a nested window.
//
// `CustomWindow<T>` paints the tree through an off-screen back buffer that only
// grows (a window sized 800x600 and then 640x900 has a buffer of 800x900), copies
// just the update rectangle to the window and never erases a background itself;
// it also tells the tree when the window is activated. It is the base of the main
// frame.
//
// Where the names of the window class and of the toolkit meet (`setFocus`,
// `setCapture`, `invalidate`, `windowRect`, `destroyWindow`, `showWindow`), the
// adapter answers as the root control; the window's own calls are reached through
// `T::`. `showWindow` with a show command (an int) is still the window's.
//
// The header serves any window class; the instances for the frame window, the
// edit field, the scroll-bar control and the plain window are compiled once in
// window.cpp.

#include "myfc/root_container.h"
#include "myfc/window_tip_ctrl.h"
#include "platform/ui/dc.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_dc.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace My {

namespace detail {
// The window class an adapter creates its window with unless told otherwise: the
// native control's for the edit and scroll-bar adapters, the framework's default
// class (empty) for the others.
template <class T> std::string defaultClassName() {
    if constexpr (std::is_base_of_v<ui::EditControl, T>)
        return ui::EditClassName;
    else if constexpr (std::is_base_of_v<ui::ScrollBarControl, T>)
        return ui::ScrollBarClassName;
    else
        return {};
}
}  // namespace detail

template <class T> class Window : public T, public virtual RootContainer {
public:
    Window() : className(detail::defaultClassName<T>()) {}
    ~Window() override;

    // ---- The adapter's own operations ---------------------------------------------
    // Creates the window as a child of the host of the parent chain (not this one):
    // class `className`, no title, style `style`, rectangle `bounds`, id 0.
    virtual bool createWindow();
    // createWindow, the chain's font given to the window, then placeWindow.
    virtual void onWindowCreate();
    virtual bool destroyWindow();
    // Shows or hides the window; before it exists, keeps WS_VISIBLE of `style` in step.
    virtual void showWindow(bool visible);
    using T::showWindow;
    // Moves the window to `bounds` (host client coordinates) and repaints it at
    // once, unless it is placed already.
    void placeWindow();

    // ---- The root control ---------------------------------------------------------
    ui::Point origin() const override { return {}; }
    ui::Rect windowRect() const override;
    ui::Window* window() const override;
    WindowTipCtrl* tipCtrl() const override;
    ui::Rect bounds() const override;
    bool isVisible() const override;
    ui::Size size() const override;
    ui::Font* font() const override;
    void setCapture() override { setCapturedChild(this); }
    void releaseCapture() override { setCapturedChild(nullptr); }
    bool hasCapture() const override;
    void setFocus() override { RootContainer::setFocus(); }
    bool hasFocus() const override;
    void boundsChanged() override;
    void onKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t keyFlags) override;
    void onKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t keyFlags) override;
    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;
    void onMouseMove(std::uint32_t flags, ui::Point& point) override;
    void onRightDown(std::uint32_t flags, ui::Point& point) override;
    void onRightUp(std::uint32_t flags, ui::Point& point) override;
    void onRightDoubleClick(std::uint32_t flags, ui::Point& point) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    void onFont() override;

    // Window events first (they reach an adapter nested in another tree), then
    // delivery by the capture and focus records, then the containers' routing.
    void handle(Event& event) override;
    using T::handle;
    using Control::invalidate;
    using T::clientToScreen;
    using T::screenToClient;
    using T::onActivate;
    using Control::onActivate;

    // ---- The window ---------------------------------------------------------------
    // The adapter's message map; everything it does not name goes to T.
    std::intptr_t windowProc(ui::Message& message) override;
    int onCreate(ui::CreateStruct& cs) override;
    void onDestroy() override;
    void onSize(std::uint32_t type, int cx, int cy) override;
    void onSetFocus(ui::Window* oldWindow) override;
    void onKillFocus(ui::Window* newWindow) override;
    bool onSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override;
    void onHScroll(int code, int position, ui::Window* scrollBar) override;
    void onVScroll(int code, int position, ui::Window* scrollBar) override;

    bool isPlaced() const { return placed; }
    bool isTracking() const { return tracking; }

protected:
    void captureChanged(Control* control) override;
    void takeFocus() override;

    std::uint32_t style = 0;  // used when the adapter creates its window itself
    std::string className;
    bool placed = false;    // the window stands at its current bounds
    bool tracking = false;  // the leave report is armed
    mutable WindowTipCtrl tips;

private:
    // Sends a scroll-bar child's notification back to the bar; false when the
    // message does not come from one.
    bool scrollBack(std::uint32_t message, int code, int position, ui::Window* scrollBar);
};

template <class T> class CustomWindow : public Window<T> {
public:
    CustomWindow() = default;
    ~CustomWindow() override;

    // Grows the back buffer to at least the size, per dimension; never shrinks it.
    // Its content is not kept.
    virtual void resizeBuffer(std::int32_t width, std::int32_t height);

    // The window moves and sizes at once to `bounds` (shifted by the parent's origin).
    void boundsChanged() override;

    int onCreate(ui::CreateStruct& cs) override;
    void onSize(std::uint32_t type, int cx, int cy) override;
    void onPaint() override;
    void onActivate(std::uint32_t state, ui::Window* other, bool minimized) override;
    using Control::onActivate;

    ui::Size bufferSize() const { return {bufferWidth, bufferHeight}; }
    const ui::Bitmap& backBuffer() const { return buffer; }

protected:
    ui::Bitmap buffer;
    ui::Bitmap* oldBitmap = nullptr;
    std::unique_ptr<ui::DC> bufferDC;
    std::int32_t bufferWidth = 0;
    std::int32_t bufferHeight = 0;
};

// ---- Window<T> ------------------------------------------------------------------------

template <class T> Window<T>::~Window() {
    // Destroyed here, while the adapter is still whole, so that its WM_DESTROY row
    // tells the nested windows; the controls left in the tree are detached after.
    if (T::exists()) T::destroyWindow();
}

template <class T> bool Window<T>::createWindow() {
    ui::Window* host = Control::window();
    return this->ui::Window::create(className, "", style, bounds(), host, 0);
}

template <class T> void Window<T>::onWindowCreate() {
    createWindow();
    if (T::exists())
        if (ui::Font* f = font())
            T::send(ui::msg::SetFont, reinterpret_cast<std::uintptr_t>(f), 1);
    placeWindow();
}

template <class T> bool Window<T>::destroyWindow() { return T::destroyWindow(); }

template <class T> void Window<T>::showWindow(bool visible) {
    if (T::exists())
        T::showWindow(visible ? ui::sw::Show : ui::sw::Hide);
    else if (visible)
        style |= ui::ws::Visible;
    else
        style &= ~ui::ws::Visible;
}

template <class T> void Window<T>::placeWindow() {
    if (placed) return;
    ui::Rect r = bounds();
    if (!T::exists()) return;
    if (Container* p = Control::parent) r.offset(p->origin());
    T::setWindowPos(nullptr, r.left, r.top, r.width(), r.height(), 0);
    T::updateWindow();
    placed = true;
}

template <class T> ui::Rect Window<T>::windowRect() const {
    return T::exists() ? T::clientRect() : ui::Rect();
}

template <class T> ui::Window* Window<T>::window() const {
    return T::exists() ? const_cast<Window*>(this) : nullptr;
}

template <class T> WindowTipCtrl* Window<T>::tipCtrl() const {
    return tips.exists() ? &tips : nullptr;
}

template <class T> ui::Rect Window<T>::bounds() const {
    if (!T::exists()) return {};
    ui::Rect r = T::windowRect();
    if (Container* p = Control::parent) {
        ui::Window* host = p->window();
        if (!host) return {};
        r = host->screenToClient(r);
        r.offset(-p->origin());
    }
    return r;
}

template <class T> bool Window<T>::isVisible() const { return T::exists() && T::isWindowVisible(); }

template <class T> ui::Size Window<T>::size() const {
    return T::exists() ? T::clientRect().size() : ui::Size();
}

template <class T> ui::Font* Window<T>::font() const {
    if (T::exists())
        if (std::intptr_t f = const_cast<Window*>(this)->T::send(ui::msg::GetFont))
            return reinterpret_cast<ui::Font*>(f);
    return Control::parent ? Control::parent->font() : nullptr;
}

template <class T> bool Window<T>::hasCapture() const {
    return T::exists() && T::capture() == this && captured == static_cast<const Control*>(this);
}

template <class T> bool Window<T>::hasFocus() const {
    return T::exists() && T::focus() == this && focused == static_cast<const Control*>(this);
}

template <class T> void Window<T>::boundsChanged() {
    placed = false;
    Control::invalidate();
}

template <class T> void Window<T>::onKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) {
    T::defaultProcessing();
}
template <class T> void Window<T>::onKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) {
    T::defaultProcessing();
}
template <class T> void Window<T>::onLeftDoubleClick(std::uint32_t, ui::Point&) {
    T::defaultProcessing();
}
template <class T> void Window<T>::onLeftDown(std::uint32_t flags, ui::Point& point) {
    Control::onLeftDown(flags, point);
    T::defaultProcessing();
}
template <class T> void Window<T>::onLeftUp(std::uint32_t flags, ui::Point& point) {
    Control::onLeftUp(flags, point);
    T::defaultProcessing();
}
template <class T> void Window<T>::onMouseMove(std::uint32_t flags, ui::Point& point) {
    Control::onMouseMove(flags, point);
    T::defaultProcessing();
}
template <class T> void Window<T>::onRightDown(std::uint32_t, ui::Point&) { T::defaultProcessing(); }
template <class T> void Window<T>::onRightUp(std::uint32_t, ui::Point&) { T::defaultProcessing(); }
template <class T> void Window<T>::onRightDoubleClick(std::uint32_t, ui::Point&) {
    T::defaultProcessing();
}

template <class T> bool Window<T>::onCursor(std::uint32_t, ui::Point&) {
    return T::defaultProcessing() != 0;
}

template <class T> void Window<T>::onFont() {
    if (!T::exists()) return;
    if (ui::Font* f = font()) T::send(ui::msg::SetFont, reinterpret_cast<std::uintptr_t>(f), 1);
}

template <class T> void Window<T>::handle(Event& event) {
    switch (event.kind()) {
    case EventKind::WindowCreate: onWindowCreate(); return;
    case EventKind::WindowDestroy: destroyWindow(); return;
    case EventKind::WindowBounds:
        if (static_cast<WindowBoundsEvent&>(event).painting) {
            placeWindow();
        } else {
            placed = false;
            Control::invalidate();
        }
        return;
    case EventKind::WindowVisible: showWindow(static_cast<WindowVisibleEvent&>(event).visible); return;
    default: deliver(event); return;
    }
}

template <class T> std::intptr_t Window<T>::windowProc(ui::Message& m) {
    const auto flags = std::uint32_t(m.wParam);
    switch (m.id) {
    case ui::msg::KeyDown:
    case ui::msg::KeyUp: {
        const auto key = std::uint32_t(m.wParam);
        const std::uint32_t repeat = ui::loWord(std::uintptr_t(m.lParam));
        const std::uint32_t keyFlags = ui::hiWord(std::uintptr_t(m.lParam));
        if (m.id == ui::msg::KeyDown) {
            KeyDownEvent e(key, repeat, keyFlags);
            handle(e);
        } else {
            KeyUpEvent e(key, repeat, keyFlags);
            handle(e);
        }
        return 0;
    }
    case ui::msg::LButtonDown: { LeftDownEvent e(flags, ui::pointFromLParam(m.lParam)); handle(e); return 0; }
    case ui::msg::LButtonUp: { LeftUpEvent e(flags, ui::pointFromLParam(m.lParam)); handle(e); return 0; }
    case ui::msg::LButtonDblClk: {
        LeftDoubleClickEvent e(flags, ui::pointFromLParam(m.lParam));
        handle(e);
        return 0;
    }
    case ui::msg::RButtonDown: { RightDownEvent e(flags, ui::pointFromLParam(m.lParam)); handle(e); return 0; }
    case ui::msg::RButtonUp: { RightUpEvent e(flags, ui::pointFromLParam(m.lParam)); handle(e); return 0; }
    case ui::msg::RButtonDblClk: {
        RightDoubleClickEvent e(flags, ui::pointFromLParam(m.lParam));
        handle(e);
        return 0;
    }
    case ui::msg::MouseMove: {
        const ui::Point p = ui::pointFromLParam(m.lParam);
        if (!tracking) {
            tracking = true;
            MouseEnterEvent enter(flags, p);
            handle(enter);
            if (T::exists()) T::trackMouseLeave();
        }
        MouseMoveEvent e(flags, p);
        handle(e);
        return 0;
    }
    case ui::msg::MouseLeave: {
        MouseLeaveEvent e;
        handle(e);
        tracking = false;
        return 0;
    }
    case ui::msg::IdleUpdateCmdUI:
    case ui::msg::InitialUpdate: {
        UpdateUIEvent e;
        handle(e);
        return 0;
    }
    default: return T::windowProc(m);
    }
}

template <class T> int Window<T>::onCreate(ui::CreateStruct& cs) {
    if (T::onCreate(cs) == -1) return -1;
    tips.create(this, ui::tts::AlwaysTip | ui::tts::NoPrefix);
    WindowCreateEvent e;
    broadcast(e);
    return 0;
}

template <class T> void Window<T>::onDestroy() {
    WindowDestroyEvent e;
    broadcast(e);
    T::onDestroy();
    // The tip is the window's own pop-up and goes with it.
    if (tips.exists()) tips.ui::Window::destroyWindow();
}

template <class T> void Window<T>::onSize(std::uint32_t type, int cx, int cy) {
    T::onSize(type, cx, cy);
    Container::boundsChanged();
}

template <class T> void Window<T>::onSetFocus(ui::Window* oldWindow) {
    if (!focused) setFocusedChild(this);
    T::onSetFocus(oldWindow);
}

template <class T> void Window<T>::onKillFocus(ui::Window* newWindow) {
    T::onKillFocus(newWindow);
    setFocusedChild(nullptr);
}

template <class T> bool Window<T>::onSetCursor(ui::Window* window, int hitTest, std::uint32_t message) {
    CursorEvent e(0, T::screenToClient(ui::cursorPos()));
    handle(e);
    if (e.handled) return true;
    return T::onSetCursor(window, hitTest, message);
}

template <class T> void Window<T>::onHScroll(int code, int position, ui::Window* scrollBar) {
    if (!scrollBack(ui::msg::HScroll, code, position, scrollBar)) T::onHScroll(code, position, scrollBar);
}

template <class T> void Window<T>::onVScroll(int code, int position, ui::Window* scrollBar) {
    if (!scrollBack(ui::msg::VScroll, code, position, scrollBar)) T::onVScroll(code, position, scrollBar);
}

template <class T>
bool Window<T>::scrollBack(std::uint32_t message, int code, int position, ui::Window* scrollBar) {
    // A scroll-bar child's notification goes back to the bar, which handles its own.
    if (!scrollBar || scrollBar == this) return false;
    ui::sendMessage(scrollBar, message, ui::makeLong(std::uint16_t(code), std::uint16_t(position)), 0);
    return true;
}

template <class T> void Window<T>::captureChanged(Control* control) {
    if (!T::exists()) return;
    if (control)
        T::setCapture();
    else if (T::capture() == this)
        ui::Window::releaseCapture();
}

template <class T> void Window<T>::takeFocus() {
    if (T::exists()) T::setFocus();
}

// ---- CustomWindow<T> ------------------------------------------------------------------

template <class T> CustomWindow<T>::~CustomWindow() {
    if (T::exists()) T::destroyWindow();
    if (bufferDC) bufferDC->selectBitmap(oldBitmap);
}

template <class T> void CustomWindow<T>::resizeBuffer(std::int32_t width, std::int32_t height) {
    const std::int32_t w = std::max(bufferWidth, width);
    const std::int32_t h = std::max(bufferHeight, height);
    if ((w == bufferWidth && h == bufferHeight) || !bufferDC) return;
    bufferWidth = w;
    bufferHeight = h;
    bufferDC->selectBitmap(oldBitmap);
    buffer = ui::Bitmap(w, h);
    oldBitmap = bufferDC->selectBitmap(&buffer);
}

template <class T> void CustomWindow<T>::boundsChanged() {
    ui::Rect r = this->bounds();
    if (Container* p = Control::parent) r.offset(p->origin());
    if (T::exists()) T::setWindowPos(nullptr, r.left, r.top, r.width(), r.height(), 0);
}

template <class T> int CustomWindow<T>::onCreate(ui::CreateStruct& cs) {
    if (Window<T>::onCreate(cs) == -1) return -1;
    bufferWidth = 1;
    bufferHeight = 1;
    buffer = ui::Bitmap(1, 1);
    bufferDC = std::make_unique<ui::DC>();
    oldBitmap = bufferDC->selectBitmap(&buffer);
    return 0;
}

template <class T> void CustomWindow<T>::onSize(std::uint32_t type, int cx, int cy) {
    T::onSize(type, cx, cy);
    resizeBuffer(cx, cy);
    Container::boundsChanged();
}

template <class T> void CustomWindow<T>::onPaint() {
    ui::Rect update;
    T::getUpdateRect(&update, false);
    ui::PaintDC dc(*this);
    if (!bufferDC) return;
    this->paint(*bufferDC, update);
    dc.bitBlt(update.left, update.top, update.width(), update.height(), *bufferDC, update.left,
              update.top, ui::rop::SrcCopy);
}

template <class T>
void CustomWindow<T>::onActivate(std::uint32_t state, ui::Window* other, bool minimized) {
    T::onActivate(state, other, minimized);
    ActivateEvent e(state != ui::wa::Inactive);
    this->handle(e);
}

extern template class Window<ui::Window>;
extern template class Window<ui::FrameWindow>;
extern template class Window<ui::EditControl>;
extern template class Window<ui::ScrollBarControl>;
extern template class CustomWindow<ui::Window>;
extern template class CustomWindow<ui::FrameWindow>;

}  // namespace My

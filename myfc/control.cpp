#include "myfc/control.h"

#include "myfc/container.h"
#include "myfc/dc_state.h"
#include "myfc/host.h"
#include "myfc/window_tip_ctrl.h"

namespace My {

Control::~Control() {
    if (parent) parent->remove(*this);
}

ui::Point Control::origin() const {
    if (!parent) return {};
    return parent->origin() + bounds().topLeft();
}

ui::Rect Control::windowRect() const {
    if (!parent) return {};
    return bounds().offsetted(parent->origin());
}

ui::Window* Control::window() const { return parent ? parent->window() : nullptr; }

WindowTipCtrl* Control::tipCtrl() const { return parent ? parent->tipCtrl() : nullptr; }

void Control::paint(ui::DC& dc, const ui::Rect& clip) {
    DCStateSaver saver(dc);
    selectFont(dc);
    draw(dc, clip);
}

ui::Rect Control::bounds() const { return {}; }
bool Control::isVisible() const { return true; }
bool Control::isEnabled() const { return true; }
ui::Size Control::size() const { return bounds().size(); }
bool Control::canFocus() const { return false; }
std::string Control::tooltipText() const { return parent ? parent->tooltipText() : std::string(); }
ui::Font* Control::font() const { return parent ? parent->font() : nullptr; }

void Control::setCapture() {
    if (parent) parent->setCapturedChild(this);
}

void Control::releaseCapture() {
    if (parent) parent->setCapturedChild(nullptr);
}

bool Control::hasCapture() const { return parent && parent->capturedChild() == this; }

void Control::setFocus() {
    if (!parent) return;
    if (canFocus())
        parent->setFocusedChild(this);
    else
        parent->setFocus();
}

bool Control::hasFocus() const { return parent && parent->focusedChild() == this; }

void Control::boundsChanged() { invalidate(); }

void Control::visibilityChanged() {
    if (parent) parent->invalidate();
}

void Control::fontChanged() {
    FontEvent event;
    handle(event);
}

void Control::draw(ui::DC&, const ui::Rect&) {}
void Control::onActivate(bool) {}
void Control::onKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) {}
void Control::onKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) {}
void Control::onLeftDoubleClick(std::uint32_t, ui::Point&) {}

void Control::onLeftDown(std::uint32_t, ui::Point& point) {
    leftPressed = true;
    pressPoint = point;
    setFocus();
    setCapture();
}

void Control::onLeftUp(std::uint32_t flags, ui::Point& point) {
    releaseCapture();
    leftPressed = false;
    if (dragging) {
        dragging = false;
        drag(flags, point);
        endDrag(flags, point);
    }
}

void Control::onMouseMove(std::uint32_t flags, ui::Point& point) {
    if (dragging) {
        drag(flags, point);
    } else if (leftPressed) {
        dragging = beginDrag(flags, pressPoint, point);
        if (dragging) drag(flags, point);
    }
}

void Control::onMouseEnter(std::uint32_t, ui::Point&) {
    mouseInside = true;
    updateCursor();
    if (WindowTipCtrl* tips = tipCtrl()) {
        const ui::Rect where = windowRect();
        const std::string text = tooltipText();
        tips->addTool(window(), text, &where);
        tips->activate(!text.empty());
    }
}

void Control::onMouseLeave() {
    mouseInside = false;
    updateCursor();
    if (WindowTipCtrl* tips = tipCtrl()) tips->removeTool(window());
}

void Control::onRightDoubleClick(std::uint32_t, ui::Point&) {}
void Control::onRightDown(std::uint32_t, ui::Point&) {}
void Control::onRightUp(std::uint32_t, ui::Point&) {}
bool Control::onCursor(std::uint32_t, ui::Point&) { return false; }
bool Control::beginDrag(std::uint32_t, ui::Point&, ui::Point&) { return false; }
void Control::endDrag(std::uint32_t, ui::Point&) {}
void Control::drag(std::uint32_t, ui::Point&) {}
void Control::onUpdateUI() {}
void Control::onFocus() { invalidate(); }
void Control::onUnfocus() { invalidate(); }
void Control::onFont() {}

void Control::handle(Event& event) {
    switch (event.kind()) {
    case EventKind::Activate: onActivate(static_cast<ActivateEvent&>(event).active); break;
    case EventKind::Focus: onFocus(); break;
    case EventKind::Unfocus: onUnfocus(); break;
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        auto& key = static_cast<KeyEvent&>(event);
        if (event.kind() == EventKind::KeyDown)
            onKeyDown(key.key, key.repeat, key.keyFlags);
        else
            onKeyUp(key.key, key.repeat, key.keyFlags);
        break;
    }
    case EventKind::LeftDoubleClick:
    case EventKind::LeftDown:
    case EventKind::LeftUp:
    case EventKind::MouseMove:
    case EventKind::MouseEnter:
    case EventKind::RightDoubleClick:
    case EventKind::RightDown:
    case EventKind::RightUp: {
        auto& mouse = static_cast<MouseEvent&>(event);
        switch (event.kind()) {
        case EventKind::LeftDoubleClick: onLeftDoubleClick(mouse.flags, mouse.point); break;
        case EventKind::LeftDown: onLeftDown(mouse.flags, mouse.point); break;
        case EventKind::LeftUp: onLeftUp(mouse.flags, mouse.point); break;
        case EventKind::MouseMove: onMouseMove(mouse.flags, mouse.point); break;
        case EventKind::MouseEnter: onMouseEnter(mouse.flags, mouse.point); break;
        case EventKind::RightDoubleClick: onRightDoubleClick(mouse.flags, mouse.point); break;
        case EventKind::RightDown: onRightDown(mouse.flags, mouse.point); break;
        default: onRightUp(mouse.flags, mouse.point); break;
        }
        break;
    }
    case EventKind::MouseLeave: onMouseLeave(); break;
    case EventKind::Cursor: {
        auto& cursor = static_cast<CursorEvent&>(event);
        cursor.handled = onCursor(cursor.flags, cursor.point);
        break;
    }
    case EventKind::UpdateUI: onUpdateUI(); break;
    case EventKind::Font: onFont(); break;
    default: break;  // window events are for window adapters only
    }
}

void Control::selectFont(ui::DC& dc) const {
    if (ui::Font* f = font()) selectFontInto(dc, *f);
}

ui::Point Control::clientToScreen(ui::Point local) const {
    const ui::Window* host = window();
    if (!host) return {};
    return host::clientToScreen(*host, local + origin());
}

ui::Point Control::screenToClient(ui::Point screen) const {
    const ui::Window* host = window();
    if (!host) return {};
    return host::screenToClient(*host, screen) - origin();
}

void Control::invalidate(const ui::Rect& local) {
    if (ui::Window* host = window()) host::invalidate(*host, local.offsetted(origin()));
}

void Control::invalidate() { invalidate(ui::Rect(ui::Point(), size())); }

void Control::update() {
    if (ui::Window* host = window()) host::update(*host);
}

void Control::updateCursor() {
    ui::Window* host = window();
    if (!host) return;
    if (ui::Rect(ui::Point(), size()).contains(screenToClient(host::cursorPos())))
        host::refreshCursor(*host);
}

void Control::updateTooltip() {
    WindowTipCtrl* tips = tipCtrl();
    if (!tips || !mouseInside) return;
    const std::string text = tooltipText();
    tips->setToolText(text, window());
    tips->activate(!text.empty());
}

bool Control::isEnabledInTree(const Control* control) {
    for (; control; control = control->parent)
        if (!control->isEnabled()) return false;
    return true;
}

}  // namespace My

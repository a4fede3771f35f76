#include "myfc/root_container.h"

namespace My {

Control* RootContainer::capturedChild() const { return captured; }
Control* RootContainer::focusedChild() const { return focused; }

void RootContainer::setCapturedChild(Control* control) {
    if (control == captured) return;
    captured = control;
    captureChanged(control);
}

void RootContainer::setFocusedChild(Control* control) {
    if (control == focused) return;
    if (Control* old = focused) {
        UnfocusEvent event;
        old->handle(event);
    }
    focused = control;
    if (control) {
        takeFocus();
        if (Control* now = focused) {
            FocusEvent event;
            now->handle(event);
        }
    }
}

void RootContainer::handle(Event& event) { deliver(event); }

void RootContainer::deliver(Event& event) {
    Control* self = this;
    if (auto* mouse = eventCast<MouseEvent>(event)) {
        if (captured && captured != self) {
            mouse->point -= captured->origin();
            captured->handle(event);
            return;
        }
    } else if (isA<KeyEvent>(event)) {
        if (focused && focused != self) {
            focused->handle(event);
            return;
        }
    }
    Container::handle(event);
}

void RootContainer::setCapture() { setCapturedChild(this); }
void RootContainer::releaseCapture() { setCapturedChild(nullptr); }
bool RootContainer::hasCapture() const { return captured == static_cast<const Control*>(this); }

void RootContainer::setFocus() {
    if (canFocus())
        setFocusedChild(this);
    else if (parent)
        parent->setFocus();
}

bool RootContainer::hasFocus() const { return focused == static_cast<const Control*>(this); }

void RootContainer::captureChanged(Control*) {}
void RootContainer::takeFocus() {}

}  // namespace My

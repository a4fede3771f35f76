#include "myfc/container.h"

#include "myfc/dc_state.h"

namespace My {

Container::Walk::Walk(Container& c) : container(&c), outer(c.walks), next(c.children.begin()) {
    c.walks = this;
}

Container::Walk::~Walk() {
    if (!gone) container->walks = outer;
}

Container::~Container() {
    // Leave the tree first, so that the root clears a capture or focus held in
    // this subtree while the subtree is still linked.
    if (parent) parent->remove(*this);
    for (Walk* w = walks; w; w = w->outer) w->gone = true;
    for (Control* child : children) {
        child->parent = nullptr;
        child->position = {};
    }
}

Control* Container::childAt(std::int32_t x, std::int32_t y) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Control* child = *it;
        if (child->isVisible() && child->bounds().contains({x, y})) return child;
    }
    return nullptr;
}

Control* Container::capturedChild() const { return parent ? parent->capturedChild() : nullptr; }
Control* Container::focusedChild() const { return parent ? parent->focusedChild() : nullptr; }

void Container::setCapturedChild(Control* control) {
    if (parent) parent->setCapturedChild(control);
}

void Container::setFocusedChild(Control* control) {
    if (parent) parent->setFocusedChild(control);
}

void Container::layout() {}

void Container::add(Control& control) {
    if (control.parent == this) return;
    const bool hadNoFont = control.font() == nullptr;
    const bool givesFont = font() != nullptr;
    control.parent = this;
    control.position = children.insert(children.end(), &control);
    ++generation;
    if (hadNoFont && givesFont) {
        FontEvent event;
        control.handle(event);
    }
}

void Container::remove(Control& control) {
    if (control.parent != this) return;
    if (isWithin(&control, capturedChild())) setCapturedChild(nullptr);
    if (isWithin(&control, focusedChild())) setFocusedChild(nullptr);
    if (hover == &control) hover = nullptr;
    for (Walk* w = walks; w; w = w->outer)
        if (w->next == control.position) ++w->next;
    children.erase(control.position);
    control.parent = nullptr;
    control.position = {};
    ++generation;
}

void Container::broadcast(Event& event) {
    Walk walk(*this);
    while (walk.next != children.end()) {
        Control* child = *walk.next++;
        child->handle(event);
        if (walk.gone) return;
    }
}

bool Container::isWithin(const Control* outer, const Control* control) {
    if (!outer) return false;
    for (; control; control = control->parent)
        if (control == outer) return true;
    return false;
}

void Container::boundsChanged() {
    Control::boundsChanged();
    layout();
    WindowBoundsEvent event(false);
    broadcast(event);
}

void Container::visibilityChanged() {
    Control::visibilityChanged();
    WindowVisibleEvent event(isVisible());
    broadcast(event);
}

void Container::paint(ui::DC& dc, const ui::Rect& clip) {
    Walk walk(*this);
    {
        WindowBoundsEvent event(true);
        broadcast(event);
        if (walk.gone) return;
    }
    Control::paint(dc, clip);
    if (walk.gone) return;

    ClipGuard guard(dc, ui::Rect(ui::Point(), size()).offsetted(origin()));
    ui::Window* host = window();
    walk.next = children.begin();
    while (walk.next != children.end()) {
        Control* child = *walk.next++;
        if (child->window() != host || !child->isVisible()) continue;
        const ui::Rect childBounds = child->bounds();
        ui::Rect part = ui::Rect::intersection(childBounds, clip);
        if (part.isEmpty()) continue;
        const ui::Point previous = setWindowOrigin(dc, -child->origin());
        part.offset(-childBounds.topLeft());
        child->paint(dc, part);
        setWindowOrigin(dc, previous);
        if (walk.gone) return;
    }
}

void Container::handle(Event& event) {
    switch (event.kind()) {
    case EventKind::MouseEnter: {
        auto& enter = static_cast<MouseEnterEvent&>(event);
        hover = childAt(enter.point.x, enter.point.y);
        if (Control* child = hover) {
            enter.point -= child->bounds().topLeft();
            child->handle(event);
        } else {
            Control::handle(event);
        }
        return;
    }
    case EventKind::MouseLeave:
        if (Control* child = hover) {
            Walk walk(*this);
            child->handle(event);
            if (!walk.gone) hover = nullptr;
        } else {
            Control::handle(event);
        }
        return;
    case EventKind::Cursor: {
        auto& cursor = static_cast<CursorEvent&>(event);
        if (capturedChild() != this) {
            if (Control* child = hover) {
                cursor.point -= child->bounds().topLeft();
                Walk walk(*this);
                child->handle(event);
                if (walk.gone || cursor.handled) return;
            }
        }
        Control::handle(event);
        return;
    }
    default: break;
    }

    if (auto* mouse = eventCast<MouseEvent>(event)) {
        routeMouse(*mouse);
    } else if (isA<KeyEvent>(event)) {
        Control::handle(event);
    } else if (isA<WindowEvent>(event)) {
        broadcast(event);
    } else if (isA<BroadcastEvent>(event)) {
        Walk walk(*this);
        Control::handle(event);
        if (!walk.gone) broadcast(event);
    } else {
        Control::handle(event);
    }
}

void Container::routeMouse(MouseEvent& event) {
    if (capturedChild() == this) {
        Control::handle(event);
        return;
    }
    Walk walk(*this);
    Control* child = childAt(event.point.x, event.point.y);
    if (child != hover) {
        const unsigned before = generation;
        MouseLeaveEvent leave;
        if (Control* old = hover)
            old->handle(leave);
        else
            Control::handle(leave);
        if (walk.gone) return;
        // The leave handler may have added or removed children: look again.
        if (generation != before) child = childAt(event.point.x, event.point.y);
        hover = child;
        if (child) {
            MouseEnterEvent enter(event.flags, event.point - child->bounds().topLeft());
            child->handle(enter);
        } else {
            MouseEnterEvent enter(event.flags, event.point);
            Control::handle(enter);
        }
        if (walk.gone) return;
    }
    if (Control* target = hover) {
        event.point -= target->bounds().topLeft();
        target->handle(event);
    } else {
        Control::handle(event);
    }
}

}  // namespace My

#pragma once
// Containers: controls that hold other controls (not owned) and route events to
// them. A mouse event goes to the child under the point (later children lie on
// top), with the point rewritten into the child's coordinates; moving from one
// child to another sends the old one a leave and the new one an enter first, and
// a container's own area counts as one more place the mouse can be. Key events
// stay with the container (the window adapter hands them to the focused control
// directly), window events go on to the children only, broadcast events reach the
// container and then its whole subtree, parents before children.
//
// Capture and focus are single per host window: every container defers them to
// its parent, and the root (the window adapter) keeps the records.
//
// A child may remove or destroy itself, or its container, from inside any
// handler the container called: the walk over the children steps past a removed
// entry, and a container destroyed under a walk ends the walk without touching
// its own fields again.

#include "myfc/control.h"

namespace My {

class Container : public virtual Control {
public:
    Container() = default;
    ~Container() override;

    // The topmost visible child whose bounds contain the local point, or null.
    virtual Control* childAt(std::int32_t x, std::int32_t y) const;
    virtual Control* capturedChild() const;
    virtual Control* focusedChild() const;
    virtual void setCapturedChild(Control* control);
    virtual void setFocusedChild(Control* control);
    // Places the children; called by `boundsChanged`.
    virtual void layout();

    void paint(ui::DC& dc, const ui::Rect& clip) override;
    void boundsChanged() override;
    void visibilityChanged() override;
    void handle(Event& event) override;

    void add(Control& control);
    void remove(Control& control);
    // Hands the event to every child, in list order.
    void broadcast(Event& event);
    // True when `control` is `outer` or one of its descendants.
    static bool isWithin(const Control* outer, const Control* control);

    const ChildList& getChildren() const { return children; }
    Control* getHover() const { return hover; }

protected:
    ChildList children;        // first added first; not owned
    Control* hover = nullptr;  // the child under the mouse

private:
    // A walk in progress over this container (a broadcast, a paint, a routed
    // event): removal steps `next` past the removed entry, destruction sets `gone`.
    struct Walk {
        explicit Walk(Container& c);
        ~Walk();
        Container* container;
        Walk* outer;
        ChildList::iterator next;
        bool gone = false;
    };
    Walk* walks = nullptr;
    unsigned generation = 0;  // changes with every add and remove

    void routeMouse(MouseEvent& event);
};

}  // namespace My

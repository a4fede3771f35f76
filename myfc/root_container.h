#pragma once
// The root of a tree of controls: the container that keeps the tree's single
// capture and focus records and delivers events by them. While a control other
// than the root holds the capture, every mouse and cursor event goes straight to
// it, its point converted into the control's local coordinates; while one holds
// the focus, key events go straight to it. Everything else enters the tree here
// and follows the containers' routing.
//
// The window adapters are roots; what a root does on the window system (take the
// mouse capture, give its window the keyboard focus) is left to the hooks, which
// do nothing here.

#include "myfc/container.h"

namespace My {

class RootContainer : public virtual Container {
public:
    RootContainer() = default;

    Control* capturedChild() const override;
    Control* focusedChild() const override;
    // Stores the control; the hook then captures or releases the mouse.
    void setCapturedChild(Control* control) override;
    // Unfocus to the old control, store, the platform focus, Focus to the control
    // held now (the platform's focus change may have changed the record).
    void setFocusedChild(Control* control) override;
    void handle(Event& event) override;

    // The root itself takes the capture and, when it can, the focus.
    void setCapture() override;
    void releaseCapture() override;
    bool hasCapture() const override;
    void setFocus() override;
    bool hasFocus() const override;

protected:
    // Delivery by the records, then the containers' routing.
    void deliver(Event& event);
    // The window system's side of a capture change (null: release).
    virtual void captureChanged(Control* control);
    // Gives the host window the keyboard focus.
    virtual void takeFocus();

    Control* focused = nullptr;
    Control* captured = nullptr;
};

}  // namespace My

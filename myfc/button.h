#pragma once
// Buttons: the common behaviour of everything that can be clicked. A button tracks
// whether the last mouse move lay over it and whether the left button went down on it,
// shows normal (0), hot (1) or pressed (2) from the two, and fires `click` when the left
// button is released over it after a press on it. Dragging off a held button shows it
// hot-less again and a release there fires nothing; dragging back before the release
// fires one click. A disabled button (itself or through an ancestor) ignores presses,
// moves and releases altogether.
//
// A double click counts as a second click: the press, an immediate repaint so that the
// pressed look shows, a pause of 100 ms, and the release. The pause only sleeps; no
// message is dispatched during it, so no other command can run in between.

#include "myfc/control.h"

#include <cstdint>

namespace My {

namespace buttonState {
constexpr std::int32_t Normal = 0;
constexpr std::int32_t Hot = 1;
constexpr std::int32_t Pressed = 2;
}  // namespace buttonState

// Tells a handler whether what it called destroyed its object: a click's command may
// delete the control that sent it (a panel rebuilt, a bar given new buttons), and the
// handler must then not touch it again. Watches nest.
class DestroyWatch {
public:
    DestroyWatch() = default;
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;
    ~DestroyWatch() {
        if (flag) *flag = true;
    }

    // Runs f; false when the object was destroyed meanwhile.
    template <class F> bool survives(F&& f) {
        bool destroyed = false;
        bool* outer = flag;
        flag = &destroyed;
        f();
        if (destroyed) {
            if (outer) *outer = true;
            return false;
        }
        flag = outer;
        return true;
    }

private:
    bool* flag = nullptr;
};

// The double click of the program's buttons: `down`, the host repainted at once, 100 ms,
// `up`, all with the same flags and point.
void clickAgain(Control& control, std::uint32_t flags, ui::Point& point,
                void (Control::*down)(std::uint32_t, ui::Point&),
                void (Control::*up)(std::uint32_t, ui::Point&));

class Button : public virtual Control {
public:
    Button() = default;

    // One call per completed click.
    virtual void click();

    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftUp(std::uint32_t flags, ui::Point& point) override;
    void onMouseMove(std::uint32_t flags, ui::Point& point) override;

    // Stores the state and redraws when it changes.
    void setState(std::int32_t newState);
    // The state from hover and press; a disabled button goes normal and gives up the
    // capture. Subclasses call it when their enabled state changes.
    void updateState();

    std::int32_t getState() const { return state; }
    bool isHover() const { return hover; }
    bool isPressed() const { return pressed; }

protected:
    std::int32_t state = buttonState::Normal;
    bool hover = false;
    bool pressed = false;
    DestroyWatch watch;
};

}  // namespace My

#include "myfc/button.h"

#include <chrono>
#include <thread>

namespace My {

void clickAgain(Control& control, std::uint32_t flags, ui::Point& point,
                void (Control::*down)(std::uint32_t, ui::Point&),
                void (Control::*up)(std::uint32_t, ui::Point&)) {
    const ui::Point at = point;
    (control.*down)(flags, point);
    control.update();
    // A plain sleep: running a message loop here would let another command (a timer, a
    // posted request) run between the press and the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    point = at;
    (control.*up)(flags, point);
}

void Button::click() {}

void Button::onLeftDoubleClick(std::uint32_t flags, ui::Point& point) {
    clickAgain(*this, flags, point, &Control::onLeftDown, &Control::onLeftUp);
}

void Button::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (!isEnabledInTree(this)) return;
    pressed = true;
    setCapture();
    updateState();
    Control::onLeftDown(flags, point);
}

void Button::onMouseMove(std::uint32_t flags, ui::Point& point) {
    if (!isEnabledInTree(this)) return;
    const bool inside = ui::Rect(ui::Point(), size()).contains(point);
    if (inside != hover) {
        hover = inside;
        updateState();
    }
    Control::onMouseMove(flags, point);
}

void Button::onLeftUp(std::uint32_t flags, ui::Point& point) {
    if (!isEnabledInTree(this)) return;
    if (hover && pressed && !watch.survives([this] { click(); })) return;
    pressed = false;
    releaseCapture();
    updateState();
    Control::onLeftUp(flags, point);
}

void Button::setState(std::int32_t newState) {
    if (newState == state) return;
    state = newState;
    invalidate();
}

void Button::updateState() {
    if (isEnabledInTree(this)) {
        setState(hover && pressed ? buttonState::Pressed
                 : hover          ? buttonState::Hot
                                  : buttonState::Normal);
        return;
    }
    // A press the button can no longer complete is forgotten, so that the button does
    // not show pressed again when it is enabled while the mouse is over it.
    pressed = false;
    setState(buttonState::Normal);
    if (hasCapture()) releaseCapture();
}

}  // namespace My

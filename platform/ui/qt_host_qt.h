#pragma once
// The display side of the layer, private: the widget that shows a top-level window and
// hands its input to the layer, and the key mapping from Qt to the platform's codes.

#include "platform/ui/window.h"

#include <QWidget>

namespace ui::detail {

// The platform's virtual key of a Qt key; keypad keys told apart by the keypad flag.
int virtualKeyFromQt(int qtKey, bool keypad);

// While a Qt dialog runs its own loop, the layer keeps delivering its messages.
class QtModalScope {
public:
    QtModalScope();
    ~QtModalScope();
    QtModalScope(const QtModalScope&) = delete;
    QtModalScope& operator=(const QtModalScope&) = delete;
};

// The Qt widget of a shown top-level window, or null.
QWidget* hostWidget(const Window& w);

}  // namespace ui::detail

#pragma once
// The one Qt application object of the process, for the layer's own sources only.

class QApplication;

namespace ui::detail {

// Created on first call (a QApplication, so widgets work), on the main thread; an
// application object that already exists is used as it is.
QApplication& qtApplication();

}  // namespace ui::detail

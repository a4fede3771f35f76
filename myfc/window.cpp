#include "myfc/window.h"

// The adapters the program and the time-line library use, compiled once per
// deliverable with the rest of the toolkit.

namespace My {

template class Window<ui::Window>;
template class Window<ui::FrameWindow>;
template class Window<ui::EditControl>;
template class Window<ui::ScrollBarControl>;
template class CustomWindow<ui::Window>;
template class CustomWindow<ui::FrameWindow>;

}  // namespace My

#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_internal.h"

namespace ui::detail {

std::intptr_t editControlProc(Window& w, Message& m) { return defWindowProc(w, m); }

}  // namespace ui::detail

#include "myfc/host.h"

// Stand-in until the window layer offers windows: no control can have a host
// window yet, so nothing here is reached.

namespace My::host {

ui::Point clientToScreen(const ui::Window&, ui::Point client) { return client; }
ui::Point screenToClient(const ui::Window&, ui::Point screen) { return screen; }
void invalidate(ui::Window&, const ui::Rect&) {}
void update(ui::Window&) {}
ui::Point cursorPos() { return {}; }
void refreshCursor(ui::Window&) {}

}  // namespace My::host

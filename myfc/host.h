#pragma once
// The few requests a light control makes of its host window, in one place: the
// rest of the toolkit holds the host only as a pointer.

#include "platform/ui/geometry.h"

namespace ui {
class Window;
}

namespace My::host {

ui::Point clientToScreen(const ui::Window& window, ui::Point client);
ui::Point screenToClient(const ui::Window& window, ui::Point screen);
// Invalidates a client rectangle without erasing the background.
void invalidate(ui::Window& window, const ui::Rect& client);
// Paints the invalid area at once.
void update(ui::Window& window);
// The mouse position in screen coordinates, as the window system keeps it.
ui::Point cursorPos();
// Sends the window the set-cursor query for its client area, so the cursor is
// chosen again at once.
void refreshCursor(ui::Window& window);

}  // namespace My::host

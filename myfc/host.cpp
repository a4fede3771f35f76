#include "myfc/host.h"

#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace My::host {

ui::Point clientToScreen(const ui::Window& window, ui::Point client) {
    return window.clientToScreen(client);
}

ui::Point screenToClient(const ui::Window& window, ui::Point screen) {
    return window.screenToClient(screen);
}

void invalidate(ui::Window& window, const ui::Rect& client) { window.invalidateRect(&client, false); }

void update(ui::Window& window) { window.updateWindow(); }

ui::Point cursorPos() { return ui::cursorPos(); }

void refreshCursor(ui::Window& window) {
    ui::sendMessage(&window, ui::msg::SetCursor, window.handle(),
                    std::intptr_t(ui::makeLong(std::uint16_t(ui::ht::Client), 0)));
}

}  // namespace My::host

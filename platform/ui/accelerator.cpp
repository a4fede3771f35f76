#include "platform/ui/accelerator.h"

#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_internal.h"

namespace ui {

namespace {
bool held(int key) { return keyState(key) < 0; }
}  // namespace

const Accelerator* AcceleratorTable::match(const Message& m) const {
    const bool keyDown = m.id == msg::KeyDown || m.id == msg::SysKeyDown;
    const bool character = m.id == msg::Char || m.id == msg::SysChar;
    if (!keyDown && !character) return nullptr;
    for (const Accelerator& a : entries_) {
        if (a.flags & fv::VirtKey) {
            if (!keyDown || a.key != m.wParam) continue;
            if (bool(a.flags & fv::Shift) != held(vk::Shift)) continue;
            if (bool(a.flags & fv::Control) != held(vk::Control)) continue;
            if (bool(a.flags & fv::Alt) != held(vk::Menu)) continue;
            return &a;
        }
        if (!character || a.key != m.wParam) continue;
        if (bool(a.flags & fv::Alt) != (m.id == msg::SysChar)) continue;
        return &a;
    }
    return nullptr;
}

bool translateAccelerator(Window& window, const AcceleratorTable& table, const Message& m) {
    const Accelerator* a = table.match(m);
    if (!a) return false;
    if (!window.exists() || !window.isWindowEnabled()) return true;  // eaten, nothing sent
    Menu* menu = (window.style() & ws::Child) ? nullptr : window.menu();
    const detail::WindowWatch watch(&window);
    if (menu) {
        int position = -1;
        if (Menu* holder = menu->findCommand(a->command, &position)) {
            if (Window::capture()) return true;
            sendMessage(&window, msg::InitMenu, reinterpret_cast<std::uintptr_t>(menu), 0);
            if (!watch.exists()) return true;
            if (holder != menu) {
                // The pop-up's position in the menu that holds it.
                int at = -1;
                std::vector<Menu*> path{menu};
                for (std::size_t i = 0; i < path.size() && at < 0; ++i) {
                    at = path[i]->positionOf(holder);
                    for (int k = 0; k < path[i]->itemCount() && at < 0; ++k)
                        if (Menu* s = path[i]->subMenu(k)) path.push_back(s);
                }
                sendMessage(&window, msg::InitMenuPopup, reinterpret_cast<std::uintptr_t>(holder),
                            std::intptr_t(makeLong(std::uint16_t(at), 0)));
            }
            if (!watch.exists()) return true;
            const std::uint32_t s = holder->state(a->command, mf::ByCommand);
            if (s != MenuNotFound && (s & (mf::Grayed | mf::Disabled))) return true;
        }
    }
    sendMessage(&window, msg::Command, makeLong(a->command, 1), 0);
    return true;
}

bool isEditWindow(const Window* window) {
    if (!window || !window->exists() || !window->windowClass()) return false;
    const WindowClass* edit = findClass(EditClassName);
    return edit && window->windowClass()->procedure == edit->procedure;
}

bool preTranslateWithPrecedence(QueuedMessage& m, const std::vector<const AcceleratorTable*>& tables) {
    Window* main = mainWindow();
    if (m.message.id == msg::KeyDown && isMainWindowEnabled() && isEditWindow(m.window))
        return m.window->preTranslateMessage(m.message);
    if (main && main->exists() && m.window && m.window->exists()) {
        for (const AcceleratorTable* t : tables)
            if (t && translateAccelerator(*main, *t, m.message)) return true;
    }
    return loop::defaultPreTranslate(m);
}

}  // namespace ui

#pragma once
// Loads a plug-in library into the host stand-in and drives it as the host
// would: the entry point once, then menu updates, commands, idle calls and
// imports, and at the end the death hook and unloading.

#include <string>

#include "aehost/host.h"

namespace aehost {

class Driver {
public:
    explicit Driver(Host& host) : host_(host) {}
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // dlopen and the entry point; the entry's result. Throws std::runtime_error
    // when the library or its entry cannot be found.
    aegp::Err load(const std::string& library);
    // The n-th command (from 0) the plug-in inserted into the window menu.
    aegp::Command command(int n) const;
    // The plug-in's commands in menu order.
    std::vector<const MenuEntry*> commands() const;
    void update_menus() { host_.update_menus(); }
    bool invoke(aegp::Command command) { return host_.invoke_command(command); }
    void idle(int times = 1);
    Item* import_file(const std::string& path) { return host_.import_file(path); }
    void set_active(Item* item, Layer* layer = nullptr);
    // The death hook, then unloading.
    void shut_down();
    bool loaded() const { return library_ != nullptr; }

private:
    Host& host_;
    void* library_ = nullptr;
};

} // namespace aehost

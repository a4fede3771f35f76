#include "aehost/driver.h"

#include <dlfcn.h>

#include <stdexcept>

namespace aehost {

Driver::~Driver()
{
    shut_down();
}

aegp::Err Driver::load(const std::string& library)
{
    if (library_)
        throw std::runtime_error("a plug-in is loaded already");
    library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load " + library + ": " + (why ? why : "?"));
    }
    auto entry = reinterpret_cast<aegp::EntryPoint>(dlsym(library_, aegp::entry_point_name));
    if (!entry) {
        dlclose(library_);
        library_ = nullptr;
        throw std::runtime_error(library + " has no " + aegp::entry_point_name);
    }
    host_.last_result = entry(host_.basic_suite(), 22, 0, library.c_str(), "", host_.plugin_id,
                              nullptr);
    return host_.last_result;
}

std::vector<const MenuEntry*> Driver::commands() const
{
    std::vector<const MenuEntry*> out;
    auto it = host_.menus.find(aegp::menu_window);
    if (it != host_.menus.end())
        for (const MenuEntry& e : it->second)
            if (e.command != 0)
                out.push_back(&e);
    return out;
}

aegp::Command Driver::command(int n) const
{
    const auto all = commands();
    if (n < 0 || static_cast<std::size_t>(n) >= all.size())
        throw std::out_of_range("no such plug-in command");
    return all[n]->command;
}

void Driver::idle(int times)
{
    for (int i = 0; i < times; ++i)
        host_.idle();
}

void Driver::set_active(Item* item, Layer* layer)
{
    host_.active_item = item;
    host_.active_layer = layer;
}

void Driver::shut_down()
{
    if (!library_)
        return;
    host_.shut_down();
    dlclose(library_);
    library_ = nullptr;
}

} // namespace aehost

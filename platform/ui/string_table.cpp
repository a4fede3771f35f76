#include "platform/ui/string_table.h"

#include "platform/ui/resources.h"

#include <map>

namespace ui::resources {

namespace {

struct Module {
    std::string name;
    std::map<std::uint32_t, std::string> strings;
    std::map<std::uint32_t, std::vector<MenuEntry>> menus;
    std::map<std::uint32_t, std::unique_ptr<AcceleratorTable>> accelerators;
    std::map<std::uint32_t, DialogTemplate> dialogs;
};

struct Registry {
    std::vector<std::unique_ptr<Module>> modules;  // in registration order
};

std::string current() {
    const ResourceModule* m = currentResourceModule();
    return m ? m->root() : std::string();
}

Registry& registry() {
    static Registry r;
    return r;
}

Module& module(const std::string& name) {
    for (auto& m : registry().modules)
        if (m->name == name) return *m;
    registry().modules.push_back(std::make_unique<Module>());
    registry().modules.back()->name = name;
    return *registry().modules.back();
}

// The current module, then the others in registration order.
template <class F>
auto search(F&& find) -> decltype(find(std::declval<Module&>())) {
    auto& r = registry();
    const std::string first = current();
    for (auto& m : r.modules)
        if (m->name == first)
            if (auto found = find(*m)) return found;
    for (auto& m : r.modules)
        if (m->name != first)
            if (auto found = find(*m)) return found;
    return {};
}

void fill(Menu& menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        if (e.flags & mf::Separator) menu.appendSeparator();
        else if (!e.items.empty() || (e.flags & mf::Popup)) fill(menu.appendPopup(e.text, e.flags & ~mf::Popup), e.items);
        else menu.appendItem(e.id, e.text, e.flags);
    }
}

}  // namespace

void addStrings(const std::string& name, const std::vector<std::pair<std::uint32_t, std::string>>& strings) {
    Module& m = module(name);
    for (const auto& [id, text] : strings) m.strings[id] = text;
}

void addMenu(const std::string& name, std::uint32_t id, std::vector<MenuEntry> menu) {
    module(name).menus[id] = std::move(menu);
}

void addAccelerators(const std::string& name, std::uint32_t id, std::vector<Accelerator> table) {
    module(name).accelerators[id] = std::make_unique<AcceleratorTable>(std::move(table));
}

void addDialog(const std::string& name, std::uint32_t id, DialogTemplate dialog) {
    module(name).dialogs[id] = std::move(dialog);
}

std::optional<std::string> loadString(std::uint32_t id) {
    const std::string* found = search([&](Module& m) -> const std::string* {
        auto it = m.strings.find(id);
        return it == m.strings.end() ? nullptr : &it->second;
    });
    if (!found) return std::nullopt;
    return *found;
}

std::optional<std::string> loadStringFrom(const std::string& name, std::uint32_t id) {
    for (auto& m : registry().modules) {
        if (m->name != name) continue;
        auto it = m->strings.find(id);
        if (it != m->strings.end()) return it->second;
    }
    return std::nullopt;
}

std::string findStringModule(std::uint32_t id) {
    const Module* found = search([&](Module& m) -> const Module* {
        return m.strings.count(id) ? &m : nullptr;
    });
    return found ? found->name : std::string();
}

std::unique_ptr<Menu> loadMenu(std::uint32_t id) {
    const std::vector<MenuEntry>* found = search([&](Module& m) -> const std::vector<MenuEntry>* {
        auto it = m.menus.find(id);
        return it == m.menus.end() ? nullptr : &it->second;
    });
    return found ? buildMenu(*found) : nullptr;
}

const AcceleratorTable* loadAccelerators(std::uint32_t id) {
    return search([&](Module& m) -> const AcceleratorTable* {
        auto it = m.accelerators.find(id);
        return it == m.accelerators.end() ? nullptr : it->second.get();
    });
}

const DialogTemplate* findDialog(std::uint32_t id) {
    return search([&](Module& m) -> const DialogTemplate* {
        auto it = m.dialogs.find(id);
        return it == m.dialogs.end() ? nullptr : &it->second;
    });
}

std::string promptPart(std::uint32_t id) {
    const auto s = loadString(id);
    if (!s) return {};
    return s->substr(0, s->find('\n'));
}

std::string tipPart(std::uint32_t id) {
    const auto s = loadString(id);
    if (!s) return {};
    const auto at = s->find('\n');
    return at == std::string::npos ? std::string() : s->substr(at + 1);
}

std::unique_ptr<Menu> buildMenu(const std::vector<MenuEntry>& entries) {
    auto menu = std::make_unique<Menu>();
    fill(*menu, entries);
    return menu;
}

}  // namespace ui::resources

#pragma once
// Text resources by numeric id, per deliverable: the string table, menus, accelerator
// tables and dialog templates. Each deliverable registers its own under its resource
// module's root (the one its pictures use, e.g. ":/sorvane/", see resources.h) from a table
// compiled into it, so same-numbered resources of the program and of the time-line library
// never collide. A lookup searches the current resource module first and then the others
// in the order they were registered here, as the framework's resource-handle search does.

#include "platform/ui/accelerator.h"
#include "platform/ui/geometry.h"
#include "platform/ui/menu.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// One entry of a menu template: a command (id), a separator (mf::Separator) or a pop-up
// (non-empty items).
struct MenuEntry {
    std::string text;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::vector<MenuEntry> items;
};

// A dialog template: caption, size in dialog units and the controls, as the resource
// script has them; the Qt dialogs of the services build their widgets from it.
struct DialogItem {
    std::string kind;  // "static", "edit", "button", "defbutton", "checkbox", "progress", ...
    std::uint32_t id = 0;
    std::string text;
    Rect rect;  // dialog units
    std::uint32_t style = 0;
};
struct DialogTemplate {
    std::string caption;
    Size size;  // dialog units
    std::string font;
    int fontSize = 8;
    std::uint32_t style = 0;
    std::vector<DialogItem> items;
};

namespace resources {

void addStrings(const std::string& module, const std::vector<std::pair<std::uint32_t, std::string>>& strings);
void addMenu(const std::string& module, std::uint32_t id, std::vector<MenuEntry> menu);
void addAccelerators(const std::string& module, std::uint32_t id, std::vector<Accelerator> table);
void addDialog(const std::string& module, std::uint32_t id, DialogTemplate dialog);

std::optional<std::string> loadString(std::uint32_t id);
// The string of that id in one module only (its root, as registered).
std::optional<std::string> loadStringFrom(const std::string& module, std::uint32_t id);
// The root of the module whose string table holds id, by the usual search; empty when none.
std::string findStringModule(std::uint32_t id);
// A new menu built from the template, or null.
std::unique_ptr<Menu> loadMenu(std::uint32_t id);
// The module's one table (shared, never freed), or null.
const AcceleratorTable* loadAccelerators(std::uint32_t id);
const DialogTemplate* findDialog(std::uint32_t id);

// The framework's convention for prompts and titles: the part of a string before the
// first line feed (the second part is the tool tip). Empty when the string is missing.
std::string promptPart(std::uint32_t id);
std::string tipPart(std::uint32_t id);

// Builds a menu from a template.
std::unique_ptr<Menu> buildMenu(const std::vector<MenuEntry>& entries);

}  // namespace resources

// The string table's text of id, empty when there is none.
inline std::string loadString(std::uint32_t id) { return resources::loadString(id).value_or(std::string()); }

}  // namespace ui

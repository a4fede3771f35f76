#pragma once
// Window classes: a name, class styles, the class's default processing of messages, its
// cursor, icon and background. A window created with a class gets the class's default
// procedure as what `Window::defaultProc` runs: for a plain class the default window
// procedure, for the built-in "EDIT" and "SCROLLBAR" classes the native controls'
// behaviour. Classes are process-wide, registered once by name; a second registration of
// a name fails and leaves the first in place, as the platform's does.

#include "platform/ui/colour.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

class Window;
class Cursor;
struct Message;

// Class styles, with the platform's values.
namespace cs {
constexpr std::uint32_t VRedraw = 0x0001;
constexpr std::uint32_t HRedraw = 0x0002;
constexpr std::uint32_t DblClks = 0x0008;
constexpr std::uint32_t SaveBits = 0x0800;
}  // namespace cs

using WindowProcedure = std::intptr_t (*)(Window& window, Message& message);

struct WindowClass {
    std::string name;
    std::uint32_t style = 0;
    // Null: the default window procedure.
    WindowProcedure procedure = nullptr;
    // Shown over the client area by the default handling of the set-cursor query; null
    // leaves the cursor as it is.
    const Cursor* cursor = nullptr;
    std::string icon;  // resource name of the class icon, if any
    // The colour the default erase fills with; none: the background is not erased.
    std::optional<ColorRef> background;
};

// False when a class of that name exists already (the existing one stays).
bool registerClass(const WindowClass& windowClass);
// Null for an unknown name. The built-in classes "EDIT", "SCROLLBAR", "STATIC",
// "msctls_statusbar32" and "tooltips_class32" always exist.
const WindowClass* findClass(const std::string& name);
bool unregisterClass(const std::string& name);

// The platform's default window procedure.
std::intptr_t defWindowProc(Window& window, Message& message);

// Built-in class names.
inline constexpr const char* EditClassName = "EDIT";
inline constexpr const char* ScrollBarClassName = "SCROLLBAR";
inline constexpr const char* StaticClassName = "STATIC";
inline constexpr const char* StatusBarClassName = "msctls_statusbar32";
inline constexpr const char* ToolTipClassName = "tooltips_class32";
// The class the framework registers for windows created without a class name.
inline constexpr const char* DefaultClassName = "SvWnd";

}  // namespace ui

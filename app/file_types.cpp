#include "app/file_types.h"

#include "imglib/image_file.h"
#include "mswin/exception.h"
#include "mswin/path.h"
#include "mswin/registry_store.h"
#include "platform/desktop_files.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace SV {

std::string ProgramPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, std::size_t(n));
}

std::vector<std::string> ImageExtensions() {
    img::DefaultReader reader;
    img::ExtensionList list;
    reader.Extensions(list);
    std::vector<std::string> out;
    for (const std::string& e : list) out.push_back("." + e);
    return out;
}

void RegisterFileTypes(const std::string& program) {
    if (program.empty()) throw Win32Error("GetModuleFileName", ENOENT);
    mswin::hkey key;
    int r = mswin::reg_create_key(mswin::hkey_local_machine(), "SOFTWARE\\Kavenor\\Sorvane", key);
    if (r != 0) throw Win32Error("RegCreateKeyEx(Path)", r);
    r = mswin::reg_set_value(key, "Path", mswin::reg_type::sz, program);
    if (r != 0) throw Win32Error("RegSetValueEx(Path)", r);

    platform::desktop_registration what;
    what.program = program;
    // The icon is installed beside the program.
    const std::string icon = mswin::directory_of(program) + "sorvane.png";
    if (mswin::file_exists(icon)) what.icon = icon;
    what.image_extensions = ImageExtensions();
    platform::register_all_file_types(what);
}

void RegisterFileTypes() { RegisterFileTypes(ProgramPath()); }

void UnregisterFileTypes() { platform::unregister_all_file_types(ImageExtensions()); }

}  // namespace SV

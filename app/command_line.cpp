#include "app/command_line.h"

namespace SV {

void SVCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool) {
    if (isSwitch) {
        if (param == "reg") m_register = true;
        else if (param == "unreg") m_unregister = true;
        return;
    }
    m_fileName = param;
}

void SVCommandLineInfo::Parse(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // An absolute path starts with "/" here: only the program's own two
        // switches are taken after a slash, every other such argument is a file.
        const bool isSwitch = (a.size() > 1 && a[0] == '-') || a == "/reg" || a == "/unreg";
        ParseParam(isSwitch ? a.substr(1) : a, isSwitch, i + 1 == arguments.size());
    }
}

}  // namespace SV

#pragma once
// The program's command line: the switches "reg" and "unreg" (after "-" or
// "/", letter case as written) and one file name; the last file name wins and
// every other switch is ignored. Since a path here may start with "/", a
// slash makes a switch only of "/reg" and "/unreg"; any other argument that
// starts with one is a file name.

#include <string>
#include <vector>

namespace SV {

class SVCommandLineInfo {
public:
    // One argument, the way the framework hands it over: a switch without its
    // leading "/" or "-".
    virtual void ParseParam(const std::string& param, bool isSwitch, bool isLast);
    virtual ~SVCommandLineInfo() = default;

    // The framework's parse: every argument after the program's name.
    void Parse(const std::vector<std::string>& arguments);

    bool m_register = false;
    bool m_unregister = false;
    std::string m_fileName;
};

}  // namespace SV

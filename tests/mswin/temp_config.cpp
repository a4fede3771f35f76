#include "temp_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {
const char* const variables[6] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",  "PATH_UNUSED"};
}

temp_home::temp_home()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sv-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (int i = 0; i < 5; ++i) {
        const char* v = std::getenv(variables[i]);
        had_[i] = v != nullptr;
        if (v != nullptr)
            saved_[i] = v;
    }
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    setenv("XDG_DATA_HOME", data().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (path_ + "/etc-xdg").c_str(), 1);
    setenv("XDG_DATA_DIRS", (path_ + "/usr-share").c_str(), 1);
}

temp_home::~temp_home()
{
    for (int i = 0; i < 5; ++i) {
        if (had_[i])
            setenv(variables[i], saved_[i].c_str(), 1);
        else
            unsetenv(variables[i]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace test_support

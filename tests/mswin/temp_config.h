#pragma once
// A fresh temporary folder for the settings files of one test
// (XDG_CONFIG_HOME and XDG_DATA_HOME point into it), removed afterwards.

#include <string>

namespace test_support {

class temp_home {
public:
    temp_home();
    ~temp_home();
    temp_home(const temp_home&) = delete;
    temp_home& operator=(const temp_home&) = delete;

    const std::string& path() const { return path_; }
    std::string config() const { return path_ + "/config"; }
    std::string data() const { return path_ + "/data"; }

private:
    std::string path_;
    std::string saved_[6];
    bool had_[6] = {};
};

// The whole content of a file ("" when missing).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

} // namespace test_support

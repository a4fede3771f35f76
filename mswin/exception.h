#pragma once
// The common base of the errors this system reports, and the error of a failed
// system call.

#include <exception>
#include <string>

namespace xtd {

// An exception that owns its whole text.
class exception : public std::exception {
public:
    exception() = default;
    explicit exception(std::string text) : text_(std::move(text)) {}
    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    ~exception() override = default;

    const char* what() const noexcept override { return text_.c_str(); }

protected:
    std::string text_;
};

} // namespace xtd

// Thrown right after a failed system call: "System error: " and the system's
// text for errno (with its line end), then "\nas a result of " and the call's
// label. errno is read first thing, so construct it directly after the call.
struct Win32Error : xtd::exception {
    explicit Win32Error(const std::string& name);
    Win32Error(const std::string& name, int error_code);
};

namespace mswin {
// "\nas a result of " + name, with the system's text for the code before it
// when the system has one.
std::string system_error_text(int error_code, const std::string& name);
} // namespace mswin

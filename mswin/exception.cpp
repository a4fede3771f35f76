#include "mswin/exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mswin {

std::string system_error_text(int error_code, const std::string& name)
{
    std::string context = "\nas a result of " + name;
    if (error_code == 0)
        return context;
    char buffer[512];
    // GNU strerror_r returns the text, possibly not in our buffer.
    const char* message = strerror_r(error_code, buffer, sizeof buffer);
    if (message == nullptr || *message == '\0')
        return context;
    // An unknown code gives "Unknown error N": the system has no text for it.
    if (std::strncmp(message, "Unknown error", 13) == 0)
        return context;
    // The Windows texts end with a line end; keep that layout so callers that
    // show the text get the same three lines.
    return std::string("System error: ") + message + "\r\n" + context;
}

} // namespace mswin

Win32Error::Win32Error(const std::string& name)
    : Win32Error(name, errno)
{
}

Win32Error::Win32Error(const std::string& name, int error_code)
    : xtd::exception(mswin::system_error_text(error_code, name))
{
}

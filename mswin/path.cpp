#include "mswin/path.h"

#include <climits>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace mswin {

namespace {

constexpr std::size_t max_drive = 3;
constexpr std::size_t max_directory = 256;
constexpr std::size_t max_name = 256;
constexpr std::size_t max_extension = 256;

bool holds_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(const std::string& path)
{
    return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i]))
            return false;
    return true;
}

std::string extension_of(const std::string& path)
{
    std::string extension;
    split_path_parts(path, nullptr, nullptr, nullptr, &extension);
    return extension;
}

// The joining of the run-time's _makepath, without its length checks.
std::string join_parts(const std::string& drive, const std::string& directory,
                       const std::string& name, const std::string& extension)
{
    std::string result;
    if (!drive.empty()) {
        result += drive[0];
        result += ':';
    }
    if (!directory.empty()) {
        result += directory;
        if (!is_path_separator(directory.back()))
            result += path_separator;
    }
    result += name;
    if (!extension.empty()) {
        if (extension[0] != '.')
            result += '.';
        result += extension;
    }
    if (holds_nul(result))
        throw std::runtime_error("path holds a NUL byte");
    return result;
}

void ensure_trailing_separator(std::string& path)
{
    if (path.empty() || path.back() != path_separator)
        path += path_separator;
}

// A normalised base that starts at a root ("/..." or "c:/...").
bool is_rooted(const std::string& base)
{
    return (!base.empty() && base[0] == path_separator) ||
           (has_drive(base) && base.size() > 2 && base[2] == path_separator);
}

} // namespace

bool file_exists(const std::string& path)
{
    struct stat info;
    return !holds_nul(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool path_exists(const std::string& path)
{
    return !holds_nul(path) && ::access(path.c_str(), F_OK) == 0;
}

void split_path_parts(const std::string& path, std::string* drive, std::string* directory,
                      std::string* name, std::string* extension)
{
    std::size_t start = 0;
    if (has_drive(path))
        start = 2;
    std::size_t name_start = start;
    for (std::size_t i = path.size(); i > start; --i) {
        if (is_path_separator(path[i - 1])) {
            name_start = i;
            break;
        }
    }
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start)
        dot = path.size();
    if (drive)
        *drive = path.substr(0, start);
    if (directory)
        *directory = path.substr(start, name_start - start);
    if (name)
        *name = path.substr(name_start, dot - name_start);
    if (extension)
        *extension = path.substr(dot);
}

std::string split_path(const std::string& path)
{
    std::string name;
    split_path_parts(path, nullptr, nullptr, &name, nullptr);
    return name;
}

std::string make_path(const std::string* drive, const std::string* directory,
                      const std::string* name, const std::string* extension)
{
    if (drive && drive->size() > max_drive)
        throw std::runtime_error("drive too long");
    if (directory && directory->size() > max_directory)
        throw std::runtime_error("path too long");
    if (name && name->size() > max_name)
        throw std::runtime_error("file name too long");
    if (extension && extension->size() > max_extension)
        throw std::runtime_error("extension too long");
    static const std::string none;
    return join_parts(drive ? *drive : none, directory ? *directory : none, name ? *name : none,
                      extension ? *extension : none);
}

void set_extension(std::string& path, const std::string& extension)
{
    std::string drive, directory, name;
    split_path_parts(path, &drive, &directory, &name, nullptr);
    if (extension.size() + 1 > max_extension)
        throw std::runtime_error("too long extension");
    path = join_parts(drive, directory, name, extension);
}

bool has_extension(const std::string& path, const std::string& extension)
{
    const std::string own = extension_of(path);
    if (extension.empty())
        return own == ".";
    if (extension[0] == '.')
        return equal_ignoring_case(own, extension);
    return !own.empty() && equal_ignoring_case(own.substr(1), extension);
}

std::string full_path(const std::string& path)
{
    if (path.empty() || holds_nul(path))
        return std::string();
    std::string text = path;
    normalize_path(text);
    std::string prefix;
    if (has_drive(text)) {
        prefix = text.substr(0, 2);
        text.erase(0, 2);
    } else if (text[0] != path_separator) {
        const std::string cwd = current_directory();
        if (cwd.empty())
            return std::string();
        text = cwd + path_separator + text;
    }
    const bool trailing = text.size() > 1 && text.back() == path_separator;

    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = text.find(path_separator, pos);
        if (next == std::string::npos)
            next = text.size();
        const std::string part = text.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string result = prefix;
    for (const std::string& part : parts)
        result += path_separator + part;
    if (parts.empty() || trailing)
        result += path_separator;
    if (result.size() >= PATH_MAX)
        return std::string();
    return result;
}

std::string current_directory()
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return std::string();
    return buffer;
}

std::string directory_of(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string text = path;
    if (is_path_separator(text.back()))
        text.pop_back();
    std::string drive, directory;
    split_path_parts(text, &drive, &directory, nullptr, nullptr);
    return make_path(&drive, &directory, nullptr, nullptr);
}

void normalize_path(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = path_separator;
}

bool is_absolute_path(const std::string& path)
{
    if (path.empty())
        return false;
    if (is_path_separator(path[0]))
        return true;
    return has_drive(path);
}

std::string relative_path(std::string target, std::string base)
{
    if (target.empty())
        return target;
    normalize_path(target);
    normalize_path(base);
    ensure_trailing_separator(base);

    std::size_t common = 0;
    for (;;) {
        const std::size_t next = base.find(path_separator, common);
        if (next == std::string::npos)
            break;
        const std::size_t length = next - common + 1;
        if (target.compare(common, length, base, common, length) != 0)
            break;
        common = next + 1;
    }
    if (common == 0 && is_absolute_path(base))
        return target;

    std::string result;
    for (std::size_t i = common; i < base.size(); ++i)
        if (base[i] == path_separator)
            result += "../";
    result.append(target, common, std::string::npos);
    return result;
}

std::string absolute_path(std::string relative, std::string base)
{
    if (relative.empty())
        return base;
    if (is_absolute_path(relative))
        return relative;
    normalize_path(relative);
    normalize_path(base);
    ensure_trailing_separator(base);

    // keep: how much of the base stays, always up to and including a
    // separator (or nothing at all).
    std::size_t keep = base.size();
    std::size_t pos = 0;
    while (relative.compare(pos, 3, "../") == 0 && keep > 0) {
        const std::size_t previous = keep >= 2 ? base.rfind(path_separator, keep - 2) : std::string::npos;
        if (previous != std::string::npos)
            keep = previous + 1;
        else if (!is_rooted(base))
            keep = 0;
        // At the root of a rooted base a "../" stays at the root.
        pos += 3;
    }
    if (relative.compare(pos, 2, "./") == 0)
        pos += 2;
    return base.substr(0, keep) + relative.substr(pos);
}

bool same_drive(const std::string& a, const std::string& b)
{
    std::string drive_a, drive_b;
    split_path_parts(a, &drive_a, nullptr, nullptr, nullptr);
    split_path_parts(b, &drive_b, nullptr, nullptr, nullptr);
    return drive_a == drive_b;
}

} // namespace mswin

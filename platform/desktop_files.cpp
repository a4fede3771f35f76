#include "platform/desktop_files.h"

#include "mswin/association.h"
#include "mswin/exception.h"
#include "mswin/registry_store.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

const char* const desktop_file_id = "kavenor-sorvane.desktop";
const char* const mime_package_name = "kavenor-sorvane.xml";
const char* const project_mime_type = "application/x-sorvane-project";
const char* const sequence_mime_type = "application/x-sorvane-image-sequence";

namespace fs = std::filesystem;

namespace {

const char* const default_group = "Default Applications";
const char* const added_group = "Added Associations";
const char* const state_key = "Software\\Kavenor\\Sorvane\\Desktop";

std::string home_folder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr ? pw->pw_dir : "/tmp";
}

std::string env_path(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && v[0] == '/' ? std::string(v) : fallback;
}

std::vector<std::string> env_list(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    std::string text = v != nullptr && v[0] != '\0' ? v : fallback;
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        if (!part.empty() && part[0] == '/')
            out.push_back(part);
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string xml_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The general escapes of a desktop entry's string values.
std::string entry_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error)
{
    throw xtd::exception(what + " " + path + ": " + std::strerror(error));
}

// Writes a whole file through a temporary file and a rename.
void write_file_atomic(const std::string& path, const std::string& text, mode_t mode)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        fail("cannot create the folder of", path, ec.value());
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        fail("cannot write", path, errno);
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    if (error == 0 && fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        fail("cannot write", path, error);
    }
}

// A key file of at most this size is read; no list of associations is near.
constexpr std::uint64_t max_key_file_bytes = std::uint64_t(16) << 20;

// The whole of a key file, opened without blocking and read only when it is
// a regular file (regular_file.h): a FIFO in its place would hold the
// registration for ever. No file: nothing. A file that is there but cannot
// be read: nothing when `must_read` is false (the lists of other programs,
// only looked at), else an error, since the caller writes the file again
// and would lose what it could not read.
std::optional<std::string> read_file(const std::string& path, bool must_read)
{
    std::string text, reason;
    if (read_regular_file(path, max_key_file_bytes, text, reason))
        return text;
    if (errno == ENOENT || !must_read)
        return std::nullopt;
    throw xtd::exception("cannot read " + path + ": " + reason);
}

// Runs a desktop tool when it is installed, without a shell; its result does
// not matter to the registration (the desktop notices changes later anyway).
void run_tool(const char* tool, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string arg = folder;
    char* argv[] = {const_cast<char*>(tool), arg.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A key file (mimeapps.list) edited line by line, so that everything that is
// not ours stays byte for byte.
class key_file {
public:
    // `must_read`: the file is to be written again (read_file).
    key_file(std::string path, bool must_read) : path_(std::move(path))
    {
        auto text = read_file(path_, must_read);
        existed_ = text.has_value();
        if (!text)
            return;
        std::stringstream in(*text);
        for (std::string line; std::getline(in, line);)
            lines_.push_back(line);
        ends_with_newline_ = text->empty() || text->back() == '\n';
    }

    bool existed() const { return existed_; }

    std::optional<std::string> get(const std::string& group, const std::string& key) const
    {
        auto at = find_key(group, key);
        if (!at)
            return std::nullopt;
        const std::string& line = lines_[*at];
        return trim(line.substr(line.find('=') + 1));
    }

    // True when the group had to be added.
    bool set(const std::string& group, const std::string& key, const std::string& value)
    {
        changed_ = true;
        if (auto at = find_key(group, key)) {
            lines_[*at] = key + "=" + value;
            return false;
        }
        auto range = find_group(group);
        if (!range) {
            if (!lines_.empty() && !trim(lines_.back()).empty())
                lines_.emplace_back();
            lines_.push_back("[" + group + "]");
            lines_.push_back(key + "=" + value);
            return true;
        }
        // After the group's last entry, before blank lines that separate it
        // from the next group.
        std::size_t insert = range->second;
        while (insert > range->first + 1 && trim(lines_[insert - 1]).empty())
            --insert;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), key + "=" + value);
        return false;
    }

    void erase(const std::string& group, const std::string& key)
    {
        if (auto at = find_key(group, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
            changed_ = true;
        }
    }

    // Removes a group header (and the blank line before it) when the group
    // holds nothing.
    void erase_group_if_empty(const std::string& group)
    {
        auto range = find_group(group);
        if (!range)
            return;
        for (std::size_t i = range->first + 1; i < range->second; ++i)
            if (!trim(lines_[i]).empty())
                return;
        std::size_t first = range->first;
        if (first > 0 && trim(lines_[first - 1]).empty())
            --first;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->second));
        changed_ = true;
    }

    bool has_entries() const
    {
        for (const std::string& line : lines_) {
            std::string t = trim(line);
            if (!t.empty() && t[0] != '#' && t[0] != '[')
                return true;
        }
        return false;
    }

    void save(bool remove_when_empty)
    {
        if (!changed_)
            return;
        if (remove_when_empty && !has_entries()) {
            unlink(path_.c_str());
            return;
        }
        std::string text;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            text += lines_[i];
            if (i + 1 < lines_.size() || ends_with_newline_)
                text += '\n';
        }
        write_file_atomic(path_, text, 0644);
    }

private:
    static std::string trim(const std::string& s)
    {
        std::size_t b = s.find_first_not_of(" \t\r");
        if (b == std::string::npos)
            return {};
        std::size_t e = s.find_last_not_of(" \t\r");
        return s.substr(b, e - b + 1);
    }

    // [header, end) of a group.
    std::optional<std::pair<std::size_t, std::size_t>> find_group(const std::string& group) const
    {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (trim(lines_[i]) != "[" + group + "]")
                continue;
            std::size_t end = i + 1;
            while (end < lines_.size() && trim(lines_[end]).rfind('[', 0) != 0)
                ++end;
            return std::make_pair(i, end);
        }
        return std::nullopt;
    }

    std::optional<std::size_t> find_key(const std::string& group, const std::string& key) const
    {
        auto range = find_group(group);
        if (!range)
            return std::nullopt;
        for (std::size_t i = range->first + 1; i < range->second; ++i) {
            auto eq = lines_[i].find('=');
            if (eq != std::string::npos && trim(lines_[i].substr(0, eq)) == key)
                return i;
        }
        return std::nullopt;
    }

    std::string path_;
    std::vector<std::string> lines_;
    bool existed_ = false;
    bool changed_ = false;
    bool ends_with_newline_ = true;
};

std::vector<std::string> split_list(const std::string& value)
{
    std::vector<std::string> out;
    std::stringstream in(value);
    for (std::string part; std::getline(in, part, ';');)
        if (!part.empty())
            out.push_back(part);
    return out;
}

std::string join_list(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& i : items)
        out += i + ";";
    return out;
}

std::string without_ours(const std::string& value)
{
    auto items = split_list(value);
    items.erase(std::remove(items.begin(), items.end(), std::string(desktop_file_id)), items.end());
    return join_list(items);
}

std::string mimeapps_path() { return xdg_config_home() + "/mimeapps.list"; }

// Every mimeapps.list the desktop consults, most important first.
std::vector<std::string> all_mimeapps()
{
    std::vector<std::string> files{mimeapps_path()};
    for (const std::string& d : env_list("XDG_CONFIG_DIRS", "/etc/xdg"))
        files.push_back(d + "/mimeapps.list");
    files.push_back(xdg_data_home() + "/applications/mimeapps.list");
    for (const std::string& d : env_list("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        files.push_back(d + "/applications/mimeapps.list");
    return files;
}

// Whether some other program is the chosen default for a type.
bool held_by_another(const std::string& type)
{
    for (const std::string& file : all_mimeapps()) {
        key_file f(file, false);
        if (auto v = f.get(default_group, type))
            if (!split_list(without_ours(*v)).empty())
                return true;
    }
    return false;
}

// The record of what registration displaced, kept in the key tree.
class state {
public:
    state()
    {
        if (mswin::reg_create_key(mswin::hkey_current_user(), state_key, key_) != 0)
            throw xtd::exception("cannot open the settings key " + std::string(state_key));
    }
    bool has(const std::string& name) const
    {
        return mswin::reg_query_value(key_, name, nullptr, nullptr) == 0;
    }
    std::optional<std::string> get(const std::string& name) const
    {
        std::string data;
        if (mswin::reg_query_value(key_, name, nullptr, &data) != 0)
            return std::nullopt;
        return data;
    }
    void put(const std::string& name, const std::string& value)
    {
        if (int e = mswin::reg_set_value(key_, name, mswin::reg_type::sz, value))
            throw Win32Error("RegSetValueEx", e);
    }
    // Remembers a key's earlier value once: "1" + value, or "0" for none.
    void remember(key_file& file, const std::string& group, const std::string& type)
    {
        std::string name = group + "|" + type;
        if (has(name))
            return;
        auto v = file.get(group, type);
        put(name, v ? "1" + *v : "0");
    }

private:
    mswin::hkey key_;
};

void forget_state()
{
    mswin::hkey sorvane;
    if (mswin::reg_open_key(mswin::hkey_current_user(), "Software\\Kavenor\\Sorvane", sorvane) == 0)
        mswin::reg_delete_key(sorvane, "Desktop");
}

// Puts a key of mimeapps.list back as it was before registration, unless the
// user changed it since: then only our entry is taken out.
void restore_entry(key_file& file, const std::string& group, const std::string& type,
                   const std::optional<std::string>& record, const std::string& ours_set)
{
    auto now = file.get(group, type);
    if (!now)
        return;
    std::optional<std::string> before;
    if (record && !record->empty() && (*record)[0] == '1')
        before = record->substr(1);
    if (record && *now == ours_set) {
        if (before)
            file.set(group, type, *before);
        else
            file.erase(group, type);
        return;
    }
    std::string rest = without_ours(*now);
    if (rest == join_list(split_list(*now)))
        return;  // not ours
    if (split_list(rest).empty() && !before)
        file.erase(group, type);
    else
        file.set(group, type, rest);
}

std::string default_value_for(const std::optional<std::string>& before)
{
    std::string value = std::string(desktop_file_id) + ";";
    if (before)
        value += without_ours(*before);
    return value;
}

std::string added_value_for(const std::optional<std::string>& before)
{
    std::vector<std::string> items = before ? split_list(*before) : std::vector<std::string>{};
    if (std::find(items.begin(), items.end(), desktop_file_id) == items.end())
        items.push_back(desktop_file_id);
    return join_list(items);
}

// The folders of a path that do not exist yet, deepest first.
std::string missing_folders(const std::string& path)
{
    std::string out;
    std::error_code ec;
    for (fs::path p = path; !p.empty() && p != p.root_path() && !fs::exists(p, ec); p = p.parent_path())
        out += p.string() + "\n";
    return out;
}

bool folder_holds(const std::string& folder, const std::string& extension)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == extension)
            return true;
    return false;
}

} // namespace

std::string xdg_data_home() { return env_path("XDG_DATA_HOME", home_folder() + "/.local/share"); }
std::string xdg_config_home() { return env_path("XDG_CONFIG_HOME", home_folder() + "/.config"); }

std::string image_mime_type(std::string extension)
{
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    extension = lower(extension);
    static const std::pair<const char*, const char*> table[] = {
        {"bmp", "image/bmp"},   {"dib", "image/bmp"},   {"tga", "image/x-tga"},
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
        {"jfif", "image/jpeg"}, {"gif", "image/gif"},   {"tif", "image/tiff"},
        {"tiff", "image/tiff"}, {"png", "image/png"},
    };
    for (const auto& [ext, type] : table)
        if (extension == ext)
            return type;
    return {};
}

std::vector<std::string> registered_mime_types(const std::vector<std::string>& image_extensions)
{
    std::vector<std::string> types{project_mime_type, sequence_mime_type};
    for (const std::string& e : image_extensions) {
        std::string t = image_mime_type(e);
        if (!t.empty() && std::find(types.begin(), types.end(), t) == types.end())
            types.push_back(t);
    }
    return types;
}

std::string mime_package_xml(const std::vector<std::string>& image_extensions)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "  <mime-type type=\"application/x-sorvane-project\">\n"
                    "    <comment>Sorvane Project</comment>\n"
                    "    <sub-class-of type=\"application/xml\"/>\n"
                    "    <glob pattern=\"*.svp\"/>\n"
                    "  </mime-type>\n"
                    "  <mime-type type=\"application/x-sorvane-image-sequence\">\n"
                    "    <comment>Image Sequence</comment>\n"
                    "    <sub-class-of type=\"text/plain\"/>\n"
                    "    <glob pattern=\"*.ais\"/>\n"
                    "  </mime-type>\n";
    // The image types are the desktop's own; the package only adds the name
    // patterns the program reads, so that they are known even where the
    // system's database lacks one.
    std::vector<std::pair<std::string, std::vector<std::string>>> images;
    for (const std::string& e : image_extensions) {
        std::string type = image_mime_type(e);
        if (type.empty())
            continue;
        std::string pattern = "*." + lower(e[0] == '.' ? e.substr(1) : e);
        auto it = std::find_if(images.begin(), images.end(), [&](const auto& p) { return p.first == type; });
        if (it == images.end())
            it = images.insert(images.end(), {type, {}});
        if (std::find(it->second.begin(), it->second.end(), pattern) == it->second.end())
            it->second.push_back(pattern);
    }
    for (const auto& [type, patterns] : images) {
        x += "  <mime-type type=\"" + xml_escape(type) + "\">\n";
        for (const std::string& p : patterns)
            x += "    <glob pattern=\"" + xml_escape(p) + "\"/>\n";
        x += "  </mime-type>\n";
    }
    x += "</mime-info>\n";
    return x;
}

std::string quote_exec_argument(const std::string& argument)
{
    std::string out = "\"";
    for (char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw xtd::exception("the program path holds a control character and cannot be started "
                                 "from a desktop entry");
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';  // a literal percent sign is doubled
        out += c;
    }
    return out + "\"";
}

std::string desktop_entry_text(const desktop_registration& what)
{
    std::string types;
    for (const std::string& t : registered_mime_types(what.image_extensions))
        types += t + ";";
    std::string e = "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Version=1.4\n"
                    "Name=Sorvane\n"
                    "GenericName=Motion Tracker\n"
                    "Comment=Track a masked region through an image sequence\n"
                    "TryExec=" + entry_escape(what.program) + "\n"
                    "Exec=" + entry_escape(quote_exec_argument(what.program)) + " %f\n";
    if (!what.icon.empty())
        e += "Icon=" + entry_escape(what.icon) + "\n";
    e += "Terminal=false\n"
         "Categories=Graphics;\n"
         "MimeType=" + types + "\n";
    return e;
}

void register_desktop_file_types(const desktop_registration& what)
{
    const std::string data = xdg_data_home();
    const std::string mime = data + "/mime";
    const std::string applications = data + "/applications";
    state s;
    std::error_code ec;
    if (!s.has("created:mime"))
        s.put("created:mime", fs::exists(mime, ec) ? "0" : "1");
    if (!s.has("created:applications"))
        s.put("created:applications", fs::exists(applications, ec) ? "0" : "1");
    if (!s.has("created:folders"))
        s.put("created:folders", missing_folders(data));

    const std::string desktop_text = desktop_entry_text(what);
    write_file_atomic(mime + "/packages/" + mime_package_name, mime_package_xml(what.image_extensions), 0644);
    write_file_atomic(applications + "/" + desktop_file_id, desktop_text, 0644);

    key_file list(mimeapps_path(), true);
    if (!s.has("created:mimeapps.list"))
        s.put("created:mimeapps.list", list.existed() ? "0" : "1");
    for (const std::string& type : registered_mime_types(what.image_extensions)) {
        bool take_over = type == project_mime_type || !held_by_another(type);
        const char* group = take_over ? default_group : added_group;
        auto now = list.get(group, type);
        std::string wanted;
        if (take_over) {
            // Already ours first: nothing to do.
            if (now && !split_list(*now).empty() && split_list(*now)[0] == desktop_file_id)
                continue;
            s.remember(list, group, type);
            wanted = default_value_for(now);
        } else {
            if (now && without_ours(*now) != join_list(split_list(*now)))
                continue;  // offered already
            s.remember(list, group, type);
            wanted = added_value_for(now);
        }
        s.put(std::string("set|") + group + "|" + type, wanted);
        if (list.set(group, type, wanted) && !s.has(std::string("created:group|") + group))
            s.put(std::string("created:group|") + group, "1");
    }
    list.save(false);

    run_tool("update-mime-database", mime);
    run_tool("update-desktop-database", applications);
}

void unregister_desktop_file_types(const std::vector<std::string>& image_extensions)
{
    const std::string data = xdg_data_home();
    const std::string mime = data + "/mime";
    const std::string applications = data + "/applications";
    state s;

    key_file list(mimeapps_path(), true);
    for (const std::string& type : registered_mime_types(image_extensions)) {
        for (const char* group : {default_group, added_group}) {
            std::string record = std::string(group) + "|" + type;
            auto set = s.get(std::string("set|") + record);
            restore_entry(list, group, type, set ? s.get(record) : std::nullopt, set.value_or(""));
        }
    }
    for (const char* group : {default_group, added_group})
        if (s.has(std::string("created:group|") + group))
            list.erase_group_if_empty(group);
    list.save(s.get("created:mimeapps.list") == std::optional<std::string>("1"));

    std::error_code ec;
    fs::remove(mime + "/packages/" + mime_package_name, ec);
    fs::remove(applications + "/" + desktop_file_id, ec);

    // The databases are derived from the packages and entries: when ours were
    // all they held and the folders are ours, they go with them.
    const std::optional<std::string> yes("1");
    bool no_packages = !fs::exists(mime + "/packages", ec) || fs::is_empty(mime + "/packages", ec);
    if (no_packages && s.get("created:mime") == yes)
        fs::remove_all(mime, ec);
    else if (fs::exists(mime, ec))
        run_tool("update-mime-database", mime);
    if (!folder_holds(applications, ".desktop") && s.get("created:applications") == yes) {
        fs::remove(applications + "/mimeinfo.cache", ec);
        fs::remove(applications, ec);  // only when nothing else is left in it
    } else if (fs::exists(applications, ec)) {
        run_tool("update-desktop-database", applications);
    }
    // Folders that registration created go too, when nothing else is in them.
    std::stringstream created(s.get("created:folders").value_or(""));
    for (std::string folder; std::getline(created, folder);)
        if (!folder.empty())
            fs::remove(folder, ec);
    forget_state();
}

void register_all_file_types(const desktop_registration& what)
{
    mswin::register_file_types(what.program, what.image_extensions);
    register_desktop_file_types(what);
}

void unregister_all_file_types(const std::vector<std::string>& image_extensions)
{
    mswin::unregister_file_types(image_extensions);
    unregister_desktop_file_types(image_extensions);
}

} // namespace platform

#include "mswin/registry_store.h"

#include "platform/regular_file.h"
#include "xml/node.h"
#include "xml/spirit/spirit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mswin {

namespace {

constexpr std::size_t max_key_name = 255;
constexpr std::size_t max_value_name = 16383;
constexpr std::size_t max_depth = 512;
// Larger than any settings file we write; a bigger one is refused unread.
constexpr std::uint64_t max_settings_bytes = 64u << 20;

bool iless(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

struct reg_value {
    std::string name;
    reg_type type = reg_type::sz;
    std::string data;
};

struct case_blind_less {
    bool operator()(const std::string& a, const std::string& b) const { return iless(a, b); }
};

// Look-ups are indexed, so that a file of many keys or values loads in time
// proportional to its size, not to its square.
struct key_node {
    std::string name;
    std::vector<reg_value> values; // in order of first writing
    std::map<std::string, std::size_t, case_blind_less> value_index; // name to place in values
    std::map<std::string, std::unique_ptr<key_node>, case_blind_less> subkeys; // ascending, case-blind

    key_node* find(const std::string& n) const
    {
        const auto it = subkeys.find(n);
        return it == subkeys.end() ? nullptr : it->second.get();
    }
    key_node* add(const std::string& n)
    {
        auto k = std::make_unique<key_node>();
        k->name = n;
        return subkeys.emplace(n, std::move(k)).first->second.get();
    }
    reg_value* value(const std::string& n)
    {
        const auto it = value_index.find(n);
        return it == value_index.end() ? nullptr : &values[it->second];
    }
    // Appends a value of a new name.
    void add_value(reg_value v)
    {
        value_index.emplace(v.name, values.size());
        values.push_back(std::move(v));
    }
    bool remove_value(const std::string& n)
    {
        const auto it = value_index.find(n);
        if (it == value_index.end())
            return false;
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
        value_index.clear();
        for (std::size_t i = 0; i < values.size(); ++i)
            value_index.emplace(values[i].name, i);
        return true;
    }
    void clear_values()
    {
        values.clear();
        value_index.clear();
    }
};

// The bytes a value of a fixed-size type must have; 0 for the others.
std::size_t fixed_size(reg_type t)
{
    return t == reg_type::dword ? 4 : t == reg_type::qword ? 8 : 0;
}

// Names in the file: XML names must be ASCII letters, digits, '-' and '.'
// (after a letter first), so every other byte is written as "_HH"; the empty
// value name (a key's default value) is "_".
std::string encode_name(const std::string& name)
{
    if (name.empty())
        return "_";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (letter || (other && i > 0)) {
            out += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += '_';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes an escape of the form <marker>HH.
bool unescape_marked(const std::string& text, char marker, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != marker) {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool decode_name(const std::string& text, std::string& name)
{
    if (text == "_") {
        name.clear();
        return true;
    }
    return unescape_marked(text, '_', name) && !name.empty();
}

// Value data in the file: "<type>:<text>". Text bytes outside printable
// ASCII (which an XML reader need not keep) and "%" are written "%HH"; the
// writer escapes the characters XML treats specially.
std::string escape(const std::string& data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : data) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '%') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string to_hex(const std::string& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char ch : data) {
        auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool from_hex(const std::string& text, std::string& data)
{
    if (text.size() % 2 != 0)
        return false;
    data.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        data += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::uint64_t little_endian(const std::string& data)
{
    std::uint64_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

std::string le_bytes(std::uint64_t v, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i, v >>= 8)
        out += static_cast<char>(v & 0xFF);
    return out;
}

std::string value_to_text(const reg_value& v)
{
    switch (v.type) {
    case reg_type::sz: return "sz:" + escape(v.data);
    case reg_type::expand_sz: return "expand_sz:" + escape(v.data);
    case reg_type::multi_sz: return "multi_sz:" + escape(v.data);
    case reg_type::dword: return "dword:" + std::to_string(little_endian(v.data));
    case reg_type::qword: return "qword:" + std::to_string(little_endian(v.data));
    case reg_type::binary: return "hex:" + to_hex(v.data);
    default:
        return "hex(" + std::to_string(static_cast<std::uint32_t>(v.type)) + "):" + to_hex(v.data);
    }
}

bool parse_unsigned(const std::string& text, std::uint64_t max, std::uint64_t& out)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

bool text_to_value(const std::string& text, reg_value& v)
{
    auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    std::string kind = text.substr(0, colon), rest = text.substr(colon + 1);
    std::uint64_t n = 0;
    if (kind == "sz" || kind == "expand_sz" || kind == "multi_sz") {
        v.type = kind == "sz" ? reg_type::sz : kind == "expand_sz" ? reg_type::expand_sz : reg_type::multi_sz;
        return unescape_marked(rest, '%', v.data);
    }
    if (kind == "dword" || kind == "qword") {
        bool dword = kind == "dword";
        if (!parse_unsigned(rest, dword ? 0xFFFFFFFFull : ~0ull, n))
            return false;
        v.type = dword ? reg_type::dword : reg_type::qword;
        v.data = le_bytes(n, dword ? 4 : 8);
        return true;
    }
    if (kind == "hex") {
        v.type = reg_type::binary;
        return from_hex(rest, v.data);
    }
    if (kind.size() > 5 && kind.compare(0, 4, "hex(") == 0 && kind.back() == ')') {
        if (!parse_unsigned(kind.substr(4, kind.size() - 5), 0xFFFFFFFFull, n))
            return false;
        v.type = static_cast<reg_type>(n);
        // A dword or qword in bytes must have its size: one of another size
        // would be written back as a number that does not fit.
        const std::size_t size = fixed_size(v.type);
        return from_hex(rest, v.data) && (size == 0 || v.data.size() == size);
    }
    return false;
}

bool is_string_type(reg_type t)
{
    return t == reg_type::sz || t == reg_type::expand_sz;
}

int split_path(const std::string& path, std::vector<std::string>& parts)
{
    parts.clear();
    if (path.empty())
        return 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('\\', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part.size() > max_key_name)
            return EINVAL;
        parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}

struct file_identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const file_identity& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

file_identity identity_of(const struct stat& st)
{
    file_identity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

// Creates the missing folders of a path, owner-only.
int make_folders(const std::string& path)
{
    std::string partial;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        partial = path.substr(0, next);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        pos = next + 1;
    }
    return 0;
}

int write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

// One settings file and its last-read tree.
class key_store {
public:
    explicit key_store(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }

    // Runs f on the current tree.
    template <class F>
    int read(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refresh();
        return f(root_);
    }

    // Runs f on the current tree under the file lock; f sets changed when it
    // changed the tree, which is then written back.
    template <class F>
    int write(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string folder = file_.substr(0, file_.rfind('/'));
        if (int e = make_folders(folder))
            return e;
        int lock_fd = open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_fd < 0)
            return errno;
        struct closer {
            int fd;
            ~closer() { close(fd); }  // also releases the lock
        } lock_closer{lock_fd};
        while (flock(lock_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return errno;
        }
        refresh();
        bool changed = false;
        int rc = f(root_, changed);
        if (rc != 0 || !changed)
            return rc;
        if (int e = save()) {
            // The tree in memory no longer matches the file: read it again.
            loaded_ = false;
            return e;
        }
        return 0;
    }

private:
    void refresh()
    {
        struct stat st;
        file_identity now;
        if (stat(file_.c_str(), &st) == 0)
            now = identity_of(st);
        if (loaded_ && now == identity_)
            return;
        load();
    }

    void load()
    {
        root_ = key_node{};
        identity_ = file_identity{};
        loaded_ = false;
        struct stat st;
        std::string text, reason;
        if (!platform::read_regular_file(file_, max_settings_bytes, text, reason, &st)) {
            if (errno == ENOENT) {
                loaded_ = true;
                return;
            }
            throw settings_file_error("the settings file " + file_ + " cannot be read: " + reason);
        }
        xml::spirit doc;
        try {
            doc.parse(text);
        } catch (const std::exception& e) {
            throw settings_file_error("the settings file " + file_ + " is not valid XML (" + e.what() + ")");
        }
        xml::node top = doc.root();
        if (top.is_null() || top.name() != "registry")
            throw settings_file_error("the settings file " + file_ + " does not hold a \"registry\" element");
        read_node(top, root_, 0);
        identity_ = identity_of(st);
        loaded_ = true;
    }

    void read_node(const xml::node& from, key_node& to, std::size_t depth)
    {
        if (depth > max_depth)
            throw settings_file_error("the settings file " + file_ + " nests keys too deeply");
        for (const std::string& attr : from.attribute_names()) {
            reg_value v;
            std::string text;
            from.get_attribute(attr, text);
            if (!decode_name(attr, v.name))
                throw settings_file_error("the settings file " + file_ + " has a bad value name \"" + attr + "\"");
            if (!text_to_value(text, v))
                throw settings_file_error("the settings file " + file_ + " has a bad value \"" + attr +
                                          "\" in key \"" + to.name + "\"");
            if (to.value(v.name) == nullptr)
                to.add_value(std::move(v));
        }
        for (const xml::node& child : from.children()) {
            std::string name;
            if (!decode_name(child.name(), name) || name.empty())
                throw settings_file_error("the settings file " + file_ + " has a bad key name \"" +
                                          child.name() + "\"");
            key_node* k = to.find(name);
            read_node(child, k != nullptr ? *k : *to.add(name), depth + 1);
        }
    }

    static void write_node(const key_node& from, xml::node& to)
    {
        for (const reg_value& v : from.values)
            to.set_attribute(encode_name(v.name), value_to_text(v));
        for (const auto& [name, k] : from.subkeys) {
            xml::node child = to.append_child(encode_name(name));
            write_node(*k, child);
        }
    }

    int save()
    {
        std::string text;
        {
            xml::spirit doc;
            doc.create("registry");
            xml::node top = doc.root();
            write_node(root_, top);
            std::ostringstream out;
            doc.write(out);
            text = out.str();
        }
        std::string folder = file_.substr(0, file_.rfind('/'));
        std::string temp = file_ + ".XXXXXX";
        int fd = mkostemp(temp.data(), O_CLOEXEC);  // created 0600
        if (fd < 0)
            return errno;
        int e = write_all(fd, text);
        if (e == 0 && fsync(fd) != 0)
            e = errno;
        struct stat st;
        if (e == 0 && fstat(fd, &st) != 0)
            e = errno;
        if (close(fd) != 0 && e == 0)
            e = errno;
        if (e == 0 && rename(temp.c_str(), file_.c_str()) != 0)
            e = errno;
        if (e != 0) {
            unlink(temp.c_str());
            return e;
        }
        int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        identity_ = identity_of(st);
        return 0;
    }

    std::mutex mutex_;
    const std::string file_;
    key_node root_;
    file_identity identity_;
    bool loaded_ = false;
};

// The friend of hkey that the functions below reach it through.
struct registry_access {
    static hkey make(std::shared_ptr<key_store> store, std::vector<std::string> path, std::size_t base)
    {
        hkey k;
        k.store_ = std::move(store);
        k.path_ = std::move(path);
        k.base_ = base;
        return k;
    }
    static key_store* store(const hkey& k) { return k.store_.get(); }
    static const std::vector<std::string>& path(const hkey& k) { return k.path_; }
    static std::size_t base(const hkey& k) { return k.base_; }

    // The node of a key, or null. The levels of a predefined root always
    // exist: they are added (in memory) when missing.
    static key_node* resolve(key_node& root, const hkey& k, bool create)
    {
        key_node* n = &root;
        for (std::size_t i = 0; i < k.path_.size(); ++i) {
            key_node* next = n->find(k.path_[i]);
            if (next == nullptr) {
                if (!create && i >= k.base_)
                    return nullptr;
                next = n->add(k.path_[i]);
            }
            n = next;
        }
        return n;
    }
    static hkey child(const hkey& parent, const std::vector<std::string>& parts)
    {
        std::vector<std::string> p = parent.path_;
        p.insert(p.end(), parts.begin(), parts.end());
        return make(parent.store_, std::move(p), parent.base_);
    }
};

namespace {

std::string config_home()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config";
}

std::shared_ptr<key_store> store_for(const std::string& file)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<key_store>> stores;
    std::lock_guard<std::mutex> lock(mutex);
    auto& s = stores[file];
    if (!s)
        s = std::make_shared<key_store>(file);
    return s;
}

} // namespace

std::string settings_folder() { return config_home() + "/Kavenor/Sorvane"; }

hkey hkey_current_user()
{
    return registry_access::make(store_for(settings_folder() + "/user.xml"), {}, 0);
}

hkey hkey_local_machine()
{
    return registry_access::make(store_for(settings_folder() + "/machine.xml"), {}, 0);
}

hkey hkey_classes_root()
{
    return registry_access::make(store_for(settings_folder() + "/user.xml"), {"Software", "Classes"}, 2);
}

std::string hkey::path_text() const
{
    std::string out;
    for (std::size_t i = base_; i < path_.size(); ++i) {
        if (!out.empty())
            out += '\\';
        out += path_[i];
    }
    return out;
}

std::string hkey::file() const { return store_ ? store_->file() : std::string(); }

using A = registry_access;

namespace {

// Runs f on the node of an existing key: EBADF for a null key, ENOENT for a
// missing one.
template <class F>
int read_key(const hkey& key, F&& f)
{
    if (key.is_null())
        return EBADF;
    return A::store(key)->read([&](key_node& root) {
        key_node* k = A::resolve(root, key, false);
        return k == nullptr ? ENOENT : f(*k);
    });
}

// The same for a change; f sets changed when it changed the key.
template <class F>
int write_key(const hkey& key, F&& f)
{
    if (key.is_null())
        return EBADF;
    return A::store(key)->write([&](key_node& root, bool& changed) {
        key_node* k = A::resolve(root, key, false);
        return k == nullptr ? ENOENT : f(*k, changed);
    });
}

} // namespace

int reg_open_key(const hkey& parent, const std::string& subkey, hkey& result)
{
    if (parent.is_null())
        return EBADF;
    std::vector<std::string> parts;
    if (int e = split_path(subkey, parts))
        return e;
    hkey k = A::child(parent, parts);
    int rc = A::store(parent)->read([&](key_node& root) {
        return A::resolve(root, k, false) != nullptr ? 0 : ENOENT;
    });
    if (rc == 0)
        result = std::move(k);
    return rc;
}

int reg_create_key(const hkey& parent, const std::string& subkey, hkey& result, bool* created)
{
    if (parent.is_null())
        return EBADF;
    std::vector<std::string> parts;
    if (int e = split_path(subkey, parts))
        return e;
    if (A::path(parent).size() + parts.size() > max_depth)
        return EINVAL;
    hkey k = A::child(parent, parts);
    bool made = false;
    int rc = A::store(parent)->write([&](key_node& root, bool& changed) {
        if (A::resolve(root, parent, false) == nullptr)
            return ENOENT;  // the parent was deleted meanwhile
        if (A::resolve(root, k, false) == nullptr) {
            A::resolve(root, k, true);
            made = changed = true;
        }
        return 0;
    });
    if (rc == 0) {
        result = std::move(k);
        if (created != nullptr)
            *created = made;
    }
    return rc;
}

int reg_delete_key(const hkey& parent, const std::string& subkey)
{
    if (parent.is_null())
        return EBADF;
    std::vector<std::string> parts;
    if (int e = split_path(subkey, parts))
        return e;
    if (parts.empty())
        return EINVAL;  // a key is deleted through its parent
    hkey k = A::child(parent, parts);
    std::vector<std::string> parent_parts(parts.begin(), parts.end() - 1);
    hkey holder = A::child(parent, parent_parts);
    return A::store(parent)->write([&](key_node& root, bool& changed) {
        key_node* h = A::resolve(root, holder, false);
        if (h == nullptr)
            return ENOENT;
        if (h->subkeys.erase(parts.back()) == 0)
            return ENOENT;
        changed = true;
        return 0;
    });
}

int reg_set_value(const hkey& key, const std::string& name, reg_type type, const std::string& data)
{
    if (key.is_null())
        return EBADF;
    if (name.size() > max_value_name)
        return EINVAL;
    std::string stored = data;
    if ((is_string_type(type)) && !stored.empty() && stored.back() == '\0')
        stored.pop_back();
    if (fixed_size(type) != 0 && stored.size() != fixed_size(type))
        return EINVAL;
    return write_key(key, [&](key_node& k, bool& changed) {
        reg_value* v = k.value(name);
        if (v == nullptr) {
            k.add_value(reg_value{name, type, stored});
        } else {
            if (v->type == type && v->data == stored)
                return 0;
            v->type = type;
            v->data = stored;
        }
        changed = true;
        return 0;
    });
}

int reg_query_value(const hkey& key, const std::string& name, reg_type* type, std::string* data)
{
    return read_key(key, [&](key_node& k) {
        reg_value* v = k.value(name);
        if (v == nullptr)
            return ENOENT;
        if (type != nullptr)
            *type = v->type;
        if (data != nullptr)
            *data = v->data;
        return 0;
    });
}

int reg_delete_value(const hkey& key, const std::string& name)
{
    return write_key(key, [&](key_node& k, bool& changed) {
        if (!k.remove_value(name))
            return ENOENT;
        changed = true;
        return 0;
    });
}

int reg_query_info(const hkey& key, reg_info& info)
{
    return read_key(key, [&](key_node& k) {
        info = reg_info{};
        info.subkeys = static_cast<std::uint32_t>(k.subkeys.size());
        info.values = static_cast<std::uint32_t>(k.values.size());
        for (const auto& [name, s] : k.subkeys)
            info.max_subkey_len = std::max(info.max_subkey_len, static_cast<std::uint32_t>(name.size()));
        for (const auto& v : k.values)
            info.max_value_name_len = std::max(info.max_value_name_len, static_cast<std::uint32_t>(v.name.size()));
        return 0;
    });
}

int reg_list_subkeys(const hkey& key, std::vector<std::string>& names)
{
    return read_key(key, [&](key_node& k) {
        names.clear();
        for (const auto& [name, s] : k.subkeys)
            names.push_back(name);
        return 0;
    });
}

int reg_list_values(const hkey& key, std::vector<std::string>& names)
{
    return read_key(key, [&](key_node& k) {
        names.clear();
        for (const auto& v : k.values)
            names.push_back(v.name);
        return 0;
    });
}

int reg_clear_key(const hkey& key, bool values, bool subkeys)
{
    return write_key(key, [&](key_node& k, bool& changed) {
        if (values && !k.values.empty()) {
            k.clear_values();
            changed = true;
        }
        if (subkeys && !k.subkeys.empty()) {
            k.subkeys.clear();
            changed = true;
        }
        return 0;
    });
}

std::string value_text(reg_type type, const std::string& data)
{
    switch (type) {
    case reg_type::dword:
    case reg_type::qword:
        return std::to_string(little_endian(data));
    default:
        return data;
    }
}

std::string reg_get_string(const hkey& key, const std::string& name, const std::string& default_value)
{
    reg_type type{};
    std::string data;
    if (reg_query_value(key, name, &type, &data) != 0 || !is_string_type(type))
        return default_value;
    return data;
}

std::uint32_t reg_get_dword(const hkey& key, const std::string& name, std::uint32_t default_value)
{
    reg_type type{};
    std::string data;
    if (reg_query_value(key, name, &type, &data) != 0 || type != reg_type::dword)
        return default_value;
    return static_cast<std::uint32_t>(little_endian(data));
}

std::string dword_bytes(std::uint32_t value) { return le_bytes(value, 4); }

} // namespace mswin

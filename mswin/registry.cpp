#include "mswin/registry.h"

#include <atomic>
#include <cerrno>
#include <vector>

namespace mswin {
namespace {

std::atomic<long> g_open_keys{0};

// The element identity handed out: one open key and its name as this class
// knows it (the name given to append_child or children_named, the last
// component for a subkey found by enumeration, empty for the root).
struct registry_key {
    hkey key;
    std::string name;

    registry_key(hkey k, std::string n) : key(std::move(k)), name(std::move(n)) { ++g_open_keys; }
    ~registry_key() { --g_open_keys; }
    registry_key(const registry_key&) = delete;
    registry_key& operator=(const registry_key&) = delete;
};

registry_key* rec(xml::node_id id) { return static_cast<registry_key*>(id); }

registry_key* open_same(const registry_key& source)
{
    hkey k;
    if (int e = reg_open_key(source.key, "", k))
        throw Win32Error("RegOpenKeyEx(duplicate)", e);
    return new registry_key(std::move(k), source.name);
}

// The iterators take their names at creation: changes made during an
// enumeration are not seen, and nothing shifts under the index.
class value_name_iterator : public xml::name_iterator {
public:
    explicit value_name_iterator(std::vector<std::string> names) : names_(std::move(names)) {}
    void first() override { index_ = 0; }
    std::string current() const override { return names_[index_]; }
    void next() override { ++index_; }
    bool at_end() const override { return index_ >= names_.size(); }

private:
    std::vector<std::string> names_;
    std::size_t index_ = 0;
};

class subkey_iterator : public xml::node_iterator {
public:
    subkey_iterator(hkey key, std::vector<std::string> names)
        : key_(std::move(key)), names_(std::move(names)) {}
    void first() override { index_ = 0; }
    xml::node_id current() const override
    {
        const std::string& full = names_[index_];
        std::string name = full.substr(full.rfind('\\') + 1);
        hkey k;
        if (int e = reg_open_key(key_, name, k))
            throw Win32Error("RegOpenKeyEx", e);
        return new registry_key(std::move(k), name);
    }
    void next() override { ++index_; }
    bool at_end() const override { return index_ >= names_.size(); }

private:
    hkey key_;
    std::vector<std::string> names_;
    std::size_t index_ = 0;
};

class named_subkey_iterator : public xml::node_iterator {
public:
    named_subkey_iterator(const hkey& parent, const std::string& name) : name_(name)
    {
        hkey k;
        if (reg_open_key(parent, name, k) == 0)
            key_ = std::move(k);
    }
    void first() override { done_ = false; }
    xml::node_id current() const override
    {
        registry_key source(key_, name_);
        return open_same(source);
    }
    void next() override { done_ = true; }
    bool at_end() const override { return done_ || key_.is_null(); }

private:
    hkey key_;
    bool done_ = false;
    std::string name_;
};

} // namespace

registry::registry(const hkey& key)
{
    registry_key source(key, std::string());
    root_ = open_same(source);
}

registry::~registry() { release(root_); }

xml::node registry::root() { return xml::node(this, duplicate(root_)); }

void registry::remove_key(const xml::node& parent, const std::string& name)
{
    if (parent.is_null() || parent.doc() != this)
        throw Win32Error("RegDeleteKey", EBADF);
    if (int e = reg_delete_key(rec(parent.id())->key, name))
        throw Win32Error("RegDeleteKey", e);
}

xml::node_id registry::duplicate(xml::node_id id)
{
    if (id == nullptr)
        return nullptr;
    return open_same(*rec(id));
}

void registry::release(xml::node_id id) { delete rec(id); }

bool registry::is_null(xml::node_id id) { return id == nullptr; }

std::string registry::name(xml::node_id id) { return rec(id)->name; }

xml::name_iterator* registry::attributes(xml::node_id id)
{
    std::vector<std::string> names;
    if (int e = reg_list_values(rec(id)->key, names))
        throw Win32Error("RegQueryInfoKey", e);
    return new value_name_iterator(std::move(names));
}

bool registry::get_attribute(xml::node_id id, const std::string& name, std::string& value)
{
    reg_type type{};
    std::string data;
    if (reg_query_value(rec(id)->key, name, &type, &data) != 0)
        return false;
    value = value_text(type, data);
    return true;
}

void registry::set_attribute(xml::node_id id, const std::string& name, const std::string& value)
{
    if (int e = reg_set_value(rec(id)->key, name, reg_type::sz, value))
        throw Win32Error("RegSetValueEx", e);
}

xml::node_iterator* registry::children(xml::node_id id)
{
    std::vector<std::string> names;
    if (int e = reg_list_subkeys(rec(id)->key, names))
        throw Win32Error("RegQueryInfoKey", e);
    return new subkey_iterator(rec(id)->key, std::move(names));
}

xml::node_iterator* registry::children_named(xml::node_id id, const std::string& name)
{
    return new named_subkey_iterator(rec(id)->key, name);
}

xml::node_id registry::append_child(xml::node_id id, const std::string& name)
{
    hkey k;
    if (int e = reg_create_key(rec(id)->key, name, k))
        throw Win32Error("RegCreateKeyEx", e);
    return new registry_key(std::move(k), name);
}

void registry::clear(xml::node_id id, bool values, bool subkeys)
{
    reg_info info;
    if (int e = reg_query_info(rec(id)->key, info))
        throw Win32Error("RegQueryInfoKey", e);
    if (int e = reg_clear_key(rec(id)->key, values, subkeys))
        throw Win32Error(subkeys ? "RegDeleteKey" : "RegDeleteValue", e);
}

void registry::remove(xml::node_id) {}

long registry::open_keys() { return g_open_keys.load(); }

} // namespace mswin

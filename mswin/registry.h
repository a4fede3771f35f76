#pragma once
// The settings key tree seen as an element tree: a key is an element, its
// subkeys are its children and its values its attributes, read and written
// as text (the empty name is the key's default value). An xml::node from
// root() walks and edits keys as it walks XML elements: append_child opens or
// creates a subkey, child finds an existing one.
//
// Failures throw Win32Error named after the registry call they stand for
// ("RegOpenKeyEx(duplicate)", "RegCreateKeyEx", "RegSetValueEx", ...). A
// value of another type than text reads as text: dword and qword values in
// decimal, others as their bytes.

#include "mswin/registry_store.h"
#include "xml/node.h"
#include "xml/spirit/spirit.h"

#include <string>

namespace mswin {

class registry : public xml::document {
public:
    // Opens a new key on the given one (which is neither kept nor changed).
    explicit registry(const hkey& key);
    ~registry();
    registry(const registry&) = delete;
    registry& operator=(const registry&) = delete;

    // A node over a new open key of the root; each call opens one more.
    xml::node root();
    // Deletes the named subkey of the parent's key, with everything below it.
    void remove_key(const xml::node& parent, const std::string& name);

    // The element interface.
    xml::node_id duplicate(xml::node_id id) override;
    void release(xml::node_id id) override;
    bool is_null(xml::node_id id) override;
    std::string name(xml::node_id id) override;
    xml::name_iterator* attributes(xml::node_id id) override;
    bool get_attribute(xml::node_id id, const std::string& name, std::string& value) override;
    void set_attribute(xml::node_id id, const std::string& name, const std::string& value) override;
    xml::node_iterator* children(xml::node_id id) override;
    xml::node_iterator* children_named(xml::node_id id, const std::string& name) override;
    xml::node_id append_child(xml::node_id id, const std::string& name) override;
    // Deletes all values and/or all subkeys (with theirs) in one change.
    void clear(xml::node_id id, bool values, bool subkeys) override;
    // Does nothing: a key is deleted only through remove_key.
    void remove(xml::node_id id) override;

    // The number of open keys handed out and not yet released (root's
    // own included).
    static long open_keys();

private:
    xml::node_id root_;
};

} // namespace mswin

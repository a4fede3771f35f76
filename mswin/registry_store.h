#pragma once
// The settings key tree: keys with subkeys and typed values, as the Windows
// registry has them, kept per user in XML files under
// $XDG_CONFIG_HOME/Kavenor/Sorvane/ (~/.config when the variable is unset):
//
//   user.xml     HKEY_CURRENT_USER; HKEY_CLASSES_ROOT is its Software\Classes
//   machine.xml  HKEY_LOCAL_MACHINE
//
// Every change re-reads the file, applies itself and writes the file again
// atomically (temporary file, fsync, rename) under an advisory lock on
// "<file>.lock", so that the program and the plug-in never lose each other's
// values. Folders are created owner-only (0700), files 0600.
//
// Key and value names are matched without regard to ASCII case and keep the
// case they were created with. Key names are paths of components joined by
// backslashes; a component is 1 to 255 bytes, values' names up to 16383.
//
// The functions return 0 or an errno code, like the registry calls they stand
// for, so that callers can name the failed call in a Win32Error: ENOENT for a
// missing key or value, EINVAL for a bad name or value size, the system's code
// for a file that cannot be written. A settings file that is not valid throws
// mswin::settings_file_error (naming the file and the fault); it is never
// overwritten.

#include "mswin/exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mswin {

enum class reg_type : std::uint32_t {
    none = 0,
    sz = 1,
    expand_sz = 2,
    binary = 3,
    dword = 4,
    multi_sz = 7,
    qword = 11,
};

// A settings file that cannot be understood.
struct settings_file_error : xtd::exception {
    explicit settings_file_error(const std::string& text) : xtd::exception(text) {}
};

class key_store;

// An open key: a tree and the path of the key in it. Copies are further open
// keys of the same key. A key deleted meanwhile (by anyone) makes later calls
// fail with ENOENT.
class hkey {
public:
    hkey() = default;
    bool is_null() const { return store_ == nullptr; }
    // The path below the tree's root, components joined by backslashes.
    std::string path_text() const;
    // The settings file that holds the key.
    std::string file() const;

private:
    friend struct registry_access;
    std::shared_ptr<key_store> store_;
    std::vector<std::string> path_;
    std::size_t base_ = 0;  // leading components that form the predefined root
};

// The predefined roots, resolved against the environment at each call.
hkey hkey_current_user();
hkey hkey_local_machine();
hkey hkey_classes_root();

// The folder of the settings files.
std::string settings_folder();

struct reg_info {
    std::uint32_t subkeys = 0;
    std::uint32_t max_subkey_len = 0;
    std::uint32_t values = 0;
    std::uint32_t max_value_name_len = 0;
};

// Opens an existing subkey (an empty subkey opens the key itself again).
int reg_open_key(const hkey& parent, const std::string& subkey, hkey& result);
// Opens or creates a subkey with every missing level.
int reg_create_key(const hkey& parent, const std::string& subkey, hkey& result,
                   bool* created = nullptr);
// Deletes a subkey with all its subkeys and values.
int reg_delete_key(const hkey& parent, const std::string& subkey);

// String values are kept and returned without a terminating zero byte (one
// given by the writer is dropped); a dword must be 4 bytes, a qword 8 (little
// endian), other types any bytes.
int reg_set_value(const hkey& key, const std::string& name, reg_type type,
                  const std::string& data);
int reg_query_value(const hkey& key, const std::string& name, reg_type* type,
                    std::string* data);
int reg_delete_value(const hkey& key, const std::string& name);

int reg_query_info(const hkey& key, reg_info& info);
// Snapshots of the names, subkeys in ascending order, values in the order
// they were first written.
int reg_list_subkeys(const hkey& key, std::vector<std::string>& names);
int reg_list_values(const hkey& key, std::vector<std::string>& names);
// Removes the values and/or the subkeys (with theirs) of a key in one change.
int reg_clear_key(const hkey& key, bool values, bool subkeys);

// Convenience for settings code: a string or dword value, or the default
// when it is absent or of another type.
std::string reg_get_string(const hkey& key, const std::string& name,
                           const std::string& default_value = {});
std::uint32_t reg_get_dword(const hkey& key, const std::string& name,
                            std::uint32_t default_value = 0);
std::string dword_bytes(std::uint32_t value);

// A value as text, as the element view reads it: string types as they are,
// dword and qword in decimal, other types their bytes as they are.
std::string value_text(reg_type type, const std::string& data);

} // namespace mswin

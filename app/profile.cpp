#include "app/profile.h"

#include "mswin/registry_store.h"

#include <cerrno>

namespace SV {

namespace {

// Opens the section's key; empty when it does not exist or cannot be read.
bool openSection(const std::string& path, const std::string& section, mswin::hkey& key) {
    try {
        return mswin::reg_open_key(mswin::hkey_current_user(), path + "\\" + section, key) == 0;
    } catch (const std::exception&) {
        return false;  // a settings file that cannot be understood reads as defaults
    }
}

bool createSection(const std::string& path, const std::string& section, mswin::hkey& key) {
    try {
        return mswin::reg_create_key(mswin::hkey_current_user(), path + "\\" + section, key) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The value's type and bytes; false when the section or the value is
// missing or the settings cannot be read.
bool queryValue(const std::string& path, const std::string& section, const std::string& entry,
                mswin::reg_type& type, std::string& data) {
    mswin::hkey key;
    if (!openSection(path, section, key)) return false;
    try {
        return mswin::reg_query_value(key, entry, &type, &data) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool setValue(const std::string& path, const std::string& section, const std::string& entry, mswin::reg_type type,
              const std::string& data) {
    mswin::hkey key;
    if (!createSection(path, section, key)) return false;
    try {
        return mswin::reg_set_value(key, entry, type, data) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

Profile::Profile(std::string application) : path_("Software\\Kavenor\\" + std::move(application)) {}

std::optional<std::uint32_t> Profile::find(const std::string& section, const std::string& entry) const {
    mswin::reg_type type = mswin::reg_type::none;
    std::string data;
    if (!queryValue(path_, section, entry, type, data)) return std::nullopt;
    if (type != mswin::reg_type::dword || data.size() != 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(data[std::size_t(i)]);
    return v;
}

int Profile::getInt(const std::string& section, const std::string& entry, int defaultValue) const {
    const auto v = find(section, entry);
    return v ? static_cast<int>(*v) : defaultValue;
}

int Profile::getInt(const std::string& section, const std::string& entry, int defaultValue, int low,
                    int high) const {
    const int v = getInt(section, entry, defaultValue);
    return v < low || v > high ? defaultValue : v;
}

std::string Profile::getString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) const {
    mswin::reg_type type = mswin::reg_type::none;
    std::string data;
    if (!queryValue(path_, section, entry, type, data)) return defaultValue;
    if (type != mswin::reg_type::sz && type != mswin::reg_type::expand_sz) return defaultValue;
    return data;
}

std::optional<std::string> Profile::getBinary(const std::string& section, const std::string& entry) const {
    mswin::reg_type type = mswin::reg_type::none;
    std::string data;
    if (!queryValue(path_, section, entry, type, data) || type != mswin::reg_type::binary) return std::nullopt;
    return data;
}

bool Profile::writeInt(const std::string& section, const std::string& entry, int value) const {
    return setValue(path_, section, entry, mswin::reg_type::dword,
                    mswin::dword_bytes(static_cast<std::uint32_t>(value)));
}

bool Profile::writeString(const std::string& section, const std::string& entry, const std::string& value) const {
    return setValue(path_, section, entry, mswin::reg_type::sz, value);
}

bool Profile::writeBinary(const std::string& section, const std::string& entry, const std::string& bytes) const {
    return setValue(path_, section, entry, mswin::reg_type::binary, bytes);
}

bool Profile::remove(const std::string& section, const std::string& entry) const {
    mswin::hkey key;
    if (!openSection(path_, section, key)) return true;
    try {
        const int r = mswin::reg_delete_value(key, entry);
        return r == 0 || r == ENOENT;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace SV

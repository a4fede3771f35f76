#pragma once
// The program's per-user settings, as the framework's profile functions reach
// them: sections under HKEY_CURRENT_USER\Software\Kavenor\Sorvane, integers
// stored as dwords and strings as text. A missing value, one of another type
// or a settings tree that cannot be read gives the default; a value that
// cannot be written is dropped (the program goes on with what it holds).
// Callers that need a value within a range check it themselves (readInt with
// bounds): a stored value outside falls back to the default, so no setting
// can index past a table.

#include <cstdint>
#include <optional>
#include <string>

namespace SV {

class Profile {
public:
    // The key "Software\Kavenor\<application>" of the current user.
    explicit Profile(std::string application = "Sorvane");

    int getInt(const std::string& section, const std::string& entry, int defaultValue) const;
    // The stored value when it lies in [low, high], else the default.
    int getInt(const std::string& section, const std::string& entry, int defaultValue, int low,
               int high) const;
    std::string getString(const std::string& section, const std::string& entry,
                          const std::string& defaultValue = {}) const;
    // The stored integer, or nothing when it is missing or not an integer.
    std::optional<std::uint32_t> find(const std::string& section, const std::string& entry) const;

    // A binary value, or nothing when it is missing or of another type.
    std::optional<std::string> getBinary(const std::string& section, const std::string& entry) const;

    bool writeInt(const std::string& section, const std::string& entry, int value) const;
    // Sections may be paths ("Preferences\\AviCoders\\code"); missing keys are made.
    bool writeBinary(const std::string& section, const std::string& entry, const std::string& bytes) const;
    bool writeString(const std::string& section, const std::string& entry, const std::string& value) const;
    // Removes a value; true when it is gone afterwards.
    bool remove(const std::string& section, const std::string& entry) const;

    const std::string& keyPath() const { return path_; }

private:
    std::string path_;
};

}  // namespace SV

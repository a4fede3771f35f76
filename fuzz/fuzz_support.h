#pragma once
// What the fuzz targets share: a private scratch folder for the parsers that
// read files, and the one way each target swallows the errors its parser is
// meant to throw (anything else, a crash or a sanitizer report, is a finding).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

// A folder of this process's own, made on first use.
inline const std::string& scratch()
{
    static const std::string folder = [] {
        std::string templ = "/tmp/sorvane-fuzz-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        return templ;
    }();
    return folder;
}

// Writes the input as a new file (a new inode each time, so that readers
// which cache by identity read it again) and returns its path.
inline std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratch() + "/" + name;
    const std::string temp = path + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        std::abort();
    return path;
}

inline std::string text_of(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz

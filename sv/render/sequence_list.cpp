#include "sv/render/sequence_list.h"

#include "imglib/image_file.h"
#include "mswin/path.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace SV::ImageList {
namespace {

[[noreturn]] void CouldNotRead(const std::string& name)
{
    throw std::runtime_error("could not read file: " + name);
}

bool IsRegularFile(const std::string& name)
{
    struct stat st {};
    return !name.empty() && name.find('\0') == std::string::npos && ::stat(name.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// The header of a regular image file, or "could not read file: " + name.
img::ImageInfo ReadHeader(const std::string& name)
{
    img::ImageInfo info;
    img::DefaultReader reader;
    bool ok = false;
    if (IsRegularFile(name)) {
        try {
            ok = reader.Info(name, &info);
        } catch (const std::exception&) {
            // A file no handler takes is a file that could not be read.
        }
    }
    if (!ok)
        CouldNotRead(name);
    return info;
}

FrameSize SizeOf(const img::ImageInfo& info)
{
    constexpr auto top = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    return FrameSize{static_cast<std::int32_t>(std::min(info.width, top)),
                     static_cast<std::int32_t>(std::min(info.height, top))};
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        c = Upper(c);
    return key;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t NameStart(const std::string& path)
{
    std::size_t i = path.size();
    while (i > 0 && !mswin::is_path_separator(path[i - 1]))
        --i;
    return i;
}

} // namespace

void Load(const std::string& name, std::vector<std::string>& frames, FrameSize& size)
{
    if (mswin::has_extension(name, ".ais"))
        ReadListFile(name, frames, size);
    else
        ScanNumberedFiles(name, frames, size);
}

void ReadListFile(const std::string& name, std::vector<std::string>& frames, FrameSize& size)
{
    // Opened without blocking and checked on the open descriptor: a FIFO
    // would hold the open for ever, a device would never end.
    std::string text, reason;
    if (!platform::read_regular_file(name, max_list_bytes, text, reason))
        CouldNotRead(name);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A list written on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '"')
            line.erase(0, 1);
        if (line.empty())
            continue;
        if (line.back() == '"')
            line.pop_back();
        if (line.empty())
            continue;
        lines.push_back(line);
    }
    if (lines.empty())
        throw std::runtime_error("no images in sequence");

    // A list names its frames as seen from its own folder.
    const std::string folder = mswin::directory_of(mswin::full_path(name));
    frames.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& entry = lines[i];
        frames[i] = mswin::full_path(mswin::is_absolute_path(entry) || folder.empty()
                                         ? entry
                                         : mswin::absolute_path(entry, folder));
        if (frames[i].empty())
            frames[i] = entry;
    }
    size = SizeOf(ReadHeader(frames.front()));
}

void ScanNumberedFiles(std::string sample, std::vector<std::string>& frames, FrameSize& size)
{
    size = SizeOf(ReadHeader(sample));

    const std::size_t start = NameStart(sample);
    const std::string file = sample.substr(start);
    // Each digit of the name part stands for any one digit; the rest of the
    // name and the extension (from the last dot, a leading dot excepted)
    // match as they are, without regard to the case of letters, as the
    // names of a series made on Windows may differ in case.
    const std::size_t dot = file.rfind('.');
    const std::size_t stem = dot == std::string::npos || dot == 0 ? file.size() : dot;
    const std::string& pattern = file;
    std::vector<bool> wildcard(file.size(), false);
    for (std::size_t i = 0; i < stem; ++i)
        wildcard[i] = IsDigit(file[i]);

    std::string folder = mswin::directory_of(sample);
    if (folder.empty())
        folder = mswin::current_directory();
    folder = mswin::full_path(folder);
    if (folder.empty())
        CouldNotRead(sample);
    if (!mswin::is_path_separator(folder.back()))
        folder += mswin::path_separator;

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        CouldNotRead(sample);
    struct Match {
        std::string key, name;
    };
    std::vector<Match> matches;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string candidate = entry->d_name;
        if (candidate.size() != pattern.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < pattern.size() && same; ++i)
            same = wildcard[i] ? IsDigit(candidate[i]) : Upper(candidate[i]) == Upper(pattern[i]);
        if (same && IsRegularFile(folder + candidate))
            matches.push_back({UpperKey(candidate), candidate});
    }
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        // Byte order of the upper-case names, then of the names themselves,
        // so that names differing only in case keep one stable order.
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    frames.resize(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i)
        frames[i] = folder + matches[i].name;
}

void ReadImageInfo(const std::string& name, FrameSize& size, bool* alpha)
{
    const img::ImageInfo info = ReadHeader(name);
    size = SizeOf(info);
    if (alpha)
        *alpha = info.bits_per_pixel == 32;
}

std::int32_t FrameNumber(const std::string& path)
{
    const std::string name = mswin::split_path(path);
    std::size_t i = name.size();
    while (i > 0 && IsDigit(name[i - 1]))
        --i;
    std::istringstream in(name.substr(i));
    std::int32_t value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

PixelAspectRatio PixelAspectFromSize(const FrameSize& s)
{
    if (s.width == 720 && (s.height == 480 || s.height == 486))
        return {648, 720};
    if (s.width == 720 && s.height == 576)
        return {768, 720};
    if (s.width == 1440 && s.height == 1024)
        return {256, 135};
    if (s.width == 2880 && s.height == 2048)
        return {128, 135};
    return {1, 1};
}

} // namespace SV::ImageList

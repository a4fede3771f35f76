#include "imglib/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>
#include <vector>

#include "imglib/io_error.h"
#include "platform/regular_file.h"

namespace img::detail {

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {}

AtomicOutput::~AtomicOutput()
{
    if (buf_.is_open())
        buf_.close();
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
}

bool AtomicOutput::Open()
{
    std::vector<char> name(target_.begin(), target_.end());
    const char suffix[] = ".tmp-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix); // with the terminator
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    temp_ = name.data();
    // mkstemp makes the file private; give it the permissions a plain
    // creation would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return buf_.open(temp_, std::ios::out | std::ios::binary | std::ios::trunc) != nullptr;
}

bool AtomicOutput::Commit()
{
    if (!buf_.is_open())
        return false;
    if (buf_.pubsync() != 0 || buf_.close() == nullptr)
        return false;
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return false;
    committed_ = true;
    return true;
}

std::unique_ptr<std::streambuf> open_input(const std::string& file)
{
    std::uint64_t size = 0;
    std::string reason;
    const int fd = platform::open_regular_file(file, max_image_file_bytes, size, reason);
    if (fd < 0)
        return nullptr;
    // Owns the descriptor from here on and closes it when it goes.
    return std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary, 64 * 1024);
}

std::uint64_t remaining_bytes(std::istream& in)
{
    const std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    return end > here ? static_cast<std::uint64_t>(end - here) : 0u;
}

void read_exact(std::istream& in, void* dst, std::size_t n, const char* what)
{
    try {
        in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    } catch (const std::ios_base::failure&) {
        if (!in.eof())
            throw;
    }
    if (static_cast<std::size_t>(in.gcount()) != n) {
        in.clear();
        truncated(what);
    }
}

data_ended::data_ended(const std::string& what)
    : std::ios_base::failure("file ends inside the " + what), text_("file ends inside the " + what)
{
}

void truncated(const std::string& what)
{
    throw data_ended(what);
}

} // namespace img::detail

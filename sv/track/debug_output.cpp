#include "sv/track/debug_output.h"

#include "segm/log.h"
#include "sv/track/target_frame.h"

#include <cerrno>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SV {
namespace {

// A stream that owns its file descriptor (or has none and fails).
class FdStream : public std::ostream {
public:
    explicit FdStream(int fd) : std::ostream(nullptr)
    {
        if (fd >= 0) {
            buf_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
            rdbuf(buf_.get());
        } else {
            setstate(std::ios::badbit);
        }
    }

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf_;
};

int OpenInside(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.find('/') != std::string::npos)
        return -1;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    // Non-blocking so that a FIFO planted under the name cannot hold the
    // open; anything but a regular file is refused below.
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    ::close(dir);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    if (st.st_uid == ::geteuid())
        (void)::fchmod(fd, 0600);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<std::ostream>& Table()
{
    static std::unique_ptr<std::ostream> table;
    return table;
}

// Swallows what is written to it.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

} // namespace

std::string GetDebugDir()
{
    const char* value = std::getenv("SV_DEBUG_DIR");
    if (value == nullptr || *value == '\0')
        return {};
    std::string dir = value;
    if (dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return dir;
}

std::unique_ptr<std::ostream> OpenDebugFile(const std::string& folder, const std::string& name)
{
    return std::make_unique<FdStream>(OpenInside(folder, name));
}

void OpenDiscrepancyTable()
{
    const std::string dir = GetDebugDir();
    auto& table = Table();
    table.reset();
    if (dir.empty())
        return;
    table = OpenDebugFile(dir, "Discrepancy.txt");
    *table << "Frame\tsqr(Discr)\tStrange\n";
}

void CloseDiscrepancyTable()
{
    auto& table = Table();
    if (table)
        table->flush();
    table.reset();
}

void WriteDiscrepancyRow(const std::string& frame_path, double discrepancy, bool strange)
{
    auto& table = Table();
    if (table)
        *table << frame_path << '\t' << discrepancy * discrepancy << '\t' << (strange ? 1 : 0) << '\n';
}

void WriteDiscrepancyRow(const TargetFrame& target, double discrepancy, bool strange)
{
    WriteDiscrepancyRow(target.Path(), discrepancy, strange);
}

struct JobLog::Redirect {
    NullBuffer null_buffer;
    std::ostream null_stream{&null_buffer};
    segm::LogRedirect redirect;
    explicit Redirect(std::ostream* file) : redirect(file ? *file : null_stream) {}
};

JobLog::JobLog()
{
    const std::string dir = GetDebugDir();
    if (!dir.empty())
        file_ = OpenDebugFile(dir, "Sorvane.log");
    redirect_ = std::make_unique<Redirect>(file_.get());
}

JobLog::~JobLog()
{
    redirect_.reset();
    if (file_)
        file_->flush();
}

} // namespace SV

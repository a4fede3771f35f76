#include "sv/project/project_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "mswin/exception.h"
#include "mswin/path.h"
#include "platform/regular_file.h"

namespace SV {

namespace detail {
std::function<void(std::string_view step)> project_write_fault;
} // namespace detail

namespace {

void step(std::string_view name)
{
    if (detail::project_write_fault)
        detail::project_write_fault(name);
}

// The file a save replaces: a symbolic link is followed, so that the link
// stays and its target gets the new content.
std::string save_target(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
    {
        std::string directory = mswin::directory_of(target);
        if (directory.empty())
            directory = "./";
        const std::string name = "." + mswin::split_path(target) + ".svp-save-";
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = directory + name + std::to_string(random() % 1000000000000ull);
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0)
                return;
            if (errno != EEXIST)
                throw Win32Error("open (" + path_ + ")");
        }
        throw Win32Error("open (" + path_ + ")");
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw Win32Error("close (" + path_ + ")");
    }
    // After a successful rename there is nothing left to remove.
    void Release() { path_.clear(); }

private:
    std::string path_;
    int fd_ = -1;
};

void write_all(int fd, const std::string& text, const std::string& name)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Win32Error("write (" + name + ")");
        }
        done += static_cast<std::size_t>(n);
    }
}

// The bytes that reached the file, read back through a new descriptor.
void check_written(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Win32Error("open (" + path + ")");
    std::string back;
    back.resize(text.size() + 1);
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, back.data() + done, back.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (done += static_cast<std::size_t>(n)) == back.size())
            break;
    }
    ::close(fd);
    if (done != text.size() || back.compare(0, done, text) != 0)
        throw xtd::exception("the saved project file reads back differently: " + path);
}

void sync_directory(const std::string& target)
{
    std::string directory = mswin::directory_of(target);
    if (directory.empty())
        directory = ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // the rename is done; a directory that cannot be synced still holds it
    ::close(fd);
}

std::string absolute(const std::string& path)
{
    std::string full = mswin::full_path(path);
    return full.empty() ? path : full;
}

} // namespace

void WriteProjectFile(const std::string& path, CompositionRecord& record)
{
    const std::string full = absolute(path);
    const std::string previous_path = record.project_path;
    record.project_path = full;
    try {
        const std::string text = WriteProjectText(record);
        const std::string target = save_target(full);
        TemporaryFile file(target);
        step("write");
        write_all(file.fd(), text, file.path());
        step("sync");
        if (::fsync(file.fd()) != 0)
            throw Win32Error("fsync (" + file.path() + ")");
        file.Close();
        step("check");
        check_written(file.path(), text);
        // Keep the permissions of the file being replaced.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0)
            ::chmod(file.path().c_str(), st.st_mode & 07777);
        step("rename");
        if (::rename(file.path().c_str(), target.c_str()) != 0)
            throw Win32Error("rename (" + file.path() + ", " + target + ")");
        file.Release();
        sync_directory(target);
    } catch (...) {
        record.project_path = previous_path;
        throw;
    }
}

CompositionRecord ReadProjectFile(const std::string& path, const ReadOptions& options)
{
    const std::string full = absolute(path);
    // A FIFO or a device in place of the project would block or never end.
    std::string text, reason;
    if (!platform::read_regular_file(full, max_project_bytes, text, reason)) {
        const int error = errno;
        if (error == EINVAL)
            throw std::runtime_error("not a project file: " + full + " (" + reason + ")");
        if (error == EFBIG)
            throw std::runtime_error("project file too large: " + full + " (" + reason + ")");
        throw Win32Error("open (" + full + ")", error);
    }
    return ReadProjectText(text, full, options);
}

} // namespace SV

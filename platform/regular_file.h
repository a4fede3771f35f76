#pragma once
// Opening a file that the program reads as data (a project, a settings file,
// a list, an image). Such a path may name anything: a FIFO would hold a plain
// open for ever, a device such as /dev/zero never ends. So the file is opened
// without blocking, checked on the open descriptor to be a regular file of a
// bounded size, and only then read; nothing is checked by name first, so the
// file cannot change between the check and the reading.
//
// Header only and free of the program's other libraries, so that the XML
// library, which is a shared library of its own, uses the same code.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Opens `path` for reading. Returns the descriptor, in blocking mode again,
// with `size` set to the file's length; or -1 with errno set and `reason` the
// fault in words: the system's text, "is not a regular file" (errno EINVAL) or
// "is larger than N bytes" (errno EFBIG).
// `info`, when given, receives what fstat said of the open file.
inline int open_regular_file(const std::string& path, std::uint64_t max_size,
                             std::uint64_t& size, std::string& reason, struct stat* info = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        reason = std::strerror(error);
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        reason = "is not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > max_size) {
        error = EFBIG;
        reason = "is larger than " + std::to_string(max_size) + " bytes";
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        size = static_cast<std::uint64_t>(st.st_size);
        if (info != nullptr)
            *info = st;
        return fd;
    }
    ::close(fd);
    errno = error;
    return -1;
}

// Reads the whole of such a file into `bytes`. False with errno set and
// `reason` as above, or the system's text of a failed read; a file that grows
// beyond `max_size` while it is read is refused as well.
inline bool read_regular_file(const std::string& path, std::uint64_t max_size,
                              std::string& bytes, std::string& reason, struct stat* info = nullptr)
{
    std::uint64_t size = 0;
    const int fd = open_regular_file(path, max_size, size, reason, info);
    if (fd < 0)
        return false;
    bytes.clear();
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    int error = 0;
    for (;;) {
        if (done == bytes.size()) {
            // Still more than the length said: take it, within the bound.
            if (bytes.size() >= max_size) {
                char probe;
                const ssize_t n = ::read(fd, &probe, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    reason = std::strerror(error);
                } else if (n > 0) {
                    error = EFBIG;
                    reason = "is larger than " + std::to_string(max_size) + " bytes";
                }
                break;
            }
            bytes.resize(std::min<std::uint64_t>(max_size, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            reason = std::strerror(error);
            break;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    if (error != 0) {
        bytes.clear();
        errno = error;
        return false;
    }
    return true;
}

} // namespace platform

#include "platform/desktop_lock_socket.h"

#include "mswin/exception.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int unique_fd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void unique_fd::reset(int fd)
{
    if (fd_ >= 0) {
        const int saved = errno; // callers read errno after a failed step
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

std::string runtime_folder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg != nullptr && xdg[0] == '/' && ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(xdg) + "/sorvane";
    return "/tmp/sorvane-" + std::to_string(::geteuid());
}

namespace {

// A folder is safe when it is a folder of ours that nobody else may enter.
bool is_safe_folder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits until fd is ready for `events`; false with `status` set otherwise.
bool wait_ready(int fd, short events, int stop_fd, std::chrono::steady_clock::time_point deadline,
                io_status& status)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
        const int n = ::poll(fds, stop_fd >= 0 ? 2 : 1, remaining_ms(deadline));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status = io_status::failed;
            return false;
        }
        if (stop_fd >= 0 && (fds[1].revents & POLLIN)) {
            status = io_status::stopped;
            return false;
        }
        if (n == 0) {
            errno = ETIMEDOUT;
            status = io_status::failed;
            return false;
        }
        return true; // readable, writable, or hung up: the call tells which
    }
}

} // namespace

std::string secure_runtime_folder(const std::string& label)
{
    const std::string path = runtime_folder();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw Win32Error(label);
    // Opened without following links, so the checks and the repair below act
    // on the folder itself and not on what a link points to.
    unique_fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        throw Win32Error(label, errno == ELOOP || errno == ENOTDIR ? EPERM : errno);
    struct stat st;
    if (::fstat(dir.get(), &st) != 0)
        throw Win32Error(label);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw Win32Error(label, EPERM);
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0)
        throw Win32Error(label);
    return path;
}

bool runtime_folder_is_ours()
{
    struct stat st;
    return ::lstat(runtime_folder().c_str(), &st) == 0 && is_safe_folder(st);
}

std::string runtime_path(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        return {};
    std::string path = runtime_folder() + "/" + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

bool peer_is_same_user(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

io_status read_exactly(int fd, void* data, std::size_t size, std::size_t& got,
                       std::chrono::milliseconds timeout, int stop_fd)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char* p = static_cast<char*>(data);
    got = 0;
    while (got < size) {
        io_status status;
        if (!wait_ready(fd, POLLIN, stop_fd, deadline, status))
            return status;
        const ssize_t n = ::recv(fd, p + got, size - got, MSG_DONTWAIT);
        if (n == 0)
            return io_status::closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // A peer that vanished with our data unread resets the link: for
            // the reader that is the same as a close.
            return errno == ECONNRESET ? io_status::closed : io_status::failed;
        }
        got += static_cast<std::size_t>(n);
    }
    return io_status::done;
}

io_status write_all(int fd, const void* data, std::size_t size,
                    std::chrono::milliseconds timeout, int stop_fd)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const char* p = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        io_status status;
        if (!wait_ready(fd, POLLOUT, stop_fd, deadline, status))
            return status;
        const ssize_t n = ::send(fd, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return io_status::failed;
        }
        sent += static_cast<std::size_t>(n);
    }
    return io_status::done;
}

void set_socket_timeouts(int fd, std::chrono::milliseconds timeout)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

namespace {

sockaddr_un socket_address(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1); // runtime_path checked the size
    return addr;
}

} // namespace

local_listener::local_listener(const std::string& name, const std::string& label, int backlog)
{
    secure_runtime_folder(label);
    path_ = runtime_path(name);
    if (path_.empty())
        throw Win32Error(label, EINVAL);

    // The guard is held for as long as we serve. Whoever gets it knows that
    // no live server owns the name, so a socket file there is a leftover.
    const std::string guard = path_ + ".guard";
    lock_.reset(::open(guard.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_)
        throw Win32Error(label);
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
        throw Win32Error(label, errno == EWOULDBLOCK ? EADDRINUSE : errno);

    // Non-blocking, so that a client that gives up between our poll and our
    // accept never leaves us waiting in accept.
    socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket_)
        throw Win32Error(label);
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        throw Win32Error(label);
    const sockaddr_un addr = socket_address(path_);
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw Win32Error(label);
    ::chmod(path_.c_str(), 0600);
    if (::listen(socket_.get(), backlog) != 0) {
        const int error = errno;
        ::unlink(path_.c_str());
        throw Win32Error(label, error);
    }
}

local_listener::~local_listener()
{
    // Removed while the guard is still held, so a new server that takes the
    // guard next never loses its own socket file to us.
    ::unlink(path_.c_str());
}

unique_fd local_listener::accept(int stop_fd, const std::string& label)
{
    for (;;) {
        pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const int n = ::poll(fds, stop_fd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Win32Error(label);
        }
        if (stop_fd >= 0 && (fds[1].revents & POLLIN))
            return unique_fd();
        unique_fd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                continue;
            throw Win32Error(label);
        }
        // A stranger is turned away before a byte of it is read.
        if (!peer_is_same_user(client.get()))
            continue;
        set_socket_timeouts(client.get(), default_io_timeout);
        return client;
    }
}

unique_fd local_listener::accept_ready(const std::string& label)
{
    for (;;) {
        unique_fd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                return unique_fd();
            throw Win32Error(label);
        }
        if (!peer_is_same_user(client.get()))
            return unique_fd();
        set_socket_timeouts(client.get(), default_io_timeout);
        return client;
    }
}

bool local_listener::hold_queue()
{
    if (held_)
        return true;
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return false;
    const sockaddr_un addr = socket_address(path_);
    // Non-blocking: a full queue answers EAGAIN at once.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    held_ = std::move(fd);
    return true;
}

void local_listener::release_queue()
{
    if (!held_)
        return;
    // While ours fills the queue no client can enter it, so the one waiting
    // there is ours.
    unique_fd ours(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    held_.reset();
}

unique_fd connect_local(const std::string& name)
{
    if (!runtime_folder_is_ours()) {
        // A missing folder means nobody serves; a folder that is not ours
        // must not receive what we would send.
        struct stat st;
        errno = ::lstat(runtime_folder().c_str(), &st) == 0 ? EACCES : ENOENT;
        return unique_fd();
    }
    const std::string path = runtime_path(name);
    if (path.empty()) {
        errno = EINVAL;
        return unique_fd();
    }
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return fd;
    // A server whose queue is full is waited for only this long.
    set_socket_timeouts(fd.get(), connect_wait);
    const sockaddr_un addr = socket_address(path);
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            errno = ETIMEDOUT;
        fd.reset();
        return fd;
    }
    if (!peer_is_same_user(fd.get())) {
        fd.reset();
        errno = EACCES;
        return fd;
    }
    set_socket_timeouts(fd.get(), default_io_timeout);
    return fd;
}

stop_signal::stop_signal()
    : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!fd_)
        throw Win32Error("eventfd");
}

void stop_signal::raise()
{
    const std::uint64_t one = 1;
    // Never read, so it stays readable; a full counter is just as raised.
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

bool stop_signal::raised() const
{
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

} // namespace platform

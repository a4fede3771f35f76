#include "pipe/pipe.h"

#include "mswin/exception.h"

#include <cerrno>
#include <cstdint>

namespace {

const char* const label_size_read = "ReadFile (pipe, msg_size)";
const char* const label_content_read = "ReadFile (pipe, msg_content)";
const char* const label_size_write = "WriteFile (pipe, msg_size)";
const char* const label_content_write = "WriteFile (pipe, msg_content)";

// The error code of a read or write that did not finish: a peer that went
// away is a broken pipe, as on the system the protocol comes from.
int failure_code(platform::io_status status)
{
    return status == platform::io_status::failed ? errno : EPIPE;
}

enum class frame_read { message, probe, stopped };

// Reads one message. A peer that closes before the first byte is a probe when
// `allow_probe` is set; otherwise that is a short size like any other.
frame_read read_frame(int fd, std::string& message, std::chrono::milliseconds timeout,
                      int stop_fd, bool allow_probe)
{
    using platform::io_status;
    unsigned char prefix[4];
    std::size_t got = 0;
    io_status status = platform::read_exactly(fd, prefix, sizeof prefix, got, timeout, stop_fd);
    if (status == io_status::stopped)
        return frame_read::stopped;
    if (status == io_status::closed && got == 0 && allow_probe)
        return frame_read::probe;
    if (status != io_status::done)
        throw Win32Error(label_size_read, failure_code(status));

    const std::uint32_t size = std::uint32_t(prefix[0]) | std::uint32_t(prefix[1]) << 8
                               | std::uint32_t(prefix[2]) << 16 | std::uint32_t(prefix[3]) << 24;
    // Refused before allocating: a stray or hostile length must not make us
    // reserve gigabytes.
    if (size > platform::max_message_size)
        throw Win32Error(label_size_read, EMSGSIZE);
    message.assign(size, '\0');
    if (size == 0)
        return frame_read::message;
    status = platform::read_exactly(fd, message.data(), size, got, timeout, stop_fd);
    if (status == io_status::stopped)
        return frame_read::stopped;
    if (status != io_status::done)
        throw Win32Error(label_content_read, failure_code(status));
    return frame_read::message;
}

// Writes one message; false when stopped.
bool write_frame(int fd, const std::string& message, std::chrono::milliseconds timeout, int stop_fd)
{
    using platform::io_status;
    if (message.size() > platform::max_message_size)
        throw Win32Error(label_size_write, EMSGSIZE);
    const auto size = static_cast<std::uint32_t>(message.size());
    const unsigned char prefix[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 24)};
    io_status status = platform::write_all(fd, prefix, sizeof prefix, timeout, stop_fd);
    if (status == io_status::stopped)
        return false;
    if (status != io_status::done)
        throw Win32Error(label_size_write, failure_code(status));
    if (size == 0)
        return true;
    status = platform::write_all(fd, message.data(), size, timeout, stop_fd);
    if (status == io_status::stopped)
        return false;
    if (status != io_status::done)
        throw Win32Error(label_content_write, failure_code(status));
    return true;
}

} // namespace

std::string pipe_socket_name(const std::string& pipe_name)
{
    static const std::string prefix = "\\\\.\\pipe\\";
    if (pipe_name.compare(0, prefix.size(), prefix) == 0)
        return pipe_name.substr(prefix.size());
    return pipe_name;
}

void pipe_read_message(int handle, std::string& message, std::chrono::milliseconds timeout)
{
    read_frame(handle, message, timeout, -1, false);
}

void pipe_write_message(int handle, const std::string& message, std::chrono::milliseconds timeout)
{
    write_frame(handle, message, timeout, -1);
}

platform::unique_fd pipe_open(const std::string& pipe_name)
{
    platform::unique_fd fd = platform::connect_local(pipe_socket_name(pipe_name));
    if (!fd)
        throw Win32Error("WaitNamedPipe");
    return fd;
}

pipe_server::pipe_server(const std::string& pipe_name)
    : name_(pipe_name)
{
    listener_.emplace(pipe_socket_name(pipe_name), "CreateNamedPipe");
}

pipe_server::~pipe_server() = default;

void pipe_server::receive(std::string& message)
{
    connection_.reset();
    for (;;) {
        if (!listener_) {
            message.clear();
            return;
        }
        connection_ = listener_->accept(stop_.fd(), "ConnectNamedPipe");
        if (!connection_) {
            message.clear();
            return;
        }
        frame_read result;
        try {
            result = read_frame(connection_.get(), message, timeout_, stop_.fd(), true);
        } catch (...) {
            // Dropped at once: its client learns that its request failed, and
            // the next receive takes the next client.
            connection_.reset();
            throw;
        }
        if (result == frame_read::message)
            return;
        connection_.reset();
        if (result == frame_read::stopped) {
            message.clear();
            return;
        }
        // A probe (wait_pipe of a client): nothing to answer.
    }
}

void pipe_server::reply(const std::string& message)
{
    if (!connection_)
        throw Win32Error(label_size_write, ENOTCONN);
    platform::unique_fd connection = std::move(connection_);
    // What is written is delivered even after our end is closed, so closing
    // is all that flushing and disconnecting come to here.
    write_frame(connection.get(), message, timeout_, stop_.fd());
}

void pipe_server::wake() const
{
    platform::unique_fd fd = pipe_open(name_);
    try {
        write_frame(fd.get(), std::string(), platform::connect_wait, -1);
    } catch (const Win32Error&) {
        // As documented: the outcome of the write does not matter.
    }
}

void pipe_server::shutdown()
{
    connection_.reset();
    listener_.reset();
}

void pipe_server::interrupt()
{
    stop_.raise();
}

void pipe_client::request(const std::string& request, std::string& reply) const
{
    platform::unique_fd fd = pipe_open(name_);
    write_frame(fd.get(), request, timeout_, -1);
    read_frame(fd.get(), reply, timeout_, -1, false);
}

bool pipe_client::wait_pipe() const noexcept
{
    try {
        // Closed unsent: the server takes it for a probe.
        return bool(platform::connect_local(pipe_socket_name(name_)));
    } catch (...) {
        return false;
    }
}

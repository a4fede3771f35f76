#include "pipe/pipe.h"

#include "mswin/exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>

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
    // One place in the system's queue, which a conversation fills itself:
    // a client then finds the pipe busy, as a pipe of one instance is.
    listener_.emplace(pipe_socket_name(pipe_name), "CreateNamedPipe", 0);
}

void pipe_server::begin_conversation(platform::unique_fd connection)
{
    connection_ = std::move(connection);
    if (listener_)
        listener_->hold_queue();
}

void pipe_server::end_conversation()
{
    connection_.reset();
    if (listener_)
        listener_->release_queue();
}

pipe_server::~pipe_server() = default;

pipe_server::read_step pipe_server::read_pending(pending_client& client)
{
    const bool in_size = client.bytes.size() < 4;
    const char* const label = in_size ? label_size_read : label_content_read;
    const std::size_t before = client.bytes.size();
    client.bytes.resize(client.need);
    const ssize_t n = ::recv(client.fd.get(), client.bytes.data() + before, client.need - before, MSG_DONTWAIT);
    if (n <= 0) {
        client.bytes.resize(before);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return read_step::more;
        // A peer that vanished with our data unread resets the link: for the
        // reader that is the same as a close.
        if (n == 0 || errno == ECONNRESET) {
            if (before == 0)
                return read_step::probe;
            throw Win32Error(label, EPIPE);
        }
        throw Win32Error(label);
    }
    client.bytes.resize(before + static_cast<std::size_t>(n));
    if (client.bytes.size() == 4 && client.need == 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(client.bytes.data());
        const std::uint32_t size = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8
                                   | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        // Refused before allocating: a stray or hostile length must not make
        // us reserve gigabytes.
        if (size > platform::max_message_size)
            throw Win32Error(label_size_read, EMSGSIZE);
        client.need = 4 + std::size_t(size);
    }
    return client.bytes.size() == client.need ? read_step::whole : read_step::more;
}

void pipe_server::receive(std::string& message)
{
    using clock = std::chrono::steady_clock;
    end_conversation();
    for (;;) {
        if (!listener_ || stop_.raised()) {
            pending_.clear();
            message.clear();
            return;
        }

        // Drop the clients whose time is up; one that began its request and
        // did not finish it is a failure of its own conversation.
        const auto now = clock::now();
        auto wake_at = clock::time_point::max();
        for (auto it = pending_.begin(); it != pending_.end();) {
            const bool started = !it->bytes.empty();
            const auto due = started ? it->deadline : std::min(it->first_byte_deadline, it->deadline);
            if (due <= now) {
                const char* const label = it->bytes.size() < 4 ? label_size_read : label_content_read;
                pending_.erase(it);
                throw Win32Error(label, ETIMEDOUT);
            }
            wake_at = std::min(wake_at, due);
            ++it;
        }

        // Wait for the stop signal, a new client, or bytes from any client.
        std::vector<pollfd> fds;
        fds.push_back({stop_.fd(), POLLIN, 0});
        const bool room = pending_.size() < max_pending;
        fds.push_back({room ? listener_->fd() : -1, POLLIN, 0});
        for (const pending_client& c : pending_)
            fds.push_back({c.fd.get(), POLLIN, 0});
        int wait_ms = -1;
        if (wake_at != clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now).count();
            wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            throw Win32Error("ConnectNamedPipe");
        }
        if (fds[0].revents & POLLIN)
            continue; // stopped: handled at the top

        // Clients in the order they came: the first whose request is whole
        // is served, and one that failed is dropped before its error passes
        // on; the others keep what they sent for the next receive.
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            if (fds[2 + i].revents == 0)
                continue;
            pending_client& client = pending_[i];
            read_step step = read_step::more;
            try {
                step = read_pending(client);
            } catch (const Win32Error&) {
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                throw;
            }
            if (step == read_step::probe) {
                // Closed before its first byte (wait_pipe of a client):
                // nothing to answer.
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            if (step == read_step::whole) {
                begin_conversation(std::move(client.fd));
                message.assign(client.bytes, 4);
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }

        if (room && (fds[1].revents & POLLIN)) {
            platform::unique_fd fd = listener_->accept_ready("ConnectNamedPipe");
            if (fd) {
                const auto at = clock::now();
                pending_client client;
                client.fd = std::move(fd);
                client.first_byte_deadline = at + first_byte_timeout_;
                client.deadline = at + timeout_;
                pending_.push_back(std::move(client));
            }
        }
    }
}

void pipe_server::reply(const std::string& message)
{
    if (!connection_)
        throw Win32Error(label_size_write, ENOTCONN);
    // What is written is delivered even after our end is closed, so closing
    // is all that flushing and disconnecting come to here.
    struct ends {
        pipe_server* server;
        ~ends() { server->end_conversation(); }
    } conversation{this};
    write_frame(connection_.get(), message, timeout_, stop_.fd());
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
    end_conversation();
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

bool pipe_client::try_request(const std::string& request, std::string& reply) const
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout_;
    platform::unique_fd fd = platform::connect_local(pipe_socket_name(name_));
    if (!fd)
        return false;
    // What is left of the time-out, never nothing: a step must be able to
    // finish when its bytes are there already.
    auto left = [&] {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        return std::max(ms, std::chrono::milliseconds(1));
    };
    write_frame(fd.get(), request, left(), -1);
    read_frame(fd.get(), reply, left(), -1, false);
    return true;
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

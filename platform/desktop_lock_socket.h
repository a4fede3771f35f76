#pragma once
// Local stream sockets in the user's own runtime folder: what stands in for
// the named pipes between the program and the plug-in, and for the channel
// through which one program asks another to raise its window.
//
// Every socket lives in one folder that only its owner may enter
// ($XDG_RUNTIME_DIR/sorvane, or /tmp/sorvane-<uid>). Both ends check the
// other's user: a server refuses a client of another user before reading a
// byte, a client refuses a server of another user before sending one. A
// server holds a lock beside its socket for as long as it serves, which tells
// a live server from a socket file left behind by one that died.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Owns one file descriptor; closes it when it goes.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The folder of our sockets and lock files (not created, not checked).
std::string runtime_folder();

// Creates the runtime folder when it is missing and makes sure it is a real
// folder (not a link) owned by this user and closed to everybody else.
// Returns its path; throws Win32Error with `label` when it cannot be had safely.
std::string secure_runtime_folder(const std::string& label);

// Whether the runtime folder exists as a folder of this user closed to others.
bool runtime_folder_is_ours();

// The path of a socket or lock file of that name in the runtime folder, or the
// empty string when the name cannot be a plain file name there (empty, ".",
// "..", a slash in it, or too long for a socket address).
std::string runtime_path(const std::string& name);

// Whether the peer of a connected socket runs as this user.
bool peer_is_same_user(int fd);

// The largest message the framing accepts: a size prefix above it is refused
// before anything is allocated.
inline constexpr std::uint32_t max_message_size = 64u << 20;

// Time limits of one message on a connected socket.
inline constexpr std::chrono::milliseconds default_io_timeout{10000};
// How long a client waits for a server that is there but has not yet taken
// its connection.
inline constexpr std::chrono::milliseconds connect_wait{50};

// Outcome of moving bytes on a socket; errno tells the reason of `failed`.
enum class io_status { done, closed, failed, stopped };

// Reads exactly `size` bytes. `closed` when the peer closes first (`got` says
// how many bytes came), `failed` on an error or when `timeout` passes (errno
// ETIMEDOUT), `stopped` when `stop_fd` (if not -1) becomes readable.
io_status read_exactly(int fd, void* data, std::size_t size, std::size_t& got,
                       std::chrono::milliseconds timeout, int stop_fd = -1);
// Writes all `size` bytes, never raising SIGPIPE.
io_status write_all(int fd, const void* data, std::size_t size,
                    std::chrono::milliseconds timeout, int stop_fd = -1);

// Serves one socket name. The constructor creates the folder, takes the lock
// (a live server of the same name makes it fail with EADDRINUSE), removes a
// stale socket file and listens. The destructor removes the socket file.
class local_listener {
public:
    // `backlog`: connections the system queues before this server takes
    // them; 0 still queues one.
    local_listener(const std::string& name, const std::string& label, int backlog = 16);
    local_listener(const local_listener&) = delete;
    local_listener& operator=(const local_listener&) = delete;
    ~local_listener();

    // Waits for the next client of this user and returns its connection, with
    // time-outs set. Clients of other users are closed unread. Returns an
    // empty descriptor when `stop_fd` becomes readable; throws Win32Error
    // with `label` when waiting fails.
    unique_fd accept(int stop_fd, const std::string& label);
    // Takes one waiting client without blocking: an empty descriptor when
    // none is there or it was another user's.
    unique_fd accept_ready(const std::string& label);

    const std::string& path() const { return path_; }
    // The listening socket, for a caller that waits on it with others.
    int fd() const { return socket_.get(); }

    // For a listener with a backlog of 0: fills the one place in the queue
    // with a connection of our own, so that a client arriving now waits at
    // most connect_wait for a place and then fails, as with a busy server.
    // False when a client holds the place already.
    bool hold_queue();
    // Takes our own connection out of the queue again (nothing when none
    // is held).
    void release_queue();

private:
    std::string path_;
    unique_fd lock_;
    unique_fd socket_;
    unique_fd held_; // our end of the connection that fills the queue
};

// Connects to the server of that name. Returns an empty descriptor with errno
// set when there is none, when the folder or the server is not this user's
// (EACCES), or when the server does not take the connection in `connect_wait`.
unique_fd connect_local(const std::string& name);

// Sets the receive and send time-outs of a connected socket.
void set_socket_timeouts(int fd, std::chrono::milliseconds timeout);

// A flag another thread can raise to release a waiting listener; it stays
// raised. Its descriptor becomes readable when raised.
class stop_signal {
public:
    stop_signal();
    stop_signal(const stop_signal&) = delete;
    stop_signal& operator=(const stop_signal&) = delete;

    void raise();
    bool raised() const;
    int fd() const { return fd_.get(); }

private:
    unique_fd fd_;
};

} // namespace platform

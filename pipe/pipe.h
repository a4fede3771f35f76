#pragma once
// The size-prefixed channel between the program and the plug-in: each side
// serves one pipe and is a client of the other's. One connection carries one
// request and one reply; each message is a 4-byte length, least significant
// byte first, and that many content bytes (a length of 0 is the empty
// message). Failures are Win32Error with the label of the step that failed.
//
// The pipes are local stream sockets in the user's own runtime folder
// (platform/desktop_lock_socket.h): only the same user can reach them, a
// length above max_message_size is refused before anything is allocated, and
// no conversation can hang for longer than the channel's time-out.

#include "platform/desktop_lock_socket.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The two pipes. A name may be given with or without the "\\.\pipe\" prefix.
inline const std::string pipe_name_app = "\\\\.\\pipe\\SVApp";
inline const std::string pipe_name_plugin = "\\\\.\\pipe\\SVPlugin";

// The socket name of a pipe name: the name without its "\\.\pipe\" prefix.
std::string pipe_socket_name(const std::string& pipe_name);

// Reads one message into `message` ("ReadFile (pipe, msg_size)",
// "ReadFile (pipe, msg_content)").
void pipe_read_message(int handle, std::string& message,
                       std::chrono::milliseconds timeout = platform::default_io_timeout);
// Writes `message` as one message ("WriteFile (pipe, msg_size)",
// "WriteFile (pipe, msg_content)").
void pipe_write_message(int handle, const std::string& message,
                        std::chrono::milliseconds timeout = platform::default_io_timeout);
// Connects to the server of the named pipe ("WaitNamedPipe" when there is
// none, or none of this user, or it is busy or does not answer within 50
// milliseconds).
platform::unique_fd pipe_open(const std::string& pipe_name);

// The serving end of one pipe: one client at a time. Used by one thread,
// except wake and interrupt, which another thread may call at any time.
class pipe_server {
public:
    // Throws "CreateNamedPipe" when the pipe cannot be served, among others
    // when a live server already serves it.
    explicit pipe_server(const std::string& pipe_name);
    pipe_server(const pipe_server&) = delete;
    pipe_server& operator=(const pipe_server&) = delete;
    ~pipe_server();

    // Waits for a client and reads its request. A client that closes before
    // sending a byte (a probe) is skipped. After interrupt the result is the
    // empty message at once. On a failure the connection is dropped before
    // the error passes on, so the next receive serves the next client.
    //
    // Clients are read side by side, and the first whose request is whole is
    // served: one that connects and then sends slowly or not at all holds up
    // nobody. A client must begin its request within the first-byte time-out
    // and finish it within the time-out, or it is dropped.
    //
    // From a receive that returns a request to the end of its reply (or the
    // next receive) the pipe is busy: a client that connects meanwhile fails
    // in pipe_open after the platform's short wait.
    void receive(std::string& message);
    // Writes the reply and ends the connection and the conversation.
    void reply(const std::string& message);
    // Connects to this pipe by name and sends the empty message, which
    // releases a receive that waits for a client.
    void wake() const;
    // Releases a receive or reply in progress, even one held by a client that
    // stalls; every later receive returns the empty message. Stays in force.
    void interrupt();

    // Stops serving: the pipe goes, so that clients fail at once instead of
    // waiting for a listener that has ended; every later receive returns the
    // empty message. Only the listener's thread calls it.
    void shutdown();

    // Whether interrupt was called: a receive that then returns the empty
    // message was stopped, not sent the empty message by a client.
    bool interrupted() const { return stop_.raised(); }

    // Time allowed for reading one request and for writing one reply.
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    // Time allowed from a client's connection to the first byte of its request.
    void set_first_byte_timeout(std::chrono::milliseconds timeout) { first_byte_timeout_ = timeout; }
    const std::string& name() const { return name_; }

    // Clients read side by side at most; more wait in the listen queue.
    static constexpr std::size_t max_pending = 16;
    static constexpr std::chrono::milliseconds default_first_byte_timeout{500};

private:
    // A client whose request is still coming in.
    struct pending_client {
        platform::unique_fd fd;
        std::string bytes;      // what came so far, the size prefix first
        std::size_t need = 4;   // the bytes of the whole frame, once its size is known
        std::chrono::steady_clock::time_point first_byte_deadline;
        std::chrono::steady_clock::time_point deadline;
    };
    enum class read_step { more, whole, probe };
    // Reads what one client has for us. Throws when it broke the framing or
    // went away inside its request.
    read_step read_pending(pending_client& client);
    void begin_conversation(platform::unique_fd connection);
    void end_conversation();

    std::string name_;
    std::optional<platform::local_listener> listener_;
    platform::stop_signal stop_;
    platform::unique_fd connection_;
    std::vector<pending_client> pending_;
    std::chrono::milliseconds timeout_ = platform::default_io_timeout;
    std::chrono::milliseconds first_byte_timeout_ = default_first_byte_timeout;
};

// The calling end of one pipe; opens a fresh connection for every request.
class pipe_client {
public:
    explicit pipe_client(const std::string& pipe_name,
                         std::chrono::milliseconds timeout = platform::default_io_timeout)
        : name_(pipe_name), timeout_(timeout) {}

    // One whole conversation: sends the request and reads the reply.
    void request(const std::string& request, std::string& reply) const;
    // One conversation that takes no longer than the client's time-out in
    // all, connecting included. False, with nothing sent, when no server
    // takes the connection (none serves the pipe, or it is busy); a reply
    // that does not come in time fails as in request.
    bool try_request(const std::string& request, std::string& reply) const;
    // Whether a server of this user serves the pipe now and is not busy.
    // Throws nothing.
    bool wait_pipe() const noexcept;

    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::chrono::milliseconds timeout_;
};

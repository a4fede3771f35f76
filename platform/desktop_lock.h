#pragma once
// Finding another of our programs, bringing its window to the front and
// starting a program, without a window system that lets one program look at
// or raise another's windows.
//
// A program announces itself by holding a lock on <runtime>/<name>.lock (the
// runtime folder of platform/desktop_lock_socket.h); the file holds its
// process id and window title. A program is there while its lock is held: a
// file left by a program that died is not mistaken for it. The owner serves
// <name>.activate, through which others ask it to raise its own window (the
// only way that works under every window system); only programs of the same
// user may ask.

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "platform/desktop_lock_socket.h"

namespace platform {

// The announcement of the running program; withdrawn by the destructor.
class desktop_announcement {
public:
    // Called on the announcement's own thread when another program asks us
    // to come to the front; it hands the work to the user-interface thread
    // and answers whether the window can be raised.
    using raise_callback = std::function<bool()>;

    // Takes the lock and serves the activation channel. When a live program
    // already holds the name, held() is false and nothing is served. Throws
    // Win32Error ("CreateNamedPipe") when the runtime folder or the channel
    // cannot be had.
    desktop_announcement(const std::string& name, const std::string& title, raise_callback raise);
    desktop_announcement(const desktop_announcement&) = delete;
    desktop_announcement& operator=(const desktop_announcement&) = delete;
    ~desktop_announcement();

    bool held() const { return bool(lock_); }
    // Rewrites the announced title (the window's title changed).
    void set_title(const std::string& title);

private:
    void serve();

    std::string name_;
    unique_fd lock_;
    raise_callback raise_;
    std::optional<local_listener> listener_;
    std::optional<stop_signal> stop_;
    std::thread server_;
};

// A program found by its announcement.
struct desktop_window {
    std::string name; // the announced name (<name>.lock)
    pid_t pid = 0;
    std::string title;
};

// The programs of this user whose announcement is held now, by name.
std::vector<desktop_window> announced_windows();

// The first announced program whose title passes the rule.
std::optional<desktop_window> find_window(const std::function<bool(const std::string& title)>& rule);

// Asks the program to bring its window to the front. Throws Win32Error with
// "SetForegroundWindow" when it is gone, does not answer, or cannot.
void activate_window(const desktop_window& window);

// Starts a program from an argument vector (the first element is the program:
// a path, or a name looked up in PATH), with our environment and current
// folder and no shell. The process is reaped when it ends. Throws Win32Error
// with `label` when it cannot be started.
void start_program(const std::vector<std::string>& argv, const std::string& label);

} // namespace platform

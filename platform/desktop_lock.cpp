#include "platform/desktop_lock.h"

#include "mswin/exception.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

const char activate_request = 'R';
const char activate_done = 'Y';
const char activate_refused = 'N';

// How long an activation may take: the owner only hands the work to its
// user-interface thread.
constexpr std::chrono::milliseconds activate_timeout{5000};

bool is_own_file(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

desktop_announcement::desktop_announcement(const std::string& name, const std::string& title,
                                           raise_callback raise)
    : name_(name), raise_(std::move(raise))
{
    secure_runtime_folder("CreateNamedPipe");
    const std::string path = runtime_path(name + ".lock");
    if (path.empty())
        throw Win32Error("CreateNamedPipe", EINVAL);
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        throw Win32Error("CreateNamedPipe");
    if (!is_own_file(fd.get()))
        throw Win32Error("CreateNamedPipe", EPERM);
    // Another program looking for us holds a shared lock for a moment; only a
    // lock that stays is a live owner.
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK)
            throw Win32Error("CreateNamedPipe");
        if (attempt == 50)
            return; // a live program has the name: not held
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    lock_ = std::move(fd);
    set_title(title);
    listener_.emplace(name + ".activate", "CreateNamedPipe");
    stop_.emplace();
    server_ = std::thread(&desktop_announcement::serve, this);
}

desktop_announcement::~desktop_announcement()
{
    if (server_.joinable()) {
        stop_->raise();
        server_.join();
    }
    listener_.reset();
    if (lock_)
        [[maybe_unused]] const int ignored = ::ftruncate(lock_.get(), 0);
}

void desktop_announcement::set_title(const std::string& title)
{
    if (!lock_)
        return;
    const std::string text = std::to_string(::getpid()) + "\n" + title;
    if (::ftruncate(lock_.get(), 0) != 0
        || ::pwrite(lock_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throw Win32Error("SetWindowText");
}

void desktop_announcement::serve()
{
    while (!stop_->raised()) {
        unique_fd client;
        try {
            client = listener_->accept(stop_->fd(), "ConnectNamedPipe");
        } catch (const Win32Error&) {
            // A failed wait for a client is passing; try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!client)
            return;
        char request = 0;
        std::size_t got = 0;
        if (read_exactly(client.get(), &request, 1, got, activate_timeout, stop_->fd()) != io_status::done
            || request != activate_request)
            continue; // a probe, a stall or garbage: nothing to do
        bool raised = false;
        try {
            raised = raise_ && raise_();
        } catch (...) {
            raised = false;
        }
        const char answer = raised ? activate_done : activate_refused;
        write_all(client.get(), &answer, 1, activate_timeout, stop_->fd());
    }
}

std::vector<desktop_window> announced_windows()
{
    std::vector<desktop_window> found;
    if (!runtime_folder_is_ours())
        return found;
    const std::string folder = runtime_folder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        const std::string suffix = ".lock";
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        unique_fd fd(::open((folder + "/" + file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd || !is_own_file(fd.get()))
            continue;
        // Getting a shared lock means nobody holds it: a file left behind.
        if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            continue;
        char buffer[4096];
        const ssize_t n = ::pread(fd.get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            continue;
        const std::string text(buffer, static_cast<std::size_t>(n));
        const auto line_end = text.find('\n');
        if (line_end == std::string::npos || line_end == 0 || line_end > 9
            || text.find_first_not_of("0123456789") != line_end)
            continue;
        desktop_window window;
        window.name = file.substr(0, file.size() - suffix.size());
        window.pid = static_cast<pid_t>(std::stol(text.substr(0, line_end)));
        window.title = text.substr(line_end + 1);
        found.push_back(std::move(window));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const desktop_window& a, const desktop_window& b) { return a.name < b.name; });
    return found;
}

std::optional<desktop_window> find_window(const std::function<bool(const std::string& title)>& rule)
{
    for (desktop_window& window : announced_windows())
        if (rule(window.title))
            return std::move(window);
    return std::nullopt;
}

void activate_window(const desktop_window& window)
{
    unique_fd fd = connect_local(window.name + ".activate");
    if (!fd)
        throw Win32Error("SetForegroundWindow");
    io_status status = write_all(fd.get(), &activate_request, 1, activate_timeout);
    if (status != io_status::done)
        throw Win32Error("SetForegroundWindow", status == io_status::failed ? errno : EPIPE);
    char answer = 0;
    std::size_t got = 0;
    status = read_exactly(fd.get(), &answer, 1, got, activate_timeout);
    if (status != io_status::done)
        throw Win32Error("SetForegroundWindow", status == io_status::failed ? errno : EPIPE);
    if (answer != activate_done)
        throw Win32Error("SetForegroundWindow", EPERM);
}

void start_program(const std::vector<std::string>& argv, const std::string& label)
{
    if (argv.empty() || argv.front().empty())
        throw Win32Error(label, ENOENT);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The new program starts with no signal blocked and the usual handling
    // of the signals we may have changed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw Win32Error(label, error);
    // Nobody waits for the program, so it would stay a zombie once it ends.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace platform

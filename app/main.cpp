// The Sorvane program: the application object's start-up, message loop and
// end. Without a display to show its window on, it says so in one line and
// ends (the "reg" and "unreg" switches need none). A request to end (SIGTERM,
// SIGINT, as a session's logout sends it) closes the main window the way the
// user does, so the close procedure runs and the settings are written.

#include "app/command_line.h"
#include "app/sorvane.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "sv/track/processor.h"

#include <csignal>
#include <pthread.h>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Whether a window can be shown: a platform that needs no display, a Wayland
// session, or an X display whose local socket is there.
bool displayAvailable(std::string& why) {
    const std::string platform = env("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal" || platform.rfind("vnc", 0) == 0) return true;
    if (!env("WAYLAND_DISPLAY").empty() && platform.rfind("xcb", 0) != 0) return true;
    const std::string display = env("DISPLAY");
    if (display.empty()) {
        why = "no display found (DISPLAY is not set)";
        return false;
    }
    if (display[0] == ':') {
        std::string number = display.substr(1);
        number = number.substr(0, number.find('.'));
        struct stat st {};
        if (number.empty() || ::stat(("/tmp/.X11-unix/X" + number).c_str(), &st) != 0) {
            why = "cannot reach the display " + display;
            return false;
        }
    }
    return true;
}

// Waits for the end requests on a thread of its own (the signals are blocked
// everywhere else) and hands them to the user-interface thread.
class EndRequests {
public:
    EndRequests() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGUSR2);  // our own: stop waiting
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        thread_ = std::thread([this] {
            for (;;) {
                int signal = 0;
                if (sigwait(&set_, &signal) != 0 || signal == SIGUSR2) return;
                ui::loop::postTask([] {
                    if (ui::Window* w = ui::mainWindow()) w->post(ui::msg::Close);
                });
            }
        });
    }
    ~EndRequests() {
        pthread_kill(thread_.native_handle(), SIGUSR2);
        thread_.join();
    }

private:
    sigset_t set_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    SV::SVCommandLineInfo info;
    info.Parse(arguments);
    std::string why;
    if (!info.m_register && !info.m_unregister && !displayAvailable(why)) {
        std::fprintf(stderr, "sorvane: %s; start it in a desktop session to see its window\n", why.c_str());
        return 1;
    }
    EndRequests endRequests;
    try {
        SV::Sorvane app(SV::Sorvane::Options::program());
        if (!app.InitInstance(arguments)) return 0;
        app.Run();
        const int code = app.ExitInstance();
        // The workers stop before the objects they use go at exit.
        SV::ShutdownTracking();
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sorvane: %s\n", e.what());
        return 1;
    }
}

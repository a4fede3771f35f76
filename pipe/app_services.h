#pragma once
// What the link with the After Effects plug-in needs of the application: its
// state tests, the loaders that take an uploaded sequence in, the builders of
// the messages that answer the plug-in, the status texts, the plug-in's last
// possible actions, the launch command and the way work reaches the
// user-interface thread. The application implements it; tests use a double.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "connect/descriptions.h"
#include "connect/message.h"
#include "sv/model/app_message.h"

namespace SV {

// How After Effects is started: the program and its arguments, as the
// settings keep them.
struct LaunchCommand {
    std::string program;
    std::vector<std::string> arguments;
};

class AppServices {
public:
    virtual ~AppServices() = default;

    // State tests; read only, lock-free, called from the listener thread too.
    // Idle: neither tracking nor rendering runs and the main window is enabled.
    virtual bool app_is_idle() const = 0;
    // The composition has an underlay and the main window is enabled.
    virtual bool app_ready_for_overlay() const = 0;
    virtual bool app_has_no_segments() const = 0;
    virtual bool app_has_no_underlay() const = 0;

    // User-interface thread: replace the underlay or the overlay.
    virtual void load_underlay(const FrameList& frames, unsigned framerate, const PixelAspectRatio& pixel_aspect,
                               int start_frame) = 0;
    virtual void load_overlay(const FrameList& frames) = 0;
    // User-interface thread: make the message a Transformations message of
    // the active segment, or a Project message of the composition.
    virtual void fill_transformations_message(Message& message) = 0;
    virtual void fill_project_message(Message& message) = 0;

    // Hands a message to the user-interface thread, where Execute runs and the
    // message is deleted (PostAppMessage). Any thread.
    virtual void post_app_message(std::unique_ptr<SVMessage> message) = 0;

    // The status bar's stack of texts; an operation pushes its text and pops
    // it after success.
    virtual std::vector<std::string>& status_texts() = 0;
    // The plug-in's last answer to a possible-actions query.
    virtual PossibleActions& possible_actions() = 0;

    // The launch command from the settings; an empty program when there is none.
    virtual LaunchCommand after_effects_launch_setting() = 0;

    // A failure of the pipe listener, reported on the listener thread; the
    // application shows it without holding the listener.
    virtual void report_listener_error(const std::string& text) = 0;
};

// The text shown for a failed command: "Error while " and the last status
// text (or "performing general operation") and ":\n", then the error's text
// with "." added unless it ends in a line feed.
std::string command_error_text(const std::vector<std::string>& status_texts, const std::exception& error);

} // namespace SV

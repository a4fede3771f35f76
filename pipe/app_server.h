#pragma once
// The application's listener on its own pipe: the plug-in uploads footage
// there, asks for the project or the transformations, and asks which
// transfers the application can take now. Requests are answered at once on
// the listener thread; real work goes to the user-interface thread as
// messages. While tracking or rendering runs, uploads are refused as busy.

#include "pipe/plugin_link.h"
#include "pipe/sleeper.h"

class Sleeper : public SV::Sleeper {
public:
    // Serves the pipe (normally the application's) and starts at once.
    explicit Sleeper(SV::PluginLink& link, const std::string& pipe_name = pipe_name_app);
    ~Sleeper() override;

protected:
    bool handle(SV::Message& message) override;
    // Handed to the application, which shows it without holding the listener.
    void report_error(const char* text) override;

private:
    void accept_sequence(SV::Message& message, SV::MessageType kind);
    void answer_possible_actions(SV::Message& message);

    SV::PluginLink& link_;
};

namespace SV {
// The refusals of an upload while the application cannot take it.
inline constexpr const char* busy_underlay_text = "Sorvane is busy now, tracking or rendering is ongoing";
inline constexpr const char* busy_overlay_text = "Sorvane is busy now, rendering is ongoing";

// Whether the application should run its own listener: only when nobody
// serves the pipe yet (another copy of the application may).
bool app_should_listen(const std::string& pipe_name = pipe_name_app);
} // namespace SV

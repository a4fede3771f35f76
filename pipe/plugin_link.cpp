#include "pipe/plugin_link.h"

#include "mswin/exception.h"
#include "pipe/sleeper.h"

#include <cerrno>
#include <cstring>

namespace SV {

namespace {

const char after_effects_title[] = "Adobe After Effects";
constexpr std::size_t after_effects_title_length = sizeof after_effects_title - 1; // 19

// The placeholder that starts at text[i], or 0 when none does.
std::size_t placeholder_length(const std::string& text, std::size_t i)
{
    if (text[i] != '%' || i + 1 >= text.size())
        return 0;
    static const char codes[] = "123456789*LlfFuUick";
    return std::strchr(codes, text[i + 1]) != nullptr ? 2 : 0;
}

} // namespace

bool IsAfterEffectsTitle(const std::string& title)
{
    return title.size() >= after_effects_title_length
           && title.compare(0, after_effects_title_length, after_effects_title) == 0;
}

std::vector<std::string> launch_arguments(const LaunchCommand& command)
{
    std::vector<std::string> argv;
    if (command.program.empty())
        return argv;
    argv.push_back(command.program);
    for (const std::string& argument : command.arguments) {
        std::string kept;
        bool had_placeholder = false;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') {
                kept += '%';
                ++i;
            } else if (const std::size_t n = placeholder_length(argument, i)) {
                had_placeholder = true;
                i += n - 1;
            } else {
                kept += argument[i];
            }
        }
        if (!kept.empty() || !had_placeholder)
            argv.push_back(kept);
    }
    return argv;
}

PluginLink::PluginLink(AppServices& app, std::string plugin_pipe)
    : app_(app), plugin_pipe_(std::move(plugin_pipe))
{
}

std::optional<platform::desktop_window> PluginLink::FindAfterEffectsWindow() const
{
    return platform::find_window(IsAfterEffectsTitle);
}

void PluginLink::SwitchToAfterEffects() const
{
    if (const auto window = FindAfterEffectsWindow())
        platform::activate_window(*window);
}

std::vector<std::string> PluginLink::AfterEffectsCommand()
{
    if (command_.empty())
        command_ = launch_arguments(app_.after_effects_launch_setting());
    return command_;
}

void PluginLink::LaunchAfterEffects()
{
    const std::vector<std::string> argv = AfterEffectsCommand();
    if (argv.empty())
        throw Win32Error("CreateProcess(AE)", ENOENT);
    platform::start_program(argv, "CreateProcess(AE)");
}

void PluginLink::OnAfterEffects()
{
    if (FindAfterEffectsWindow())
        SwitchToAfterEffects();
    else
        LaunchAfterEffects();
}

void PluginLink::OnUpdateAfterEffects(CommandUpdate& ui)
{
    const bool running = FindAfterEffectsWindow().has_value();
    ui.SetText(running ? "Switch to After Effects \xC2\xAE" : "Launch After Effects");
    ui.Enable(running || !AfterEffectsCommand().empty());
    query_possible_actions(app_.possible_actions(), plugin_pipe_);
}

void PluginLink::OnUpdateImportUnderlay(CommandUpdate& ui)
{
    ui.Enable(app_.app_is_idle() && app_.possible_actions().underlay);
}

void PluginLink::OnUpdateImportOverlay(CommandUpdate& ui)
{
    const PossibleActions& actions = app_.possible_actions();
    ui.Enable(app_.app_ready_for_overlay() && actions.overlay);
    if (actions.overlay && actions.still_overlay)
        ui.SetText("Import Still Overlay");
    else if (actions.overlay)
        ui.SetText("Import Live Overlay");
    else
        ui.SetText("Import Overlay");
}

void PluginLink::OnUpdateExportProject(CommandUpdate& ui)
{
    ui.Enable(!app_.app_has_no_underlay() && app_.possible_actions().project);
}

void PluginLink::OnUpdateExportTransformations(CommandUpdate& ui)
{
    ui.Enable(!app_.app_has_no_segments() && app_.possible_actions().transformations);
    if (!ui.IsMenuItem())
        ui.SetText("Export Transformations");
}

void PluginLink::OnImportUnderlay()
{
    import_sequence(MessageType::Underlay);
}

void PluginLink::OnImportOverlay()
{
    import_sequence(MessageType::Overlay);
}

void PluginLink::import_sequence(MessageType kind)
{
    std::vector<std::string>& status = app_.status_texts();
    status.push_back(kind == MessageType::Underlay ? "requesting AE for underlay" : "requesting AE for overlay");
    Message message(kind);
    message_request(pipe_client(plugin_pipe_), message);
    if (message.type() != kind)
        message.throw_bad_message(); // the text stays: it names what failed
    ImageSequenceReceipt receipt(app_, kind);
    XmlArchive ar(message.document_root(), true);
    sequence_xml(ar, receipt.sequence);
    receipt.Execute();
    status.pop_back();
}

void PluginLink::export_message(bool nothing_to_send, void (AppServices::*fill)(Message&))
{
    if (nothing_to_send)
        return;
    Message message;
    (app_.*fill)(message);
    message_request(pipe_client(plugin_pipe_), message);
    if (message.type() != MessageType::Empty)
        message.throw_bad_message();
    SwitchToAfterEffects();
}

void PluginLink::OnExportProject()
{
    export_message(app_.app_has_no_underlay(), &AppServices::fill_project_message);
}

void PluginLink::OnExportTransformations()
{
    export_message(app_.app_has_no_segments(), &AppServices::fill_transformations_message);
}

void ImageSequenceReceipt::Execute()
{
    if (kind == MessageType::Underlay)
        app_.load_underlay(*sequence.frames, sequence.framerate, sequence.pixel_aspect, sequence.start_frame);
    else
        app_.load_overlay(*sequence.frames);
}

} // namespace SV

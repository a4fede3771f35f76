#pragma once
// The application's half of the link with After Effects: finding its window
// and bringing it to the front, starting it, the five commands of the
// "&After Effects" menu that exchange footage, projects and transformations
// with the plug-in on its pipe, and the messages through which work the
// plug-in asks for reaches the user-interface thread. Everything here runs
// on the user-interface thread and blocks it for the length of a request.

#include <optional>
#include <string>
#include <vector>

#include "pipe/app_services.h"
#include "pipe/pipe.h"
#include "platform/desktop_lock.h"

namespace SV {

// The framework's command-update object: enable an element, set its text.
class CommandUpdate {
public:
    virtual ~CommandUpdate() = default;
    virtual void Enable(bool enabled) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual bool IsMenuItem() const = 0;
};

// Command identifiers of the menu.
enum : unsigned {
    ID_AFTER_EFFECTS = 32777,
    ID_IMPORT_UNDERLAY = 32806,
    ID_IMPORT_OVERLAY = 32807,
    ID_EXPORT_PROJECT = 32808,
    ID_EXPORT_TRANSFORMATIONS = 32809,
};

// A title that begins with the 19 characters "Adobe After Effects".
bool IsAfterEffectsTitle(const std::string& title);

// The launch command as an argument vector: the program, then the arguments
// without the placeholders a file association carries ("%1", "%L", "%*",
// and the desktop-entry field codes such as "%f" and "%U"; "%%" stands for
// "%"). Arguments that were nothing but placeholders are dropped. Empty when
// there is no program.
std::vector<std::string> launch_arguments(const LaunchCommand& command);

class PluginLink {
public:
    explicit PluginLink(AppServices& app, std::string plugin_pipe = pipe_name_plugin);

    std::optional<platform::desktop_window> FindAfterEffectsWindow() const;
    // Asks After Effects to come to the front ("SetForegroundWindow" when it
    // cannot); nothing when it is not running.
    void SwitchToAfterEffects() const;
    // The launch command; read from the settings until one is found, then kept.
    std::vector<std::string> AfterEffectsCommand();
    // "CreateProcess(AE)" when there is no command or it cannot be started.
    void LaunchAfterEffects();

    void OnAfterEffects();
    void OnUpdateAfterEffects(CommandUpdate& ui);
    void OnImportUnderlay();
    void OnUpdateImportUnderlay(CommandUpdate& ui);
    void OnImportOverlay();
    void OnUpdateImportOverlay(CommandUpdate& ui);
    void OnExportProject();
    void OnUpdateExportProject(CommandUpdate& ui);
    void OnExportTransformations();
    void OnUpdateExportTransformations(CommandUpdate& ui);

    AppServices& app() { return app_; }

private:
    void import_sequence(MessageType kind);
    void export_message(bool nothing_to_send, void (AppServices::*fill)(Message&));

    AppServices& app_;
    std::string plugin_pipe_;
    std::vector<std::string> command_;
};

// Footage the plug-in uploaded (or sent on request): loaded as underlay or
// overlay when it runs.
class ImageSequenceReceipt : public SVMessage {
public:
    ImageSequenceReceipt(AppServices& app, MessageType kind) : app_(app), kind(kind) {}
    void Execute() override;
    bool IsWorkerMessage() const override { return false; }

private:
    AppServices& app_;

public:
    MessageType kind;
    Sequence sequence;
};

// The plug-in asked for the project.
class ProjectRequest : public SVMessage {
public:
    explicit ProjectRequest(PluginLink& link) : link_(link) {}
    void Execute() override { link_.OnExportProject(); }
    bool IsWorkerMessage() const override { return false; }

private:
    PluginLink& link_;
};

// The plug-in asked for the transformations.
class TransformationsRequest : public SVMessage {
public:
    explicit TransformationsRequest(PluginLink& link) : link_(link) {}
    void Execute() override { link_.OnExportTransformations(); }
    bool IsWorkerMessage() const override { return false; }

private:
    PluginLink& link_;
};

} // namespace SV

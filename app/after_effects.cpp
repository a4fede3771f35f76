// The program's side of the After Effects link: the five commands of the
// "&After Effects" menu and their update handlers in the application's map,
// and what the pipe server's handlers need of the application (state tests,
// loaders of uploaded footage, the messages that answer the plug-in).

#include "app/sorvane.h"

#include "pipe/plugin_link.h"
#include "sv/model/composition.h"

namespace SV {

namespace {

// The framework's update object seen by the link's update handlers.
class CmdUIUpdate : public CommandUpdate {
public:
    explicit CmdUIUpdate(ui::CmdUI& c) : c_(c) {}
    void Enable(bool enabled) override { c_.enable(enabled); }
    void SetText(const std::string& text) override { c_.setText(text); }
    bool IsMenuItem() const override { return c_.menuItem() != nullptr; }

private:
    ui::CmdUI& c_;
};

}  // namespace

void Sorvane::registerAfterEffectsCommands() {
    ui::CommandMap& map = commands();
    using Run = void (PluginLink::*)();
    using Update = void (PluginLink::*)(CommandUpdate&);
    struct Entry {
        std::uint32_t id;
        Run run;
        Update update;
    };
    const Entry entries[] = {
        {ID_AFTER_EFFECTS, &PluginLink::OnAfterEffects, &PluginLink::OnUpdateAfterEffects},
        {ID_IMPORT_UNDERLAY, &PluginLink::OnImportUnderlay, &PluginLink::OnUpdateImportUnderlay},
        {ID_IMPORT_OVERLAY, &PluginLink::OnImportOverlay, &PluginLink::OnUpdateImportOverlay},
        {ID_EXPORT_PROJECT, &PluginLink::OnExportProject, &PluginLink::OnUpdateExportProject},
        {ID_EXPORT_TRANSFORMATIONS, &PluginLink::OnExportTransformations, &PluginLink::OnUpdateExportTransformations},
    };
    for (const Entry& e : entries) {
        const Run run = e.run;
        const Update update = e.update;
        map.on(e.id, [this, run] { ((*m_pluginLink).*run)(); });
        map.onUpdate(e.id, [this, update](ui::CmdUI& c) {
            CmdUIUpdate u(c);
            ((*m_pluginLink).*update)(u);
        });
    }
}

void Sorvane::load_underlay(const FrameList& frames, unsigned framerate, const PixelAspectRatio& pixelAspect,
                            int startFrame) {
    OpenPluginSequence(frames, framerate, pixelAspect, startFrame);
}

void Sorvane::load_overlay(const FrameList& frames) {
    SVComp* comp = GetComposition();
    if (!comp || comp->IsEmpty() || frames.empty()) return;
    PushOperation("importing overlay");
    ImportOverlay(frames);
    PopOperation();
}

void Sorvane::fill_transformations_message(Message& message) {
    if (SVComp* comp = GetComposition()) comp->GetOverlay().MakeTransformationsMessage(message);
}

void Sorvane::fill_project_message(Message& message) {
    if (SVComp* comp = GetComposition()) comp->MakeProjectMessage(message);
}

LaunchCommand Sorvane::after_effects_launch_setting() {
    // Where the user keeps After Effects: the program and its arguments.
    LaunchCommand c;
    c.program = m_profile.getString("AfterEffects", "Program");
    const std::string args = m_profile.getString("AfterEffects", "Arguments");
    std::string current;
    for (char ch : args) {
        if (ch == '\n') {
            if (!current.empty()) c.arguments.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) c.arguments.push_back(current);
    return c;
}

}  // namespace SV

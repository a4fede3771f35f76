// The project commands of the application object: new, open, close, save,
// save as, the recent files, undo, redo and clear.
//
// A project is one composition, begun by loading a sequence. Before another
// project replaces it, the close procedure asks about running processing and
// unsaved changes; when the user cancels, the old project stays. Answering
// Yes to "save changes?" and then cancelling the file dialog cancels the
// close as well, so nothing is lost without the user saying No.

#include "app/sorvane.h"

#include "platform/ui/frame_window.h"
#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"
#include "sv/project/project_file.h"
#include "sv/render/sequence_list.h"

namespace SV {

namespace {

const char* const ProjectFilter = "Sorvane Project (*.svp)|*.svp||";

bool loaded(const SVComp* c) { return c && !c->IsEmpty(); }

// The menu text without its shortcut, for an element that is not a menu item.
std::string forElement(const ui::CmdUI& cmdUI, const std::string& menuText) {
    if (const_cast<ui::CmdUI&>(cmdUI).menuItem()) return menuText;
    return menuText.substr(0, menuText.find('\t'));
}

}  // namespace

void Sorvane::registerProjectCommands() {
    ui::CommandMap& map = commands();
    auto always = [](ui::CmdUI& c) { c.enable(true); };
    map.on(cmd::FileNew, [this] { OnFileNew(); });
    map.onUpdate(cmd::FileNew, always);
    map.on(cmd::FileOpen, [this] { OnFileOpen(); });
    map.onUpdate(cmd::FileOpen, always);
    map.on(cmd::FileClose, [this] { OnFileClose(); });
    map.onUpdate(cmd::FileClose, [this](ui::CmdUI& c) { c.enable(loaded(GetComposition())); });
    map.on(cmd::FileSave, [this] { OnFileSave(); });
    map.onUpdate(cmd::FileSave, [this](ui::CmdUI& c) {
        c.enable(loaded(GetComposition()) && GetComposition()->IsModified());
    });
    map.on(cmd::FileSaveAs, [this] { OnFileSaveAs(); });
    map.onUpdate(cmd::FileSaveAs, [this](ui::CmdUI& c) { c.enable(loaded(GetComposition())); });
    map.onRange(cmd::FileMru1, cmd::FileMru4, [this](std::uint32_t id) {
        const int index = int(id - cmd::FileMru1);
        // A copy: opening moves the entry to the top of the list it lives in.
        if (index < m_recentFiles.size()) OpenDocumentFile(std::string(m_recentFiles[index]));
    });
    map.onUpdateRange(cmd::FileMru1, cmd::FileMru4, [this](ui::CmdUI& c) { m_recentFiles.updateMenu(c); });
    map.on(cmd::EditUndo, [this] { OnEditUndo(); });
    map.onUpdate(cmd::EditUndo, [this](ui::CmdUI& c) { OnUpdateEditUndo(c); });
    map.on(cmd::EditRedo, [this] { OnEditRedo(); });
    map.onUpdate(cmd::EditRedo, [this](ui::CmdUI& c) { OnUpdateEditRedo(c); });
    map.on(cmd::EditClear, [this] { OnEditClear(); });
    map.onUpdate(cmd::EditClear, [this](ui::CmdUI& c) {
        const SVComp* comp = GetComposition();
        c.enable(comp && (comp->GetActive() != nullptr || comp->IsOverlaySelected()));
    });
}

void Sorvane::OnFileClose() {
    SVComp* comp = GetComposition();
    if (!loaded(comp)) return;
    if (!processorIdle()) {
        const int answer = messageBox("Closing the project will cancel all current processing.\nClose anyway?",
                                      ui::mb::OkCancel | ui::mb::IconWarning);
        if (answer != int(ui::id::Ok)) return;
        comp->StopAllProcessing();
    }
    if (comp->IsModified()) {
        const int answer = messageBox("The project has been modified.\nDo you want to save the changes?",
                                      ui::mb::YesNoCancel | ui::mb::IconWarning);
        if (answer == int(ui::id::Cancel)) return;
        // A save dialog the user cancels keeps the project: closing it anyway
        // would lose the changes they just asked to keep.
        if (answer == int(ui::id::Yes) && !OnFileSave()) return;
    }
    comp->Close();
    PublishState();
}

void Sorvane::OnFileNew() {
    if (loaded(GetComposition())) {
        OnFileClose();
        if (loaded(GetComposition())) return;
    }
    ui::FileDialogOptions o;
    o.open = true;
    o.title = "Open Sequence";
    o.defaultExtension = "bmp";
    o.filter = m_imageFilter;
    o.flags = ui::ofn::HideReadOnly | ui::ofn::FileMustExist;
    o.owner = MainWindow();
    const auto chosen = ui::uiServices().fileDialog(o);
    if (!chosen) return;
    LoadSequence(chosen->path);
}

void Sorvane::LoadSequence(const std::string& path) {
    PushOperation("loading sequence");
    std::vector<std::string> frames;
    FrameSize size;
    ImageList::Load(path, frames, size);
    OpenSequence(frames);
    PopOperation();
}

void Sorvane::OpenSequence(const std::vector<std::string>& files) {
    replaceUnderlay(files, [&](SVComp& comp) { comp.LoadSequence(files); });
}

void Sorvane::OpenPluginSequence(const std::vector<std::string>& files, unsigned framerate,
                                 const PixelAspectRatio& aspect, int startFrame) {
    replaceUnderlay(files, [&](SVComp& comp) { comp.LoadSequence(files, framerate, aspect, startFrame); });
}

void Sorvane::replaceUnderlay(const std::vector<std::string>& files, const std::function<void(SVComp&)>& load) {
    if (!CanLoadUnderlay() || files.empty()) return;
    SVComp* comp = GetComposition();
    if (loaded(comp)) {
        OnFileClose();
        if (loaded(comp)) return;
    }
    PushOperation("loading sequence");
    load(*comp);
    PopOperation();
    PublishState();
}

void Sorvane::OnFileOpen() {
    ui::FileDialogOptions o;
    o.open = true;
    o.title = "Open Project";
    o.defaultExtension = "svp";
    o.filter = ProjectFilter;
    o.flags = ui::ofn::HideReadOnly | ui::ofn::FileMustExist;
    o.owner = MainWindow();
    const auto chosen = ui::uiServices().fileDialog(o);
    if (!chosen) return;
    OpenDocumentFile(chosen->path);
}

bool Sorvane::OpenDocumentFile(const std::string& path) {
    SVComp* comp = GetComposition();
    if (!comp) return false;
    if (loaded(comp)) {
        OnFileClose();
        if (loaded(comp)) return false;
    }
    PushOperation("opening project");
    OpenProject(*comp, path);
    addRecentFile(path);
    PopOperation();
    PublishState();
    return true;
}

bool Sorvane::OnFileSave() {
    SVComp* comp = GetComposition();
    if (!loaded(comp)) return false;
    if (comp->GetProjectPath().empty()) return OnFileSaveAs();
    PushOperation("saving project");
    SaveProject(*comp, comp->GetProjectPath());
    PopOperation();
    return true;
}

bool Sorvane::OnFileSaveAs() {
    SVComp* comp = GetComposition();
    if (!loaded(comp)) return false;
    ui::FileDialogOptions o;
    o.open = false;
    o.title = "Save Project As";
    o.defaultExtension = "svp";
    o.filter = ProjectFilter;
    o.flags = ui::ofn::HideReadOnly | ui::ofn::PathMustExist | ui::ofn::OverwritePrompt;
    o.owner = MainWindow();
    const auto chosen = ui::uiServices().fileDialog(o);
    if (!chosen) return false;
    PushOperation("saving project");
    SaveProject(*comp, chosen->path);
    addRecentFile(chosen->path);
    PopOperation();
    return true;
}

// A brush stroke still open becomes its own step first, so the undo takes
// back what the user saw last and never a mask under a stroke in progress.
void Sorvane::OnEditUndo() {
    SVComp* comp = GetComposition();
    if (!comp) return;
    if (MaskEditor* editor = comp->Services().editor) editor->CommitStroke();
    if (comp->GetUndoQueue().CanUndo()) comp->GetUndoQueue().Undo();
}

void Sorvane::OnEditRedo() {
    SVComp* comp = GetComposition();
    if (!comp) return;
    if (MaskEditor* editor = comp->Services().editor) editor->CommitStroke();
    if (comp->GetUndoQueue().CanRedo()) comp->GetUndoQueue().Redo();
}

void Sorvane::OnUpdateEditUndo(ui::CmdUI& c) {
    const SVComp* comp = GetComposition();
    const bool can = comp && comp->GetUndoQueue().CanUndo();
    c.enable(can);
    c.setText(forElement(c, comp ? comp->GetUndoQueue().UndoText() : "Undo\tCtrl+Z"));
}

void Sorvane::OnUpdateEditRedo(ui::CmdUI& c) {
    const SVComp* comp = GetComposition();
    const bool can = comp && comp->GetUndoQueue().CanRedo();
    c.enable(can);
    c.setText(forElement(c, comp ? comp->GetUndoQueue().RedoText() : "Redo\tCtrl+Shift+Z"));
}

void Sorvane::OnEditClear() {
    SVComp* comp = GetComposition();
    if (!comp) return;
    if (comp->GetActive()) comp->GetInterface().DeleteActiveSegment();
    else if (comp->IsOverlaySelected()) comp->GetOverlay().GetInterface().Clear();
}

}  // namespace SV

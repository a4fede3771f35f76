// "Import Mask..." and "Export Mask..." of the Segment menu: a segment's key
// mask in and out of the program as a 1-bit bitmap (white = inside).
//
// An import that fails, or that the user declines, leaves the segment's mask
// as it was: the file is read into a mask of its own first, and only a
// complete, accepted mask replaces the segment's (one undoable change).
// An export replaces its file only once the bitmap is completely written.

#include "app/sorvane.h"

#include "imglib/mask_file.h"
#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <cstdio>
#include <optional>
#include <string>

namespace SV {

namespace {

const char* const MaskFilter = "Bitmap Files (*.bmp)|*.bmp||";

std::string format(const char* pattern, const std::string& a, const std::string& b = {}) {
    const int n = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str());
    std::string text(std::size_t(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, a.c_str(), b.c_str());
    return text;
}

std::string forElement(const ui::CmdUI& cmdUI, const std::string& text) {
    return const_cast<ui::CmdUI&>(cmdUI).menuItem() ? std::string() : text;
}

// The import (open) or export (save) dialog of a mask file.
std::optional<std::string> askMaskFile(bool import, ui::Window* owner) {
    ui::FileDialogOptions o;
    o.open = import;
    o.title = import ? "Import Mask" : "Export Mask";
    o.defaultExtension = "bmp";
    o.filter = MaskFilter;
    o.flags = ui::ofn::HideReadOnly |
              (import ? ui::ofn::FileMustExist : ui::ofn::PathMustExist | ui::ofn::OverwritePrompt);
    o.owner = owner;
    const auto chosen = ui::uiServices().fileDialog(o);
    if (!chosen) return std::nullopt;
    return chosen->path;
}

}  // namespace

void Sorvane::registerMaskCommands() {
    ui::CommandMap& map = commands();
    map.on(cmd::ImportMask, [this] { OnImportMask(); });
    map.onUpdate(cmd::ImportMask, [this](ui::CmdUI& c) {
        const SVComp* comp = GetComposition();
        const SVSegment* active = comp ? comp->GetActive() : nullptr;
        c.enable(active && !active->IsQueued());
        if (const std::string t = forElement(c, "Import Mask"); !t.empty()) c.setText(t);
    });
    map.on(cmd::ExportMask, [this] { OnExportMask(); });
    map.onUpdate(cmd::ExportMask, [this](ui::CmdUI& c) {
        const SVComp* comp = GetComposition();
        c.enable(comp && comp->GetActive());
        if (const std::string t = forElement(c, "Export Mask"); !t.empty()) c.setText(t);
    });
}

void Sorvane::OnImportMask() {
    SVComp* comp = GetComposition();
    SVSegment* active = comp ? comp->GetActive() : nullptr;
    if (!active || active->IsQueued()) return;
    const auto path = askMaskFile(true, MainWindow());
    if (!path) return;

    PushOperation("importing mask");
    img::Bitmap mask;
    img::ReadMaskBitmap(*path, mask);
    const std::size_t set = mask.CountSet();
    const std::size_t all = std::size_t(mask.width) * mask.height;
    if (set == 0 || set == all) {
        const std::string text = format("Bitmap (%s) contains no %s pixels.\nProceed?", *path,
                                        set == 0 ? "white" : "black");
        if (messageBox(text, ui::mb::OkCancel | ui::mb::IconWarning) != int(ui::id::Ok)) {
            PopOperation();
            return;
        }
    }
    if (mask.width != comp->GetWidth() || mask.height != comp->GetHeight()) {
        const std::string text =
            format("Dimensions of the bitmap (%s) differ from composition dimensions.\nProceed?", *path);
        if (messageBox(text, ui::mb::OkCancel | ui::mb::IconWarning) != int(ui::id::Ok)) {
            PopOperation();
            return;
        }
        img::Bitmap fitted(comp->GetWidth(), comp->GetHeight());
        fitted.Fill(false);
        img::CopyMaskRegion(fitted, {0, 0, int(fitted.width), int(fitted.height)}, mask, {0, 0});
        mask.Swap(fitted);
    }
    // The preview's worker may be composing with the old mask; and a stroke
    // still open goes to the segment before the file's mask replaces it.
    if (PreviewView* view = m_frame ? m_frame->View() : nullptr) view->AbandonDrawingAndWait();
    if (MaskEditor* editor = comp->Services().editor) editor->CommitStroke();
    active->GetInterface().SetMask(mask);
    PopOperation();
}

void Sorvane::OnExportMask() {
    SVComp* comp = GetComposition();
    SVSegment* active = comp ? comp->GetActive() : nullptr;
    if (!active) return;
    const auto path = askMaskFile(false, MainWindow());
    if (!path) return;
    PushOperation("exporting mask");
    img::WriteBinaryFile(*path, active->GetMask(), img::WriteMaskBitmap);
    PopOperation();
}

}  // namespace SV

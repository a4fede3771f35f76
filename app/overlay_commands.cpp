// "Import Overlay...": a still image or an image sequence becomes the
// overlay, through the import-overlay dialog with its "Force Static
// Overlay" box (a numbered image then stands alone instead of starting a
// sequence). The plug-in's overlay footage ends in the same ImportOverlay.

#include "app/dialogs.h"
#include "app/sorvane.h"

#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"
#include "sv/model/overlay_actions.h"
#include "sv/model/segment_interface.h"
#include "sv/render/sequence_list.h"

#include <stdexcept>

namespace SV {

void Sorvane::registerOverlayCommands() {
    ui::CommandMap& map = commands();
    map.on(cmd::ImportOverlay, [this] { OnImportOverlay(); });
    map.onUpdate(cmd::ImportOverlay, [this](ui::CmdUI& c) { c.enable(CanImportOverlay()); });
}

void Sorvane::OnImportOverlay() {
    SVComp* comp = GetComposition();
    if (!comp || comp->IsEmpty()) return;
    ImportOverlayDlg dialog("bmp", m_imageFilter, MainWindow());
    if (!dialog.DoModal()) return;
    PushOperation("importing overlay");
    std::vector<std::string> files;
    FrameSize size;
    if (!dialog.forceStatic) {
        ImageList::Load(dialog.GetPathName(), files, size);
    } else {
        files.push_back(dialog.GetPathName());
        try {
            ImageList::ReadImageInfo(dialog.GetPathName(), size);
        } catch (const std::exception&) {
            throw std::runtime_error("could not read file: " + dialog.GetPathName());
        }
    }
    if (size.width != std::int32_t(comp->GetWidth()) || size.height != std::int32_t(comp->GetHeight())) {
        if (messageBox("Dimensions of the overlay differ from composition dimensions.\nProceed?",
                       ui::mb::OkCancel | ui::mb::IconWarning) != int(ui::id::Ok)) {
            PopOperation();
            return;
        }
    }
    ImportOverlay(files);
    PopOperation();
}

void Sorvane::ImportOverlay(const std::vector<std::string>& files) {
    SVComp* comp = GetComposition();
    if (!comp || !CanImportOverlay() || files.empty()) return;
    SVOverlay& overlay = comp->GetOverlay();
    const bool loaded = ExecuteModelAction(comp, new OverlayImportAction(&overlay, files));
    PublishState();
    if (!loaded) return;
    const std::string text = overlay.GetImages().size() == 1
                                 ? std::string("Still overlay imported.")
                                 : "Overlay sequence of " + std::to_string(overlay.GetLength()) + " frames imported.";
    messageBox(text, ui::mb::Ok | ui::mb::IconInformation);
}

}  // namespace SV

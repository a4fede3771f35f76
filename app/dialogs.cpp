#include "app/dialogs.h"

#include "platform/ui/ui_services.h"

namespace SV {

bool GoToFrameDlg::DoModal() {
    const auto answer = ui::uiServices().goToFrame(m_frame, parent_);
    if (!answer) return false;
    m_frame = *answer;
    return true;
}

bool ImportOverlayDlg::DoModal() {
    const auto answer = ui::uiServices().importOverlay(defaultExtension_, filter_, parent_);
    if (!answer) return false;
    path_ = answer->path;
    forceStatic = answer->forceStatic;
    return true;
}

}  // namespace SV

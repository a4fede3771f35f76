#pragma once
// The program's two small modal dialogs. "Go to Frame" (dialog 190) asks for
// a frame number: the caller sets the number shown, and reads it back after
// OK; a text that is not an integer keeps the dialog open with the standard
// "Please enter an integer." and the range is left to the caller. "Import
// Overlay" is the open-file dialog that needs an existing file, with the one
// extra check box "Force Static Overlay" (panel 186), which makes the chosen
// image a still overlay instead of the start of a sequence. Both run through
// the layer's UiServices, so tests script them.

#include <string>

namespace ui {
class Window;
}

namespace SV {

class GoToFrameDlg {
public:
    explicit GoToFrameDlg(ui::Window* parent = nullptr) : parent_(parent) {}
    // True on OK, with m_frame holding the number entered.
    bool DoModal();

    int m_frame = 0;

private:
    ui::Window* parent_;
};

class ImportOverlayDlg {
public:
    ImportOverlayDlg(std::string defaultExtension, std::string filter, ui::Window* parent = nullptr)
        : defaultExtension_(std::move(defaultExtension)), filter_(std::move(filter)), parent_(parent) {}
    bool DoModal();
    const std::string& GetPathName() const { return path_; }

    // The check box's last state; false for a dialog closed without touching it.
    bool forceStatic = false;

private:
    std::string defaultExtension_;
    std::string filter_;
    ui::Window* parent_;
    std::string path_;
};

}  // namespace SV

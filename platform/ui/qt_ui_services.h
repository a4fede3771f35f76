#pragma once
// UiServices with real dialogs, through Qt widgets: message boxes, file dialogs (Qt's own
// widgets, so the "Force Static Overlay" box can sit in the import dialog), the colour
// dialog, the go-to-frame dialog, the options dialog, pop-up menus, the About box and the progress dialog.
// While one of them runs its own loop, the main window is disabled and the layer's
// messages keep flowing.

#include "platform/ui/ui_services.h"

namespace ui {

class QtUiServices : public UiServices {
public:
    int messageBox(const std::string& text, const std::string& caption, std::uint32_t type,
                   Window* owner = nullptr) override;
    std::optional<FileDialogResult> fileDialog(const FileDialogOptions& options) override;
    std::optional<ColorRef> chooseColor(ColorRef initial, Window* owner = nullptr,
                                        std::uint32_t flags = cc::FullOpen | cc::AnyColor) override;
    std::optional<int> goToFrame(int frame, Window* owner = nullptr) override;
    std::optional<ImportOverlayResult> importOverlay(const std::string& defaultExtension,
                                                     const std::string& filter,
                                                     Window* owner = nullptr) override;
    std::uint32_t trackPopupMenu(const Menu& menu, Point screen, std::uint32_t flags,
                                 Window* owner = nullptr) override;
    void about(Window* owner = nullptr) override;
    std::optional<std::string> pathDialog(const PathDialogOptions& options) override;
    std::optional<OptionValues> optionsDialog(const OptionsDialogOptions& options) override;
    std::unique_ptr<ProgressDialog> createProgressDialog(const std::string& caption, int total,
                                                         Window* owner = nullptr) override;
};

// The framework's texts the dialogs show.
inline constexpr const char* ParseIntMessage = "Please enter an integer.";

// The Qt filter strings for the framework's filter form ("Images (*.bmp *.tga)", ...).
std::vector<std::string> qtNameFilters(const std::string& filter);

}  // namespace ui

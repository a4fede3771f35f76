#pragma once
// Every dialog and message box the program shows, behind one interface: the Qt
// implementation (qt_ui_services.h) shows real dialogs, the scripted one
// (scripted_ui_services.h) answers from a script in tests and records each call.
//
// Copied from the platform, for both implementations: a modal dialog disables the main
// window while it is up (so other threads reading isMainWindowEnabled() see a modal state
// and no accelerator fires) and the layer's messages keep flowing meanwhile; message boxes
// answer with the id of the button pressed (id::Ok, id::Cancel, id::Yes, id::No, ...); file
// dialogs take the framework's filter form ("Images|*.bmp;*.tga|All Files (*.*)|*.*||"),
// a 1-based filter index, the initial file name and the OFN flags the program passes; the
// go-to-frame dialog keeps itself open on a text that is not an integer, with the
// framework's message "Please enter an integer."; the pop-up menu answers the chosen
// command, 0 when dismissed (TPM_RETURNCMD), and is no modal window: the main window stays
// enabled and the keyboard focus where it is, as with the platform's menu loop; the progress dialog is modeless: its caller
// sets the count and pumps the messages, and the dialog reports itself hidden once the user
// pressed Cancel or closed it.

#include "platform/ui/colour.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class Menu;
class Window;

// Message-box types, with the platform's numbers.
namespace mb {
constexpr std::uint32_t Ok = 0x0000;
constexpr std::uint32_t OkCancel = 0x0001;
constexpr std::uint32_t AbortRetryIgnore = 0x0002;
constexpr std::uint32_t YesNoCancel = 0x0003;
constexpr std::uint32_t YesNo = 0x0004;
constexpr std::uint32_t RetryCancel = 0x0005;
constexpr std::uint32_t IconStop = 0x0010;
constexpr std::uint32_t IconQuestion = 0x0020;
constexpr std::uint32_t IconExclamation = 0x0030;
constexpr std::uint32_t IconWarning = 0x0030;
constexpr std::uint32_t IconInformation = 0x0040;
constexpr std::uint32_t DefButton2 = 0x0100;
constexpr std::uint32_t DefButton3 = 0x0200;
constexpr std::uint32_t TypeMask = 0x000F;
constexpr std::uint32_t IconMask = 0x00F0;
}  // namespace mb

// File-dialog flags, with the platform's numbers.
namespace ofn {
constexpr std::uint32_t ReadOnly = 0x00000001;
constexpr std::uint32_t OverwritePrompt = 0x00000002;
constexpr std::uint32_t HideReadOnly = 0x00000004;
constexpr std::uint32_t NoChangeDir = 0x00000008;
constexpr std::uint32_t EnableHook = 0x00000020;
constexpr std::uint32_t EnableTemplate = 0x00000040;
constexpr std::uint32_t PathMustExist = 0x00000800;
constexpr std::uint32_t FileMustExist = 0x00001000;
constexpr std::uint32_t Explorer = 0x00080000;
}  // namespace ofn

// Colour-dialog flags, with the platform's numbers.
namespace cc {
constexpr std::uint32_t RgbInit = 0x0001;
constexpr std::uint32_t FullOpen = 0x0002;
constexpr std::uint32_t SolidColor = 0x0080;
constexpr std::uint32_t AnyColor = 0x0100;
}  // namespace cc

// Pop-up menu flags, with the platform's numbers.
namespace tpm {
constexpr std::uint32_t LeftAlign = 0x0000;
constexpr std::uint32_t RightAlign = 0x0008;
constexpr std::uint32_t NoNotify = 0x0080;
constexpr std::uint32_t ReturnCmd = 0x0100;
}  // namespace tpm

struct FileDialogOptions {
    bool open = true;  // false: a save dialog
    std::string title;
    std::string defaultExtension;  // without the dot
    std::string fileName;          // initial name
    std::string filter;            // the framework's "text|patterns|...||" form
    int filterIndex = 1;           // 1-based
    std::uint32_t flags = 0;
    Window* owner = nullptr;
};

struct FileDialogResult {
    std::string path;
    int filterIndex = 1;
};

// A small dialog that picks one file to act on, built from a dialog template of the caller's
// (registered with resources::addDialog): its edit field holds the path, its browse button
// runs an open dialog (the filter and flags given, the dialog as owner) whose choice goes
// into the field, and its action button, enabled only while acceptable(path) holds, closes
// it with the field's path. Closing it or Escape gives nothing.
struct PathDialogOptions {
    std::uint32_t dialog = 0;  // the template's id
    std::uint32_t pathId = 0;  // its controls
    std::uint32_t browseId = 0;
    std::uint32_t actionId = 0;
    std::string path;  // shown first
    std::string filter;
    std::uint32_t browseFlags = 0;
    std::function<bool(const std::string& path)> acceptable;
    Window* owner = nullptr;
};

// A dialog of named settings, one row each, with OK and Cancel: a check box for a boolean
// (its values "1" and "0"), a drop-down list for a setting with named values (one that is
// none of them shows as itself, first), a text field otherwise; each row's help is its
// tool tip. OK gives every row's value, in the rows' order, as text; closing it or Cancel
// gives nothing.
struct OptionChoice {
    std::string label;
    std::string value;  // what choosing it gives
};

struct OptionField {
    enum class Kind { Text, Boolean, Choice };
    std::string name;
    std::string help;
    Kind kind = Kind::Text;
    std::string value;  // shown first
    std::vector<OptionChoice> choices;  // Choice only
};

struct OptionsDialogOptions {
    std::string title;
    std::vector<OptionField> fields;
    Window* owner = nullptr;
};

// Name and value of each row.
using OptionValues = std::vector<std::pair<std::string, std::string>>;

struct ImportOverlayResult {
    std::string path;
    bool forceStatic = false;
};

// The modeless progress dialog of a long operation.
class ProgressDialog {
public:
    virtual ~ProgressDialog() = default;
    virtual void setRange(int total) = 0;
    virtual void setPosition(int done) = 0;
    virtual void setText(const std::string& text) = 0;
    // False once the user pressed Cancel or closed it.
    virtual bool isVisible() const = 0;
};

class UiServices {
public:
    virtual ~UiServices() = default;

    virtual int messageBox(const std::string& text, const std::string& caption, std::uint32_t type,
                           Window* owner = nullptr) = 0;
    virtual std::optional<FileDialogResult> fileDialog(const FileDialogOptions& options) = 0;
    // The colour dialog; flags as the platform's (cc::FullOpen shows the custom colours).
    virtual std::optional<ColorRef> chooseColor(ColorRef initial, Window* owner = nullptr,
                                                std::uint32_t flags = cc::FullOpen | cc::AnyColor) = 0;
    // "Go to Frame" (dialog 190): the number shown first; nothing on Cancel.
    virtual std::optional<int> goToFrame(int frame, Window* owner = nullptr) = 0;
    // "Import Overlay": an open dialog that needs an existing file, with the check box
    // "Force Static Overlay" (unchecked at the start).
    virtual std::optional<ImportOverlayResult> importOverlay(const std::string& defaultExtension,
                                                             const std::string& filter,
                                                             Window* owner = nullptr) = 0;
    // Returns the chosen command, 0 when dismissed.
    virtual std::uint32_t trackPopupMenu(const Menu& menu, Point screen, std::uint32_t flags,
                                         Window* owner = nullptr) = 0;
    // The About box (dialog 100).
    virtual void about(Window* owner = nullptr) = 0;
    // The chosen path; nothing when the dialog was closed.
    virtual std::optional<std::string> pathDialog(const PathDialogOptions& options) = 0;
    virtual std::optional<OptionValues> optionsDialog(const OptionsDialogOptions& options) = 0;
    // Shown at once, centred on its owner; the owner is not disabled by the dialog itself.
    virtual std::unique_ptr<ProgressDialog> createProgressDialog(const std::string& caption, int total,
                                                                 Window* owner = nullptr) = 0;
};

// The services the program uses: the Qt implementation unless one was set.
UiServices& uiServices();
void setUiServices(UiServices* services);

// The framework's pieces of the filter form: pairs of a description and its patterns.
struct FileFilter {
    std::string description;
    std::string patterns;  // "*.bmp;*.tga"
};
std::vector<FileFilter> parseFilter(const std::string& filter);

}  // namespace ui

#pragma once
// The framework's frame window: a top-level window with a menu bar, an accelerator table,
// a status bar child and an active view, that routes commands and updates menus.
//
// Copied from the framework: commands go to the active view first, then to the frame's
// own map, then to the application target (command.h); the accelerator table is applied in
// the frame's pre-translation; a pop-up opening (WM_INITMENUPOPUP) updates each of its
// items through a CmdUI by position, disabling items without any handler (autoMenuEnable),
// routing a nested pop-up to its first item without ever greying it, and following items
// that an update handler added or removed (the recent-file list, history entries); the
// highlighted item's prompt (the string resource of its id, up to the first line feed)
// shows in the status bar's first pane, and the idle message (string 0xE001, "Ready" when
// it is missing) comes back when the menu closes; the View menu's "Status Bar" command
// (0xE801) shows and hides the status bar with a check mark; closing the main frame
// destroys it, which ends the message loop. Decided here: a frame without a layout of its
// own puts the status bar, 16 pixels high, along the bottom and the first pane (id 0xE900)
// in the rest.

#include "platform/ui/accelerator.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class StatusBar;

class FrameWindow : public Window {
public:
    FrameWindow();
    ~FrameWindow() override;

    // The framework's LoadFrame: the title is the first part of string resource id, the
    // menu bar and the accelerator table are those of the same id; the window class is
    // the one preCreateWindow names (empty: the frame class, with double clicks, redraw on
    // resizing, the arrow cursor, the window colour as background and icon id).
    bool loadFrame(std::uint32_t resourceId, std::uint32_t style = ws::OverlappedWindow,
                   Window* parent = nullptr);
    bool createFrame(const std::string& className, const std::string& title,
                     std::uint32_t style, const Rect& rect, Window* parent = nullptr);

    void setMenuBar(std::unique_ptr<Menu> menu);
    Menu* menuBar() const { return menu(); }
    void setAccelerators(const AcceleratorTable* table) { accelerators_ = table; }
    const AcceleratorTable* accelerators() const { return accelerators_; }
    // The view asked first. Null again once the view's window is destroyed or its object
    // deleted, as the framework's views clear it when they go.
    void setActiveView(Window* view);
    Window* activeView() const;
    // The child window with the status bar's id, if it is a status bar.
    StatusBar* statusBar() const;

    virtual void recalcLayout(bool notify = true);
    // The prompt of a command, for the status bar.
    virtual std::string getMessageString(std::uint32_t id) const;
    void setMessageText(const std::string& text);
    void setMessageText(std::uint32_t id);

    // Disable menu items whose commands have no handler.
    bool autoMenuEnable = true;

    // What the platform does when the user works the menu bar, for the display and tests:
    // open the pop-up at a position of the menu bar (WM_INITMENU on the first, then
    // WM_INITMENUPOPUP), highlight an item (WM_MENUSELECT), choose one (the menu closes and
    // WM_COMMAND is posted), close without choosing (WM_EXITMENULOOP).
    Menu* openMenuPopup(int position);
    Menu* openSubMenu(Menu& parent, int position);
    void selectMenuItem(std::uint32_t id, std::uint32_t flags = 0);
    void chooseMenuItem(std::uint32_t id);
    void closeMenus();
    // The framework's per-item update of a pop-up (the body of WM_INITMENUPOPUP).
    void updateMenuPopup(Menu& popup);

    std::intptr_t windowProc(Message& m) override;
    bool onCmdMsg(std::uint32_t id, int code, void* extra) override;
    bool preTranslateMessage(Message& m) override;
    void onSize(std::uint32_t type, int cx, int cy) override;
    void onSetFocus(Window* oldWindow) override;
    void onClose() override;

private:
    std::unique_ptr<Menu> ownedMenu_;
    const AcceleratorTable* accelerators_ = nullptr;
    Window* activeView_ = nullptr;
    std::shared_ptr<bool> activeViewAlive_;    // the view object's lifetime
    std::uintptr_t activeViewHandle_ = 0;      // its window when set, if it had one
    std::uint32_t tracking_ = 0;  // the command whose prompt shows
    bool inMenu_ = false;
};

// The icon and background class the frame uses when none is named.
inline constexpr const char* FrameClassName = "SvFrameOrView";

}  // namespace ui

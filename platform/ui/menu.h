#pragma once
// Menus as the platform keeps them: a list of items, each a command with an identifier, a
// separator or a pop-up holding a sub-menu; items addressed by command or by position; the
// state bits grey, disabled, checked and the radio bullet. The update of a pop-up when it
// opens (one CmdUI per item, dynamic items replacing themselves) is the frame's
// (frame_window.h); the recent-file list fills its own items here. On a display the
// frame's menu bar is built from these objects as Qt menus when the menu changes; headless
// the objects are the whole truth, and tests open pop-ups through the frame.

#include "platform/ui/command.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Menu flags, with the platform's numbers.
namespace mf {
constexpr std::uint32_t ByCommand = 0x0000;
constexpr std::uint32_t String = 0x0000;
constexpr std::uint32_t Enabled = 0x0000;
constexpr std::uint32_t Unchecked = 0x0000;
constexpr std::uint32_t Grayed = 0x0001;
constexpr std::uint32_t Disabled = 0x0002;
constexpr std::uint32_t Checked = 0x0008;
constexpr std::uint32_t Popup = 0x0010;
constexpr std::uint32_t MenuBarBreak = 0x0020;
constexpr std::uint32_t RadioCheck = 0x0200;  // MFT_RADIOCHECK: a bullet, not a tick
constexpr std::uint32_t ByPosition = 0x0400;
constexpr std::uint32_t Separator = 0x0800;
}  // namespace mf

// An error answer of the state queries.
constexpr std::uint32_t MenuNotFound = 0xFFFFFFFFu;

class Menu {
public:
    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    struct Item {
        std::uint32_t id = 0;      // 0 for a separator; the pop-up's own id is -1 in queries
        std::uint32_t flags = 0;   // mf:: state and type bits
        std::string text;
        std::unique_ptr<Menu> sub; // for a pop-up
    };

    int itemCount() const { return int(items_.size()); }
    // The id of the item at a position: 0 for a separator, -1 (0xFFFFFFFF) for a pop-up.
    std::uint32_t itemId(int position) const;
    Menu* subMenu(int position) const;
    std::string itemText(std::uint32_t item, std::uint32_t flags = mf::ByCommand) const;
    // The item's state bits, or MenuNotFound. For a pop-up, as the platform: the item count
    // in the high byte and the state in the low byte.
    std::uint32_t state(std::uint32_t item, std::uint32_t flags = mf::ByCommand) const;

    void appendItem(std::uint32_t id, const std::string& text, std::uint32_t flags = 0);
    void appendSeparator();
    Menu& appendPopup(const std::string& text, std::uint32_t flags = 0);
    // Inserts before the item (by command or position); at the end when position is -1.
    bool insertItem(std::uint32_t item, std::uint32_t flags, std::uint32_t id, const std::string& text);
    bool modifyItem(std::uint32_t item, std::uint32_t flags, std::uint32_t id, const std::string& text);
    bool setItemText(std::uint32_t item, std::uint32_t flags, const std::string& text);
    // Removes the item; a pop-up's sub-menu is destroyed with it.
    bool deleteItem(std::uint32_t item, std::uint32_t flags);
    // Returns the previous state (mf::Grayed and mf::Disabled bits), or MenuNotFound.
    std::uint32_t enableItem(std::uint32_t item, std::uint32_t flags);
    // Returns the previous check state (mf::Checked or 0), or MenuNotFound.
    std::uint32_t checkItem(std::uint32_t item, std::uint32_t flags);
    // Checks one item of [first, last] with a bullet and unchecks the others.
    bool checkRadioItem(std::uint32_t first, std::uint32_t last, std::uint32_t check,
                        std::uint32_t flags);

    // Where an item with this command is: the menu holding it (this or a sub-menu,
    // depth first) and its position there; null when none.
    Menu* findCommand(std::uint32_t id, int* position);
    // The position of a sub-menu among this menu's items, or -1.
    int positionOf(const Menu* sub) const;

    const std::vector<Item>& items() const { return items_; }
    // Bumped by every change, so a display can rebuild what it shows.
    std::uint64_t revision() const;

private:
    Item* locate(std::uint32_t item, std::uint32_t flags, Menu** owner, int* position);
    const Item* locate(std::uint32_t item, std::uint32_t flags) const;
    void touched();

    std::vector<Item> items_;
    std::uint64_t revision_ = 0;
    Menu* parent_ = nullptr;
};

// A menu item being updated (the framework's CCmdUI for menus): enable, check, radio and
// text act on the item by position; a pop-up item is never changed indirectly.
class MenuCmdUI : public CmdUI {
public:
    Menu* menu = nullptr;
    Menu* subMenu = nullptr;  // set while the item is a pop-up routed to its first item
    int index = 0;
    int indexMax = 0;

    void enable(bool on = true) override;
    void setCheck(int check = 1) override;
    void setRadio(bool on = true) override;
    void setText(const std::string& text) override;
    MenuCmdUI* menuItem() override { return this; }
};

// The framework's recent-file list: a few paths, newest first, shown in the menu in place
// of the item ID_FILE_MRU_FILE1 as "&1 name" ... ; when empty the item keeps its original
// text, greyed.
class RecentFileList {
public:
    explicit RecentFileList(int size = 4, std::uint32_t firstId = id::FileMruFile1);

    // Moves the path to the top (compared without regard to case), dropping the oldest.
    void add(const std::string& path);
    void remove(int index);
    int size() const { return int(paths_.size()); }
    int capacity() const { return capacity_; }
    const std::string& operator[](int index) const { return paths_[std::size_t(index)]; }
    const std::vector<std::string>& paths() const { return paths_; }
    void setPaths(std::vector<std::string> paths);
    std::uint32_t firstId() const { return firstId_; }

    // The name shown for an entry: the path when it fits in 30 characters, else its first
    // folder, "...", and as many of its last parts as fit.
    static std::string displayName(const std::string& path, std::size_t maxLength = 30);
    // The update handler of the first recent-file item (and of the range).
    void updateMenu(CmdUI& cmdUI);

private:
    int capacity_;
    std::uint32_t firstId_;
    std::vector<std::string> paths_;
    std::string original_;
};

}  // namespace ui

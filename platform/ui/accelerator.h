#pragma once
// Accelerator tables and their translation, as the platform has them, plus the program's
// order of precedence between tables.
//
// Copied from the platform: an entry matches a key-down (or system key-down) of its virtual
// key with exactly its Shift, Ctrl and Alt state, or a character message of its character;
// a match is eaten, whether or not a command is sent; no command is sent while the mouse is
// captured or the window is disabled (so nothing fires while a modal window disables the
// main window), nor when the command's menu item is greyed; before sending, the window gets
// WM_INITMENU and WM_INITMENUPOPUP for the item's pop-up, as if the menu opened, so the
// update handlers grey the item first. The command goes as WM_COMMAND with 1 in the high
// word of wParam (the framework then drops it if its update handler disables it).

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <vector>

namespace ui {

// Accelerator flags, with the platform's numbers.
namespace fv {
constexpr std::uint8_t VirtKey = 0x01;
constexpr std::uint8_t NoInvert = 0x02;
constexpr std::uint8_t Shift = 0x04;
constexpr std::uint8_t Control = 0x08;
constexpr std::uint8_t Alt = 0x10;
}  // namespace fv

struct Accelerator {
    std::uint8_t flags = fv::VirtKey;
    std::uint16_t key = 0;  // virtual key, or the character without fv::VirtKey
    std::uint16_t command = 0;
};

class AcceleratorTable {
public:
    AcceleratorTable() = default;
    explicit AcceleratorTable(std::vector<Accelerator> entries) : entries_(std::move(entries)) {}
    const std::vector<Accelerator>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // The entry the message matches, or null.
    const Accelerator* match(const Message& m) const;

private:
    std::vector<Accelerator> entries_;
};

// The platform's TranslateAccelerator for window (the frame whose menu holds the commands).
// True when the message matched an entry and was eaten.
bool translateAccelerator(Window& window, const AcceleratorTable& table, const Message& m);

// The target is an edit field: its class's procedure is the platform's "EDIT" procedure.
bool isEditWindow(const Window* window);

// The program's key filter, for loop::setPreTranslateHook: while the main window is
// enabled, a key-down aimed at an edit field is left to that field's own pre-translation;
// otherwise the first table of `tables` that translates the message for the main window
// eats it, and then the framework's own pre-translation (the frame's table) is asked.
bool preTranslateWithPrecedence(QueuedMessage& m,
                                const std::vector<const AcceleratorTable*>& tables);

}  // namespace ui

#pragma once
// The clipboard, text only, as the platform's: open for an owner window (it fails while
// another owner holds it open), empty, set the text format, close. The text is kept by the
// layer and handed to the desktop's clipboard through Qt, so other programs see it; a text
// another program put there is read back the same way.

#include <optional>
#include <string>

namespace ui {

class Window;

namespace clipboard {

// The platform's open: false while it is open already (another owner holds it).
bool open(Window* owner);
void close();
bool isOpen();
// While open: empties it and takes ownership.
bool empty();
// While open: the text format. False when the clipboard is not open.
bool setTextFormat(const std::string& text);

// Open, empty, set, close in one call; false when the clipboard could not be opened.
bool setText(const std::string& text, Window* owner = nullptr);
std::optional<std::string> text();

}  // namespace clipboard
}  // namespace ui

#pragma once
// Text in the one bundled face. Every logical font is drawn with DejaVu Sans (the font file
// of Debian's fonts-dejavu-core, loaded once), hinted fully and never antialiased, so a text
// is the same pixels on every machine. Characters advance by whole pixels with no kerning,
// as the platform's text output does; the measured cell of a text is exactly the area its
// ink and its opaque background can cover.

#include "platform/ui/gdi_objects.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The text metrics the program reads, in pixels.
struct TextMetrics {
    int height = 0;  // ascent + descent: the cell height of a line
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;  // height less the em size
    int averageCharWidth = 0;
    int maxCharWidth = 0;
};

namespace text {

// Strings are UTF-8; a malformed byte stands for itself (Latin-1).
std::u32string decode(std::string_view utf8);
TextMetrics metrics(const Font& font);
int advance(const Font& font, char32_t c);
int width(const Font& font, std::u32string_view chars);
// The ink of a line in its cell (width(chars) x metrics.height), one byte per pixel, 1 for
// ink, rows top-down. Character `underlined` (an index into chars, or -1) gets an underline,
// as a prefix character of a menu or label does.
std::vector<std::uint8_t> ink(const Font& font, std::u32string_view chars, int underlined = -1);

}  // namespace text
}  // namespace ui

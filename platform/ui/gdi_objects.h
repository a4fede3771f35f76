#pragma once
// Pens, brushes and fonts: small values a device context selects. Selecting returns the
// previous object by value, so "select, draw, select the old one back" reads as it does on
// the platform; a pattern brush shares its picture, so copies are cheap.

#include "platform/ui/bitmap.h"
#include "platform/ui/colour.h"

#include <memory>
#include <string>

namespace ui {

// Pen styles, with the platform's numbers. Dashed styles draw solid; `Alternate` lights
// every second pixel of a line, starting with its first (a cosmetic one-pixel pen).
enum class PenStyle : int {
    Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6,
    Alternate = 8,
};

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;  // 0 counts as 1
    ColorRef color = 0;

    static Pen solid(int width, ColorRef color) { return {PenStyle::Solid, width, color}; }
    static Pen null() { return {PenStyle::Null, 1, 0}; }
    static Pen alternate(ColorRef color) { return {PenStyle::Alternate, 1, color}; }
    bool isNull() const { return style == PenStyle::Null; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : int { Solid = 0, Null = 1, Pattern = 3 };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColorRef color = rgb(255, 255, 255);
    // The tile of a pattern brush, repeated from the DC's brush origin.
    std::shared_ptr<const Bitmap> pattern;
    // A two-colour tile, as from a one-bit picture: its black pixels take the DC's text
    // colour and the others its background colour, as the platform paints a monochrome
    // pattern.
    bool monochrome = false;

    static Brush solid(ColorRef color) { return {BrushStyle::Solid, color, nullptr, false}; }
    static Brush null() { return {BrushStyle::Null, 0, nullptr, false}; }
    // Copies the picture (as the platform's pattern brush does); an empty picture gives the
    // null brush.
    static Brush fromPattern(const Bitmap& tile);
    static Brush fromMonochromePattern(const Bitmap& tile);
    static Brush sysColor(int index) { return solid(ui::sysColor(index)); }
    bool isNull() const { return style == BrushStyle::Null; }
    friend bool operator==(const Brush& a, const Brush& b) {
        return a.style == b.style && a.color == b.color && a.pattern == b.pattern &&
               a.monochrome == b.monochrome;
    }
};

// Font weights, with the platform's numbers.
namespace fw {
constexpr int DontCare = 0;
constexpr int Normal = 400;
constexpr int Bold = 700;
}  // namespace fw

// A logical font. Every face is drawn with the one bundled face (see text.h); the height
// follows the platform: negative is the character height (the em size) in pixels, positive
// the cell height (ascent plus descent), 0 the default (a 16-pixel cell).
struct Font {
    int height = 0;
    int weight = fw::Normal;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string face;

    static Font create(int height, int weight, std::string face) {
        Font f;
        f.height = height;
        f.weight = weight;
        f.face = std::move(face);
        return f;
    }
    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace ui

#pragma once
// Glyphs: small pictures from the bitmap resources, drawn with transparency by
// buttons, tool bars, check boxes, grips, sliders and zoom buttons. A glyph keeps
// its picture selected in a memory device context, so drawing is one blit.
//
// A picture comes either with a one-bit mask of the same size (white: visible,
// black: transparent; the picture is black wherever the mask is) drawn by the
// masked copy, or alone as a 32-bit picture with premultiplied alpha drawn by
// alpha blending. Two variants recolour the gray levels once after loading so
// that the picture follows the system colours: black stays black, 128 becomes the
// button shadow, 192 the button face and 255 the button highlight, levels between
// interpolated; the grayed variant first flattens the picture into the light
// range between shadow and highlight, for the disabled look.

#include "platform/ui/bitmap.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <memory>

namespace ui {
class DC;
}

namespace My {

class Glyph {
public:
    Glyph();
    virtual ~Glyph();
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // Loads the picture, and the mask when a name is given, from the resource module
    // that holds a bitmap of that name; a missing resource leaves that bitmap empty.
    virtual void load(const char* name, const char* maskName = nullptr);

    // Top-left corner at the point.
    void draw(ui::DC& dc, ui::Point at) const;
    // Placed at the point by the alignment (0x33: centred on it).
    void drawAt(ui::DC& dc, ui::Point at, std::uint32_t alignment) const;
    // Aligned inside the rectangle.
    void drawIn(ui::DC& dc, const ui::Rect& rect, std::uint32_t alignment) const;

    std::int32_t getWidth() const { return width; }
    std::int32_t getHeight() const { return height; }
    bool hasMask() const { return !mask.isNull(); }
    const ui::Bitmap& picture() const { return bitmap; }

protected:
    ui::Bitmap bitmap;
    ui::Bitmap mask;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<ui::DC> memDC;
};

// Gray pixels recoloured into the system's button colours.
class SysColorGlyph : public Glyph {
public:
    void load(const char* name, const char* maskName = nullptr) override;
};

// The disabled look: every pixel flattened to a light gray level, then recoloured.
class GrayedGlyph : public Glyph {
public:
    void load(const char* name, const char* maskName = nullptr) override;
};

}  // namespace My

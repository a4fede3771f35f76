#pragma once
// The device context: drawing into a ui::Bitmap with the window system's pixel rules, so
// that every control, glyph and feedback line is the same picture it is on the platform.
// Copied from the platform: lines exclude their end point and take one pixel per step of
// their major axis, the upper (or, for a steep line, the left) one where they pass midway
// between two; rectangles and ellipses cover [left, right - 1] x [top, bottom - 1], and
// without a pen the filled shape is one pixel smaller on the right and bottom; fills
// exclude right and bottom; the window origin shifts logical coordinates while the clip
// region and the brush origin stay in device coordinates; a paint DC's update region stays
// under any clip the caller selects (selecting "no clip" removes only the caller's); mix
// modes and raster operations are the platform's truth tables and codes; the masked copy
// takes its foreground operation where the mask is 1 (white) and its background one where
// it is 0; alpha blending is "source over" of premultiplied pixels and refuses a source
// outside its bitmap; a monochrome pattern brush paints black in the text colour and white
// in the background colour; fill-solid-rect leaves its colour as the background colour; a
// stretched DIB's source rows are counted from the bottom of the picture; black-on-white
// and white-on-black reductions combine the pixels they drop by "and" and "or". Decided
// here, where the platform does not say or cannot be matched exactly: no antialiasing
// anywhere; drawing writes 0 into the alpha byte and raster operations treat it like the
// colour bytes; pens wider than one pixel stay inside a rectangle or ellipse, and along a
// line cover a square of the pen's width around each pixel (taken once, so mix modes stay
// exact); an ellipse holds the pixels whose centres lie inside the ellipse inscribed in
// the box, its outline those with a neighbour outside; dashed pens draw solid; a focus
// rectangle inverts the frame pixels whose device x + y is even; text is the one bundled
// face with no kerning, inked only inside its measured cell; halftone reduction averages
// each destination pixel's source box (rounded), colour-on-colour takes the box's first
// pixel, and every mode enlarges by repeating pixels; source pixels outside a source
// bitmap leave the destination unchanged.

#include "platform/ui/bitmap.h"
#include "platform/ui/colour.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/geometry.h"
#include "platform/ui/raster.h"
#include "platform/ui/region.h"
#include "platform/ui/text.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

constexpr ColorRef InvalidColor = 0xFFFFFFFFu;  // the platform's CLR_INVALID

enum BkMode : int { Transparent = 1, Opaque = 2 };
enum StretchMode : int { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3, Halftone = 4 };

// Draw-text flags, with the platform's numbers.
namespace dt {
constexpr std::uint32_t Left = 0x0;
constexpr std::uint32_t Center = 0x1;
constexpr std::uint32_t Right = 0x2;
constexpr std::uint32_t VCenter = 0x4;
constexpr std::uint32_t Bottom = 0x8;
constexpr std::uint32_t WordBreak = 0x10;
constexpr std::uint32_t SingleLine = 0x20;
constexpr std::uint32_t ExpandTabs = 0x40;
constexpr std::uint32_t NoClip = 0x100;
constexpr std::uint32_t CalcRect = 0x400;
constexpr std::uint32_t NoPrefix = 0x800;
constexpr std::uint32_t EndEllipsis = 0x8000;
}  // namespace dt

// Frame-control types and states used by the program, with the platform's numbers.
namespace dfc {
constexpr unsigned Scroll = 3;
constexpr unsigned ScrollSizeGrip = 0x0008;
}  // namespace dfc

// The platform's BLENDFUNCTION; the layer supports AC_SRC_OVER with or without per-pixel
// source alpha (AC_SRC_ALPHA, 1).
struct BlendFunction {
    std::uint8_t op = 0;  // AC_SRC_OVER
    std::uint8_t flags = 0;
    std::uint8_t constantAlpha = 255;
    std::uint8_t alphaFormat = 1;  // AC_SRC_ALPHA
};
constexpr std::uint8_t AcSrcOver = 0;
constexpr std::uint8_t AcSrcAlpha = 1;

class DC {
public:
    // A memory DC (compatible with the screen): it draws nothing until a bitmap is selected.
    DC();
    // A DC over a whole bitmap (a window's surface, for a client DC).
    explicit DC(Bitmap& target);
    // A DC over a bitmap whose drawing stays inside `systemClip` (device coordinates), as a
    // paint DC stays inside its update region.
    DC(Bitmap& target, const Region& systemClip);
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;
    ~DC();

    // Memory DCs: select a bitmap (null deselects); returns the previous one.
    Bitmap* selectBitmap(Bitmap* bitmap);
    Bitmap* bitmap() const { return target_; }

    // Objects: select returns the previous one; the DC starts with a black one-pixel pen, a
    // white brush and the default font.
    Pen selectPen(const Pen& pen);
    Brush selectBrush(const Brush& brush);
    Font selectFont(const Font& font);
    const Pen& pen() const { return state_.pen; }
    const Brush& brush() const { return state_.brush; }
    const Font& font() const { return state_.font; }

    // Saves every attribute (objects, colours, modes, origins, clip, position); restore
    // takes a value from save, or -1 for the latest. Returns 0 / false when there is none.
    int saveDC();
    bool restoreDC(int saved);

    // Window origin: logical point p is device point p - origin. Returns the previous one.
    Point setWindowOrg(Point origin);
    Point offsetWindowOrg(std::int32_t dx, std::int32_t dy);
    Point windowOrg() const { return state_.windowOrg; }
    Point toDevice(Point logical) const { return logical - state_.windowOrg; }
    Rect toDevice(Rect logical) const { return logical.offsetted(-state_.windowOrg); }
    Point toLogical(Point device) const { return device + state_.windowOrg; }

    // Brush origin, device coordinates: pattern pixel (0, 0) lands on it. Returns the old one.
    Point setBrushOrg(Point origin);
    Point brushOrg() const { return state_.brushOrg; }

    // Clipping. Regions are in device coordinates; the rectangles of intersect and exclude
    // in logical ones. Each returns the kind of the resulting clip.
    RegionKind selectClipRgn(const Region* region);  // null: no clip of the caller's
    RegionKind extSelectClipRgn(const Region* region, RegionOp op);
    RegionKind intersectClipRect(const Rect& logical);
    RegionKind excludeClipRect(const Rect& logical);
    RegionKind offsetClipRgn(std::int32_t dx, std::int32_t dy);
    // The caller's clip region; false (and `out` untouched) when none is selected.
    bool getClipRgn(Region& out) const;
    // The box of what can be drawn (surface, update region and clip), logical coordinates.
    RegionKind getClipBox(Rect& logical) const;
    bool ptVisible(Point logical) const;
    bool rectVisible(const Rect& logical) const;

    // Colours and modes; each setter returns the previous value.
    ColorRef setTextColor(ColorRef c);
    ColorRef textColor() const { return state_.textColor; }
    ColorRef setBkColor(ColorRef c);
    ColorRef bkColor() const { return state_.bkColor; }
    int setBkMode(int mode);
    int bkMode() const { return state_.bkMode; }
    int setROP2(int mode);
    int rop2() const { return state_.rop2; }
    int setStretchBltMode(int mode);
    int stretchBltMode() const { return state_.stretchMode; }

    // Lines and shapes, logical coordinates, with the pen and mix mode.
    Point moveTo(Point p);  // returns the previous position
    Point moveTo(std::int32_t x, std::int32_t y) { return moveTo({x, y}); }
    bool lineTo(Point p);
    bool lineTo(std::int32_t x, std::int32_t y) { return lineTo({x, y}); }
    Point currentPosition() const { return state_.position; }
    bool polyline(const std::vector<Point>& points);
    bool rectangle(const Rect& r);
    bool ellipse(const Rect& r);

    // Pixels: set returns the colour set, or InvalidColor when the point is clipped away.
    ColorRef setPixel(Point p, ColorRef c);
    ColorRef setPixel(std::int32_t x, std::int32_t y, ColorRef c) { return setPixel({x, y}, c); }
    ColorRef getPixel(Point p) const;  // InvalidColor outside the surface or the clip
    ColorRef getPixel(std::int32_t x, std::int32_t y) const { return getPixel({x, y}); }

    // Fills: with a brush by pattern copy (the mix mode does not apply).
    void fillRect(const Rect& r, const Brush& brush);
    // The platform's solid fill through the background colour: the rectangle is normalised
    // and the colour stays as the background colour.
    void fillSolidRect(const Rect& r, ColorRef c);
    void fillSolidRect(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                       ColorRef c) { fillSolidRect(Rect{x, y, x + cx, y + cy}, c); }
    void frameRect(const Rect& r, const Brush& brush);
    void invertRect(const Rect& r);
    // One-pixel frame: top and left edges in topLeft, right and bottom in bottomRight, the
    // platform's four solid fills (the top-right and bottom-left corners take bottomRight).
    void draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight);
    // XOR of a dotted one-pixel frame: drawing it twice restores the pixels.
    void drawFocusRect(const Rect& r);
    bool drawFrameControl(const Rect& r, unsigned type, unsigned state);

    // Block transfers. Destinations in this DC's logical coordinates, sources in the source
    // DC's. Operations that read a pattern use this DC's brush.
    bool patBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t rop3);
    bool bitBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const DC& src,
                std::int32_t sx, std::int32_t sy, std::uint32_t rop3);
    // Mask pixels count as 1 where their colour is not black; (mx, my) in mask pixels.
    bool maskBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const DC& src,
                 std::int32_t sx, std::int32_t sy, const Bitmap& mask, std::int32_t mx,
                 std::int32_t my, std::uint32_t rop4);
    bool stretchBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    const DC& src, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                    std::int32_t sh, std::uint32_t rop3);
    bool alphaBlend(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    const DC& src, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                    std::int32_t sh, BlendFunction blend);
    // A 32-bit uncompressed DIB stretched into (x, y, w, h); (sx, sy) counts rows from the
    // bottom of the picture whatever its orientation. Returns the number of source rows
    // drawn, 0 on failure.
    int stretchDIBits(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                      const void* bits, const BitmapInfoHeader& header, unsigned usage,
                      std::uint32_t rop3);

    // Text in the selected font, cell top-left at the point; opaque mode fills the cell
    // with the background colour.
    bool textOut(Point p, std::string_view text);
    bool textOut(std::int32_t x, std::int32_t y, std::string_view text) {
        return textOut({x, y}, text);
    }
    // Returns the height of the text; with dt::CalcRect only measures, setting r's right and
    // bottom.
    int drawText(std::string_view text, Rect& r, std::uint32_t format);
    Size getTextExtent(std::string_view text) const;
    TextMetrics getTextMetrics() const;

private:
    struct State {
        Pen pen;
        Brush brush;
        Font font;
        Point windowOrg;
        Point brushOrg;
        Point position;
        ColorRef textColor = 0;
        ColorRef bkColor = rgb(255, 255, 255);
        int bkMode = Opaque;
        int rop2 = r2::CopyPen;
        int stretchMode = BlackOnWhite;
        bool hasClip = false;
        Region clip;  // device coordinates
    };

    using SpanFn = std::function<void(Pixel* row, std::int32_t y, std::int32_t x0, std::int32_t x1)>;

    void updateVisible();
    // Calls f for every visible span of a device rectangle, row by row.
    void forEachVisibleSpan(const Rect& device, const SpanFn& f);
    template <class F>
    void forEachSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, F&& f);
    void fillDeviceRect(const Rect& device, const Brush& brush, Rop2Fn fn);
    void penSpans(const std::vector<Rect>& deviceSpans);
    Pixel brushPixel(const Brush& brush, std::int32_t x, std::int32_t y) const;
    void drawLineDevice(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by);
    bool transfer(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  const Bitmap* source, const Rect& sourceDevice, std::uint32_t rop3,
                  const Bitmap* mask, Point maskOrigin, std::uint32_t backRop3);
    // Stretches a source (a private row view) onto a logical destination rectangle.
    bool stretchSource(const void* view, const Rect& source, const Rect& destLogical,
                       std::uint32_t rop3, int mode);
    // One line, cell top-left at a device point, inside clipDevice when given.
    void drawTextLine(Point deviceTopLeft, std::u32string_view chars, int underlined,
                      const Rect* clipDevice);

    Bitmap* target_ = nullptr;
    bool hasSystemClip_ = false;
    Region systemClip_;
    Region visible_;  // surface, system clip and clip together, device coordinates
    State state_;
    std::vector<State> saved_;
};

}  // namespace ui

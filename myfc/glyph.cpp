#include "myfc/glyph.h"

#include "mswin/version.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/resources.h"

#include <algorithm>
#include <vector>

namespace My {

namespace {

constexpr std::uint32_t MaskedCopy = 0xEECC0020;  // SRCCOPY where the mask is 1, SRCPAINT where 0

// The whole picture as 32-bit pixels (blue, green, red, alpha); every pixel is
// treated alone, so the row order does not matter.
ui::BitmapInfoHeader header32(std::int32_t w, std::int32_t h) {
    ui::BitmapInfoHeader header;
    header.width = w;
    header.height = h;
    header.planes = 1;
    header.bitCount = 32;
    header.compression = 0;
    return header;
}

std::vector<ui::Pixel> readPixels(const ui::Bitmap& bitmap, std::int32_t w, std::int32_t h) {
    std::vector<ui::Pixel> pixels(std::size_t(w) * std::size_t(h));
    ui::BitmapInfoHeader header = header32(w, h);
    ui::getDIBits(bitmap, 0, h, pixels.data(), header);
    return pixels;
}

void writePixels(ui::Bitmap& bitmap, std::int32_t w, std::int32_t h, const std::vector<ui::Pixel>& pixels) {
    ui::setDIBits(bitmap, 0, h, pixels.data(), header32(w, h));
}

std::uint8_t blueByte(ui::Pixel p) { return std::uint8_t(p); }
std::uint8_t greenByte(ui::Pixel p) { return std::uint8_t(p >> 8); }
std::uint8_t redByte(ui::Pixel p) { return std::uint8_t(p >> 16); }
std::uint8_t alphaByte(ui::Pixel p) { return std::uint8_t(p >> 24); }

// Gray levels and the colours they map to, read when a glyph is loaded.
struct ColourMap {
    int level[4] = {0, 128, 192, 255};
    ui::ColorRef target[4];

    ColourMap()
        : target{ui::rgb(0, 0, 0), ui::sysColor(ui::ColorBtnShadow), ui::sysColor(ui::ColorBtnFace),
                 ui::sysColor(ui::ColorBtnHighlight)} {}

    // The colour of level v with alpha a, each channel scaled by a / 255. A level
    // beyond white (a picture whose colour exceeds its alpha) counts as white.
    ui::Pixel map(int v, int a) const {
        v = std::clamp(v, 0, 255);
        int i = 1;
        while (i < 3 && v > level[i]) ++i;
        const int t = v - level[i - 1];
        const int d = level[i] - level[i - 1];
        auto channel = [&](int c0, int c1) { return (c0 + (c1 - c0) * t / d) * a / 255; };
        const ui::ColorRef c0 = target[i - 1], c1 = target[i];
        const int r = channel(ui::redOf(c0), ui::redOf(c1));
        const int g = channel(ui::greenOf(c0), ui::greenOf(c1));
        const int b = channel(ui::blueOf(c0), ui::blueOf(c1));
        return (ui::Pixel(a) << 24) | (ui::Pixel(r) << 16) | (ui::Pixel(g) << 8) | ui::Pixel(b);
    }
};

}  // namespace

Glyph::Glyph() = default;
Glyph::~Glyph() = default;

void Glyph::load(const char* name, const char* maskName) {
    memDC.reset();
    bitmap = name ? ui::loadBitmapResource(name) : ui::Bitmap();
    if (maskName) mask = ui::loadBitmapResource(maskName);
    memDC = std::make_unique<ui::DC>();
    memDC->selectBitmap(&bitmap);
    ui::BitmapInfoHeader header;
    ui::getDIBits(bitmap, 0, 0, nullptr, header);
    width = header.width;
    height = header.height;
}

void Glyph::draw(ui::DC& dc, ui::Point at) const {
    if (!memDC) return;
    if (!mask.isNull()) {
        dc.maskBlt(at.x, at.y, width, height, *memDC, 0, 0, mask, 0, 0, MaskedCopy);
    } else if (mswin::winver_query() && !mswin::winver_nt5_or_later()) {
        dc.bitBlt(at.x, at.y, width, height, *memDC, 0, 0, ui::rop::SrcCopy);
    } else {
        ui::BlendFunction blendFunction;
        blendFunction.op = ui::AcSrcOver;
        blendFunction.flags = 0;
        blendFunction.constantAlpha = 255;
        blendFunction.alphaFormat = ui::AcSrcAlpha;
        dc.alphaBlend(at.x, at.y, width, height, *memDC, 0, 0, width, height, blendFunction);
    }
}

void Glyph::drawAt(ui::DC& dc, ui::Point at, std::uint32_t alignment) const {
    draw(dc, placeRect({0, 0, width, height}, at, alignment).topLeft());
}

void Glyph::drawIn(ui::DC& dc, const ui::Rect& rect, std::uint32_t alignment) const {
    draw(dc, alignRect(rect, {0, 0, width, height}, alignment).topLeft());
}

void SysColorGlyph::load(const char* name, const char* maskName) {
    Glyph::load(name, maskName);
    if (bitmap.isNull()) return;
    std::vector<ui::Pixel> pixels = readPixels(bitmap, width, height);
    const bool alphaPicture =
        mask.isNull() && std::any_of(pixels.begin(), pixels.end(), [](ui::Pixel p) { return alphaByte(p) != 0; });
    const ColourMap colours;
    for (ui::Pixel& p : pixels) {
        if (blueByte(p) != greenByte(p) || greenByte(p) != redByte(p)) continue;
        int v = blueByte(p);
        const int a = alphaPicture ? alphaByte(p) : 255;
        if (a != 0 && a != 255) v = v * 255 / a;
        p = colours.map(v, a);
    }
    writePixels(bitmap, width, height, pixels);
}

void GrayedGlyph::load(const char* name, const char* maskName) {
    Glyph::load(name, maskName);
    if (bitmap.isNull()) return;
    std::vector<ui::Pixel> pixels = readPixels(bitmap, width, height);
    const bool masked = !mask.isNull();
    const std::vector<ui::Pixel> maskPixels = masked ? readPixels(mask, width, height) : std::vector<ui::Pixel>();
    const ColourMap colours;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const ui::Pixel p = pixels[i];
        int g = (blueByte(p) + greenByte(p) + redByte(p)) / 3;
        int a = masked ? 255 : alphaByte(p);
        if (a != 0 && a != 255) g = g * 255 / a;
        if (masked && (maskPixels[i] & 0xFFFF) == 0) a = 0;
        const int v = (g - 192) / 3 + 192;
        pixels[i] = colours.map(v, a);
    }
    writePixels(bitmap, width, height, pixels);
}

}  // namespace My

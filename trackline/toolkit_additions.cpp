#include "trackline/toolkit_additions.h"

#include "myfc/control.h"
#include "myfc/dc_state.h"
#include "myfc/glyph.h"
#include "myfc/window_tip_ctrl.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/dc.h"
#include "platform/ui/raster.h"
#include "platform/ui/string_table.h"
#include "trackline/version.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace My {

ui::Point toParent(const Control& control, ui::Point local) { return local + control.bounds().topLeft(); }

ui::Point fromParent(const Control& control, ui::Point inParent) {
    return inParent - control.bounds().topLeft();
}

void xorDottedVLine(ui::DC& dc, std::int32_t x, std::int32_t y1, std::int32_t y2, ui::ColorRef color) {
    if (y1 > y2) std::swap(y1, y2);
    if (y1 == y2) return;
    if (trackline::isWindowsNT()) {
        // The alternating cosmetic pen lights every second pixel from the first; the
        // mix mode makes each of them an exclusive or.
        DCStateSaver saver(dc);
        const int previous = dc.setROP2(ui::r2::XorPen);
        dc.selectPen(ui::Pen::alternate(color));
        dc.moveTo(x, y1);
        dc.lineTo(x, y2);
        dc.setROP2(previous);
    } else {
        for (std::int32_t y = y1; y < y2; y += 2) {
            const ui::ColorRef old = dc.getPixel(x, y);
            if (old == ui::InvalidColor) continue;
            dc.setPixel(x, y, old ^ color);
        }
    }
}

namespace {

// Reaches the glyph's pictures, which the toolkit keeps for its subclasses.
struct GlyphPictures : Glyph {
    static ui::Bitmap& picture(Glyph& glyph) {
        ui::Bitmap Glyph::*member = &GlyphPictures::bitmap;
        return glyph.*member;
    }
    static const ui::Bitmap& maskOf(const Glyph& glyph) {
        ui::Bitmap Glyph::*member = &GlyphPictures::mask;
        return glyph.*member;
    }
};

ui::BitmapInfoHeader header32(std::int32_t w, std::int32_t h) {
    ui::BitmapInfoHeader header;
    header.width = w;
    header.height = h;
    header.bitCount = 32;
    return header;
}

}  // namespace

void maskToAlpha(Glyph& glyph) {
    ui::Bitmap& picture = GlyphPictures::picture(glyph);
    const ui::Bitmap& mask = GlyphPictures::maskOf(glyph);
    const std::int32_t w = glyph.getWidth(), h = glyph.getHeight();
    if (picture.isNull() || w <= 0 || h <= 0) return;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    std::vector<ui::Pixel> pixels(count), maskPixels(count, 0xFFFFFFFFu);
    ui::BitmapInfoHeader header = header32(w, h);
    ui::getDIBits(picture, 0, h, pixels.data(), header);
    if (!mask.isNull() && mask.width() == w && mask.height() == h) {
        header = header32(w, h);
        ui::getDIBits(mask, 0, h, maskPixels.data(), header);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ui::Pixel alpha = maskPixels[i] != 0 ? 0xFF000000u : 0u;
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | alpha;
    }
    ui::setDIBits(picture, 0, h, pixels.data(), header32(w, h));
}

namespace {

ui::ToolInfo hostTool(ui::Window* host) {
    ui::ToolInfo info;
    info.flags = ui::ttf::Subclass;
    info.window = host;
    info.id = 0;
    return info;
}

}  // namespace

void getToolText(WindowTipCtrl& tips, ui::Window* host, char (&text)[256]) {
    text[0] = '\0';
    ui::ToolInfo info = hostTool(host);
    info.text = text;
    if (!tips.getText(info, sizeof text)) text[0] = '\0';
}

void addTool(WindowTipCtrl& tips, ui::Window* host, std::uint32_t stringId, const ui::Rect* rect) {
    ui::ToolInfo info = hostTool(host);
    const std::string module = ui::resources::findStringModule(stringId);
    info.module = module.empty() ? nullptr : module.c_str();
    info.text = ui::intResource(stringId);
    if (rect) info.rect = *rect;
    tips.ui::ToolTipControl::addTool(info);
}

void setToolRect(WindowTipCtrl& tips, ui::Window* host, const ui::Rect& rect) {
    ui::ToolInfo info = hostTool(host);
    info.rect = rect;
    tips.newToolRect(info);
}

void setToolTextFromResource(WindowTipCtrl& tips, std::uint32_t stringId, ui::Window* host) {
    tips.setToolText(ui::loadString(stringId), host);
}

}  // namespace My

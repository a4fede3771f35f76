// Text output of the DC: text out, draw-text with its alignment, prefix and ellipsis rules,
// and measuring.
#include "platform/ui/dc.h"

#include <algorithm>

namespace ui {
namespace {

// A display line with the index of its prefix character (the one after a single '&').
struct Line {
    std::u32string chars;
    int underlined = -1;
};

Line stripPrefix(std::u32string_view in, bool prefix) {
    Line out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (prefix && in[i] == U'&') {
            if (i + 1 < in.size() && in[i + 1] == U'&') {
                out.chars.push_back(U'&');
                ++i;
                continue;
            }
            if (i + 1 < in.size() && out.underlined < 0) out.underlined = int(out.chars.size());
            continue;
        }
        out.chars.push_back(in[i]);
    }
    return out;
}

// Cuts the end of a line and puts "..." there so that it fits into `room` pixels.
void endEllipsis(const Font& font, Line& line, int room) {
    if (text::width(font, line.chars) <= room) return;
    const std::u32string dots = U"...";
    const int dotsWidth = text::width(font, dots);
    std::size_t keep = line.chars.size();
    while (keep > 0 && text::width(font, std::u32string_view(line.chars).substr(0, keep)) + dotsWidth > room) {
        --keep;
    }
    line.chars.resize(keep);
    line.chars += dots;
    if (line.underlined >= int(keep)) line.underlined = -1;
}

}  // namespace

void DC::drawTextLine(Point topLeft, std::u32string_view chars, int underlined,
                      const Rect* clipDevice) {
    if (!target_ || chars.empty()) return;
    const TextMetrics m = text::metrics(state_.font);
    const int w = text::width(state_.font, chars);
    Rect cell{topLeft, Size{w, m.height}};
    if (clipDevice) cell = Rect::intersection(cell, *clipDevice);
    if (cell.isEmpty()) return;
    if (state_.bkMode == Opaque) {
        const Pixel bk = pixelOf(state_.bkColor);
        forEachVisibleSpan(cell, [&](Pixel* row, std::int32_t, std::int32_t a, std::int32_t b) {
            std::fill(row + a, row + b, bk);
        });
    }
    const std::vector<std::uint8_t> ink = text::ink(state_.font, chars, underlined);
    const Pixel colour = pixelOf(state_.textColor);
    forEachVisibleSpan(cell, [&](Pixel* row, std::int32_t y, std::int32_t a, std::int32_t b) {
        const std::uint8_t* in = ink.data() + std::size_t(y - topLeft.y) * std::size_t(w);
        for (std::int32_t x = a; x < b; ++x) {
            if (in[x - topLeft.x]) row[x] = colour;
        }
    });
}

bool DC::textOut(Point p, std::string_view s) {
    drawTextLine(toDevice(p), text::decode(s), -1, nullptr);
    return true;
}

Size DC::getTextExtent(std::string_view s) const {
    const std::u32string chars = text::decode(s);
    return {text::width(state_.font, chars), text::metrics(state_.font).height};
}

TextMetrics DC::getTextMetrics() const { return text::metrics(state_.font); }

int DC::drawText(std::string_view s, Rect& r, std::uint32_t format) {
    const std::u32string all = text::decode(s);
    const bool prefix = (format & dt::NoPrefix) == 0;
    const bool single = (format & dt::SingleLine) != 0;
    std::vector<Line> lines;
    if (single) {
        lines.push_back(stripPrefix(all, prefix));
    } else {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = all.find(U'\n', start);
            std::u32string_view piece = std::u32string_view(all).substr(
                start, end == std::u32string::npos ? std::u32string::npos : end - start);
            if (!piece.empty() && piece.back() == U'\r') piece.remove_suffix(1);
            lines.push_back(stripPrefix(piece, prefix));
            if (end == std::u32string::npos) break;
            start = end + 1;
        }
    }
    const int lineHeight = text::metrics(state_.font).height;
    const int height = lineHeight * int(lines.size());
    if (format & dt::EndEllipsis) {
        for (Line& line : lines) endEllipsis(state_.font, line, r.width());
    }
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, text::width(state_.font, line.chars));
    if (format & dt::CalcRect) {
        r.right = r.left + widest;
        r.bottom = r.top + height;
        return height;
    }
    std::int32_t top = r.top;
    if (single && (format & dt::VCenter)) top = r.top + (r.height() - height) / 2;
    else if (single && (format & dt::Bottom)) top = r.bottom - height;
    const Rect clip = toDevice(r);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int w = text::width(state_.font, lines[i].chars);
        std::int32_t left = r.left;
        if (format & dt::Center) left = r.left + (r.width() - w) / 2;
        else if (format & dt::Right) left = r.right - w;
        drawTextLine(toDevice(Point{left, top + std::int32_t(i) * lineHeight}), lines[i].chars,
                     lines[i].underlined, (format & dt::NoClip) ? nullptr : &clip);
    }
    if (single && (format & (dt::VCenter | dt::Bottom))) return top - r.top + height;
    return height;
}

}  // namespace ui

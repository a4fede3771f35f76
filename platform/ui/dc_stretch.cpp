// Stretching and blending: the DC's stretch-blit, DIB stretch and alpha blend.
#include "platform/ui/dc.h"

#include <algorithm>

namespace ui {
namespace {

// A read-only view of 32-bit rows, addressed top-down.
struct SourceView {
    const Pixel* base = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = false;
    const Pixel* row(std::int32_t y) const {
        const std::int32_t stored = bottomUp ? height - 1 - y : y;
        return base + std::size_t(stored) * std::size_t(width);
    }
};

SourceView viewOf(const Bitmap& b) { return {b.data(), b.width(), b.height(), false}; }

// The source cell [first, last) of destination index i when n source pixels map onto m:
// a reduction gives each destination pixel its box, an enlargement repeats one pixel.
struct Cell {
    std::int32_t first;
    std::int32_t last;
};
Cell cellOf(std::int32_t i, std::int32_t n, std::int32_t m) {
    const auto first = std::int32_t(std::int64_t(i) * n / m);
    auto last = std::int32_t(std::int64_t(i + 1) * n / m);
    if (n <= m || last <= first) last = first + 1;
    return {first, last};
}

// The pixel a source box gives, by the stretch mode.
Pixel reduce(const SourceView& src, Cell xs, Cell ys, int mode) {
    if (xs.last - xs.first == 1 && ys.last - ys.first == 1) return src.row(ys.first)[xs.first];
    switch (mode) {
    case Halftone: {
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (std::int32_t y = ys.first; y < ys.last; ++y) {
            const Pixel* row = src.row(y);
            for (std::int32_t x = xs.first; x < xs.last; ++x) {
                for (int c = 0; c < 4; ++c) sum[c] += (row[x] >> (8 * c)) & 0xFFu;
            }
        }
        const std::uint32_t n = std::uint32_t(xs.last - xs.first) * std::uint32_t(ys.last - ys.first);
        Pixel p = 0;
        for (int c = 0; c < 4; ++c) p |= ((sum[c] + n / 2) / n) << (8 * c);
        return p;
    }
    case BlackOnWhite:
    case WhiteOnBlack: {
        // The eliminated pixels are and-ed (black wins) or or-ed (white wins) in.
        Pixel p = src.row(ys.first)[xs.first];
        for (std::int32_t y = ys.first; y < ys.last; ++y) {
            const Pixel* row = src.row(y);
            for (std::int32_t x = xs.first; x < xs.last; ++x) {
                p = mode == BlackOnWhite ? (p & row[x]) : (p | row[x]);
            }
        }
        return p;
    }
    default:
        return src.row(ys.first)[xs.first];
    }
}

// "Source over" of premultiplied pixels, each channel rounded.
Pixel over(Pixel s, Pixel d, std::uint32_t constantAlpha, bool perPixel) {
    Pixel out = 0;
    if (perPixel) {
        if (constantAlpha != 255) {
            Pixel scaled = 0;
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t v = (s >> (8 * c)) & 0xFFu;
                scaled |= ((v * constantAlpha + 127) / 255) << (8 * c);
            }
            s = scaled;
        }
        const std::uint32_t keep = 255 - (s >> 24);
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t sv = (s >> (8 * c)) & 0xFFu, dv = (d >> (8 * c)) & 0xFFu;
            out |= std::min<std::uint32_t>(255, sv + (dv * keep + 127) / 255) << (8 * c);
        }
        return out;
    }
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t sv = (s >> (8 * c)) & 0xFFu, dv = (d >> (8 * c)) & 0xFFu;
        out |= ((sv * constantAlpha + dv * (255 - constantAlpha) + 127) / 255) << (8 * c);
    }
    return out;
}

}  // namespace

bool DC::stretchSource(const void* viewPtr, const Rect& source, const Rect& destLogical,
                       std::uint32_t rop3, int mode) {
    const SourceView& src = *static_cast<const SourceView*>(viewPtr);
    if (destLogical.width() <= 0 || destLogical.height() <= 0 || source.width() <= 0 ||
        source.height() <= 0) {
        return false;
    }
    if (!target_) return true;
    const Rect dest = toDevice(destLogical);
    const Rect area = Rect::intersection(dest, visible_.box());
    if (area.isEmpty()) return true;
    const Rop3Fn fn = rop3Function(rop3);
    const bool needPattern = rop::usesPattern(rop3);
    if (needPattern && state_.brush.isNull()) return true;
    const std::int32_t dw = dest.width(), dh = dest.height();
    // Source columns of the visible destination columns only.
    std::vector<Cell> columns(static_cast<std::size_t>(area.width()));
    for (std::int32_t x = area.left; x < area.right; ++x) {
        const Cell c = cellOf(x - dest.left, source.width(), dw);
        columns[std::size_t(x - area.left)] = {c.first + source.left, c.last + source.left};
    }
    // A plain copy of whole source pixels (no reduction across) needs no per-pixel call.
    const bool copy = rop::index(rop3) == rop::index(rop::SrcCopy);
    const bool columnsSingle = source.width() <= dw;
    const bool sameWidth = source.width() == dw;
    forEachVisibleSpan(area, [&](Pixel* row, std::int32_t y, std::int32_t x0, std::int32_t x1) {
        Cell rows = cellOf(y - dest.top, source.height(), dh);
        rows = {rows.first + source.top, rows.last + source.top};
        if (rows.first < 0 || rows.last > src.height) return;
        if (copy && columnsSingle && rows.last - rows.first == 1) {
            const Pixel* in = src.row(rows.first);
            if (sameWidth) {
                // Source column of x is x - dest.left + source.left: copy the part inside.
                const std::int64_t shift = std::int64_t(source.left) - dest.left;
                const std::int32_t a = std::int32_t(std::max<std::int64_t>(x0, -shift));
                const std::int32_t b = std::int32_t(std::min<std::int64_t>(x1, src.width - shift));
                if (a < b) std::copy(in + (a + shift), in + (b + shift), row + a);
                return;
            }
            for (std::int32_t x = x0; x < x1; ++x) {
                const std::int32_t c = columns[std::size_t(x - area.left)].first;
                if (c >= 0 && c < src.width) row[x] = in[c];
            }
            return;
        }
        if (copy && mode == Halftone) {
            // The box average written out, the hot path of a reduced preview.
            const std::uint32_t boxRows = std::uint32_t(rows.last - rows.first);
            for (std::int32_t x = x0; x < x1; ++x) {
                const Cell c = columns[std::size_t(x - area.left)];
                if (c.first < 0 || c.last > src.width) continue;
                std::uint32_t b = 0, g = 0, r = 0, a = 0;
                for (std::int32_t yy = rows.first; yy < rows.last; ++yy) {
                    const Pixel* in = src.row(yy);
                    for (std::int32_t xx = c.first; xx < c.last; ++xx) {
                        const Pixel p = in[xx];
                        b += p & 0xFFu;
                        g += (p >> 8) & 0xFFu;
                        r += (p >> 16) & 0xFFu;
                        a += p >> 24;
                    }
                }
                const std::uint32_t n = boxRows * std::uint32_t(c.last - c.first), half = n / 2;
                row[x] = ((b + half) / n) | (((g + half) / n) << 8) | (((r + half) / n) << 16) |
                         (((a + half) / n) << 24);
            }
            return;
        }
        for (std::int32_t x = x0; x < x1; ++x) {
            const Cell c = columns[std::size_t(x - area.left)];
            if (c.first < 0 || c.last > src.width) continue;
            const Pixel p = needPattern ? brushPixel(state_.brush, x, y) : 0;
            row[x] = fn(p, reduce(src, c, rows, mode), row[x]);
        }
    });
    return true;
}

bool DC::stretchBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    const DC& src, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                    std::int32_t sh, std::uint32_t rop3) {
    if (!rop::usesSource(rop3)) return patBlt(x, y, w, h, rop3);
    if (!src.target_) return false;
    const SourceView view = viewOf(*src.target_);
    const Point s = src.toDevice(Point{sx, sy});
    return stretchSource(&view, Rect{s, Size{sw, sh}}, Rect{x, y, x + w, y + h}, rop3,
                         state_.stretchMode);
}

int DC::stretchDIBits(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                      const void* bits, const BitmapInfoHeader& header, unsigned usage,
                      std::uint32_t rop3) {
    if (!bits || header.size < 40 || header.bitCount != 32 || header.compression != 0 ||
        header.width <= 0 || header.height == 0 || usage != 0) {
        return 0;
    }
    SourceView view;
    view.base = static_cast<const Pixel*>(bits);
    view.width = header.width;
    view.height = header.height < 0 ? -header.height : header.height;
    view.bottomUp = header.height > 0;
    // Source rows are counted from the bottom of the picture.
    const Rect source{sx, view.height - (sy + sh), sx + sw, view.height - sy};
    if (!stretchSource(&view, source, Rect{x, y, x + w, y + h}, rop3, state_.stretchMode)) return 0;
    return std::clamp(sh, 0, view.height);
}

bool DC::alphaBlend(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    const DC& src, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                    std::int32_t sh, BlendFunction blend) {
    if (blend.op != AcSrcOver || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !src.target_) {
        return false;
    }
    const Point s = src.toDevice(Point{sx, sy});
    const Rect source{s, Size{sw, sh}};
    // The platform refuses a source rectangle outside its bitmap.
    if (Rect::intersection(source, src.target_->rect()) != source) return false;
    if (!target_) return true;
    const Rect dest = toDevice(Rect{x, y, x + w, y + h});
    const Rect area = Rect::intersection(dest, visible_.box());
    if (area.isEmpty()) return true;
    // Blend from a copy of what the visible part reads: the source may be this very surface.
    const SourceView view = viewOf(*src.target_);
    const std::int32_t aw = area.width();
    std::vector<Pixel> stretched(std::size_t(aw) * std::size_t(area.height()));
    for (std::int32_t yy = area.top; yy < area.bottom; ++yy) {
        const Cell rows = cellOf(yy - dest.top, sh, h);
        for (std::int32_t xx = area.left; xx < area.right; ++xx) {
            const Cell c = cellOf(xx - dest.left, sw, w);
            stretched[std::size_t(yy - area.top) * std::size_t(aw) + std::size_t(xx - area.left)] =
                view.row(source.top + rows.first)[source.left + c.first];
        }
    }
    const bool perPixel = (blend.alphaFormat & AcSrcAlpha) != 0;
    forEachVisibleSpan(area, [&](Pixel* row, std::int32_t yy, std::int32_t x0, std::int32_t x1) {
        const Pixel* in = stretched.data() + std::size_t(yy - area.top) * std::size_t(aw);
        for (std::int32_t xx = x0; xx < x1; ++xx) {
            row[xx] = over(in[xx - area.left], row[xx], blend.constantAlpha, perPixel);
        }
    });
    return true;
}

}  // namespace ui

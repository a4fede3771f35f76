#pragma once
// Pictures of surfaces as text rows, for exact pixel comparisons that stay readable:
// each pixel becomes the character its colour is given in the legend ('?' for others).

#include "platform/ui/bitmap.h"

#include <map>
#include <string>
#include <vector>

namespace ui::test {

using Legend = std::map<ui::ColorRef, char>;

inline std::vector<std::string> picture(const ui::Bitmap& b, const Legend& legend,
                                        const ui::Rect& area) {
    std::vector<std::string> rows;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::string row;
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const auto it = legend.find(ui::colorOf(b.pixel(x, y)));
            row.push_back(it == legend.end() ? '?' : it->second);
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> picture(const ui::Bitmap& b, const Legend& legend) {
    return picture(b, legend, b.rect());
}

constexpr ui::ColorRef kWhite = ui::rgb(255, 255, 255);
constexpr ui::ColorRef kBlack = ui::rgb(0, 0, 0);
inline const Legend kInk{{kWhite, '.'}, {kBlack, '#'}};

// A white surface, as the tests start from.
inline ui::Bitmap whiteSurface(int w, int h) { return ui::Bitmap(w, h, ui::pixelOf(kWhite)); }

}  // namespace ui::test

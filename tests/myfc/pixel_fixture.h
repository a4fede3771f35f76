#pragma once
// Pictures as text: each pixel of a bitmap becomes the character its exact value
// (alpha byte included) has in a legend, '?' for any other value, so a pixel test
// compares exact bytes and a failure shows where.

#include "platform/ui/bitmap.h"

#include <map>
#include <string>
#include <vector>

namespace My::testing {

using Picture = std::vector<std::string>;
using Legend = std::map<char, ui::Pixel>;

inline Picture picture(const ui::Bitmap& bitmap, const Legend& legend, ui::Rect area = {}) {
    if (area.isNull()) area = bitmap.rect();
    std::map<ui::Pixel, char> names;
    for (const auto& [name, value] : legend) names.emplace(value, name);
    Picture rows;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::string row;
        for (std::int32_t x = area.left; x < area.right; ++x) {
            auto it = names.find(bitmap.pixel(x, y));
            row += it == names.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace My::testing

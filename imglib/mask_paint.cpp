#include "imglib/mask_paint.h"

#include <algorithm>
#include <vector>

namespace img {

bool PaintDisc(Bitmap& mask, int left, int top, int right, int bottom, double cx, double cy, double radius,
               bool value)
{
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(right, mask.width);
    const std::int64_t y1 = std::min<std::int64_t>(bottom, mask.height);
    if (x0 >= x1 || y0 >= y1)
        return false;
    const double r2 = radius * radius;
    for (std::int64_t y = y0; y < y1; ++y) {
        const double dy = double(y) + 0.5 - cy;
        for (std::int64_t x = x0; x < x1; ++x) {
            const double dx = double(x) + 0.5 - cx;
            if (dx * dx + dy * dy < r2)
                mask.Set(std::uint32_t(x), std::uint32_t(y), value);
        }
    }
    return true;
}

std::uint64_t FloodFill(Bitmap& mask, int x, int y, bool value)
{
    const std::int64_t w = mask.width, h = mask.height;
    if (x < 0 || y < 0 || x >= w || y >= h || mask.Get(std::uint32_t(x), std::uint32_t(y)) == value)
        return 0;
    // Pixels that still lack the value are the region; giving it to them is
    // the mark that they were reached, so no visited map is needed.
    auto open = [&](std::int64_t px, std::int64_t py) {
        return mask.Get(std::uint32_t(px), std::uint32_t(py)) != value;
    };
    struct Seed {
        std::int64_t x, y;
    };
    std::vector<Seed> stack{{x, y}};
    std::uint64_t changed = 0;
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        if (!open(s.x, s.y))
            continue;
        // The whole open run of this row through the seed.
        std::int64_t l = s.x, r = s.x + 1;
        while (l > 0 && open(l - 1, s.y))
            --l;
        while (r < w && open(r, s.y))
            ++r;
        for (std::int64_t i = l; i < r; ++i)
            mask.Set(std::uint32_t(i), std::uint32_t(s.y), value);
        changed += std::uint64_t(r - l);
        // One seed for each open run directly above and below it.
        for (const std::int64_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            for (std::int64_t i = l; i < r; ++i) {
                if (open(i, ny) && (i == l || !open(i - 1, ny)))
                    stack.push_back({i, ny});
            }
        }
    }
    return changed;
}

} // namespace img

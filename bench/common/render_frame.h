#pragma once
// A benchmark frame: a smooth synthetic texture seen through a known
// transformation, as the estimation benchmarks feed the tracker.

#include "connect/affine.h"
#include "segm/estimate.h"

#include <cstdint>

namespace bench {

using Texture = void (*)(double x, double y, float out[3]);

// Pixel (x, y) shows the texture at inverse(x, y).
inline segm::Frame render_frame(Texture texture, const types::affine& inverse, std::uint32_t width,
                                std::uint32_t height)
{
    segm::Frame f(width, height, 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            double sx, sy;
            inverse.apply(x, y, sx, sy);
            float c[3];
            texture(sx, sy, c);
            f.rows[y][x] = img::Pixel4f{{c[0], c[1], c[2], 255}};
        }
    return f;
}

} // namespace bench

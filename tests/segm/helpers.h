#pragma once
// Small fixtures of the motion-estimation tests: key images and masks drawn
// as text, analytic textures and frames warped by a known transformation.

#include "connect/affine.h"
#include "imglib/image.h"
#include "segm/segmentation.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace segm::test {

// One character per pixel: '.' is key 0, any other character its code.
inline img::ImageBuffer<std::uint32_t> key_image(const std::vector<std::string>& rows)
{
    img::ImageBuffer<std::uint32_t> k(std::uint32_t(rows[0].size()), std::uint32_t(rows.size()), 4);
    for (std::uint32_t y = 0; y < k.height; ++y)
        for (std::uint32_t x = 0; x < k.width; ++x)
            k.rows[y][x] = rows[y][x] == '.' ? 0u : std::uint32_t(static_cast<unsigned char>(rows[y][x]));
    return k;
}

// '#' set, anything else clear.
inline img::Bitmap mask_image(const std::vector<std::string>& rows)
{
    img::Bitmap m(std::uint32_t(rows[0].size()), std::uint32_t(rows.size()), 4);
    m.Fill(false);
    for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x)
            m.Set(x, y, rows[y][x] == '#');
    return m;
}

inline img::Bitmap rect_mask(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                             std::uint32_t y1)
{
    img::Bitmap m(w, h, 4);
    m.Fill(false);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            m.Set(x, y, true);
    return m;
}

// The label of every pixel as text: '.' for -1, 'a' + index otherwise.
inline std::vector<std::string> label_text(const Segmentation& s)
{
    std::vector<std::string> out;
    for (std::uint32_t y = 0; y < s.height; ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const std::int32_t l = s.labels[y][x];
            row += l < 0 ? '.' : char('a' + l);
        }
        out.push_back(row);
    }
    return out;
}

using Texture = std::function<void(double x, double y, float out[3])>;

// A smooth quasi-random texture: sums of plane waves of several directions
// and periods (6 to 40 pixels), different for each channel.
inline void wave_texture(double x, double y, float out[3])
{
    static const double waves[][4] = {
        // kx, ky, phase, amplitude
        {0.91, 0.37, 0.3, 30}, {-0.45, 0.83, 1.7, 28}, {0.19, -0.71, 2.9, 25}, {0.63, 0.55, 4.1, 22},
        {-0.27, -0.33, 5.3, 20}, {0.15, 0.12, 0.9, 35}, {-0.08, 0.21, 2.2, 30}, {0.52, -0.18, 3.6, 18},
    };
    for (int c = 0; c < 3; ++c) {
        double v = 128;
        for (int i = 0; i < 8; ++i) {
            const auto& w = waves[(i + 3 * c) % 8];
            const double kx = c == 1 ? w[1] : w[0], ky = c == 1 ? w[0] : w[1];
            v += w[3] * 0.5 * std::sin(kx * x + ky * y + w[2] + c);
        }
        out[c] = float(v);
    }
}

// Frame whose pixel (x, y) is the mean of the texture over an n x n grid of
// sample points of the pixel, each carried back through inverse (target to
// source), so a warped frame needs no interpolation.
inline Frame render(std::uint32_t w, std::uint32_t h, const Texture& tex, const types::affine& inverse, int n = 3)
{
    Frame f(w, h, 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const double px = x + (i + 0.5) / n - 0.5, py = y + (j + 0.5) / n - 0.5;
                    double sx, sy;
                    inverse.apply(px, py, sx, sy);
                    float c[3];
                    tex(sx, sy, c);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k];
                }
            }
            f.rows[y][x] = img::Pixel4f{{float(sum[0] / (n * n)), float(sum[1] / (n * n)), float(sum[2] / (n * n)), 255}};
        }
    }
    return f;
}

// Largest distance between where two transformations put the corners of a box.
inline double corner_error(const types::affine& a, const types::affine& b, double x0, double y0, double x1, double y1)
{
    double worst = 0;
    const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    for (double x : xs)
        for (double y : ys) {
            double ax, ay, bx, by;
            a.apply(x, y, ax, ay);
            b.apply(x, y, bx, by);
            worst = std::max(worst, std::hypot(ax - bx, ay - by));
        }
    return worst;
}

// A uniform frame of one colour.
inline Frame flat_frame(std::uint32_t w, std::uint32_t h, float v)
{
    Frame f(w, h, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            f.rows[y][x] = img::Pixel4f{{v, v, v, 255}};
    return f;
}

// Frame of pseudo-random colours from a fixed sequence.
inline Frame noise_frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed)
{
    Frame f(w, h, 4);
    std::uint32_t st = seed;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float c[3];
            for (float& v : c) {
                st = st * 1664525u + 1013904223u;
                v = float((st >> 24) & 0xFFu);
            }
            f.rows[y][x] = img::Pixel4f{{c[0], c[1], c[2], 255}};
        }
    return f;
}

} // namespace segm::test

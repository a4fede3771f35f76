#pragma once
// A synthetic image sequence with known motion, for the tracking tests and
// the tracking benchmark: a smooth random texture, warped bicubically into
// each frame by an exactly known affine transformation, with a little noise.

#include "connect/affine.h"
#include "imglib/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace synth {

// The motion per frame of distance from the key frame, about the frame's
// centre: translation, rotation (radians), logarithmic scale, shear.
struct Motion {
    double tx = 0, ty = 0, angle = 0, log_scale = 0, shear = 0;
};

// One motion of each model: translation, rigid, rigid and scale, affine.
inline Motion TranslationMotion() { return {0.45, -0.3, 0, 0, 0}; }
inline Motion RigidMotion() { return {0.4, 0.25, 0.006, 0, 0}; }
inline Motion RigidScaleMotion() { return {-0.35, 0.3, 0.005, 0.004, 0}; }
inline Motion AffineMotion() { return {0.3, -0.35, 0.004, 0.003, 0.004}; }

// Key-frame coordinates to the coordinates of the frame at signed offset d
// from the key frame (integer positions are pixel centres).
inline types::affine TruthAt(const Motion& m, int d, double cx, double cy)
{
    const double a = m.angle * d, s = std::exp(m.log_scale * d), h = m.shear * d;
    // Rotation x scale x shear, about the centre.
    const double c = std::cos(a) * s, sn = std::sin(a) * s;
    const types::affine linear(0, 0, c, c * h - sn, sn, sn * h + c);
    const types::affine to_origin = types::affine::translation(-cx, -cy);
    const types::affine back = types::affine::translation(cx + m.tx * d, cy + m.ty * d);
    return back * linear * to_origin;
}

// Three channels of smooth noise, margin pixels beyond the frame on every
// side, values about 20 to 235.
class Texture {
public:
    Texture(std::uint32_t width, std::uint32_t height, std::uint32_t margin, std::uint32_t seed)
        : w_(width + 2 * margin), h_(height + 2 * margin), margin_(margin), data_(std::size_t(w_) * h_ * 3)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 255.0);
        std::vector<double> plane(std::size_t(w_) * h_), tmp(plane.size());
        for (int ch = 0; ch < 3; ++ch) {
            for (double& v : plane)
                v = u(rng);
            // Three box blurs of radius 2: close to a Gaussian of sigma 2.5.
            for (int pass = 0; pass < 3; ++pass) {
                BoxBlur(plane, tmp, true);
                BoxBlur(tmp, plane, false);
            }
            double lo = 1e9, hi = -1e9;
            for (double v : plane) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            for (std::size_t i = 0; i < plane.size(); ++i)
                data_[i * 3 + std::size_t(ch)] = 20.0 + (plane[i] - lo) * 215.0 / (hi - lo);
        }
    }

    // Bicubic (Keys, a = -0.5) value of channel ch at frame position (x, y).
    double Sample(double x, double y, int ch) const
    {
        x += margin_;
        y += margin_;
        const double fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        double wx[4], wy[4];
        Weights(x - fx, wx);
        Weights(y - fy, wy);
        double sum = 0;
        for (int j = 0; j < 4; ++j) {
            const int yy = std::clamp(iy - 1 + j, 0, int(h_) - 1);
            double row = 0;
            for (int i = 0; i < 4; ++i) {
                const int xx = std::clamp(ix - 1 + i, 0, int(w_) - 1);
                row += wx[i] * data_[(std::size_t(yy) * w_ + std::size_t(xx)) * 3 + std::size_t(ch)];
            }
            sum += wy[j] * row;
        }
        return sum;
    }

private:
    static void Weights(double t, double w[4])
    {
        const double a = -0.5;
        auto k = [a](double x) {
            x = std::fabs(x);
            if (x <= 1)
                return (a + 2) * x * x * x - (a + 3) * x * x + 1;
            if (x < 2)
                return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
            return 0.0;
        };
        w[0] = k(1 + t);
        w[1] = k(t);
        w[2] = k(1 - t);
        w[3] = k(2 - t);
    }

    void BoxBlur(const std::vector<double>& in, std::vector<double>& out, bool horizontal) const
    {
        const int r = 2;
        for (int y = 0; y < int(h_); ++y)
            for (int x = 0; x < int(w_); ++x) {
                double s = 0;
                for (int k = -r; k <= r; ++k) {
                    const int xx = horizontal ? std::clamp(x + k, 0, int(w_) - 1) : x;
                    const int yy = horizontal ? y : std::clamp(y + k, 0, int(h_) - 1);
                    s += in[std::size_t(yy) * w_ + std::size_t(xx)];
                }
                out[std::size_t(y) * w_ + std::size_t(x)] = s / (2 * r + 1);
            }
    }

    std::uint32_t w_, h_, margin_;
    std::vector<double> data_;
};

// The frame that shows the texture moved by t (key-frame position p appears
// at t(p)), with Gaussian noise of that deviation, alpha 255.
inline img::ImageBuffer<img::Bgra> RenderFrame(const Texture& texture, const types::affine& t, std::uint32_t width,
                                               std::uint32_t height, double noise, std::uint32_t seed)
{
    img::ImageBuffer<img::Bgra> frame(width, height, 4);
    const types::affine inv = t.inverse();
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, noise > 0 ? noise : 1.0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            double sx, sy;
            inv.apply(double(x), double(y), sx, sy);
            std::uint8_t c[3];
            for (int ch = 0; ch < 3; ++ch) {
                double v = texture.Sample(sx, sy, ch) + (noise > 0 ? n(rng) : 0.0);
                c[ch] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
            frame.At(x, y) = img::Bgra{c[0], c[1], c[2], 255};
        }
    return frame;
}

// Mean distance, over the frames and the four corners of the rectangle
// [x0, x1] x [y0, y1], between where two transformations put each corner.
inline double CornerError(const types::affine& a, const types::affine& b, double x0, double y0, double x1, double y1)
{
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        double ax, ay, bx, by;
        a.apply(xs[i], ys[i], ax, ay);
        b.apply(xs[i], ys[i], bx, by);
        sum += std::hypot(ax - bx, ay - by);
    }
    return sum / 4;
}

} // namespace synth

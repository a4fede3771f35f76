// The optic-flow refiner on synthetic pairs: a smooth analytic texture
// rendered (2 x 2 supersampled) into a reference frame and, through a known
// transformation, into a target frame; the refiner starts off the truth and
// must find it over the masked region.

#include "segm/optic_flow.h"

#include "mswin/exception.h"
#include "mswin/timing.h"
#include "segm/flow_solver.h"
#include "segm/log.h"
#include "segm/point_fit.h"
#include "segm/thread_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

namespace {

using segm::Frame;
using types::affine;

constexpr std::uint32_t kSize = 128;
constexpr double kCentre = 64.0;

// Plane waves of periods 10 to 40 pixels, different in every channel.
void texture(double x, double y, float out[3])
{
    static const double waves[][4] = {
        // kx, ky, phase, amplitude
        {0.31, 0.17, 0.3, 40}, {-0.22, 0.41, 1.7, 36}, {0.12, -0.35, 2.9, 32},
        {0.45, 0.28, 4.1, 24}, {-0.38, -0.19, 5.3, 28}, {0.19, 0.52, 0.9, 20},
    };
    for (int c = 0; c < 3; ++c) {
        double v = 128;
        for (int i = 0; i < 6; ++i) {
            const auto& w = waves[(i + 2 * c) % 6];
            const double kx = c == 1 ? w[1] : w[0], ky = c == 1 ? w[0] : w[1];
            v += w[3] * 0.5 * std::sin(kx * x + ky * y + w[2] + 1.3 * c);
        }
        out[c] = float(v);
    }
}

using Texture = void (*)(double, double, float[3]);

// Pixel (x, y) of the frame shows the texture around inverse(x, y), averaged
// over 2 x 2 subsamples.
Frame render(const affine& inverse, Texture tex = texture, std::uint32_t size = kSize)
{
    Frame f(size, size, 4);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            float acc[3] = {0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                double sx, sy;
                inverse.apply(x + ((s & 1) ? 0.25 : -0.25), y + ((s & 2) ? 0.25 : -0.25), sx, sy);
                float c[3];
                tex(sx, sy, c);
                for (int k = 0; k < 3; ++k)
                    acc[k] += c[k];
            }
            f.rows[y][x] = img::Pixel4f{{acc[0] / 4, acc[1] / 4, acc[2] / 4, 255}};
        }
    return f;
}

void add_noise(Frame& f, double sigma, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0.0, sigma);
    for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x)
            for (int c = 0; c < 3; ++c)
                f.rows[y][x].c[c] += float(n(gen));
}

img::Bitmap rect_mask(std::uint32_t size, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1)
{
    img::Bitmap m(size, size, 4);
    m.Fill(false);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            m.Set(x, y, true);
    return m;
}

img::Bitmap region_mask() { return rect_mask(kSize, 30, 30, 98, 98); }

affine about_centre(const affine& linear)
{
    return affine::translation(kCentre, kCentre) * linear * affine::translation(-kCentre, -kCentre);
}

affine rotation(double degrees)
{
    const double t = degrees * std::numbers::pi / 180;
    return about_centre(affine(0, 0, std::cos(t), -std::sin(t), std::sin(t), std::cos(t)));
}

affine truth_for(segm::TransformClass model)
{
    switch (model) {
    case segm::Translation: return affine::translation(3.2, -2.1);
    case segm::Rigid: return affine::translation(2.5, 1.5) * rotation(3);
    case segm::RigidScale: return affine::translation(-1.8, 2.2) * rotation(-2) * about_centre(affine(0, 0, 1.03, 0, 0, 1.03));
    case segm::Affine: return affine::translation(1.1, -2.4) * about_centre(affine(0, 0, 1.02, 0.03, -0.025, 0.985));
    }
    return affine();
}

// Off by (1.3, -0.7) pixels and, where the model can undo it, 1 degree.
affine start_for(segm::TransformClass model)
{
    const affine off = model == segm::Translation ? affine::translation(1.3, -0.7)
                                                   : affine::translation(1.3, -0.7) * rotation(1);
    return off * truth_for(model);
}

// Mean distance between the two transformations' images of the masked pixels.
double mean_error(const affine& a, const affine& b, const img::Bitmap& mask)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < mask.height; ++y)
        for (std::uint32_t x = 0; x < mask.width; ++x)
            if (mask.Get(x, y)) {
                double ax, ay, bx, by;
                a.apply(x, y, ax, ay);
                b.apply(x, y, bx, by);
                sum += std::hypot(ax - bx, ay - by);
                ++n;
            }
    return sum / double(n);
}

// How far the linear part is from a rotation.
double orthonormality_error(const affine& t)
{
    return std::max({std::fabs(t.xx * t.xx + t.yx * t.yx - 1), std::fabs(t.xy * t.xy + t.yy * t.yy - 1),
                     std::fabs(t.xx * t.xy + t.yx * t.yy), std::fabs(t.xx - t.yy), std::fabs(t.xy + t.yx)});
}

const char* model_name(segm::TransformClass m)
{
    switch (m) {
    case segm::Translation: return "translation";
    case segm::Rigid: return "rigid";
    case segm::RigidScale: return "rigid+scale";
    case segm::Affine: return "affine";
    }
    return "?";
}

struct Pair {
    Frame reference, target;
    img::Bitmap mask;
};

Pair make_pair(segm::TransformClass model, double sigma)
{
    Pair p{render(affine::identity()), render(truth_for(model).inverse()), region_mask()};
    if (sigma > 0) {
        add_noise(p.reference, sigma, 1);
        add_noise(p.target, sigma, 2);
    }
    return p;
}

struct QuietLog {
    std::ostringstream text;
    segm::LogRedirect redirect{text};
};

// --- convergence -------------------------------------------------------------------

struct ConvergenceCase {
    segm::TransformClass model;
    segm::flow_family family;
    bool second; // the point-flow solver after the main one
    double sigma;
    double limit; // mean error over the mask, pixels
};

class Convergence : public ::testing::TestWithParam<ConvergenceCase> {};

TEST_P(Convergence, ReachesTheTruthFromAnOffStart)
{
    const ConvergenceCase& c = GetParam();
    const Pair p = make_pair(c.model, c.sigma);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, c.model, c.second, c.family));
    const affine start = start_for(c.model);
    const affine truth = truth_for(c.model);
    ASSERT_GT(mean_error(start, truth, p.mask), 1.2);
    flow.reset(start, -1);
    flow.refine(p.target, 15);
    const double error = mean_error(flow.record.transform, truth, p.mask);
    RecordProperty("mean_error", std::to_string(error));
    EXPECT_LE(error, c.limit);
    if (c.model == segm::Rigid) {
        EXPECT_LE(orthonormality_error(flow.record.transform), 1e-6);
    }
    if (c.model == segm::Translation) {
        EXPECT_EQ(flow.record.transform.xx, 1.0);
        EXPECT_EQ(flow.record.transform.xy, 0.0);
    }
}

std::vector<ConvergenceCase> convergence_cases()
{
    std::vector<ConvergenceCase> out;
    for (segm::TransformClass m : {segm::Translation, segm::Rigid, segm::RigidScale, segm::Affine}) {
        out.push_back({m, segm::flow_family::normal, false, 0, 0.05});
        out.push_back({m, segm::flow_family::point, false, 0, 0.05});
        out.push_back({m, segm::flow_family::normal, true, 0, 0.05});
        out.push_back({m, segm::flow_family::normal, false, 2, 0.2});
        out.push_back({m, segm::flow_family::point, false, 2, 0.2});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, Convergence, ::testing::ValuesIn(convergence_cases()));

// --- occlusion -----------------------------------------------------------------------

struct OcclusionCase {
    segm::TransformClass model;
    segm::flow_family family;
};

class Occlusion : public ::testing::TestWithParam<OcclusionCase> {};

// A foreign patch over a tenth of the region in the target.
TEST_P(Occlusion, RobustPassIgnoresAForeignPatch)
{
    const OcclusionCase& c = GetParam();
    Pair p = make_pair(c.model, 0);
    // Another copy of the scene moving 7 pixels differently: consistent
    // enough to pull a least-squares solve along with it.
    const Frame patch = render(affine::translation(-6, 4));
    const std::uint32_t x0 = 36, y0 = 34, side = 22; // 484 of the region's 4624 pixels
    for (std::uint32_t y = y0; y < y0 + side; ++y)
        for (std::uint32_t x = x0; x < x0 + side; ++x)
            p.target.rows[y][x] = patch.rows[y][x];
    const affine truth = truth_for(c.model);
    double errors[2];
    for (int plain = 0; plain < 2; ++plain) {
        QuietLog log;
        segm::optic_flow flow;
        ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, c.model, false, c.family));
        if (plain)
            flow.main_solver()->set_portion(std::numeric_limits<float>::max()); // nobody is an outlier
        flow.reset(start_for(c.model), -1);
        flow.refine(p.target, 15);
        errors[plain] = mean_error(flow.record.transform, truth, p.mask);
    }
    RecordProperty("robust_error", std::to_string(errors[0]));
    RecordProperty("plain_error", std::to_string(errors[1]));
    EXPECT_LE(errors[0], 0.3);
    EXPECT_GT(errors[1], std::max(0.1, 3 * errors[0])) << "robust " << errors[0];
}

std::vector<OcclusionCase> occlusion_cases()
{
    std::vector<OcclusionCase> out;
    for (segm::TransformClass m : {segm::Translation, segm::Rigid, segm::RigidScale, segm::Affine})
        for (segm::flow_family f : {segm::flow_family::normal, segm::flow_family::point})
            out.push_back({m, f});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, Occlusion, ::testing::ValuesIn(occlusion_cases()));

} // namespace

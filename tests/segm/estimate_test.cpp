#include "helpers.h"
#include "mswin/exception.h"
#include "segm/coherent_motion.h"
#include "segm/estimate.h"
#include "segm/log.h"
#include "segm/motion_approx.h"
#include "segm/motion_fit.h"
#include "segm/point_fit.h"
#include "segm/profiles.h"
#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

using namespace segm;
using segm::test::corner_error;

namespace {

constexpr std::uint32_t kSize = 160;
constexpr double kMaskLo = 20, kMaskHi = 140;

// A transformation about the mask centre: linear part m, then a shift.
types::affine about_centre(double a, double b, double c, double d, double tx, double ty)
{
    const double cx = (kMaskLo + kMaskHi - 1) / 2;
    const types::affine lin(0, 0, a, b, c, d);
    return types::affine::translation(cx + tx, cx + ty) * lin * types::affine::translation(-cx, -cx);
}

types::affine rotation(double degrees, double scale, double tx, double ty)
{
    const double t = degrees * std::numbers::pi / 180;
    return about_centre(scale * std::cos(t), -scale * std::sin(t), scale * std::sin(t), scale * std::cos(t), tx, ty);
}

struct Case {
    TransformClass model;
    types::affine truth;
};

const Case kCases[] = {
    {Translation, types::affine::translation(3.2, -2.1)},
    {Rigid, rotation(2.0, 1.0, 2.0, 1.0)},
    {RigidScale, rotation(1.5, 1.03, -1.5, 2.0)},
    {Affine, about_centre(1.02, 0.03, -0.02, 0.98, 1.3, -2.4)},
};

const Frame& reference_frame()
{
    static const Frame f = segm::test::render(kSize, kSize, segm::test::wave_texture, types::affine::identity());
    return f;
}

// Rendered once per case: each case is estimated with several methods.
const Frame& target_frame(const Case& c)
{
    static std::map<const Case*, Frame> frames;
    auto it = frames.find(&c);
    if (it == frames.end())
        it = frames.emplace(&c, segm::test::render(kSize, kSize, segm::test::wave_texture, c.truth.inverse())).first;
    return it->second;
}

Estimate run(const Case& c, int method, int cost_class, ThreadPool* pool, std::string* log_text = nullptr)
{
    Frame ref = reference_frame();
    Frame tgt = target_frame(c);
    const img::Bitmap mask = segm::test::rect_mask(kSize, kSize, std::uint32_t(kMaskLo), std::uint32_t(kMaskLo),
                                                   std::uint32_t(kMaskHi), std::uint32_t(kMaskHi));
    TrackingParams p;
    p.MotionModel = c.model;
    p.ProfileMethod = method;
    p.ProfileCostClass = cost_class;
    std::ostringstream log;
    LogRedirect redirect(log);
    const Estimate e = estimate_motion(ref, tgt, mask, p, types::affine::identity(), 8, pool);
    if (log_text)
        *log_text = log.str();
    return e;
}

// The accuracy sweeps run on one thread: the thread-checking build has
// nothing to look for in them and would take minutes.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WITHOUT_THREADS() GTEST_SKIP() << "single-threaded; covered by the other builds"
#else
#define SKIP_WITHOUT_THREADS() (void)0
#endif

} // namespace

TEST(Estimate, EveryModelAndMethodWithinHalfAPixel)
{
    SKIP_WITHOUT_THREADS();
    for (const Case& c : kCases)
        for (int method = 0; method < 4; ++method) {
            const Estimate e = run(c, method, 0, nullptr);
            ASSERT_TRUE(e.ok);
            EXPECT_EQ(e.segments, 256u); // 15 whole squares and two half squares a side
            const double err = corner_error(e.transform, c.truth, kMaskLo, kMaskLo, kMaskHi - 1, kMaskHi - 1);
            std::ostringstream t;
            t << e.transform;
            EXPECT_LE(err, 0.5) << "model " << int(c.model) << " method " << method << ": " << t.str();
        }
}

TEST(Estimate, EveryCostClassWithinHalfAPixel)
{
    SKIP_WITHOUT_THREADS();
    for (int cls = 1; cls < 3; ++cls) {
        const Case& c = kCases[3];
        const Estimate e = run(c, 1, cls, nullptr);
        ASSERT_TRUE(e.ok);
        EXPECT_LE(corner_error(e.transform, c.truth, kMaskLo, kMaskLo, kMaskHi - 1, kMaskHi - 1), 0.5) << cls;
    }
}

TEST(Estimate, ThreadsGiveBitIdenticalResults)
{
    ThreadPool pool(4);
    // The self pattern and a foreign method: between them every build path.
    for (int method : {1, 3}) {
        std::string log1, log4;
        const Estimate a = run(kCases[3], method, 0, nullptr, &log1);
        const Estimate b = run(kCases[3], method, 0, &pool, &log4);
        EXPECT_EQ(a.transform, b.transform) << method;
        EXPECT_EQ(a.quality, b.quality) << method;
        EXPECT_EQ(log1, log4) << method;
        EXPECT_FALSE(log1.empty());
    }
}

TEST(Estimate, PeriodicStripesNeedTheCoherenceTerm)
{
    SKIP_WITHOUT_THREADS();
    // A texture that repeats every 5 pixels in both directions everywhere but
    // in a band on the left: inside the repeating part every alias of the
    // true displacement matches perfectly.
    const int P = 5;
    auto tex = [](double x, double y, float out[3]) {
        if (x < 40) {
            segm::test::wave_texture(x, y, out);
            return;
        }
        const int ix = int(std::floor(x + 0.5)) % 5, iy = int(std::floor(y + 0.5)) % 5;
        std::uint32_t h = std::uint32_t(ix * 7 + iy * 31 + 1) * 2654435761u;
        for (int c = 0; c < 3; ++c) {
            h = h * 1664525u + 1013904223u;
            out[c] = float((h >> 24) & 0xFF);
        }
    };
    const types::affine truth = types::affine::translation(2, 1);
    Frame ref = segm::test::render(kSize, kSize, tex, types::affine::identity(), 1);
    Frame tgt = segm::test::render(kSize, kSize, tex, truth.inverse(), 1);
    const img::Bitmap mask = segm::test::rect_mask(kSize, kSize, 20, 20, 140, 140);
    TrackingParams p;
    p.ProfileMethod = 0;
    std::ostringstream log;
    LogRedirect redirect(log);
    Segmentation s;
    ASSERT_TRUE(prepare_reference(s, mask, ref, p));
    ASSERT_TRUE(set_base_from_transform(s, truth)); // the prediction is right
    build_profiles_entry(s, tgt, profile_params(p, P + 1), false);
    // Each segment on its own: the first best cell of its profile.
    std::size_t wrong = 0;
    for (const SegmentRecord& r : s.segments) {
        double best = -1e300;
        int bx = 0, by = 0;
        for (std::uint32_t v = 0; v < r.profile.rows(); ++v)
            for (std::uint32_t u = 0; u < r.profile.columns(); ++u)
                if (r.profile[v][u] > best) {
                    best = r.profile[v][u];
                    bx = int(u) - r.ox;
                    by = int(v) - r.oy;
                }
        wrong += bx != 0 || by != 0;
    }
    EXPECT_GT(wrong, s.segments.size() / 2);
    std::vector<std::pair<int, int>> own;
    {
        // The per-segment maxima fitted directly are far off.
        for (SegmentRecord& r : s.segments) {
            double best = -1e300;
            for (std::uint32_t v = 0; v < r.profile.rows(); ++v)
                for (std::uint32_t u = 0; u < r.profile.columns(); ++u)
                    if (r.profile[v][u] > best) {
                        best = r.profile[v][u];
                        r.dx = int(u) - r.ox;
                        r.dy = int(v) - r.oy;
                    }
        }
        types::affine lone;
        fit_motion_model(lone, s, 0);
        EXPECT_GT(corner_error(lone, truth, 20, 20, 139, 139), 1.0);
    }
    types::affine result;
    ASSERT_TRUE(functional_maximization(s, result, motion_params(p)));
    EXPECT_LE(corner_error(result, truth, 20, 20, 139, 139), 0.5);
}

TEST(Estimate, BadInputs)
{
    Frame ref = segm::test::flat_frame(20, 20, 0);
    Frame tgt = ref;
    TrackingParams p;
    // Sizes that differ are an error naming both.
    const img::Bitmap small = segm::test::rect_mask(10, 10, 0, 0, 10, 10);
    try {
        estimate_motion(ref, tgt, small, p, types::affine::identity(), 3);
        FAIL() << "no error";
    } catch (const xtd::exception& e) {
        EXPECT_STREQ(e.what(), "The mask (10 x 10) and the reference frame (20 x 20) differ in size.");
    }
    // Too few segments: no estimate.
    std::ostringstream log;
    LogRedirect redirect(log);
    const img::Bitmap tiny = segm::test::rect_mask(20, 20, 0, 0, 8, 8);
    EXPECT_FALSE(estimate_motion(ref, tgt, tiny, p, types::affine::identity(), 3).ok);
    // A prediction that is not a number is a failed estimate.
    const img::Bitmap full = segm::test::rect_mask(20, 20, 0, 0, 20, 20);
    Segmentation s;
    p.ImageBlockSize = 4;
    ASSERT_TRUE(prepare_reference(s, full, ref, p));
    const types::affine nan = types::affine::translation(std::nan(""), 0);
    EXPECT_FALSE(estimate_to_target(s, tgt, full, p, nan, 3).ok);
}

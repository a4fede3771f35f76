// The optic-flow refiner on synthetic pairs: a smooth analytic texture
// rendered (2 x 2 supersampled) into a reference frame and, through a known
// transformation, into a target frame; the refiner starts off the truth and
// must find it over the masked region.

#include "segm/optic_flow.h"

#include "segm/estimate_motion.h"

#include "mswin/exception.h"
#include "mswin/timing.h"
#include "segm/flow_normal.h"
#include "segm/flow_point.h"
#include "segm/flow_solver.h"
#include "segm/log.h"
#include "segm/point_fit.h"
#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using segm::Frame;
using types::affine;

// kCentre is half of kSize, and region_mask's bounds are picked for this size as well, so the
// three have to change together.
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
    // The six amplitudes sum to 180 and are halved, so a channel stays within 128 +/- 90, that is
    // 38 to 218. Nothing has to be clamped, which would put kinks into the gradients.
    for (int c = 0; c < 3; ++c) {
        double v = 128;
        for (int i = 0; i < 6; ++i) {
            // The index wraps around and so visits the same six waves for each channel, just in
            // another order. What really sets the channels apart is the phase step of 1.3 per
            // channel and the swapped wave vector below.
            const auto& w = waves[(i + 2 * c) % 6];
            // Channel 1 takes the wave vectors with kx and ky exchanged, so its gradients point in
            // other directions than those of channels 0 and 2.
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
    // The caller passes the map from frame pixels back to texture coordinates, hence the name
    // inverse. To show the scene moved by t, pass t.inverse().
    Frame f(size, size, 4);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            float acc[3] = {0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                double sx, sy;
                // Bit 0 of s picks the side in x and bit 1 the side in y, so the four samples sit
                // at +/-0.25 around (x, y). Pixel centres are thus at whole coordinates here,
                // whereas sample_bilinear puts them at a half.
                inverse.apply(x + ((s & 1) ? 0.25 : -0.25), y + ((s & 2) ? 0.25 : -0.25), sx, sy);
                float c[3];
                tex(sx, sy, c);
                for (int k = 0; k < 3; ++k)
                    acc[k] += c[k];
            }
            // The fourth channel is a constant 255, so it adds no gradient and no difference
            // between two rendered frames.
            f.rows[y][x] = img::Pixel4f{{acc[0] / 4, acc[1] / 4, acc[2] / 4, 255}};
        }
    return f;
}

// The noise goes into the three colour channels and is not clamped, so values become fractional
// and may leave 0 to 255. The draws run in row, column and channel order from a fixed seed, which
// makes a run repeatable; changing the loop order changes the frame.
void add_noise(Frame& f, double sigma, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0.0, sigma);
    for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x)
            for (int c = 0; c < 3; ++c)
                f.rows[y][x].c[c] += float(n(gen));
}

// The rectangle is half open: x1 and y1 are not part of it. Equal bounds therefore give an empty
// mask, which the tests use as rect_mask(size, 0, 0, 0, 0).
img::Bitmap rect_mask(std::uint32_t size, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1)
{
    img::Bitmap m(size, size, 4);
    m.Fill(false);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            m.Set(x, y, true);
    return m;
}

// A square of 68 x 68 = 4624 pixels with 30 pixels left free on each side, so the shifts of a few
// pixels in truth_for and start_for keep it inside the target.
img::Bitmap region_mask() { return rect_mask(kSize, 30, 30, 98, 98); }

// Moves the centre to the origin, applies the linear part there and moves back. Without this a
// rotation would turn about the frame's corner and also carry the masked region a long way: 3
// degrees at 90 pixels from the corner is nearly 5 pixels.
affine about_centre(const affine& linear)
{
    return affine::translation(kCentre, kCentre) * linear * affine::translation(-kCentre, -kCentre);
}

// The first two arguments of the affine constructor are the shift, zero here. About the centre, 1
// degree moves a corner of the region, 48 pixels away, by roughly 0.84 pixels.
affine rotation(double degrees)
{
    const double t = degrees * std::numbers::pi / 180;
    return about_centre(affine(0, 0, std::cos(t), -std::sin(t), std::sin(t), std::cos(t)));
}

// Each truth lies within what its model can express, so a correct refiner can bring the error
// close to zero. The enlargement by 1.03, for instance, moves the region's edge, 34 pixels from
// the centre, by about 1 pixel.
affine truth_for(segm::TransformClass model)
{
    switch (model) {
    case segm::Translation: return affine::translation(3.2, -2.1);
    case segm::Rigid: return affine::translation(2.5, 1.5) * rotation(3);
    case segm::RigidScale:
        return affine::translation(-1.8, 2.2) * rotation(-2) * about_centre(affine(0, 0, 1.03, 0, 0, 1.03));
    case segm::Affine: return affine::translation(1.1, -2.4) * about_centre(affine(0, 0, 1.02, 0.03, -0.025, 0.985));
    }
    // Reached for a value that has no case above; the result is then a default-constructed
    // transformation.
    return affine();
}

// Off by (1.3, -0.7) pixels and, where the model can undo it, 1 degree.
affine start_for(segm::TransformClass model)
{
    // A translation solver could not take back a rotation, and the leftover would count as error,
    // so that model starts with a pure shift of hypot(1.3, 0.7) = 1.48 pixels.
    const affine off = model == segm::Translation ? affine::translation(1.3, -0.7)
                                                   : affine::translation(1.3, -0.7) * rotation(1);
    return off * truth_for(model);
}

// Mean distance between the two transformations' images of the masked pixels.
double mean_error(const affine& a, const affine& b, const img::Bitmap& mask)
{
    // The distance is taken between the two images of a pixel, not between coefficients, so shift,
    // rotation and scale errors all come out in pixels. The mask must not be empty: 0 / 0 gives
    // NaN, and a comparison with NaN fails the expectation.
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
    // The first three terms ask for columns of unit length at right angles. A reflection such as
    // diag(1, -1) passes those, and the last two catch it: there xx - yy is 2. The result is the
    // largest of the five deviations.
    return std::max({std::fabs(t.xx * t.xx + t.yx * t.yx - 1), std::fabs(t.xy * t.xy + t.yy * t.yy - 1),
                     std::fabs(t.xx * t.xy + t.yx * t.yy), std::fabs(t.xx - t.yy), std::fabs(t.xy + t.yx)});
}

// The names serve failure messages and test names. The '+' in "rigid+scale" is not allowed in a
// gtest name, so the name generators below replace it.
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

// The mask belongs to the reference frame; the transformations looked for lead from reference
// pixels to target pixels.
struct Pair {
    Frame reference, target;
    img::Bitmap mask;
};

Pair make_pair(segm::TransformClass model, double sigma)
{
    // render wants the way back to the texture, so the target gets the inverse of the truth: what
    // the reference shows at p appears in the target at truth(p).
    Pair p{render(affine::identity()), render(truth_for(model).inverse()), region_mask()};
    // A normal distribution needs a positive deviation, so zero means no noise rather than noise
    // of width zero. The frames get different seeds, since an identical pattern in both would be a
    // fixed texture that speaks for no motion.
    if (sigma > 0) {
        add_noise(p.reference, sigma, 1);
        add_noise(p.target, sigma, 2);
    }
    return p;
}

// The order of the members matters: redirect takes a reference to text, so text has to be
// constructed before it and, as members are destroyed in reverse, outlive it. The object must stay
// in scope while the log is wanted.
struct QuietLog {
    std::ostringstream text;
    segm::LogRedirect redirect{text};
};

// --- convergence -------------------------------------------------------------------

struct ConvergenceCase {
    // One line of the convergence table: the model decides truth, start and solver together.
    segm::TransformClass model;
    segm::flow_family family;
    bool second; // the point-flow solver after the main one
    // Standard deviation of the noise added to both frames, in pixel value units; 0 for clean
    // frames.
    double sigma;
    double limit; // mean error over the mask, pixels
};

class Convergence : public ::testing::TestWithParam<ConvergenceCase> {};

// One full run per case: prepare on the reference, set a start off the truth, refine against the
// target and compare the record with the known answer.
TEST_P(Convergence, ReachesTheTruthFromAnOffStart)
{
    const ConvergenceCase& c = GetParam();
    const Pair p = make_pair(c.model, c.sigma);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, c.model, c.second, c.family));
    const affine start = start_for(c.model);
    const affine truth = truth_for(c.model);
    // Guards the test itself: the start must be well outside the widest limit used, 0.2 pixels, or
    // a refiner that does nothing could pass. The plain translation start gives 1.48.
    ASSERT_GT(mean_error(start, truth, p.mask), 1.2);
    // A discrepancy of -1 says that it has not been measured for this start, so the refiner
    // evaluates it before its first step.
    flow.reset(start, -1);
    flow.refine(p.target, 15);
    const double error = mean_error(flow.record.transform, truth, p.mask);
    RecordProperty("mean_error", std::to_string(error));
    EXPECT_LE(error, c.limit);
    // A rigid result has to be a rotation to within rounding, however many steps were multiplied
    // together; a small stretch would hardly show in the mean error.
    if (c.model == segm::Rigid) {
        EXPECT_LE(orthonormality_error(flow.record.transform), 1e-6);
    }
    // Compared exactly, not within a tolerance: a translation step has no business touching the
    // linear part, so not even a rounding error may appear there.
    if (c.model == segm::Translation) {
        EXPECT_EQ(flow.record.transform.xx, 1.0);
        EXPECT_EQ(flow.record.transform.xy, 0.0);
    }
}

// Five variants for each of the four models, 20 cases in all: both families clean, the normal
// family followed by the point solver, and both families noisy. Noise of deviation 2 widens the
// limit from 0.05 to 0.2 pixels.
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

INSTANTIATE_TEST_SUITE_P(Models, Convergence, ::testing::ValuesIn(convergence_cases()),
                         [](const ::testing::TestParamInfo<ConvergenceCase>& i) {
                             // gtest needs names that are unique and made of letters, digits and
                             // underscores. Family, second solver and noise together tell the five
                             // variants of a model apart, as in "rigid_scale_normal_then_point".
                             std::string n = model_name(i.param.model);
                             n += i.param.family == segm::flow_family::normal ? "_normal" : "_point";
                             if (i.param.second)
                                 n += "_then_point";
                             if (i.param.sigma > 0)
                                 n += "_noisy";
                             for (char& ch : n)
                                 if (ch == '+')
                                     ch = '_';
                             return n;
                         });

// --- occlusion -----------------------------------------------------------------------

struct OcclusionCase {
    // Model and solver family under test; noise and the second solver are left out so that the
    // patch is the sole disturbance.
    segm::TransformClass model;
    segm::flow_family family;
};

class Occlusion : public ::testing::TestWithParam<OcclusionCase> {};

// A foreign patch over a tenth of the region in the target.
TEST_P(Occlusion, RobustPassIgnoresAForeignPatch)
{
    const OcclusionCase& c = GetParam();
    // Not const, unlike in most tests here, because the patch is written into the target. The
    // frames are free of noise, so the error left over comes from the patch.
    Pair p = make_pair(c.model, 0);
    // Another copy of the scene moving 7 pixels differently: consistent
    // enough to pull a least-squares solve along with it.
    const Frame patch = render(affine::translation(-6, 4));
    // The square covers x 36 to 57 and y 34 to 55, wholly inside the region but off its centre.
    // That way it pulls at rotation and scale too, not just at the shift.
    const std::uint32_t x0 = 36, y0 = 34, side = 22; // 484 of the region's 4624 pixels
    for (std::uint32_t y = y0; y < y0 + side; ++y)
        for (std::uint32_t x = x0; x < x0 + side; ++x)
            p.target.rows[y][x] = patch.rows[y][x];
    const affine truth = truth_for(c.model);
    double errors[2];
    // Run 0 keeps the solver's own treatment of outliers, run 1 turns it off. Each builds a fresh
    // optic_flow, because a second preparation on the same one would take the portion coefficient
    // over.
    for (int plain = 0; plain < 2; ++plain) {
        QuietLog log;
        segm::optic_flow flow;
        ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, c.model, false, c.family));
        // The solver exists only after prepare has succeeded, so the coefficient has to be set
        // between prepare and refine.
        if (plain)
            flow.main_solver()->set_portion(std::numeric_limits<float>::max()); // nobody is an outlier
        flow.reset(start_for(c.model), -1);
        flow.refine(p.target, 15);
        errors[plain] = mean_error(flow.record.transform, truth, p.mask);
    }
    RecordProperty("robust_error", std::to_string(errors[0]));
    RecordProperty("plain_error", std::to_string(errors[1]));
    EXPECT_LE(errors[0], 0.3);
    // Shows that the patch does harm when nothing is rejected; without this the robust bound could
    // pass on a patch too weak to matter. With a robust error of 0.02 the plain one must exceed
    // 0.1, with 0.05 it must exceed 0.15.
    EXPECT_GT(errors[1], std::max(0.1, 3 * errors[0])) << "robust " << errors[0];
}

// The full product of four models and two families, 8 cases.
std::vector<OcclusionCase> occlusion_cases()
{
    std::vector<OcclusionCase> out;
    for (segm::TransformClass m : {segm::Translation, segm::Rigid, segm::RigidScale, segm::Affine})
        for (segm::flow_family f : {segm::flow_family::normal, segm::flow_family::point})
            out.push_back({m, f});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, Occlusion, ::testing::ValuesIn(occlusion_cases()),
                         [](const ::testing::TestParamInfo<OcclusionCase>& i) {
                             // Model and family are enough to make these names unique.
                             std::string n = model_name(i.param.model);
                             n += i.param.family == segm::flow_family::normal ? "_normal" : "_point";
                             for (char& ch : n)
                                 if (ch == '+')
                                     ch = '_';
                             return n;
                         });

// --- threads ---------------------------------------------------------------------------

TEST(OpticFlowThreads, PoolGivesTheSameBitsAndLog)
{
    // Noise makes the terms of the sums irregular, so adding them in another order would most
    // likely show in the last bits.
    const Pair p = make_pair(segm::Affine, 2);
    struct Run {
        std::string log;
        affine t;
        double d;
    } runs[2];
    pool::ThreadPool pool(4);
    // Run 0 has no pool and sets the standard for run 1. The pool is created outside the loop and
    // so outlives the optic_flow that uses it.
    for (int threaded = 0; threaded < 2; ++threaded) {
        QuietLog log;
        segm::optic_flow flow;
        // Set before prepare, so that the preparation as well as the later passes can use the
        // pool.
        if (threaded)
            flow.use_pool(&pool);
        ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Affine, true));
        // With too few samples the threaded run would have nothing to divide and the comparison
        // would prove nothing.
        ASSERT_GT(flow.sample_count(), 2 * segm::kFlowBlock); // several blocks to share out
        flow.reset(start_for(segm::Affine), -1);
        flow.refine(p.target, 15);
        runs[threaded] = {log.text.str(), flow.record.transform, flow.record.discrepancy};
    }
    EXPECT_EQ(runs[0].log, runs[1].log);
    // Comparing bytes is stricter than ==, which would let 0.0 pass for -0.0. The requirement is
    // the same bits, not a close result.
    EXPECT_EQ(std::memcmp(&runs[0].t, &runs[1].t, sizeof(affine)), 0);
    EXPECT_EQ(std::memcmp(&runs[0].d, &runs[1].d, sizeof(double)), 0);
}

// The preparation sets the entries on the pool while it sums the matrix in
// sample order: the matrix and the entries are those of a preparation on
// one thread with the general sums, on 2 and 4 threads, for every normal
// solver.
TEST(OpticFlowThreads, PreparationGivesTheSameMatrix)
{
    // The target is not used here; the preparation works from the reference and the mask alone.
    const Pair p = make_pair(segm::Affine, 2);
    pool::ThreadPool two(2), four(4);
    pool::ThreadPool* pools[] = {nullptr, &two, &four};
    for (segm::TransformClass m : {segm::Translation, segm::Rigid, segm::Affine}) {
        // Prepares once with the given pool and kind of pass and returns everything the
        // preparation computed as one string of bytes, so that a single comparison covers entries,
        // samples and sums.
        const auto matrix = [&](pool::ThreadPool* pool, bool general) {
            // The switch is not tied to the optic_flow object, so it is put back right after
            // prepare; otherwise the next call, or another test, would run with the general pass.
            segm::use_general_flow_pass(general);
            QuietLog log;
            segm::optic_flow flow;
            flow.use_pool(pool);
            // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and
            // cannot stand in a lambda that returns one.
            EXPECT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, m, false));
            segm::use_general_flow_pass(false);
            std::vector<unsigned char> bits;
            const auto add = [&](const void* v, std::size_t size) {
                bits.insert(bits.end(), static_cast<const unsigned char*>(v), static_cast<const unsigned char*>(v) + size);
            };
            // The entries are reached through the common base of the gradient solvers. This relies
            // on prepare's default family being the normal one; a point solver would give a null
            // pointer here.
            const auto* solver = dynamic_cast<const segm::gradient_solver*>(flow.main_solver());
            add(solver->entries().data(), solver->entries().size() * sizeof(segm::gradient_entry));
            for (const segm::flow_sample& s : flow.samples())
                add(&s, sizeof s);
            // The sums live in the concrete classes. A cast that does not fit gives null and is
            // skipped, so these three blocks cover the different solvers behind the models in the
            // loop.
            if (const auto* a = dynamic_cast<const segm::affine_solver*>(solver))
                add(&a->sums, sizeof a->sums);
            if (const auto* t = dynamic_cast<const segm::translation_solver*>(solver)) {
                add(t->T, sizeof t->T);
                add(t->m, sizeof t->m);
            }
            if (const auto* r = dynamic_cast<const segm::similarity_normal_solver*>(solver))
                add(&r->sums, sizeof r->sums);
            return bits;
        };
        // The reference result comes from the general sums without a pool. The list of pools
        // starts with nullptr, so the specialised sums are also checked on one thread before
        // threads come into play.
        const std::vector<unsigned char> want = matrix(nullptr, true);
        for (pool::ThreadPool* pool : pools)
            EXPECT_EQ(matrix(pool, false), want) << model_name(m);
    }
}

// --- preparation ------------------------------------------------------------------------

TEST(OpticFlowPrepare, SelectsPixelsInsideTheMarginsOnly)
{
    // Every pixel masked: the outermost rows and columns never count, and
    // under a shift by (dx, dy) a pixel counts when 5 <= x + dx < W - 6.
    const std::uint32_t size = 40;
    // Small enough for the limits to be counted by hand, yet wide enough that both margins leave
    // samples over.
    const Frame f = render(affine::identity(), texture, size);
    const img::Bitmap all = rect_mask(size, 0, 0, size, size);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), f, all, segm::Translation, false));
    // x from 5 to 33 (X = W - 6 = 34 is not selected): 29 columns and rows.
    EXPECT_EQ(flow.sample_count(), 29u * 29u);
    // The count alone could be right with a shifted window, so the range of x is checked as well.
    for (const segm::flow_sample& s : flow.samples()) {
        EXPECT_GE(s.x, 5u);
        EXPECT_LT(s.x, size - 6);
    }
    // Shifted by -4.5: x - 4.5 >= 5 from x = 10, but x <= W - 2 = 38 limits
    // at the other end: X < 34 gives x <= 38.
    ASSERT_TRUE(flow.prepare(affine::translation(-4.5, 0), f, all, segm::Translation, false));
    // For x = 10 the shifted place is 5.5 and for x = 38 it is 33.5, both within 5 <= X < 34; x =
    // 39 would give 34.5. That is 29 columns again, and the rows are not shifted.
    EXPECT_EQ(flow.sample_count(), 29u * 29u);
    // Samples come in row order with x rising within a row, so the first one has the smallest x
    // and the last one the largest.
    EXPECT_EQ(flow.samples().front().x, 10u);
    EXPECT_EQ(flow.samples().back().x, 38u);
    // The pixel value and the gradient energy of a sample.
    const segm::flow_sample& s = flow.samples()[0];
    // The value is the pixel at the sample's own position, although the preparation had a shift of
    // -4.5: the shift decides which pixels count, not where they are read.
    EXPECT_EQ(std::memcmp(s.value, f.rows[s.y][s.x].c, sizeof s.value), 0);
    // The energy is the sum of the squared central differences over four channels, the constant
    // fourth adding 0. It is computed in float, in the order written here, since the result is
    // compared exactly.
    float energy = 0;
    for (int c = 0; c < 4; ++c) {
        // A central difference reads the neighbour on either side, which is why pixels on the
        // outermost rows and columns cannot be samples.
        const float gx = (f.rows[s.y][s.x + 1].c[c] - f.rows[s.y][s.x - 1].c[c]) * 0.5f;
        const float gy = (f.rows[s.y + 1][s.x].c[c] - f.rows[s.y - 1][s.x].c[c]) * 0.5f;
        energy += gx * gx + gy * gy;
    }
    EXPECT_EQ(s.energy, energy);
}

TEST(OpticFlowPrepare, SmallOrEmptyLeavesNothingOfTheLastReference)
{
    const Pair p = make_pair(segm::Translation, 0);
    QuietLog log;
    segm::optic_flow flow;
    // Prepared with the second solver as well, so that there is something in both places for the
    // failed preparation to clear.
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Translation, true));
    ASSERT_GT(flow.sample_count(), 0u);

    // 11 pixels wide: refused at once, and the old samples and solvers go.
    const Frame small = render(affine::identity(), texture, 11);
    // With a width of 11 the condition 5 <= x < 11 - 6 = 5 has no solution, so no mask could yield
    // a sample.
    EXPECT_FALSE(flow.prepare(affine::identity(), small, rect_mask(11, 0, 0, 11, 11), segm::Translation, true));
    EXPECT_EQ(flow.sample_count(), 0u);
    EXPECT_EQ(flow.main_solver(), nullptr);
    EXPECT_EQ(flow.second_solver(), nullptr);
    // Without samples the object must still be usable: an evaluation returns 0 and does not store
    // it, and refine keeps both the transformation and the -1 given to reset. Callers need not
    // check before calling.
    flow.reset(affine::translation(1, 0), -1);
    EXPECT_EQ(flow.discrepancy(p.target), 0.0);
    flow.refine(p.target, 5);
    EXPECT_EQ(flow.record.transform, affine::translation(1, 0));
    EXPECT_EQ(flow.record.discrepancy, -1);

    // 12 pixels works; an empty mask finds no sample.
    const Frame twelve = render(affine::identity(), texture, 12);
    EXPECT_TRUE(flow.prepare(affine::identity(), twelve, rect_mask(12, 0, 0, 12, 12), segm::Translation, false));
    // The single column and row 5 pass, so one sample is enough for prepare to report success,
    // even though it cannot determine a motion well.
    EXPECT_EQ(flow.sample_count(), 1u); // X = 5 only: 5 < 12 - 6
    // Here the frame is large enough and the mask is what fails: the result is false, not an
    // exception, and the solver of the previous preparation is gone.
    EXPECT_FALSE(flow.prepare(affine::identity(), p.reference, rect_mask(kSize, 0, 0, 0, 0), segm::Rigid, false));
    EXPECT_EQ(flow.main_solver(), nullptr);
}

TEST(OpticFlowPrepare, RejectsBadInputWithAClearError)
{
    const Pair p = make_pair(segm::Translation, 0);
    segm::optic_flow flow;
    // Written out instead of EXPECT_THROW because the text matters too: the message has to give
    // the size of the mask that does not fit the 128 x 128 frame.
    try {
        flow.prepare(affine::identity(), p.reference, rect_mask(64, 0, 0, 64, 64), segm::Translation, false);
        ADD_FAILURE() << "no error";
    } catch (const xtd::exception& e) {
        EXPECT_NE(std::string(e.what()).find("64 x 64"), std::string::npos) << e.what();
    }
    // The cast makes a value for which there is no solver. It is reported by an exception, unlike
    // an empty mask, which makes prepare return false.
    EXPECT_THROW(flow.prepare(affine::identity(), p.reference, p.mask, segm::TransformClass(1), false),
                 xtd::exception);
}

TEST(OpticFlowPrepare, CarriesThePortionCoefficientOver)
{
    const Pair p = make_pair(segm::Translation, 0);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Translation, false));
    // A first preparation has no earlier solver to take a coefficient from, so the line must be
    // missing.
    EXPECT_EQ(log.text.str().find("initial portion coefficient"), std::string::npos);
    flow.main_solver()->set_portion(4.0f);
    // prepare reads the coefficient from the old main solver before replacing it and hands it to
    // both new solvers, so that a value adapted on one reference serves the next one.
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Translation, true));
    EXPECT_NE(log.text.str().find("initial portion coefficient: 4\n"), std::string::npos);
    EXPECT_EQ(flow.main_solver()->portion(), 4.0f);
    EXPECT_EQ(flow.second_solver()->portion(), 4.0f);

    // A failed preparation still reports what it took over, but leaves no
    // solver to pass it on: the next one starts at 1 and logs nothing.
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small);
        // The main solver is there in both rounds, because the preparation before the loop and the
        // one at the end of each round succeed.
        flow.main_solver()->set_portion(8.0f);
        log.text.str("");
        const Frame tiny = render(affine::identity(), texture, 11);
        if (small)
            EXPECT_FALSE(flow.prepare(affine::identity(), tiny, rect_mask(11, 0, 0, 11, 11), segm::Translation, true));
        else
            EXPECT_FALSE(flow.prepare(affine::identity(), p.reference, rect_mask(kSize, 0, 0, 0, 0), segm::Translation,
                                      true));
        // The two failures happen at different points. A frame that is too small is refused before
        // the coefficient is looked at, so nothing is logged; an empty mask is noticed after the
        // line has been written.
        EXPECT_EQ(log.text.str(), small ? "" : "initial portion coefficient: 8\n");
        log.text.str("");
        ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Translation, true));
        EXPECT_EQ(log.text.str().find("initial portion coefficient"), std::string::npos) << log.text.str();
        EXPECT_EQ(flow.main_solver()->portion(), 1.0f);
        EXPECT_EQ(flow.second_solver()->portion(), 1.0f);
    }
}

// --- evaluation ----------------------------------------------------------------------------

TEST(OpticFlowDiscrepancy, OutsideSamplesStayInTheSumButNotTheDivisor)
{
    const Pair p = make_pair(segm::Translation, 0);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Translation, false));
    // Far enough to the right that a part of the region leaves the target.
    const affine t = affine::translation(50, 0);
    // Masked columns 30 to 97 land on 80 to 147 in a target 128 wide. A read counts as inside
    // while x + 50 < 127, that is up to x = 76, which leaves 47 of the 68 columns inside and 21
    // outside.
    flow.reset(t, -1);
    const double d = flow.discrepancy(p.target);
    double sum = 0;
    std::size_t inside = 0;
    for (const segm::flow_sample& s : flow.samples()) {
        float v[4];
        // The added half turns a whole pixel coordinate into sample_bilinear's convention, where
        // pixel 0 has its centre at 0.5.
        const bool in = segm::sample_bilinear(p.target, float(s.x + 50.5), float(s.y + 0.5), v);
        if (in)
            ++inside;
        else
            std::fill(v, v + 4, 0.0f);
        // For a sample outside, v has been set to zero, so its error is the squared length of its
        // own value.
        float e = 0;
        for (int c = 0; c < 4; ++c)
            e += (v[c] - s.value[c]) * (v[c] - s.value[c]);
        // The gradient energy is a ceiling on what one sample can contribute. An outside sample
        // therefore adds its energy at most, and a flat one, with energy 0, adds nothing wherever
        // it lands.
        sum += s.energy <= e ? s.energy : e;
    }
    // Both conditions are needed for the test to mean something: without samples of each kind the
    // two possible divisors could not be told apart.
    ASSERT_GT(inside, 0u);
    ASSERT_LT(inside, flow.sample_count());
    // The divisor counts three channels per inside sample, the fourth being constant. The
    // comparison allows a few units in the last place, so it does not depend on how the sum is
    // built up.
    EXPECT_DOUBLE_EQ(d, std::sqrt(sum / double(3 * inside)));
    // The evaluation also stores its result in the record, and there the value has to be exactly
    // the one returned.
    EXPECT_EQ(flow.record.discrepancy, d);
}

TEST(OpticFlowDiscrepancy, NothingInsideIsInfiniteAndNeverWins)
{
    const Pair p = make_pair(segm::Translation, 0);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Translation, false));
    // The samples start at coordinate 30, so none of them falls into a target of 4 x 4. The target
    // may differ in size from the reference without being refused.
    const Frame tiny = render(affine::identity(), texture, 4);
    flow.reset(affine::identity(), -1);
    const double d = flow.discrepancy(tiny);
    // With no inside samples the divisor is 0. The result has to be positive infinity and not NaN,
    // so that a comparison for "smaller" still orders it behind a finite discrepancy.
    EXPECT_TRUE(std::isinf(d) && d > 0) << d;
    // Every step stays infinite: the starting record is kept.
    flow.reset(affine::translation(0.25, 0), -1);
    flow.refine(tiny, 15);
    EXPECT_EQ(flow.record.transform, affine::translation(0.25, 0));
    EXPECT_TRUE(std::isinf(flow.record.discrepancy));
    // The amendment is the change made since the start, so it stays the identity when no step is
    // accepted.
    EXPECT_EQ(flow.record.amendment, affine::identity());
}

// --- iteration -----------------------------------------------------------------------------

TEST(OpticFlowIterate, LimitZeroMakesNoStep)
{
    const Pair p = make_pair(segm::Rigid, 0);
    QuietLog log;
    segm::optic_flow flow;
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Rigid, false));
    flow.reset(start_for(segm::Rigid), -1);
    // Even with no steps allowed the start is evaluated, since the report at the end needs its
    // discrepancy. Iteration -1 in that line stands for the start itself.
    flow.iterate(p.target, 0);
    const std::string text = log.text.str();
    EXPECT_EQ(text.find("iteration #"), std::string::npos);
    EXPECT_NE(text.find("best transformation (from iteration -1) with discrepancy "), std::string::npos) << text;
    // The identity is printed as 1 0 0 1 0 0, the four numbers of the linear part first and the
    // shift after them.
    EXPECT_NE(text.find("discrepancy lowering gain: 0 (0%)\noverall amendment:\n1 0 0 1 0 0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(flow.record.transform, start_for(segm::Rigid));
}

TEST(OpticFlowIterate, UnsolvableStepsLeaveTheTransformationAndEndAfterFive)
{
    // A flat region has no gradient: every system is singular.
    Frame flat(kSize, kSize, 4);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x)
            flat.rows[y][x] = img::Pixel4f{{90, 100, 110, 255}};
    for (segm::TransformClass m : {segm::Translation, segm::Rigid, segm::RigidScale, segm::Affine})
        for (segm::flow_family f : {segm::flow_family::normal, segm::flow_family::point}) {
            QuietLog log;
            segm::optic_flow flow;
            ASSERT_TRUE(flow.prepare(affine::identity(), flat, region_mask(), m, false, f));
            // A start other than the identity, so that a transformation left alone can be told
            // from one that was reset.
            const affine start = affine::translation(0.5, -0.25);
            flow.reset(start, -1);
            flow.iterate(flat, 15);
            const std::string text = log.text.str();
            // The steps are counted by their lines in the log. The limit passed is 15, so a count
            // of 5 shows that iterate gave up by itself.
            std::size_t steps = 0;
            for (std::size_t at = text.find("iteration #"); at != std::string::npos;
                 at = text.find("iteration #", at + 1))
                ++steps;
            EXPECT_EQ(steps, 5u) << model_name(m) << "\n" << text;
            EXPECT_NE(text.find("transformation left unchanged"), std::string::npos);
            EXPECT_NE(text.find("(from iteration -1)"), std::string::npos);
            EXPECT_EQ(flow.record.transform, start);
            EXPECT_EQ(flow.record.amendment, affine::identity());
        }
}

TEST(OpticFlowIterate, TrustedStartUsesItsOwnRightHandSide)
{
    // The record's discrepancy is trusted, but the first step must be
    // computed for the record's transformation even when the last
    // evaluation was of another one.
    const Pair p = make_pair(segm::Affine, 0);
    // Both runs make one step from this same start; they differ in what the optic_flow evaluated
    // last.
    const affine s = start_for(segm::Affine);
    affine results[2];
    std::string logs[2];
    for (int other = 0; other < 2; ++other) {
        QuietLog log;
        segm::optic_flow flow;
        ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Affine, false));
        // No outliers in either run, so that the evaluations between do not
        // change what the step sees through the portion coefficient.
        flow.main_solver()->set_portion(std::numeric_limits<float>::max());
        flow.reset(s, -1);
        const double ds = flow.discrepancy(p.target);
        // After this the right-hand side held by the solver belongs to the identity, while the
        // next reset goes back to s with its discrepancy ds. A step taken straight away would use
        // the wrong side of the equations.
        if (other) {
            flow.reset(affine::identity(), -1);
            flow.discrepancy(p.target);
        }
        flow.reset(s, ds);
        // Exactly one step: further ones would converge towards the same result and could hide a
        // wrong first step.
        flow.iterate(p.target, 1);
        results[other] = flow.record.transform;
        logs[other] = log.text.str();
        // A discrepancy given to reset that is not -1 is taken as measured, so there is no initial
        // evaluation to report.
        EXPECT_EQ(logs[other].find("Initial discrepancy is"), std::string::npos);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(logs[1].find("right-hand side rebuilt"), std::string::npos);
}

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// A tracking step measures two transformations and refines both from their
// measured discrepancies. The affine kernel keeps the measuring passes and
// rebuilds the right-hand sides from them: the log and the results are the
// general pass's (which keeps none), and only the refinements' own steps
// read the target. When the target's pixels change in place after the
// measurements, the discrepancy to start from is another one and the pass
// is not taken; with frames of whole numbers too (the table rows).
TEST(OpticFlowIterate, TrustedStartsRebuildFromTheKeptPass)
{
    for (int whole = 0; whole < 2; ++whole)
        for (int changed = 0; changed < 2; ++changed) {
            // A fresh pair for each combination, because the rounding below alters the frames in
            // place.
            Pair p = make_pair(segm::Affine, 2);
            if (whole)
                for (Frame* f : {&p.reference, &p.target})
                    for (std::uint32_t y = 0; y < f->height; ++y)
                        for (std::uint32_t x = 0; x < f->width; ++x)
                            for (float& c : f->rows[y][x].c)
                                c = std::round(c);
            // Near the truth, where the share of outliers keeps the portion
            // coefficient as it is, so that the kept passes are at the
            // refinements' portion.
            const affine starts[2] = {truth_for(segm::Affine) * affine::translation(-0.2, 0.1),
                                      truth_for(segm::Affine) * affine::translation(0.3, 0.2)};
            struct Run {
                std::string log;
                affine t[2];
                double d[2];
                std::size_t evaluations = 0, reads = 0;
            };
            // Plays one whole tracking step with either kind of pass and returns what can be
            // compared. Both calls start from equal data, so differences can only come from the
            // pass.
            const auto run = [&](bool general) {
                segm::use_general_flow_pass(general);
                // A copy of its own for each run: the noise added later must not reach the other
                // run, and it has to change the very frame object that was measured, at the same
                // address.
                Frame target = p.target;
                QuietLog log;
                mswin::timing_tree tree;
                // flow is the one under test. other exists to measure the changed target, so that
                // flow does not get to see the new pixels before it refines.
                segm::optic_flow flow, other;
                EXPECT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::Affine, false));
                EXPECT_TRUE(other.prepare(affine::identity(), p.reference, p.mask, segm::Affine, false));
                Run r;
                // Both starts are measured before either is refined, so flow has to keep more than
                // its latest pass to use the first measurement again.
                for (int i = 0; i < 2; ++i) {
                    flow.reset(starts[i], -1);
                    r.d[i] = flow.discrepancy(target, &tree);
                }
                // The starting discrepancies are now those of the new pixels, while the passes
                // kept in flow are of the old ones. The mismatch is what has to stop flow from
                // using them.
                if (changed) {
                    add_noise(target, 1, 7);
                    for (int i = 0; i < 2; ++i) {
                        other.reset(starts[i], -1);
                        r.d[i] = other.discrepancy(target);
                    }
                }
                for (int i = 0; i < 2; ++i) {
                    // The measured value is passed as trusted, so refine needs a right-hand side
                    // for this start without evaluating the discrepancy anew.
                    flow.reset(starts[i], r.d[i]);
                    flow.refine(target, 15, &tree);
                    r.t[i] = flow.record.transform;
                    r.d[i] = flow.record.discrepancy;
                }
                segm::use_general_flow_pass(false);
                // In the timing tree an evaluation is one call of "discrepancy calculating", and
                // the reading of the target is its child. Comparing the two counts shows how many
                // evaluations did without a read.
                mswin::timing_node* eval = tree.root->child("optic flow optimizing")->child("discrepancy calculating");
                r.evaluations = eval->calls_count;
                r.reads = eval->child("bilinear diff.")->calls_count;
                r.log = log.text.str();
                return r;
            };
            const Run want = run(true), got = run(false);
            const std::string where = "whole " + std::to_string(whole) + " changed " + std::to_string(changed);
            EXPECT_EQ(got.log, want.log) << where;
            EXPECT_EQ(std::memcmp(got.t, want.t, sizeof got.t), 0) << where;
            EXPECT_EQ(std::memcmp(got.d, want.d, sizeof got.d), 0) << where;
            // One rebuild for each of the two refinements, in the log of either kind of pass.
            EXPECT_EQ(occurrences(want.log, "right-hand side rebuilt"), 2u) << where;
            // The general pass keeps nothing, so a rebuild reads the target again and the two
            // counts agree.
            EXPECT_EQ(want.reads, want.evaluations) << where;
            // The kernel depends on the machine and the frame. Without it the results above must
            // still agree, but there are no saved reads to count.
            if (segm::affine_reading_kernel_available(p.target)) {
                // With the target unchanged the two rebuilds count as evaluations that read
                // nothing, so reads are 2 fewer: 8 for 10 evaluations, say. With a changed target
                // the kept passes are refused and the counts are equal.
                EXPECT_EQ(got.reads + (changed ? 0 : 2), got.evaluations) << where;
            }
        }
}

TEST(OpticFlowRefine, SecondSolverStartsFromTheBestRecordMeasuredAfresh)
{
    const Pair p = make_pair(segm::RigidScale, 0);
    QuietLog log;
    mswin::timing_tree tree;
    segm::optic_flow flow;
    // The last argument asks for the second solver, which refine runs after the main one.
    ASSERT_TRUE(flow.prepare(affine::identity(), p.reference, p.mask, segm::RigidScale, true));
    flow.reset(start_for(segm::RigidScale), -1);
    flow.refine(p.target, 15, &tree);
    const std::string text = log.text.str();
    // rfind with position 0 can match at the very start only, so this checks that the log begins
    // with the line.
    EXPECT_EQ(text.rfind("\nMaking more precise transformation on pixel level (rigid+scale model)...\n", 0), 0u);
    // The initial discrepancy directly after the switch shows that the second solver does not take
    // over the value found by the first.
    EXPECT_NE(text.find("Switching over extra optic flow solver\nInitial discrepancy is "), std::string::npos);
    // The solvers are back in their places.
    EXPECT_NE(dynamic_cast<segm::rigid_scale_solver*>(flow.main_solver()), nullptr);
    // The classes are checked after refine because it lets the second solver work in the main
    // one's place; a missing swap back would leave the next call with the wrong solver first.
    EXPECT_NE(dynamic_cast<segm::rigid_scale_point_solver*>(flow.second_solver()), nullptr);
    // The phases in the timing tree.
    mswin::timing_node* first = tree.root->child("optic flow optimizing");
    mswin::timing_node* extra = tree.root->child("optic flow optimizing (extra solver)");
    EXPECT_EQ(first->calls_count, 1u);
    EXPECT_EQ(extra->calls_count, 1u);
    mswin::timing_node* eval = first->child("discrepancy calculating");
    // At least the start and one step have been evaluated.
    EXPECT_GE(eval->calls_count, 2u);
    // Each evaluation both reads the target and sets the right-hand side, since no earlier pass is
    // there to be used again.
    EXPECT_EQ(eval->child("bilinear diff.")->calls_count, eval->calls_count);
    EXPECT_EQ(eval->child("setting rhs")->calls_count, eval->calls_count);
}

// --- bilinear reads ------------------------------------------------------------------------------

TEST(OpticFlowBilinear, VectorAndScalarAgreeBitForBit)
{
    // A fixed seed, so that a failing index can be reproduced.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> v(-300, 300), f(0, 1);
    for (int i = 0; i < 2000; ++i) {
        float p[4][4], a[4], b[4];
        for (auto& q : p)
            for (float& x : q)
                x = v(gen);
        const float fx = f(gen), fy = f(gen);
        segm::bilinear4(p[0], p[1], p[2], p[3], fx, fy, a);
        segm::bilinear4_scalar(p[0], p[1], p[2], p[3], fx, fy, b);
        // Bit equality is asked for because the two versions must be interchangeable: a difference
        // in the last bit would let results depend on which one runs.
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << i;
    }
}

TEST(OpticFlowBilinear, InsideAndBorderReads)
{
    // Channel 0 is 10x + 100y, which bilinear interpolation reproduces exactly, so the expected
    // values can be worked out by hand. The other channels are constant and have to come back
    // unchanged.
    Frame f(3, 2, 4);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            f.rows[y][x] = img::Pixel4f{{float(10 * x + 100 * y), 1, 2, 3}};
    float out[4];
    // Centre of pixel (0, 0) is at (0.5, 0.5) here.
    EXPECT_TRUE(segm::sample_bilinear(f, 0.5f, 0.5f, out));
    EXPECT_EQ(out[0], 0.0f);
    // Less the half, this is the point (1.25, 0.5): 10 * 1.25 + 100 * 0.5 = 62.5.
    EXPECT_TRUE(segm::sample_bilinear(f, 1.75f, 1.0f, out));
    EXPECT_FLOAT_EQ(out[0], 12.5f + 50.0f);
    EXPECT_EQ(out[3], 3.0f);
    // The last column and row are outside (xs >= w - 1); their values are
    // the border's interpolation.
    EXPECT_FALSE(segm::sample_bilinear(f, 2.5f, 1.0f, out));
    EXPECT_FLOAT_EQ(out[0], 20.0f + 50.0f);
    // The row coordinate 0.25 - 0.5 is negative and is held at 0, while x = 0.5 still interpolates
    // to 5. An outside read thus clamps each axis for itself.
    EXPECT_FALSE(segm::sample_bilinear(f, 1.0f, 0.25f, out));
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    // Far out on both axes the nearest corner answers: column 0 and row 1, which hold 100.
    EXPECT_FALSE(segm::sample_bilinear(f, -3.0f, 9.0f, out));
    EXPECT_EQ(out[0], 100.0f);
    // NaN has to count as outside. Just the return value is checked; the output is left open.
    EXPECT_FALSE(segm::sample_bilinear(f, std::numeric_limits<float>::quiet_NaN(), 1.0f, out));
}

// --- the tracking step's sequence -------------------------------------------------------------

struct StepCase {
    segm::MotionEstimation method;
    // Whether the reference is a key frame, passed on to Prepare, where it takes part in deciding
    // if a segmentation is built.
    bool reference_is_key;
    // Number of frames between reference and target as given to Track. Beyond 1 the test also
    // supplies a prediction near the truth instead of the identity.
    std::int32_t distance;
    bool segmentation; // built
    bool segments;     // used
    // A piece of text the step's log must contain, and below it one that it must not contain.
    const char* in_log;
    const char* not_in_log;
};

class TrackingSequence : public ::testing::TestWithParam<StepCase> {};

TEST_P(TrackingSequence, ChoosesAndRefinesByTheMethod)
{
    const StepCase& c = GetParam();
    Pair p = make_pair(segm::Affine, 0);
    segm::TrackingParams params;
    params.MotionEstimation = c.method;
    const affine truth = truth_for(segm::Affine);
    // A prediction off the truth, as an extrapolation would be.
    const affine prediction = c.distance > 1 ? start_for(segm::Affine) : affine::identity();
    QuietLog log;
    mswin::timing_tree tree;
    segm::ReferenceMotion motion;
    // The preparation runs before Track and on the same timing tree, so the phase counts at the
    // end cover both.
    ASSERT_TRUE(motion.Prepare(p.reference, p.mask, params, c.reference_is_key, &tree));
    EXPECT_EQ(motion.HasSegmentation(), c.segmentation);
    ASSERT_TRUE(motion.HasRefiner());
    // Among the methods in the table, Intensive alone gets the second solver.
    EXPECT_EQ(motion.Refiner()->second_solver() != nullptr, c.method == segm::Intensive);
    const segm::MotionResult r = motion.Track(p.target, prediction, c.distance, &tree);
    EXPECT_EQ(r.have_segments, c.segments);
    // The same limit as in the clean convergence cases: whichever start is chosen, the refinement
    // has to end at the truth.
    EXPECT_LE(mean_error(r.transform, truth, p.mask), 0.05);
    // Two candidates may compete, and the discrepancy reported must be that of the one whose
    // transformation was returned.
    EXPECT_EQ(r.discrepancy, r.from_segments ? r.segments_discrepancy : r.prediction_discrepancy);
    const std::string text = log.text.str();
    // The evaluation's note comes before the line that gives its value.
    EXPECT_EQ(text.rfind("(ignored pixels ", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find(") prediction with discrepancy "), std::string::npos);
    // The first character is looked at so that a case naming no text skips the search.
    if (*c.in_log) {
        EXPECT_NE(text.find(c.in_log), std::string::npos) << c.in_log;
    }
    if (*c.not_in_log) {
        EXPECT_EQ(text.find(c.not_in_log), std::string::npos) << c.not_in_log;
    }
    if (c.segments) {
        EXPECT_EQ(tree.root->child("profiles building")->calls_count, 1u);
        EXPECT_EQ(tree.root->child("coherent motion")->calls_count, 1u);
    }
    // May be more than one, since the prediction and the segments' transformation can each be
    // refined. The phase "optic flow" in the next line is the refiner's preparation and happens
    // once.
    EXPECT_GE(tree.root->child("optic flow optimizing")->calls_count, 1u);
    EXPECT_EQ(tree.root->child("optic flow")->calls_count, 1u);
}

// The table separates building a segmentation from using it. Fast leaves it out for a reference
// that is no key frame, builds it for a key frame, and then uses it at distance 1 but not at 2.
// Fastest has none even on a key frame.
INSTANTIATE_TEST_SUITE_P(
    Methods, TrackingSequence,
    ::testing::Values(StepCase{segm::Normal, true, 1, true, true, "segments transform discrepancy: ",
                               "Second optimization"},
                      StepCase{segm::Intensive, true, 1, true, true, "Second optimization...\n", ""},
                      StepCase{segm::Fastest, true, 2, false, false, "", "segments transform"},
                      StepCase{segm::Fast, false, 2, false, false, "", "segments transform"},
                      StepCase{segm::Fast, true, 2, true, false, "", "segments transform"},
                      StepCase{segm::Fast, true, 1, true, true, "segments transform discrepancy: ", ""}));

TEST(TrackingSequenceEdges, PreparedOnThreadsAsOneAfterTheOther)
{
    // The segmenting and the refiner's set-up run side by side on a pool:
    // the same segmentation, the same step, log and phases as without one.
    Pair p = make_pair(segm::Affine, 0);
    const segm::TrackingParams params;
    struct Run {
        std::string log;
        segm::MotionResult r;
        std::size_t segments = 0;
        std::uint32_t segmenting = 0, flow = 0;
    };
    // With one thread the pool stays null, which is the plain sequence the other runs are compared
    // with.
    const auto run = [&](unsigned threads) {
        std::unique_ptr<pool::ThreadPool> pool;
        if (threads > 1)
            pool = std::make_unique<pool::ThreadPool>(threads);
        Run out;
        QuietLog log;
        mswin::timing_tree tree;
        // Rendered anew in each run. The frames are declared before motion because the
        // segmentation keeps a pointer to the reference, which must therefore live longer.
        Frame reference = render(affine::identity()), target = render(truth_for(segm::Affine).inverse());
        segm::ReferenceMotion motion(pool.get());
        {
            // The extra block ends this phase before Track is called, so that tracking times do
            // not end up below "key frame preparing".
            mswin::timing_scope preparing(tree, "key frame preparing");
            if (threads == 1) {
                // Two ways into Prepare are covered: a finished frame here, and below a function
                // that delivers the frame.
                EXPECT_TRUE(motion.Prepare(reference, p.mask, params, true, &tree));
            } else {
                // The frame read while the mask is segmented, its read timed.
                EXPECT_TRUE(motion.Prepare(
                    [&](mswin::timing_tree* t) -> Frame& {
                        // The time goes to the tree handed in, not to the outer one, since this
                        // function may run on another thread. The check after the call shows that
                        // the phase still ends up under "key frame preparing" in the caller's
                        // tree.
                        mswin::timing_scope reading(t, "image loading");
                        return reference;
                    },
                    p.mask, params, true, &tree));
                EXPECT_EQ(tree.root->child("key frame preparing")->child("image loading")->calls_count, 1u);
            }
        }
        out.segments = motion.SegmentationObject()->segments.size();
        // The segmentation has to point to the frame the function returned, not to a copy.
        EXPECT_EQ(motion.SegmentationObject()->reference, &reference);
        out.r = motion.Track(target, affine::identity(), 1, &tree);
        out.log = log.text.str();
        mswin::timing_node* preparing = tree.root->child("key frame preparing");
        out.segmenting = preparing->child("segmenting")->calls_count;
        out.flow = preparing->child("optic flow")->calls_count;
        // Phases that run side by side could add up to more than the time that passed; a single
        // one must still not exceed its parent.
        EXPECT_LE(preparing->child("optic flow")->subtree_count, preparing->subtree_count);
        return out;
    };
    const Run one = run(1);
    EXPECT_EQ(one.segmenting, 1u);
    EXPECT_EQ(one.flow, 1u);
    // The smallest pool that can run both parts at once, and one with more threads than there are
    // parts.
    for (unsigned threads : {2u, 5u}) {
        const Run many = run(threads);
        EXPECT_EQ(many.segments, one.segments) << threads;
        // The logs must agree as text, so lines written by parts running at the same time have to
        // come out in the sequential order.
        EXPECT_EQ(many.log, one.log) << threads;
        EXPECT_EQ(std::memcmp(&many.r.transform, &one.r.transform, sizeof(affine)), 0) << threads;
        EXPECT_EQ(many.r.discrepancy, one.r.discrepancy) << threads;
        EXPECT_EQ(many.segmenting, 1u);
        EXPECT_EQ(many.flow, 1u);
    }
}

TEST(TrackingSequenceEdges, APreparationAfterAnotherIsThatOfAFreshContext)
{
    // The former segmentation's storage is reused: what the second
    // preparation gives is what a new context gives for it.
    Pair p = make_pair(segm::Affine, 0);
    // Overlaps the usual region but has another shape, 60 x 76 pixels, so leftovers of the first
    // segmentation would not fit and would show up.
    const img::Bitmap other = rect_mask(kSize, 30, 24, 90, 100);
    const segm::TrackingParams params;
    QuietLog log;
    segm::ReferenceMotion reused, fresh;
    // The first result is deliberately not looked at; it only fills the storage that the second
    // preparation finds.
    ASSERT_TRUE(reused.Prepare(p.reference, p.mask, params, true));
    ASSERT_TRUE(reused.Prepare(p.reference, other, params, true));
    ASSERT_TRUE(fresh.Prepare(p.reference, other, params, true));
    const segm::Segmentation& a = *reused.SegmentationObject();
    const segm::Segmentation& b = *fresh.SegmentationObject();
    EXPECT_TRUE(a.labels == b.labels);
    EXPECT_TRUE(a.keys == b.keys);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        EXPECT_EQ(a.segments[i].area, b.segments[i].area);
        EXPECT_EQ(a.segments[i].cx, b.segments[i].cx);
        EXPECT_TRUE(a.segments[i].neighbours == b.segments[i].neighbours);
    }
    // Tracking with both contexts checks the state the comparisons above do not reach.
    const segm::MotionResult ra = reused.Track(p.target, affine::identity(), 1);
    const segm::MotionResult rb = fresh.Track(p.target, affine::identity(), 1);
    EXPECT_EQ(std::memcmp(&ra.transform, &rb.transform, sizeof(affine)), 0);
    // "Fastest" drops it.
    segm::TrackingParams fastest;
    fastest.MotionEstimation = segm::Fastest;
    ASSERT_TRUE(reused.Prepare(p.reference, other, fastest, true));
    // The earlier segmentation must not survive a preparation that builds none, or Track could use
    // one made with other settings.
    EXPECT_FALSE(reused.HasSegmentation());
}

TEST(TrackingSequenceEdges, PreparationFailuresComeInTheOneAfterTheOtherOrder)
{
    Pair p = make_pair(segm::Affine, 0);
    pool::ThreadPool threads(3);
    // The same expectations with and without a pool: which failure the caller sees must not depend
    // on which part finished first.
    for (pool::ThreadPool* pool : {static_cast<pool::ThreadPool*>(nullptr), &threads}) {
        QuietLog log;
        segm::ReferenceMotion motion(pool);
        // A model without solvers: the segmentation made first stays.
        segm::TrackingParams params;
        params.MotionModel = segm::TransformClass(1);
        // The refiner's set-up throws, yet the segmentation stays, as it would if it had been
        // completed before the set-up was started.
        EXPECT_THROW(motion.Prepare(p.reference, p.mask, params, true), xtd::exception);
        EXPECT_TRUE(motion.HasSegmentation());
        EXPECT_FALSE(motion.HasRefiner());
        // With a tracker size of 0 too, the segmenting's failure comes out.
        params.ImageBlockSize = 0;
        try {
            motion.Prepare(p.reference, p.mask, params, true);
            ADD_FAILURE() << "no exception";
        } catch (const xtd::exception& e) {
            EXPECT_NE(std::string(e.what()).find("tracker size"), std::string::npos) << e.what();
        }
        // The segmentation left by the previous call is gone as well: a failed preparation does
        // not leave an old one behind.
        EXPECT_FALSE(motion.HasSegmentation());
        // A frame of another size is refused before either part runs.
        params = segm::TrackingParams();
        // Half the mask's size on each side. The parameters have just been set back to valid ones,
        // so the size is the sole reason for the exception.
        Frame small = render(affine::identity(), texture, kSize / 2);
        EXPECT_THROW(motion.Prepare(small, p.mask, params, true), xtd::exception);
        EXPECT_FALSE(motion.HasSegmentation());
        EXPECT_FALSE(motion.HasRefiner());
        // Read while the mask is segmented: the read's failure, then the
        // size, come before the segmenting's.
        params.ImageBlockSize = 0;
        // The return type is spelled out because the body has nothing but a throw, from which void
        // would be deduced. The exception type differs from the library's own, so the next line
        // shows that it is passed on unchanged.
        const auto unreadable = [](mswin::timing_tree*) -> Frame& { throw std::runtime_error("cannot read it"); };
        EXPECT_THROW(motion.Prepare(unreadable, p.mask, params, true), std::runtime_error);
        // The block size is still 0, so the segmenting fails here too; the mismatch in size has to
        // win over it.
        try {
            motion.Prepare([&](mswin::timing_tree*) -> Frame& { return small; }, p.mask, params, true);
            ADD_FAILURE() << "no exception";
        } catch (const xtd::exception& e) {
            EXPECT_NE(std::string(e.what()).find("differ in size"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(motion.HasSegmentation());
        EXPECT_FALSE(motion.HasRefiner());
    }
}

TEST(TrackingSequenceEdges, WithoutRefinerTheSegmentsTransformStands)
{
    Pair p = make_pair(segm::Affine, 0);
    segm::TrackingParams params;
    // No iterations means that no refiner is set up at all, so there is nothing to measure a
    // discrepancy with either.
    params.OpticFlowIterations = 0;
    QuietLog log;
    segm::ReferenceMotion motion;
    ASSERT_TRUE(motion.Prepare(p.reference, p.mask, params, true));
    EXPECT_FALSE(motion.HasRefiner());
    const segm::MotionResult r = motion.Track(p.target, affine::identity(), 1);
    ASSERT_TRUE(r.have_segments);
    EXPECT_TRUE(r.from_segments);
    EXPECT_FALSE(r.segments_refined);
    // -1 again stands for a discrepancy that was not measured, so the value must not be compared
    // as if it were a very good one.
    EXPECT_EQ(r.discrepancy, -1.0);
    // The segments alone are held to 1 pixel, twenty times the limit for refined results.
    EXPECT_LE(mean_error(r.transform, truth_for(segm::Affine), p.mask), 1.0);
}

TEST(TrackingSequenceEdges, EmptyMaskIsSingular)
{
    Pair p = make_pair(segm::Affine, 0);
    QuietLog log;
    segm::ReferenceMotion motion;
    // A mask without pixels is an ordinary outcome reported by false, not an exception, and
    // neither part is left behind.
    EXPECT_FALSE(motion.Prepare(p.reference, rect_mask(kSize, 0, 0, 0, 0), segm::TrackingParams{}, true));
    EXPECT_FALSE(motion.HasRefiner());
    EXPECT_FALSE(motion.HasSegmentation());
}

} // namespace

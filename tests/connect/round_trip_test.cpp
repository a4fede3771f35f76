// The transformation rebuilt from each model's exported parameters, as the
// host reads them, against the one exported; and the error that thinning
// leaves in each property.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connect/thinning.h"
#include "export_fixture.h"

namespace {

using namespace connect_test;

// The pixel bounds and corner positions below depend on this size. Since the two sides differ,
// swapping width and height would change the results.
constexpr int W = 200, H = 100;

// Turns about the origin with the same sign of angle as compose in the fixture, and moves nothing.
Affine rotation(double theta)
{
    return Affine(0, 0, std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta));
}

// Takes the matrix row by row and leaves the translation at zero; place adds that later.
Affine linear(double a, double b, double c, double d)
{
    return Affine(0, 0, a, b, c, d);
}

// Frame -> values of one section.
std::map<int, Row> by_frame(const Recording& r, const std::string& effect, int number)
{
    // A missing section is reported as a failure and gives an empty map. Callers that then index
    // it by frame get rows of zeros, so the comparison fails but nothing crashes.
    std::map<int, Row> rows;
    const Section* s = r.find(effect, number);
    EXPECT_TRUE(s) << effect << " " << number;
    if (s)
        for (const Row& row : s->rows)
            rows[row.frame] = row;
    return rows;
}

// The full transformation of each frame from the rows of an unthinned export.
std::map<int, Affine> rebuild(const Recording& r, ExportModel model)
{
    std::map<int, Affine> out;
    const double px = 0.5 * W, py = 0.5 * H;
    // Chooses the translation so that the frame's centre lands on (x, y): the target minus the
    // linear part applied to the centre. With no rotation or scale, a position of (106, 50.5)
    // gives a translation of (6, 0.5).
    auto place = [&](const Affine& l, double x, double y) {
        return Affine(x - (l.xx * px + l.xy * py), y - (l.yx * px + l.yy * py), l.xx, l.xy, l.yx, l.yy);
    };
    if (model == EM_CornerPin) {
        auto ul = by_frame(r, "Corner Pin", 1), ur = by_frame(r, "Corner Pin", 2), ll = by_frame(r, "Corner Pin", 3),
             lr = by_frame(r, "Corner Pin", 4);
        for (auto& [f, row] : ul) {
            // Three corners determine an affine map. Upper left is the image of the origin and so
            // the translation; the differences to upper right and lower left, divided by W and H,
            // are the images of the unit steps in x and y. Corners at x = 10 and x = 210 give a
            // horizontal factor of 200 / 200 = 1.
            const Affine m(row.a, row.b, (ur[f].a - row.a) / W, (ll[f].a - row.a) / H, (ur[f].b - row.b) / W,
                           (ll[f].b - row.b) / H);
            // The fourth corner adds nothing for an affine motion.
            EXPECT_NEAR(lr[f].a, m.apply_x(W, H), 1e-9);
            EXPECT_NEAR(lr[f].b, m.apply_y(W, H), 1e-9);
            out[f] = m;
        }
        return out;
    }
    if (model == EM_Affine1 || model == EM_Affine2) {
        auto pos = by_frame(r, "Transform", 2), height = by_frame(r, "Transform", 4),
             skew = by_frame(r, "Transform", 6), axis = by_frame(r, "Transform", 7), rot = by_frame(r, "Transform", 8);
        // Affine2 has a single scale, read from parameter 4, so no separate width is looked up for
        // it.
        auto width = model == EM_Affine1 ? by_frame(r, "Transform", 5) : height;
        for (auto& [f, p] : pos) {
            const double theta = rot[f].a / deg_per_rad, k = std::tan(skew[f].a / deg_per_rad);
            const double psi = axis[f].a / deg_per_rad;
            Affine l;
            if (model == EM_Affine1) {
                // With the axis at minus the rotation, R(-psi) K R(psi) R(theta) shrinks to
                // R(theta) K, which is why the next line does not need the axis.
                EXPECT_NEAR(psi, -theta, 1e-12);
                l = rotation(theta) * linear(1, 0, k, 1) * linear(width[f].a / 100, 0, 0, height[f].a / 100);
            } else {
                const double s = height[f].a / 100;
                // Read from right to left: rotate, turn the skew axis into place, skew, turn back,
                // then scale. The scale is the same in both directions, so its place in the
                // product does not matter.
                l = linear(s, 0, 0, s) * rotation(-psi) * linear(1, 0, k, 1) * rotation(psi) * rotation(theta);
            }
            out[f] = place(l, p.a, p.b);
        }
        return out;
    }
    auto pos = by_frame(r, "", 1);
    for (auto& [f, p] : pos) {
        // For EM_Translation this stays as constructed and has to act as the identity.
        Affine l;
        if (model != EM_Translation) {
            const double theta = by_frame(r, "", 3)[f].a / deg_per_rad;
            l = rotation(theta);
            if (model == EM_RigidScale) {
                const Row s = by_frame(r, "", 2)[f];
                // A uniform scale is written into both columns, and they must agree exactly.
                EXPECT_EQ(s.a, s.b);
                l = linear(s.a / 100, 0, 0, s.a / 100) * l;
            } else if (model == EM_Affine3) {
                const Row s = by_frame(r, "", 2)[f];
                const double h = std::tan(by_frame(r, "Transform", 6)[f].a / deg_per_rad);
                // The same order as compose: skew first, then the two scales, then the rotation.
                l = l * linear(s.a / 100, 0, 0, s.b / 100) * linear(1, 0, h, 1);
            }
        }
        out[f] = place(l, p.a, p.b);
    }
    return out;
}

// The simplest motion each model represents exactly.
Motion reach(ExportModel model)
{
    switch (model) {
    case EM_Translation: return Motion::translation;
    case EM_Rigid: return Motion::rigid;
    case EM_RigidScale: return Motion::similarity;
    default: return Motion::affine;
    }
}

// A model added here also needs its place in rebuild, reach and shares, where an unlisted model
// falls into the default or last branch.
const ExportModel all_models[] = {EM_Translation, EM_Rigid,  EM_RigidScale, EM_Affine1,
                                  EM_Affine2,     EM_Affine3, EM_CornerPin};

TEST(RoundTrip, EveryModelRebuildsEveryMotionItRepresents)
{
    const Motion motions[] = {Motion::translation, Motion::rigid, Motion::similarity, Motion::affine};
    for (ExportModel model : all_models)
        for (Motion kind : motions) {
            // Relies on the enumerators of Motion running from the simplest to the most general,
            // so that a larger value means a motion the model cannot represent.
            if (kind > reach(model))
                continue;
            // Rigid initial transform, so that tracking stays within the motion's class.
            const Affine initial = kind == Motion::affine ? Affine(4, -2, 0.5, 0.1, -0.05, 0.7)
                                                          : Affine::translation(4, -2);
            // With 24 frames k reaches 23. The angle ends at 25 + 460 = 485 degrees, more than a
            // full turn, while the affine motion's vertical scale is still 1.2 - 0.69 = 0.51, so
            // its matrices can be inverted.
            const auto list = motion(kind, initial, 24, W, H);
            for (TaskType task : {TT_Tracking, TT_Compensation}) {
                SCOPED_TRACE(::testing::Message() << "model " << model << " motion " << int(kind) << " task " << task);
                // Starting at frame -5 checks that rows carry frame numbers and not list indices.
                // An inaccuracy of 0 keeps a key for each frame.
                const Transformations t(-5, &list, initial, 0.0f, task, model);
                const auto rebuilt = rebuild(record_export(t, W, H), model);
                // Without this an empty result would pass, because the loop below would have
                // nothing to compare.
                ASSERT_EQ(rebuilt.size(), list.size());
                for (const auto& [f, m] : rebuilt) {
                    const Affine e = effective(t, f);
                    EXPECT_NEAR(m.x, e.x, 1e-9) << f;
                    EXPECT_NEAR(m.y, e.y, 1e-9) << f;
                    EXPECT_NEAR(m.xx, e.xx, 1e-9) << f;
                    EXPECT_NEAR(m.xy, e.xy, 1e-9) << f;
                    EXPECT_NEAR(m.yx, e.yx, 1e-9) << f;
                    EXPECT_NEAR(m.yy, e.yy, 1e-9) << f;
                }
            }
        }
}

// The rigid models return the angle and scale of the least-squares nearest
// similarity when the motion is more than they represent.
TEST(RoundTrip, RigidModelsFollowTheNearestSimilarity)
{
    // [[1.2, -0.1], [0.3, 0.8]] = nearest similarity s R(theta) plus a rest
    // orthogonal to it: (a + d)/2 = s cos, (c - b)/2 = s sin.
    const std::vector<Affine> list = {Affine(0, 0, 1.2, -0.1, 0.3, 0.8)};
    // The initial transform is the identity, so under tracking the effective transformation is the
    // listed matrix itself.
    const Transformations t(0, &list, Affine(), 0.0f, TT_Tracking, EM_RigidScale);
    const Recording r = record_export(t, W, H);
    // Here (1.2 + 0.8) / 2 = 1 and (0.3 + 0.1) / 2 = 0.2, which makes a scale of about 101.98
    // percent and an angle of about 11.31 degrees.
    EXPECT_NEAR(r.find("", 2)->rows[0].a, 100 * std::hypot(1.0, 0.2), 1e-12);
    EXPECT_NEAR(r.find("", 3)->rows[0].a, deg_per_rad * std::atan2(0.2, 1.0), 1e-12);
}

// What the host shows between two kept keys: the rows' values interpolated
// linearly by frame.
double interpolate(const Row& a, const Row& b, int frame, bool second)
{
    // The two keys must lie on different frames, or this divides by zero. For keys at 10 and 20,
    // frame 15 gives 0.5, the mean of the two values.
    const double t = double(frame - a.frame) / double(b.frame - a.frame);
    const double va = second ? a.b : a.a, vb = second ? b.b : b.a;
    return va * (1 - t) + vb * t;
}

// For every property: the displacement, in pixels at the frame's corners,
// that the error of an interpolated value makes, at most its share of the
// inaccuracy; the shares of a model add up to the inaccuracy.
struct Share {
    std::string effect;
    int number;
    double share;                 // of the inaccuracy
    double (*pixels)(double ea, double eb); // errors of the row's values -> pixels
    // The parameter that a row's value stands for, where the host
    // interpolates another form of it (degrees of a skew's tangent).
    double (*param)(double) = [](double v) { return v; };
};

double skew_factor(double degrees) { return std::tan(degrees / deg_per_rad); }
// The skew shifts y by its factor times x, and a corner lies W / 2 from the centre, so an error of
// 0.01 in the factor moves it by 1 pixel.
double skew_w_px(double ea, double) { return 0.5 * W * std::abs(ea); }

double point_px(double ea, double eb) { return std::hypot(ea, eb); }
// A corner moves by its distance from the centre times the angle in radians. Half the diagonal is
// about 111.8, so one degree is worth about 1.95 pixels.
double angle_px(double ea, double) { return 0.5 * std::hypot(double(W), double(H)) * std::abs(ea) / deg_per_rad; }
// A uniform scale error moves a corner along the diagonal: one percent is about 1.12 pixels.
double scale_d_px(double ea, double) { return 0.5 * std::hypot(double(W), double(H)) * std::abs(ea) / 100; }
// An upper bound for two independent scales, because the longer side stands in for both. One
// percent in x alone counts as 1 pixel, and so does one percent in y, which really moves a corner
// by half a pixel.
double scale_pair_px(double ea, double eb) { return 0.5 * std::max(W, H) * std::hypot(ea, eb) / 100; }
// Width alone moves a corner sideways only, so half the width takes the place of half the
// diagonal; the height is treated alike below.
double scale_w_px(double ea, double) { return 0.5 * W * std::abs(ea) / 100; }
double scale_h_px(double ea, double) { return 0.5 * H * std::abs(ea) / 100; }

std::vector<Share> shares(ExportModel model)
{
    switch (model) {
    case EM_Translation: return {{"", 1, 1.0, point_px}};
    case EM_Rigid: return {{"", 1, 0.5, point_px}, {"", 3, 0.5, angle_px}};
    case EM_RigidScale: return {{"", 1, 1 / 3.0, point_px}, {"", 2, 1 / 3.0, scale_d_px}, {"", 3, 1 / 3.0, angle_px}};
    case EM_Affine3:
        return {{"", 1, 0.25, point_px},
                {"", 2, 0.25, scale_pair_px},
                {"", 3, 0.25, angle_px},
                {"Transform", 6, 0.25, skew_w_px, skew_factor}};
    case EM_Affine1:
        // These add up to 0.8. The remaining fifth belongs to Skew and Skew Axis together, which
        // the test checks separately; for Affine2 the remaining quarter does.
        return {{"Transform", 2, 0.2, point_px}, {"Transform", 4, 0.2, scale_h_px}, {"Transform", 5, 0.2, scale_w_px},
                {"Transform", 8, 0.2, angle_px}};
    case EM_Affine2:
        return {{"Transform", 2, 0.25, point_px}, {"Transform", 4, 0.25, scale_d_px}, {"Transform", 8, 0.25, angle_px}};
    default:
        // Each corner has the full inaccuracy, since an error in one corner's position does not
        // add to the error at another.
        return {{"Corner Pin", 1, 1.0, point_px}, {"Corner Pin", 2, 1.0, point_px}, {"Corner Pin", 3, 1.0, point_px},
                {"Corner Pin", 4, 1.0, point_px}};
    }
}

TEST(Thinning, ThinnedKeysStayWithinTheirShareOfTheInaccuracy)
{
    const Affine initial(4, -2, 0.9, 0.05, -0.02, 0.95);
    // A tenth of the test motion's speed, 60 frames, so that thinning has
    // keys to drop; the rotation still passes 180 degrees.
    std::vector<Affine> list;
    // k runs from 0 to 5.9, so the angle goes from 160 to 189.5 degrees and reaches 180 at i = 40.
    // A jump between 180 and -180 in the exported values would break the interpolation there.
    for (int i = 0; i < 60; ++i) {
        const double k = i / 10.0;
        list.push_back(compose((160 + 5 * k) / deg_per_rad, 1 + 0.05 * k, 1.2 - 0.03 * k,
                               std::tan((5 + k) / deg_per_rad), 0.5 * W, 0.5 * H, 0.5 * W + 6 * k,
                               0.5 * H + k * k / 2) *
                       initial.inverse());
    }
    const float eps = 0.5f;
    for (ExportModel model : all_models)
        for (TaskType task : {TT_Tracking, TT_Compensation}) {
            SCOPED_TRACE(::testing::Message() << "model " << model << " task " << task);
            const Transformations full(0, &list, initial, 0.0f, task, model);
            const Transformations thin(0, &list, initial, eps, task, model);
            // The export without thinning gives the true value at each frame, against which the
            // thinned keys are measured.
            const Recording every = record_export(full, W, H), kept = record_export(thin, W, H);
            // Without this a thinning that dropped nothing would meet all the bounds below.
            EXPECT_LT(kept.rows(), every.rows());
            for (const Share& s : shares(model)) {
                const Section* all = every.find(s.effect, s.number);
                const Section* few = kept.find(s.effect, s.number);
                ASSERT_TRUE(all && few) << s.effect << s.number;
                // Both ends have to be kept: every frame then lies between two kept keys, and the
                // search below cannot run past the last one.
                EXPECT_EQ(few->rows.front().frame, all->rows.front().frame);
                EXPECT_EQ(few->rows.back().frame, all->rows.back().frame);
                std::size_t j = 0;
                for (const Row& row : all->rows) {
                    // Both lists run in frame order, so j only moves forward. When the loop stops,
                    // the frame lies between keys j and j + 1, or on one of them.
                    while (few->rows[j + 1].frame < row.frame)
                        ++j;
                    // Interpolates first and converts afterwards, because the host interpolates
                    // degrees while the bound for the skew applies to its tangent.
                    const double ea =
                        s.param(interpolate(few->rows[j], few->rows[j + 1], row.frame, false)) - s.param(row.a);
                    const double eb =
                        row.values == 2 ? interpolate(few->rows[j], few->rows[j + 1], row.frame, true) - row.b : 0;
                    // A share of 0.25 with an inaccuracy of 0.5 allows 0.125 pixels; the last
                    // factor is a small relative slack.
                    EXPECT_LE(s.pixels(ea, eb), s.share * eps * (1 + 1e-5))
                        << s.effect << s.number << " frame " << row.frame;
                }
            }
            if (model == EM_Affine1 || model == EM_Affine2) {
                // Skew and Skew Axis share their keys: the interpolated skew
                // matrix against the true one.
                const double share = model == EM_Affine1 ? 0.2 : 0.25;
                const Section *skew_all = every.find("Transform", 6), *axis_all = every.find("Transform", 7);
                const Section *skew_few = kept.find("Transform", 6), *axis_few = kept.find("Transform", 7);
                ASSERT_TRUE(skew_all && axis_all && skew_few && axis_few);
                // Parameters 6 and 7 must have keys on the same frames, because one index j serves
                // both lists in the loop.
                ASSERT_EQ(skew_few->rows.size(), axis_few->rows.size());
                std::size_t j = 0;
                for (std::size_t i = 0; i < skew_all->rows.size(); ++i) {
                    const int f = skew_all->rows[i].frame;
                    while (skew_few->rows[j + 1].frame < f)
                        ++j;
                    EXPECT_EQ(skew_few->rows[j].frame, axis_few->rows[j].frame);
                    // The skew and axis that the host shows at frame f are given to both
                    // neighbours, f - 1 and f + 1. Interpolating between two equal keys returns
                    // the same values, so deviation compares exactly these with the truth at f.
                    const SkewKey shown{skew_factor(interpolate(skew_few->rows[j], skew_few->rows[j + 1], f, false)),
                                        interpolate(axis_few->rows[j], axis_few->rows[j + 1], f, false) / deg_per_rad,
                                        f - 1};
                    const SkewKey later{shown.skew, shown.axis, f + 1};
                    const SkewKey truth{skew_factor(skew_all->rows[i].a), axis_all->rows[i].a / deg_per_rad, f};
                    // The measure is squared, hence the root; half the diagonal turns it into
                    // pixels at a corner.
                    const double px = 0.5 * std::hypot(double(W), double(H)) * std::sqrt(deviation(shown, later, truth));
                    EXPECT_LE(px, share * eps * (1 + 1e-5)) << "skew frame " << f;
                }
            }
        }
}

} // namespace

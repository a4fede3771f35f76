#include "segm/point_fit.h"
#include "segm/poly_roots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

using namespace segm;

namespace {

struct Pairs {
    affine_moments am;
    similarity_moments sm;
    void add(double px, double py, double qx, double qy, double w = 1.0)
    {
        const double p[2] = {px, py}, q[2] = {qx, qy};
        add_affine_pair(am, p, q, w);
        add_similarity_pair(sm, p, q, w);
    }
};

const double kPoints[][2] = {{0, 0}, {10, 0}, {0, 7}, {13, 9}, {-4, 5}};

} // namespace

TEST(PointFit, ExactAffineCorrespondences)
{
    Pairs s;
    const double a = 1.1, b = -0.2, c = 0.15, d = 0.9, tx = 3.5, ty = -2.25;
    for (const auto& p : kPoints)
        s.add(p[0], p[1], a * p[0] + b * p[1] + tx, c * p[0] + d * p[1] + ty, 2.0);
    float f[6];
    ASSERT_TRUE(fit_affine(s.am, f));
    const double want[6] = {a, b, c, d, tx, ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(f[i], want[i], 1e-5) << i;
}

TEST(PointFit, SimilarityAndRigid)
{
    const double theta = 0.3, scale = 1.2, tx = -4, ty = 6;
    Pairs sim, rig;
    for (const auto& p : kPoints) {
        const double cs = std::cos(theta), sn = std::sin(theta);
        sim.add(p[0], p[1], scale * (cs * p[0] - sn * p[1]) + tx, scale * (sn * p[0] + cs * p[1]) + ty);
        rig.add(p[0], p[1], cs * p[0] - sn * p[1] + tx, sn * p[0] + cs * p[1] + ty);
    }
    float f[5];
    ASSERT_TRUE(fit_similarity(sim.sm, f));
    EXPECT_NEAR(f[0], scale * std::cos(theta), 1e-5);
    EXPECT_NEAR(f[1], scale * std::sin(theta), 1e-5);
    EXPECT_NEAR(f[2], tx, 1e-4);
    EXPECT_NEAR(f[3], ty, 1e-4);
    ASSERT_TRUE(fit_rigid(rig.sm, f));
    EXPECT_NEAR(f[0], theta, 1e-6);
    EXPECT_NEAR(f[1], std::cos(theta), 1e-6);
    EXPECT_NEAR(f[2], std::sin(theta), 1e-6);
    EXPECT_NEAR(f[3], tx, 1e-4);
    EXPECT_NEAR(f[4], ty, 1e-4);
}

TEST(PointFit, IdentityFromEveryFit)
{
    Pairs s;
    for (const auto& p : kPoints)
        s.add(p[0], p[1], p[0], p[1]);
    float a[6], m[4], r[5];
    ASSERT_TRUE(fit_affine(s.am, a));
    ASSERT_TRUE(fit_similarity(s.sm, m));
    ASSERT_TRUE(fit_rigid(s.sm, r));
    EXPECT_NEAR(a[0], 1, 1e-6);
    EXPECT_NEAR(a[1], 0, 1e-6);
    EXPECT_NEAR(a[2], 0, 1e-6);
    EXPECT_NEAR(a[3], 1, 1e-6);
    EXPECT_NEAR(a[4], 0, 1e-5);
    EXPECT_NEAR(m[0], 1, 1e-6);
    EXPECT_NEAR(m[1], 0, 1e-6);
    EXPECT_NEAR(r[0], 0, 1e-6);
}

TEST(PointFit, DegenerateInputsFailWithoutWriting)
{
    float out[6] = {7, 7, 7, 7, 7, 7};
    Pairs none;
    EXPECT_FALSE(fit_affine(none.am, out));
    EXPECT_FALSE(fit_similarity(none.sm, out));
    EXPECT_FALSE(fit_rigid(none.sm, out));
    Pairs line; // collinear: no spread for the affine fit
    line.add(0, 0, 1, 1);
    line.add(1, 1, 2, 2);
    line.add(2, 2, 3, 3);
    EXPECT_FALSE(fit_affine(line.am, out));
    Pairs one; // a single point: no spread at all
    one.add(3, 4, 5, 6);
    EXPECT_FALSE(fit_similarity(one.sm, out));
    EXPECT_FALSE(fit_rigid(one.sm, out));
    for (float v : out)
        EXPECT_EQ(v, 7.0f);
}

TEST(AffineText, SixNumbersSingleBlanks)
{
    std::ostringstream os;
    os << types::affine::identity();
    EXPECT_EQ(os.str(), "1 0 0 1 0 0");
    std::ostringstream o2;
    o2.precision(3);
    o2 << types::affine(1.5, -2.25, 1.0 / 3, 0.5, -0.125, 2);
    EXPECT_EQ(o2.str(), "0.333 0.5 -0.125 2 1.5 -2.25");
}

TEST(PolyRoots, Quadratic)
{
    double r[2];
    ASSERT_TRUE(solve_quadratic(1, -3, 2, r));
    EXPECT_DOUBLE_EQ(r[0], 1);
    EXPECT_DOUBLE_EQ(r[1], 2);
    ASSERT_TRUE(solve_quadratic(2, 0, -8, r));
    EXPECT_DOUBLE_EQ(r[0], -2);
    EXPECT_DOUBLE_EQ(r[1], 2);
    EXPECT_FALSE(solve_quadratic(1, 0, 1, r));
}

TEST(PolyRoots, CubicOrderAndClamp)
{
    double r[3];
    ASSERT_EQ(solve_cubic(-6, 11, -6, r), 3);
    EXPECT_NEAR(r[0], 1, 1e-12);
    EXPECT_NEAR(r[1], 3, 1e-12);
    EXPECT_NEAR(r[2], 2, 1e-12);
    // A triple root sits on the edge of the three-root branch.
    const int n = solve_cubic(-3, 3, -1, r);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(std::isfinite(r[i]));
        EXPECT_NEAR(r[i], 1, 1e-4);
    }
    ASSERT_EQ(solve_cubic(0, 0, -8, r), 1);
    EXPECT_NEAR(r[0], 2, 1e-12);
}

TEST(PolyRoots, Quartic)
{
    double r[4];
    ASSERT_EQ(solve_quartic(-10, 35, -50, 24, r), 4);
    const double want[4] = {2, 3, 1, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], want[i], 1e-9) << i;
    EXPECT_EQ(solve_quartic(0, 0, 0, 1, r), 0);
}

TEST(PolyRoots, Sym2Eigen)
{
    double v[2], value = 0;
    EXPECT_DOUBLE_EQ(sym2_eigen(1, 0, 3, 0, true, v, &value), 1);
    EXPECT_DOUBLE_EQ(value, 1);
    EXPECT_NEAR(std::fabs(v[0]), 1, 1e-12);
    EXPECT_NEAR(v[1], 0, 1e-12);
    EXPECT_DOUBLE_EQ(sym2_eigen(2, 1, 2, 1, true, v), 3);
    EXPECT_NEAR(v[0], v[1], 1e-12);
}

TEST(PolyRoots, MinOnUnitCircle)
{
    const double b[2] = {-1, 0};
    double v[2] = {9, 9};
    EXPECT_NEAR(min_on_unit_circle(1, 0, 3, b, v), 0.0, 1e-9);
    EXPECT_NEAR(v[0], 1, 1e-9);
    EXPECT_NEAR(v[1], 0, 1e-9);
    // A brute-force check on a general case.
    const double S[3] = {2, 0.7, -1}, c[2] = {0.3, -0.8};
    const double angle = min_on_unit_circle(S[0], S[1], S[2], c, v);
    auto f = [&](double t) {
        const double x = std::cos(t), y = std::sin(t);
        return S[0] * x * x + 2 * S[1] * x * y + S[2] * y * y + 2 * (c[0] * x + c[1] * y);
    };
    double best = 1e300;
    for (int i = 0; i < 36000; ++i)
        best = std::min(best, f(i * 2 * std::numbers::pi / 36000));
    EXPECT_NEAR(f(angle), best, 1e-6);
    EXPECT_NEAR(std::hypot(v[0], v[1]), 1, 1e-9);
}

TEST(PolyRoots, MinOnUnitCircleDegenerateCases)
{
    double v[2];
    // S a multiple of the identity: the unit vector against b.
    const double b[2] = {0, 2};
    EXPECT_NEAR(min_on_unit_circle(3, 0, 3, b, v), -std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(v[1], -1, 1e-12);
    // b = 0: the eigenvector of the smaller eigenvalue.
    const double zero[2] = {0, 0};
    min_on_unit_circle(5, 0, 1, zero, v);
    EXPECT_NEAR(std::fabs(v[1]), 1, 1e-12);
    EXPECT_TRUE(std::isfinite(min_on_unit_circle(1, 0, 1, zero, v)));
}

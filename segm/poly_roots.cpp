/*
 * Minimises a quadratic form with a linear term over unit vectors by reducing the problem to
 * polynomial roots. The matrix is diagonalised, the unit-length condition becomes a quartic in the
 * Lagrange multiplier, and each real root yields one candidate vector. The quartic is split into
 * two quadratics with the help of one root of a resolvent cubic. The cubic and quartic solvers
 * take monic polynomials, and the order in which the cubic returns its roots matters to the
 * quartic.
 */
#include "segm/poly_roots.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace segm {

namespace {
constexpr double kEps = 2.220446049250313e-16;      // 2^-52
constexpr double kEps2 = 4.930380657631324e-32;     // its square
constexpr double kCubicFactor = 1.0 - 4.0 * kEps;   // 0.9999999999999991
} // namespace

double sym2_eigen(double m00, double m01, double m11, int which, bool normalise, double vec[2], double* value)
{
    const double h = (m00 - m11) / 2;
    const double rho = std::sqrt(h * h + m01 * m01);
    const double p = rho + h;
    const double k = h - rho;
    // Since p >= 0 >= k, the one of larger magnitude is free of cancellation, and the vectors are
    // built from it. For diag(3, 1), p = 2 and k = 0: using p gives (0, -2) and (2, 0), where
    // using k would give zero vectors.
    const bool first = p * p <= k * k;
    double lambda;
    if (which == 0) {
        lambda = k + m11;
        if (first) {
            vec[0] = k;
            vec[1] = m01;
        } else {
            vec[0] = m01;
            vec[1] = -p;
        }
    } else {
        lambda = p + m11;
        if (first) {
            vec[0] = m01;
            vec[1] = -k;
        } else {
            vec[0] = p;
            vec[1] = m01;
        }
    }
    if (normalise) {
        // Needs a nonzero vector, so min_on_unit_circle handles multiples of the identity before
        // calling.
        const double f = 1 / std::sqrt(vec[0] * vec[0] + vec[1] * vec[1]);
        vec[0] *= f;
        vec[1] *= f;
    }
    if (value)
        *value = lambda;
    return lambda;
}

bool solve_quadratic(double A, double B, double C, double roots[2])
{
    const double delta = B * B - 4 * A * C;
    if (delta < 0)
        return false;
    if (B != 0) {
        const double sq = std::sqrt(delta);
        // B and the square root are combined with equal signs so they cannot cancel; the other
        // root follows from the product C / A. With B nonzero, q is nonzero too.
        const double q = B <= 0 ? -0.5 * (B - sq) : -0.5 * (B + sq);
        const double r1 = q / A, r2 = C / q;
        // Puts the smaller root first. For z² - 3z + 2, q = 2, r1 = 2 and r2 = 1; the signs of A
        // and B differ, so the output is 1, 2. A double root is written twice.
        if ((B > 0) == (A > 0)) {
            roots[0] = r1;
            roots[1] = r2;
        } else {
            roots[0] = r2;
            roots[1] = r1;
        }
    } else {
        const double r = std::sqrt(-C / A);
        roots[0] = -r;
        roots[1] = r;
    }
    return true;
}

int solve_cubic(double a, double b, double c, double roots[3])
{
    const double Q = (a * a - 3 * b) / 9;
    const double R = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
    const double a3 = a / 3;
    // The factor just below 1 lets a double root disturbed by rounding still count as three real
    // roots; the clamp below then keeps the acos argument in range. Passing this test also implies
    // Q >= 0.
    if (R * R * kCubicFactor <= Q * Q * Q) {
        const double sq = std::sqrt(Q);
        // Q = 0 (then R = 0 too) is the triple root -a/3, whatever the angle;
        // 0/0 would make the angle NaN.
        const double kappa = Q > 0 ? std::clamp(R / (Q * sq), -1.0, 1.0) : 0.0;
        const double phi = std::acos(kappa) / 3;
        const double third = 2 * std::numbers::pi / 3;
        // The angle phi lies in [0, pi/3], so the roots come out as smallest, largest, middle: x³
        // - x gives -1, 1, 0.
        roots[0] = -2 * sq * std::cos(phi) - a3;
        roots[1] = -2 * sq * std::cos(phi + third) - a3;
        roots[2] = -2 * sq * std::cos(phi - third) - a3;
        return 3;
    }
    const double sgn = R > 0 ? 1.0 : (R < 0 ? -1.0 : 0.0);
    // A takes the sign opposite to R so that the two magnitudes add without cancelling. With R = 0
    // and Q < 0, A and B are both 0 and the root is -a/3.
    const double A = -sgn * std::cbrt(std::fabs(R) + std::sqrt(std::fabs(R * R - Q * Q * Q)));
    const double B = A != 0 ? Q / A : 0.0;
    roots[0] = A + B - a3;
    return 1;
}

int solve_quartic(double a, double b, double c, double d, double roots[4])
{
    double cub[3];
    // Any real root y of this resolvent lets the quartic be written as (x² + (a/2 + R)x + y/2 +
    // D)(x² + (a/2 - R)x + y/2 - D). When there are three, cub[0] is the smallest.
    solve_cubic(-b, a * c - 4 * d, 4 * b * d - a * a * d - c * c, cub);
    const double y = cub[0];
    const double R2 = a * a / 4 - b + y;
    double R, D;
    if (R2 < -kEps2)
        return 0;
    // With R close to 0 the division by 2R is unusable, so D comes from the constant term, y²/4 -
    // D² = d.
    if (R2 <= kEps2) {
        R = 0;
        const double D2 = y * y / 4 - d;
        if (D2 < -kEps2)
            return 0;
        D = D2 <= kEps2 ? 0.0 : std::sqrt(D2);
    } else {
        R = std::sqrt(R2);
        D = (a * y / 2 - c) / (2 * R);
    }
    int n = 0;
    // The roots are grouped by factor, not sorted. For a = -7, b = 14, c = -8, d = 0: y = 2, R =
    // 0.5 and D = 1, giving 1, 2 and then 0, 4.
    if (solve_quadratic(1.0, a / 2 + R, y / 2 + D, roots + n))
        n += 2;
    if (solve_quadratic(1.0, a / 2 - R, y / 2 - D, roots + n))
        n += 2;
    return n;
}

double min_on_unit_circle(double s00, double s01, double s11, const double b[2], double* v)
{
    // S a multiple of the identity: both eigenvector formulas give the zero
    // vector; the minimiser is then the unit vector against b (any unit vector
    // when b is 0 too, we take (1, 0)).
    if (s01 == 0 && s00 == s11) {
        // Here vᵀ S v is constant on the circle, so only b matters: b = (3, 4) gives (-0.6, -0.8).
        const double n = std::hypot(b[0], b[1]);
        const double vx = n > 0 ? -b[0] / n : 1.0;
        const double vy = n > 0 ? -b[1] / n : 0.0;
        if (v) {
            v[0] = vx;
            v[1] = vy;
        }
        return std::atan2(vy, vx);
    }
    double e0[2], e1[2];
    const double l0 = sym2_eigen(s00, s01, s11, 0, true, e0);
    const double l1 = sym2_eigen(s00, s01, s11, 1, true, e1);
    // b = 0: every candidate below is 0/0; the minimiser of vᵀ S v is the
    // eigenvector of the smaller eigenvalue.
    if (b[0] == 0 && b[1] == 0) {
        if (v) {
            v[0] = e0[0];
            v[1] = e0[1];
        }
        return std::atan2(e0[1], e0[0]);
    }
    const double b0 = e0[0] * b[0] + e0[1] * b[1];
    const double b1 = e1[0] * b[0] + e1[1] * b[1];
    // Stationarity S v + b = mu v gives the eigenbasis components b0 / (mu - l0) and b1 / (mu -
    // l1). Setting their squares to sum to 1 and clearing denominators yields these coefficients.
    const double A = -2 * (l0 + l1);
    const double B = l0 * l0 + 4 * l0 * l1 + l1 * l1 - b0 * b0 - b1 * b1;
    const double C = 2 * ((b1 * b1 - l1 * l1) * l0 + (b0 * b0 - l0 * l0) * l1);
    const double D = l0 * l0 * l1 * l1 - b0 * b0 * l1 * l1 - l0 * l0 * b1 * b1;
    double mu[4];
    const int n = solve_quartic(A, B, C, D, mu);
    if (n == 0)
        return 0.0;
    double best = std::numeric_limits<double>::max();
    double bv[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        const double y0 = b0 / (mu[i] - l0);
        const double y1 = b1 / (mu[i] - l1);
        const double vx = y0 * e0[0] + y1 * e1[0];
        const double vy = y0 * e0[1] + y1 * e1[1];
        // At a stationary unit vector vᵀ S v equals mu - b·v, so the objective reduces to b·v +
        // mu.
        const double f = b[0] * vx + b[1] * vy + mu[i];
        // A root equal to an eigenvalue divides by zero: not a candidate.
        if (std::isfinite(f) && f < best) {
            best = f;
            bv[0] = vx;
            bv[1] = vy;
        }
    }
    if (v) {
        v[0] = bv[0];
        v[1] = bv[1];
    }
    return std::atan2(bv[1], bv[0]);
}

} // namespace segm

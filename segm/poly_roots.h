#pragma once
// Real roots of low-degree polynomials, the eigen-decomposition of a symmetric
// 2x2 matrix, and the minimiser of a quadratic form on the unit circle, as the
// rigid normal-flow step needs them. All in double precision.

namespace segm {

// Angle atan2(v_y, v_x) of the unit vector v minimising vᵀ S v + 2 b·v, with
// S = (s00, s01; s01, s11). v is written when given. 0.0 and nothing written
// when the stationarity quartic has no real root.
double min_on_unit_circle(double s00, double s01, double s11, const double b[2], double* v = nullptr);

// Eigenvector (written to vec) and eigenvalue (returned, also written to
// value when given) of (m00, m01; m01, m11); which = 0 the smaller, 1 the
// larger. normalise scales the vector to unit length.
double sym2_eigen(double m00, double m01, double m11, int which, bool normalise, double vec[2],
                  double* value = nullptr);

// Roots of A z² + B z + C; false when there is none (Δ < 0).
bool solve_quadratic(double A, double B, double C, double roots[2]);
// Roots of x³ + a x² + b x + c: returns 1 or 3.
int solve_cubic(double a, double b, double c, double roots[3]);
// Roots of x⁴ + a x³ + b x² + c x + d: returns 0, 2 or 4.
int solve_quartic(double a, double b, double c, double d, double roots[4]);

} // namespace segm

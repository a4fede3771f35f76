/*
 * Reduces weighted point pairs to running sums and solves for a motion from those sums alone, so
 * the pairs need not be kept. Pairs are added to zero-initialised moments first; a fit then reads
 * the sums without changing them, so more pairs can be added and the fit repeated. The similarity
 * and rigid fits share one set of sums. Each fit finds its linear part about the weighted means
 * and derives the translation from it last.
 */
#include "segm/point_fit.h"

#include <cmath>
#include <ostream>

namespace segm {

void add_affine_pair(affine_moments& m, const double p[2], const double q[2], double w)
{
    double* s = m.s;
    s[0] += w * q[0];
    s[1] += w * q[1];
    s[2] += w * p[0];
    s[3] += w * p[1];
    s[4] += w * p[0] * p[0];
    s[5] += w * p[0] * p[1];
    s[6] += w * p[1] * p[1];
    s[7] += w * q[0] * p[0];
    s[8] += w * q[0] * p[1];
    s[9] += w * q[1] * p[0];
    s[10] += w * q[1] * p[1];
    s[11] += w;
}

void add_similarity_pair(similarity_moments& m, const double p[2], const double q[2], double w)
{
    double* s = m.s;
    s[0] += w * q[0];
    s[1] += w * q[1];
    s[2] += w * p[0];
    s[3] += w * p[1];
    s[4] += w * (p[0] * q[0] + p[1] * q[1]);
    s[5] += w * (p[1] * q[0] - p[0] * q[1]);
    s[6] += w;
    s[7] += w * (p[0] * p[0] + p[1] * p[1]);
}

bool fit_affine(const affine_moments& m, float out[6])
{
    const double* s = m.s;
    const double W = s[11];
    // Written as a negated comparison so that a NaN weight is refused along with zero and negative
    // ones.
    if (!(W > 0))
        return false;
    const double sqx = s[0], sqy = s[1], spx = s[2], spy = s[3];
    // Subtracting the product of sums over W centres the moment on the weighted mean, which
    // removes the translation from the system. Unit weights at x = 0 and x = 2 give 4 - 2 * 2 / 2
    // = 2, the squared deviations 1 + 1.
    const double Sxx = s[4] - spx * spx / W;
    const double Sxy = s[5] - spx * spy / W;
    const double Syy = s[6] - spy * spy / W;
    const double det = Sxx * Syy - Sxy * Sxy;
    if (!(det > 0))
        return false;
    const double Kxx = s[7] - spx * sqx / W;
    const double Kxy = s[8] - sqx * spy / W;
    const double Kyx = s[9] - spx * sqy / W;
    const double Kyy = s[10] - sqy * spy / W;
    // Cramer's rule on the centred normal equations; each output row is its own 2x2 system with
    // the same determinant.
    const double a = (Syy * Kxx - Sxy * Kxy) / det;
    const double b = (Sxx * Kxy - Sxy * Kxx) / det;
    const double c = (Syy * Kyx - Sxy * Kyy) / det;
    const double d = (Sxx * Kyy - Sxy * Kyx) / det;
    out[0] = float(a);
    out[1] = float(b);
    out[2] = float(c);
    out[3] = float(d);
    out[4] = float((sqx - (a * spx + b * spy)) / W);
    out[5] = float((sqy - (c * spx + d * spy)) / W);
    return true;
}

bool fit_similarity(const similarity_moments& m, float out[4])
{
    const double* s = m.s;
    const double W = s[6];
    if (!(W > 0))
        return false;
    const double sqx = s[0], sqy = s[1], spx = s[2], spy = s[3];
    const double den = s[7] - (spx * spx + spy * spy) / W;
    if (!(den > 0))
        return false;
    const double sc = (s[4] - (spx * sqx + spy * sqy) / W) / den;
    // The sum s[5] holds the cross product with its sign reversed, hence the minus. Unit-weight
    // points (1, 0) and (-1, 0) going to (0, 1) and (0, -1) give s[5] = -2 and den = 2, so r = 1
    // and sc = 0.
    const double r = -(s[5] - (sqx * spy - sqy * spx) / W) / den;
    out[0] = float(sc);
    out[1] = float(r);
    out[2] = float((sqx - (sc * spx - r * spy)) / W);
    out[3] = float((sqy - (r * spx + sc * spy)) / W);
    return true;
}

bool fit_rigid(const similarity_moments& m, float out[5])
{
    const double* s = m.s;
    const double W = s[6];
    if (!(W > 0))
        return false;
    const double sqx = s[0], sqy = s[1], spx = s[2], spy = s[3];
    const double A = s[4] - (spy * sqy + spx * sqx) / W;
    const double B = s[5] - (sqx * spy - sqy * spx) / W;
    // Dividing by this length fixes the scale at 1, so the spread of p is not needed; at length 0
    // no angle is preferred.
    const double n = std::hypot(A, B);
    if (!(n > 0))
        return false;
    const double c = A / n, sn = -B / n;
    const double theta = std::atan2(sn, c);
    out[0] = float(theta);
    out[1] = float(std::cos(theta));
    out[2] = float(std::sin(theta));
    out[3] = float((sqx - (c * spx - sn * spy)) / W);
    out[4] = float((sqy - (c * spy + sn * spx)) / W);
    return true;
}

} // namespace segm

namespace types {

std::ostream& operator<<(std::ostream& os, const basic_affine<double>& t)
{
    os << t.xx << ' ' << t.xy << ' ' << t.yx << ' ' << t.yy << ' ' << t.x << ' ' << t.y;
    return os;
}

} // namespace types

#include "connect/thinning.h"

#include <cmath>
#include <limits>

namespace {

double interpolation_parameter(int a, int b, int c)
{
    return static_cast<double>(c - a) / static_cast<double>(b - a);
}

double lerp(double a, double b, double t)
{
    return a * (1 - t) + b * t;
}

// The squared length of the larger of D(1, 1) and D(1, -1) for the symmetric
// matrix D = [[p, q], [q, r]].
double larger_diagonal_image(double p, double q, double r)
{
    const double u1 = p + q, u2 = q + r;
    const double v1 = p - q, v2 = q - r;
    const double u = u1 * u1 + u2 * u2;
    const double v = v1 * v1 + v2 * v2;
    return u > v ? u : v;
}

template <class Key, class Thin>
void thin_in_place(std::vector<Key>& keys, float tolerance, Thin thin)
{
    if (tolerance > 0)
        keys = thin(keys, static_cast<double>(tolerance));
}

template <class Key>
void unwrap(std::vector<Key>& keys, double Key::*angle, double period)
{
    const double half = 0.5 * period;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double previous = keys[i - 1].*angle;
        double& a = keys[i].*angle;
        if (!std::isfinite(a) || !std::isfinite(previous))
            continue;
        a -= period * std::round((a - previous) / period);
        // round() leaves exactly half a period either way; keep it at or
        // below half a period in both directions.
        if (a - previous > half)
            a -= period;
        else if (previous - a > half)
            a += period;
    }
}

} // namespace

double deviation(const PointKey& a, const PointKey& b, const PointKey& c)
{
    const double t = interpolation_parameter(a.frame, b.frame, c.frame);
    const double dx = c.x - lerp(a.x, b.x, t);
    const double dy = c.y - lerp(a.y, b.y, t);
    return dx * dx + dy * dy;
}

double deviation(const ValueKey& a, const ValueKey& b, const ValueKey& c)
{
    const double t = interpolation_parameter(a.frame, b.frame, c.frame);
    const double d = c.value - lerp(a.value, b.value, t);
    return d * d;
}

double deviation(const AngleKey& a, const AngleKey& b, const AngleKey& c)
{
    const double t = interpolation_parameter(a.frame, b.frame, c.frame);
    return 1 - std::cos(c.angle - lerp(a.angle, b.angle, t));
}

double deviation(const SkewKey& a, const SkewKey& b, const SkewKey& c)
{
    const double t = interpolation_parameter(a.frame, b.frame, c.frame);
    const double k = lerp(a.skew, b.skew, t);
    const double phi = lerp(a.axis, b.axis, t);
    const double cc = std::cos(c.axis), sc = std::sin(c.axis);
    const double ci = std::cos(phi), si = std::sin(phi);
    // c.skew u(c.axis) u(c.axis)^T - k u(phi) u(phi)^T
    const double p = c.skew * cc * cc - k * ci * ci;
    const double q = c.skew * cc * sc - k * ci * si;
    const double r = c.skew * sc * sc - k * si * si;
    return larger_diagonal_image(p, q, r);
}

template <class Key>
std::vector<Key> thin_keys(const std::vector<Key>& keys, double tolerance)
{
    std::vector<Key> kept;
    const std::size_t n = keys.size();
    if (n == 0)
        return kept;
    const double tol2 = tolerance * tolerance;
    kept.push_back(keys[0]);
    std::size_t a = 0;
    while (a + 2 < n) {
        std::size_t best = a + 1;
        double best_score = std::numeric_limits<double>::max();
        for (std::size_t j = a + 2; j < n; ++j) {
            double err = 0;
            for (std::size_t i = a + 1; i < j; ++i) {
                const double d = deviation(keys[a], keys[j], keys[i]);
                if (d > err)
                    err = d;
            }
            if (!(err <= tol2))
                break;
            const double dropped = static_cast<double>(j - a - 1);
            const double score = err / (dropped * dropped);
            if (score < best_score) {
                best_score = score;
                best = j;
            }
            // Deviations are never negative: no later span can beat a score
            // of 0 (the earliest wins a tie), so searching on changes nothing.
            if (best_score == 0)
                break;
        }
        kept.push_back(keys[best]);
        a = best;
    }
    if (a != n - 1)
        kept.push_back(keys[n - 1]);
    return kept;
}

template std::vector<PointKey> thin_keys(const std::vector<PointKey>&, double);
template std::vector<AngleKey> thin_keys(const std::vector<AngleKey>&, double);
template std::vector<ValueKey> thin_keys(const std::vector<ValueKey>&, double);
template std::vector<SkewKey> thin_keys(const std::vector<SkewKey>&, double);

void ThinPoints(std::vector<PointKey>& keys, float tolerance)
{
    thin_in_place(keys, tolerance, thin_keys<PointKey>);
}

void ThinAngles(std::vector<AngleKey>& keys, float tolerance)
{
    thin_in_place(keys, tolerance, thin_keys<AngleKey>);
}

void ThinValues(std::vector<ValueKey>& keys, float tolerance)
{
    thin_in_place(keys, tolerance, thin_keys<ValueKey>);
}

void ThinSkews(std::vector<SkewKey>& keys, float tolerance)
{
    thin_in_place(keys, tolerance, thin_keys<SkewKey>);
}

void unwrap_angles(std::vector<AngleKey>& keys, double period)
{
    unwrap(keys, &AngleKey::angle, period);
}

void unwrap_axes(std::vector<SkewKey>& keys, double period)
{
    unwrap(keys, &SkewKey::axis, period);
}

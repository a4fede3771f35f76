#include "premultiplied_reference.h"

#include <cmath>

namespace ref {

namespace {

void PremultipliedExpand(const std::uint8_t p[4], double v[4])
{
    for (int c = 0; c < 4; ++c)
        v[c] = p[c];
}

void InvertedPremultipliedExpand(const std::uint8_t p[4], double v[4])
{
    for (int c = 0; c < 3; ++c)
        v[c] = p[c];
    v[3] = 255.0 - double(p[3]);
}

} // namespace

std::uint8_t RoundClampHigh(double v)
{
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    return r > 255 ? std::uint8_t(255) : std::uint8_t(std::int64_t(r) & 0xff);
}

const Family kPremultiplied{1, PremultipliedExpand, RoundClampHigh};
const Family kInvertedPremultiplied{3, InvertedPremultipliedExpand, RoundClampHigh};

} // namespace ref

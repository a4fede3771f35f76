/*
 * Turns a stored pixel into premultiplied colour and opacity: alpha byte 55 gives opacity 200, so
 * a channel of 200 becomes about 156.9.
 */
#include "inv_straight_reference.h"

namespace ref {

namespace {

void InvertedStraightExpand(const std::uint8_t p[4], double v[4])
{
    const int opacity = 255 - int(p[3]);
    for (int c = 0; c < 3; ++c)
        v[c] = double(int(p[c]) * opacity) * double(0.003921568859368563f);
    v[3] = opacity;
}

} // namespace

const Family kInvertedStraight{2, InvertedStraightExpand, RoundHalfAway};

} // namespace ref

#include "connect/thinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<ValueKey> values(const std::vector<double>& v)
{
    std::vector<ValueKey> keys;
    for (std::size_t i = 0; i < v.size(); ++i)
        keys.push_back({v[i], static_cast<int>(i)});
    return keys;
}

template <class Key>
std::vector<int> frames(const std::vector<Key>& keys)
{
    std::vector<int> f;
    for (const Key& k : keys)
        f.push_back(k.frame);
    return f;
}

TEST(Thinning, ValueCornerStaysAndStraightStretchesKeepEverySecondKey)
{
    auto keys = values({0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5});
    ThinValues(keys, 0.1f);
    EXPECT_EQ(frames(keys), (std::vector<int>{0, 2, 4, 5, 7, 9, 10}));
}

TEST(Thinning, ConstantValuesKeepEverySecondKeyAndTheLast)
{
    auto keys = values({3, 3, 3, 3, 3, 3});
    ThinValues(keys, 0.5f);
    EXPECT_EQ(frames(keys), (std::vector<int>{0, 2, 4, 5}));
}

TEST(Thinning, ToleranceOfZeroNegativeOrNanKeepsEveryKey)
{
    for (float tol : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto keys = values({0, 0, 0, 0, 0});
        ThinValues(keys, tol);
        EXPECT_EQ(keys.size(), 5u);
    }
}

TEST(Thinning, ShortListsAndTheMiddleKeyOfThree)
{
    EXPECT_TRUE(thin_keys(std::vector<ValueKey>{}, 1.0).empty());
    EXPECT_EQ(frames(thin_keys(values({7}), 1.0)), (std::vector<int>{0}));
    EXPECT_EQ(frames(thin_keys(values({7, 9}), 1.0)), (std::vector<int>{0, 1}));
    // The middle key lies 0.5 off the line from 0 to 0.
    EXPECT_EQ(frames(thin_keys(values({0, 0.5, 0}), 0.4)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(frames(thin_keys(values({0, 0.5, 0}), 0.6)), (std::vector<int>{0, 2}));
    // A deviation equal to the squared tolerance is admissible.
    EXPECT_EQ(frames(thin_keys(values({0, 0.5, 0}), 0.5)), (std::vector<int>{0, 2}));
}

TEST(Thinning, SearchStopsAtTheFirstSpanBeyondTolerance)
{
    // From key 0 the span to 2 drops a key 1 off the line; the span to 4
    // would fit again, but the search has stopped.
    auto keys = values({0, 1, 0, 0, 0});
    EXPECT_EQ(frames(thin_keys(keys, 0.5)), (std::vector<int>{0, 1, 3, 4}));
}

TEST(Thinning, DeviationMeasures)
{
    // Points: squared distance from the interpolated point, by frame.
    EXPECT_DOUBLE_EQ(deviation(PointKey{0, 0, 0}, PointKey{4, 8, 4}, PointKey{1, 5, 1}), 9.0);
    // Angles: 1 - cos of the difference; a whole turn counts as no difference.
    EXPECT_NEAR(deviation(AngleKey{0, 0}, AngleKey{0, 2}, AngleKey{2 * M_PI, 1}), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(deviation(AngleKey{0, 0}, AngleKey{0, 2}, AngleKey{M_PI / 2, 1}), 1.0);
    // Skews: the same skew along the axis and half a turn further is equal.
    EXPECT_NEAR(deviation(SkewKey{0.3, 0.2, 0}, SkewKey{0.3, 0.2, 2}, SkewKey{0.3, 0.2 + M_PI, 1}), 0.0, 1e-15);
    // Skew 1 along the x axis against none: D = [[1, 0], [0, 0]], |D(1, 1)|^2 = 1.
    EXPECT_DOUBLE_EQ(deviation(SkewKey{0, 0, 0}, SkewKey{0, 0, 2}, SkewKey{1, 0, 1}), 1.0);
}

TEST(Thinning, KeptKeysReproduceDroppedOnesWithinTolerance)
{
    std::vector<PointKey> keys;
    for (int f = 0; f < 200; ++f)
        keys.push_back({40 * std::sin(f * 0.05), 0.01 * f * f, f});
    const float tol = 0.75f;
    const auto kept = thin_keys(keys, tol);
    ASSERT_LT(kept.size(), keys.size() / 2);
    for (std::size_t i = 0, j = 0; i < keys.size(); ++i) {
        while (kept[j + 1].frame < keys[i].frame)
            ++j;
        if (keys[i].frame == kept[j].frame || keys[i].frame == kept[j + 1].frame)
            continue;
        EXPECT_LE(deviation(kept[j], kept[j + 1], keys[i]), double(tol) * double(tol)) << keys[i].frame;
    }
}

TEST(Thinning, UnwrapKeepsEachAngleWithinHalfAPeriodOfTheLast)
{
    const double deg = M_PI / 180;
    std::vector<AngleKey> keys = {{170 * deg, 0}, {-170 * deg, 1}, {-10 * deg, 2}, {170 * deg, 3}, {-175 * deg, 4}};
    unwrap_angles(keys, 2 * M_PI);
    const double expected[] = {170, 190, 350, 530, 545};
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_NEAR(keys[i].angle / deg, expected[i], 1e-9);

    std::vector<SkewKey> axes = {{0.1, 80 * deg, 0}, {0.1, -80 * deg, 1}, {0.1, 10 * deg, 2}};
    unwrap_axes(axes, M_PI);
    EXPECT_NEAR(axes[1].axis / deg, 100, 1e-9);
    EXPECT_NEAR(axes[2].axis / deg, 190, 1e-9);
}

} // namespace

// The brush's radius under the size keys and auto-repeat.

#include "app/brush_size.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Presses(SV::BrushSize& brush, bool grow, int count) {
    std::vector<int> steps;
    for (int i = 0; i < count; ++i) {
        const int before = brush.Radius();
        brush.KeyPress(grow);
        steps.push_back(brush.Radius() - before);
    }
    return steps;
}

TEST(BrushSize, HeldKeysAccelerateAndAReleaseStartsAgain) {
    SV::BrushSize brush;
    EXPECT_EQ(brush.Radius(), 20);
    EXPECT_EQ(Presses(brush, true, 8), (std::vector<int>{1, 2, 2, 5, 5, 10, 10, 10}));
    EXPECT_EQ(brush.Radius(), 65);
    brush.KeyRelease();
    EXPECT_EQ(Presses(brush, false, 3), (std::vector<int>{-1, -2, -2}));
    // Held long enough, the step stays 10 and the radius stops at its bounds.
    brush.KeyRelease();
    Presses(brush, true, 1000);
    EXPECT_EQ(brush.Radius(), SV::BrushSize::MaxRadius);
    EXPECT_FALSE(brush.KeyPress(true));
    brush.KeyRelease();
    Presses(brush, false, 1000);
    EXPECT_EQ(brush.Radius(), SV::BrushSize::MinRadius);
}

TEST(BrushSize, SetRadiusClampsAndTellsAChange) {
    SV::BrushSize brush;
    const struct {
        int asked, radius;
        bool changed;
    } cases[] = {{20, 20, false}, {0, 1, true}, {-7, 1, false}, {200, 150, true}, {150, 150, false}, {37, 37, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(brush.SetRadius(c.asked), c.changed) << c.asked;
        EXPECT_EQ(brush.Radius(), c.radius) << c.asked;
    }
}

}  // namespace

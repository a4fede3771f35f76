#include "platform/ui/geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, IntersectionOfDisjointOrEmptyRectanglesIsTheNullRectangle) {
    EXPECT_EQ(ui::Rect::intersection({0, 0, 4, 4}, {4, 0, 8, 4}), ui::Rect{});
    EXPECT_EQ(ui::Rect::intersection({0, 0, 4, 4}, {1, 1, 1, 3}), ui::Rect{});
    EXPECT_EQ(ui::Rect::intersection({0, 0, 4, 4}, {2, -1, 9, 3}), (ui::Rect{2, 0, 4, 3}));
}

TEST(Geometry, BoundingIgnoresEmptyOperands) {
    EXPECT_EQ(ui::Rect::bounding({5, 5, 5, 9}, {1, 2, 3, 4}), (ui::Rect{1, 2, 3, 4}));
    EXPECT_EQ(ui::Rect::bounding({5, 5, 5, 9}, {1, 1, 0, 4}), ui::Rect{});
    EXPECT_EQ(ui::Rect::bounding({0, 0, 2, 2}, {5, 5, 6, 6}), (ui::Rect{0, 0, 6, 6}));
}

TEST(Geometry, ContainsExcludesRightAndBottom) {
    const ui::Rect r{0, 0, 4, 3};
    EXPECT_TRUE(r.contains({0, 0}));
    EXPECT_TRUE(r.contains({3, 2}));
    EXPECT_FALSE(r.contains({4, 2}));
    EXPECT_FALSE(r.contains({3, 3}));
    EXPECT_EQ((ui::Rect{-3, -3, 0, 0}).centerPoint(), (ui::Point{-1, -1}));
}

}  // namespace

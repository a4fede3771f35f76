#include "platform/ui/region.h"

#include <gtest/gtest.h>

namespace {

using ui::Rect;
using ui::Region;
using ui::RegionOp;

TEST(Region, EmptyAndInvertedRectanglesGiveTheNullRegion) {
    EXPECT_TRUE(Region(Rect{3, 3, 3, 9}).isEmpty());
    EXPECT_TRUE(Region(Rect{5, 0, 2, 4}).isEmpty());
    EXPECT_EQ(Region().kind(), ui::NullRegion);
    EXPECT_EQ(Region(Rect{0, 0, 1, 1}).kind(), ui::SimpleRegion);
    EXPECT_EQ(Region().box(), Rect{});
}

TEST(Region, CombineTable) {
    const Region a(Rect{0, 0, 4, 4});
    const Region b(Rect{2, 2, 6, 6});
    struct Case {
        RegionOp op;
        std::vector<Rect> rects;
        ui::RegionKind kind;
    };
    const Case cases[] = {
        {RegionOp::And, {{2, 2, 4, 4}}, ui::SimpleRegion},
        {RegionOp::Or, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}, ui::ComplexRegion},
        {RegionOp::Xor,
         {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}},
         ui::ComplexRegion},
        {RegionOp::Diff, {{0, 0, 4, 2}, {0, 2, 2, 4}}, ui::ComplexRegion},
        {RegionOp::Copy, {{0, 0, 4, 4}}, ui::SimpleRegion},
    };
    for (const Case& c : cases) {
        Region r;
        EXPECT_EQ(r.combine(a, b, c.op), c.kind) << int(c.op);
        EXPECT_EQ(r.rects(), c.rects) << int(c.op);
    }
}

TEST(Region, SamePixelsGiveEqualRegionsWhateverTheOrderOfBuilding) {
    const Region byRows = Region::fromRects({{0, 0, 4, 2}, {0, 2, 4, 4}});
    const Region byColumns = Region::fromRects({{0, 0, 2, 4}, {2, 0, 4, 4}});
    EXPECT_EQ(byRows, Region(Rect{0, 0, 4, 4}));
    EXPECT_EQ(byColumns, Region(Rect{0, 0, 4, 4}));
    Region hole = Region::difference(Region(Rect{0, 0, 3, 3}), Region(Rect{1, 1, 2, 2}));
    hole.combine(hole, Region(Rect{1, 1, 2, 2}), RegionOp::Or);
    EXPECT_EQ(hole, Region(Rect{0, 0, 3, 3}));
}

TEST(Region, OffsetBoxAndContains) {
    Region r = Region::unite(Region(Rect{0, 0, 2, 2}), Region(Rect{5, 5, 7, 7}));
    r.offset(10, -1);
    EXPECT_EQ(r.box(), (Rect{10, -1, 17, 6}));
    EXPECT_TRUE(r.contains({11, 0}));
    EXPECT_FALSE(r.contains({12, 0}));
    EXPECT_FALSE(r.contains({13, 2}));
    EXPECT_TRUE(r.contains({16, 5}));
    EXPECT_TRUE(r.intersects(Rect{16, 5, 20, 20}));
    EXPECT_FALSE(r.intersects(Rect{12, -1, 15, 4}));
}

}  // namespace

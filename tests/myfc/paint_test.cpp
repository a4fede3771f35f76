// The paint walk: children in list order over their parent, each in its own
// coordinates and clipped to its container; the device context's objects and clip
// come back as they were.

#include "control_fixture.h"

#include "platform/ui/dc.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

// Fills `area` (its own coordinates; its whole rectangle by default) and logs the
// clip rectangle it was handed.
template <class Base> struct Painted : Logged<Base> {
    Painted(std::string n, Log& log, ui::ColorRef c) : Logged<Base>(std::move(n), log), color(c) {}
    ui::ColorRef color;
    ui::Rect area;
    void draw(ui::DC& dc, const ui::Rect& clip) override {
        this->out.push_back(at((this->name + ".draw").c_str(), clip.topLeft()) + at("", clip.bottomRight()));
        const ui::Rect r = area.isNull() ? ui::Rect(ui::Point(), this->size()) : area;
        dc.selectPen(ui::Pen::solid(3, color));  // left selected on purpose
        dc.fillSolidRect(r, color);
    }
    void handle(Event& e) override {
        if (isA<WindowBoundsEvent>(e))
            this->out.push_back(this->name + (static_cast<WindowBoundsEvent&>(e).painting ? ".placing" : ".moved"));
        Logged<Base>::handle(e);
    }
};

constexpr ui::ColorRef Back = ui::rgb(1, 2, 3);
constexpr ui::ColorRef Red = ui::rgb(200, 0, 0);
constexpr ui::ColorRef Green = ui::rgb(0, 200, 0);
constexpr ui::ColorRef Blue = ui::rgb(0, 0, 200);
constexpr ui::ColorRef Gray = ui::rgb(90, 90, 90);

struct PaintScene : ::testing::Test {
    Log log;
    Painted<WidgetRoot> root{"root", log, Back};
    Painted<Widget> a{"a", log, Red};
    Painted<WidgetContainer> b{"b", log, Gray};
    Painted<Widget> c{"c", log, Green};
    Painted<Widget> d{"d", log, Blue};
    ui::Bitmap surface{100, 100};

    PaintScene() {
        buildScene(root, a, b, c, d);
        log.clear();
    }
    ui::ColorRef at(int x, int y) const { return ui::colorOf(surface.pixel(x, y)); }
};

TEST_F(PaintScene, ChildrenPaintInOrderEachInItsOwnCoordinates) {
    ui::DC dc(surface);
    root.paint(dc, {0, 0, 100, 100});
    // the placing notice travels down the whole tree first, and again inside b
    EXPECT_EQ(log, (Log{"a.placing", "b.placing", "c.placing", "d.placing",
                        "root.draw(0,0)(100,100)", "a.draw(0,0)(20,20)", "c.placing",
                        "b.draw(0,0)(50,50)", "c.draw(0,0)(20,20)", "d.draw(0,0)(20,20)"}));
    EXPECT_EQ(at(5, 5), Back);
    EXPECT_EQ(at(15, 15), Red);
    EXPECT_EQ(at(25, 25), Blue);  // d lies over a
    EXPECT_EQ(at(42, 42), Gray);
    EXPECT_EQ(at(50, 50), Green);
    EXPECT_EQ(dc.windowOrg(), ui::Point(0, 0));
}

TEST_F(PaintScene, OnlyChildrenInsideTheClipPaintWithTheirPartOfIt) {
    ui::DC dc(surface);
    root.paint(dc, {0, 0, 50, 50});
    EXPECT_EQ(log, (Log{"a.placing", "b.placing", "c.placing", "d.placing",
                        "root.draw(0,0)(50,50)", "a.draw(0,0)(20,20)", "c.placing",
                        "b.draw(0,0)(10,10)", "c.draw(0,0)(5,5)", "d.draw(0,0)(20,20)"}));
    log.clear();
    root.paint(dc, {0, 0, 12, 12});
    EXPECT_EQ(log, (Log{"a.placing", "b.placing", "c.placing", "d.placing",
                        "root.draw(0,0)(12,12)", "a.draw(0,0)(2,2)"}));
}

TEST_F(PaintScene, AHiddenChildIsNotPainted) {
    d.setVisible(false);
    ui::DC dc(surface);
    root.paint(dc, {0, 0, 100, 100});
    EXPECT_EQ(at(25, 25), Red);
}

TEST_F(PaintScene, AContainerClipsItsSubtreeUnderTheShiftedOrigin) {
    c.area = {-100, -100, 100, 100};  // far beyond c, beyond b too
    ui::DC dc(surface);
    root.paint(dc, {0, 0, 100, 100});
    EXPECT_EQ(at(39, 45), Back);
    EXPECT_EQ(at(45, 39), Back);
    EXPECT_EQ(at(40, 40), Green);
    EXPECT_EQ(at(89, 89), Green);
    EXPECT_EQ(at(90, 90), Back);
    EXPECT_EQ(at(89, 90), Back);
}

TEST_F(PaintScene, ObjectsAndTheClipRegionComeBack) {
    ui::DC dc(surface);
    const ui::Pen pen = ui::Pen::solid(1, ui::rgb(7, 7, 7));
    dc.selectPen(pen);
    ui::Region none;
    EXPECT_FALSE(dc.getClipRgn(none));
    root.paint(dc, {0, 0, 100, 100});
    EXPECT_EQ(dc.pen(), pen);
    EXPECT_FALSE(dc.getClipRgn(none));

    // a clip of the caller's narrows every child and is selected back afterwards
    const ui::Region callers(ui::Rect(0, 0, 50, 100));
    dc.selectClipRgn(&callers);
    surface.fill(0);
    root.paint(dc, {0, 0, 100, 100});
    ui::Region after;
    ASSERT_TRUE(dc.getClipRgn(after));
    EXPECT_EQ(after, callers);
    EXPECT_EQ(at(49, 49), Green);
    EXPECT_EQ(at(50, 50), ui::ColorRef(0));
}

}  // namespace

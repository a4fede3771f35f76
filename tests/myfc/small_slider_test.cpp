// The small slider: the track measured by its paint, clicks and drags in its own
// coordinates, the thumb where the value puts it.

#include "control_fixture.h"

#include "myfc/small_controls.h"
#include "platform/ui/dc.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

struct Slider : SmallSlider {
    double v = 0.5;
    std::vector<double> set;
    double value() const override { return v; }
    void setValue(double x) override {
        v = x;
        set.push_back(x);
    }
};

struct SliderScene : ::testing::Test {
    ui::ResourceModule module{":/sorvane/"};
    Log log;
    Root root{"root", log};
    std::unique_ptr<Slider> slider;
    ui::Bitmap surface{100, 16};

    SliderScene() {
        ui::registerResourceModule(module);
        slider = std::make_unique<Slider>();
        root.setBounds({0, 0, 100, 16});
        slider->setBounds({0, 0, 100, 16});
        root.add(*slider);
    }
    ~SliderScene() override {
        slider.reset();
        ui::unregisterResourceModule(module);
    }
    void paint() {
        ui::DC dc(surface);
        root.paint(dc, {0, 0, 100, 16});
    }
    template <class E> void send(ui::Point p) {
        E e(0, p);
        root.handle(e);
    }
};

TEST_F(SliderScene, TheTrackIsInsetAndMeasuredWhenPainted) {
    EXPECT_EQ(slider->getTrackLength(), 0);
    send<LeftDownEvent>({50, 8});  // not painted yet: the click is ignored
    send<LeftUpEvent>({50, 8});
    EXPECT_TRUE(slider->set.empty());

    paint();
    EXPECT_EQ(slider->getTrackStart(), 7);
    EXPECT_EQ(slider->getTrackLength(), 86);
    // The groove: a shadow row over a black one, from the left inset up to the right one.
    EXPECT_EQ(ui::colorOf(surface.pixel(6, 2)), ui::sysColor(ui::ColorBtnShadow));
    EXPECT_EQ(ui::colorOf(surface.pixel(93, 3)), ui::rgb(0, 0, 0));
    EXPECT_EQ(ui::colorOf(surface.pixel(94, 3)), ui::sysColor(ui::ColorBtnFace));
}

TEST_F(SliderScene, AClickSetsTheValueUnclampedADragClamps) {
    paint();
    struct Case {
        int x;
        double expected;
    };
    for (const Case& c : {Case{50, 43.0 / 86}, Case{0, -7.0 / 86}, Case{99, 92.0 / 86}}) {
        slider->set.clear();
        send<LeftDownEvent>({c.x, 8});
        send<LeftUpEvent>({c.x, 8});
        ASSERT_EQ(slider->set.size(), 1u) << c.x;
        EXPECT_DOUBLE_EQ(slider->set[0], c.expected) << c.x;
    }

    slider->v = 0.5;
    slider->set.clear();
    send<LeftDownEvent>({50, 8});
    send<MouseMoveEvent>({70, 8});
    send<MouseMoveEvent>({300, 8});
    send<MouseMoveEvent>({-300, 8});
    send<LeftUpEvent>({-300, 8});
    // press, then each move and the release from the thumb's place at the press
    ASSERT_GE(slider->set.size(), 4u);
    EXPECT_DOUBLE_EQ(slider->set[1], (43.0 - 50 + 70) / 86);
    EXPECT_DOUBLE_EQ(slider->set[2], 1.0);
    EXPECT_DOUBLE_EQ(slider->set[3], 0.0);
    for (double v : std::vector<double>(slider->set.begin() + 1, slider->set.end())) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST_F(SliderScene, AValueOutsideTheScaleDrawsTheThumbAtTheNearerEnd) {
    // The thumb's top row is white where its mask is: its left end marks where it is.
    struct Case {
        double v;
        int left;
    };
    for (const Case& c : {Case{-3.0, 3}, Case{0.0, 3}, Case{1.0, 89}, Case{7.5, 89}, Case{0.5, 46}}) {
        slider->v = c.v;
        surface.fill(0);
        paint();
        EXPECT_EQ(ui::colorOf(surface.pixel(c.left, 4)), ui::rgb(255, 255, 255)) << c.v;
        EXPECT_EQ(ui::colorOf(surface.pixel(c.left - 1, 4)), ui::sysColor(ui::ColorBtnFace)) << c.v;
    }
}

TEST_F(SliderScene, ATooNarrowSliderIgnoresClicksAndDrags) {
    slider->setBounds({0, 0, 13, 16});
    paint();
    EXPECT_LE(slider->getTrackLength(), 0);
    send<LeftDownEvent>({5, 8});
    send<MouseMoveEvent>({9, 8});
    send<LeftUpEvent>({9, 8});
    EXPECT_TRUE(slider->set.empty());
}

}  // namespace

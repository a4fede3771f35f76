// The check box's picture: a sunken square left in the control, vertically centred,
// with the mark of its state, grayed when disabled.

#include "control_fixture.h"

#include "myfc/check_box.h"
#include "platform/ui/dc.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

struct Box : CheckBox {
    Box() : CheckBox("MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK", "", "") {}
    std::int32_t state = 0;
    std::int32_t checkState() const override { return state; }
};

constexpr ui::Pixel Paper = ui::pixelOf(ui::rgb(10, 20, 30));

struct CheckScene : ::testing::Test {
    ui::ResourceModule module{":/sorvane/"};
    Log log;
    Root root{"root", log};
    std::unique_ptr<Box> box;

    CheckScene() {
        ui::registerResourceModule(module);
        box = std::make_unique<Box>();
        root.setBounds({0, 0, 40, 20});
        root.add(*box);
    }
    ~CheckScene() override {
        box.reset();
        ui::unregisterResourceModule(module);
    }
    ui::Bitmap paint() {
        ui::Bitmap surface(40, 20, Paper);
        ui::DC dc(surface);
        root.paint(dc, {0, 0, 40, 20});
        return surface;
    }
};

TEST_F(CheckScene, TheSquareIsTheGlyphAndAFrame) {
    EXPECT_EQ(box->preferredSize(), ui::Size(11, 11));  // a 9 x 9 mark
    box->setBounds({0, 0, 40, 20});
    const ui::Bitmap s = paint();
    // placed at (0, 4): 20 - 11 = 9, halved toward zero
    EXPECT_EQ(ui::colorOf(s.pixel(0, 4)), ui::sysColor(ui::ColorBtnShadow));
    EXPECT_EQ(ui::colorOf(s.pixel(10, 14)), ui::sysColor(ui::ColorBtnHighlight));
    EXPECT_EQ(s.pixel(5, 9), Paper);  // unchecked, no unchecked picture: the inside stays
    EXPECT_EQ(s.pixel(11, 9), Paper);
}

TEST_F(CheckScene, StatesShowTheirMarks) {
    box->setBounds({0, 0, 40, 20});
    // The mark's pixel (2, 5) is black in the picture, its corner (0, 0) transparent.
    const ui::Point mark(1 + 2, 4 + 1 + 5), corner(1, 5);
    box->state = 1;
    ui::Bitmap s = paint();
    EXPECT_EQ(ui::colorOf(s.pixel(mark.x, mark.y)), ui::rgb(0, 0, 0));
    // a transparent pixel keeps the colour under it
    EXPECT_EQ(ui::colorOf(s.pixel(corner.x, corner.y)), ui::colorOf(Paper));

    box->state = 2;  // grayed: black becomes the shadow colour
    s = paint();
    EXPECT_EQ(ui::colorOf(s.pixel(mark.x, mark.y)), ui::sysColor(ui::ColorBtnShadow));

    box->state = 1;
    root.setEnabled(false);  // disabled through an ancestor: grayed too
    s = paint();
    EXPECT_EQ(ui::colorOf(s.pixel(mark.x, mark.y)), ui::sysColor(ui::ColorBtnShadow));

    box->state = 0;
    s = paint();
    EXPECT_EQ(ui::colorOf(s.pixel(mark.x, mark.y)), ui::colorOf(Paper));
    EXPECT_EQ(ui::colorOf(s.pixel(0, 4)), ui::sysColor(ui::ColorBtnShadow));  // the frame stays
}

TEST_F(CheckScene, ABoxTooSmallForItsSquareDrawsNothing) {
    box->state = 1;
    for (const ui::Rect& r : {ui::Rect(0, 0, 10, 20), ui::Rect(0, 0, 40, 10)}) {
        box->setBounds(r);
        const ui::Bitmap s = paint();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(s.pixel(x, y), Paper) << x << "," << y;
    }
}

}  // namespace

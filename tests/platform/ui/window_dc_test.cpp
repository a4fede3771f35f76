#include "window_fixture.h"

#include "platform/ui/window_dc.h"

namespace {

using uitest::WindowTest;

// Paints its update region black through a paint DC that would fill everything.
class FillWindow : public ui::Window {
public:
    void onPaint() override {
        ui::PaintDC dc(*this);
        seen = dc.paintRect();
        dc.fillSolidRect(clientRect(), ui::rgb(0, 0, 0));
    }
    ui::Rect seen;
};

TEST_F(WindowTest, APaintDCDrawsOnlyInsideTheRegionItValidated) {
    ui::WindowClass wc;
    wc.name = "TestWhiteBackground";
    wc.background = ui::rgb(255, 255, 255);
    ui::registerClass(wc);
    FillWindow w;
    ASSERT_TRUE(w.create("TestWhiteBackground", "", ui::ws::Visible, {0, 0, 8, 8}, nullptr));
    ui::loop::runPending();
    w.surface().fill(ui::pixelOf(ui::rgb(9, 9, 9)));
    const ui::Rect r{2, 2, 4, 4};
    w.invalidateRect(&r, true);
    w.updateWindow();
    EXPECT_EQ(w.seen, r);
    EXPECT_EQ(w.surface().pixel(3, 3), ui::pixelOf(ui::rgb(0, 0, 0)));
    EXPECT_EQ(w.surface().pixel(4, 4), ui::pixelOf(ui::rgb(9, 9, 9)));
    EXPECT_TRUE(w.updateRegion().isEmpty());
    w.destroyWindow();
}

TEST_F(WindowTest, AClientDCDrawsStraightIntoTheSurfaceSoXorTwiceRestores) {
    ui::Window w;
    ASSERT_TRUE(w.create("", "", ui::ws::Visible, {0, 0, 16, 16}, nullptr));
    ui::loop::runPending();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) w.surface().setPixel(x, y, ui::Pixel(x * 16 + y));
    const ui::Bitmap before = w.surface();
    for (int i = 0; i < 2; ++i) {
        ui::ClientDC dc(w);
        dc.drawFocusRect({1, 1, 12, 9});
        if (i == 0) {
            EXPECT_NE(w.surface(), before);
        }
    }
    EXPECT_EQ(w.surface(), before);
    w.destroyWindow();
}

}  // namespace

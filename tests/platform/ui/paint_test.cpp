#include "window_fixture.h"

#include "platform/ui/bitmap.h"

namespace {

using uitest::Log;
using uitest::LogWindow;
using uitest::WindowTest;

constexpr std::uint32_t Child = ui::ws::Child | ui::ws::Visible;

// A window that paints its update region in one colour and records each paint's region.
class PaintWindow : public LogWindow {
public:
    PaintWindow(std::string name, Log* log, ui::Pixel colour)
        : LogWindow(std::move(name), log, {ui::msg::SetCursor}), colour_(colour) {}
    void onPaint() override {
        ui::PaintStruct ps;
        beginPaint(ps);
        painted.push_back(ps.clip);
        for (const ui::Rect& r : ps.clip.rects())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) surface().setPixel(x, y, colour_);
        if (duringPaint) duringPaint();
        endPaint(ps);
    }
    std::vector<ui::Region> painted;
    std::function<void()> duringPaint;
    ui::Pixel colour_;
};

TEST_F(WindowTest, InvalidationCollectsAnUpdateRegionThatPaintValidates) {
    Log log;
    PaintWindow w("w", &log, 0x00FF0000);
    ASSERT_TRUE(w.create("", "", ui::ws::Visible, {0, 0, 40, 30}, nullptr));
    ui::loop::runPending();
    log.clear();
    w.painted.clear();
    w.surface().fill(0);
    w.invalidateRect(nullptr, false);
    w.validateRect(nullptr);
    EXPECT_TRUE(w.updateRegion().isEmpty());
    const ui::Rect a{0, 0, 10, 10}, b{20, 5, 30, 15};
    w.invalidateRect(&a, false);
    w.invalidateRect(&b, false);
    const ui::Rect outside{50, 50, 60, 60};
    w.invalidateRect(&outside, false);  // clipped away
    EXPECT_FALSE(w.erasePending());
    ui::Rect box;
    EXPECT_TRUE(w.getUpdateRect(&box));
    EXPECT_EQ(box, (ui::Rect{0, 0, 30, 15}));
    w.updateWindow();  // synchronous
    ASSERT_EQ(w.painted.size(), 1u);
    EXPECT_EQ(w.painted[0], ui::Region::unite(ui::Region(a), ui::Region(b)));
    EXPECT_EQ(log, (Log{"w:PAINT"}));
    EXPECT_EQ(w.surface().pixel(25, 10), 0x00FF0000u);
    EXPECT_EQ(w.surface().pixel(15, 10), 0u);
    w.updateWindow();  // nothing left to paint
    EXPECT_EQ(w.painted.size(), 1u);
    // Erasing goes first, inside begin-paint.
    log.clear();
    w.invalidate(true);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"w:PAINT", "w:ERASEBKGND"}));
    w.destroyWindow();
}

TEST_F(WindowTest, HiddenWindowsCollectNothingAndShowingPaintsAll) {
    PaintWindow w("w", nullptr, 1);
    ASSERT_TRUE(w.create("", "", 0, {0, 0, 20, 20}, nullptr));
    w.invalidate(false);
    EXPECT_TRUE(w.updateRegion().isEmpty());
    w.showWindow(ui::sw::ShowNA);
    EXPECT_EQ(w.updateRegion(), ui::Region(ui::Rect(0, 0, 20, 20)));
    EXPECT_TRUE(w.erasePending());
    w.destroyWindow();
}

TEST_F(WindowTest, AChildUpdatesSynchronouslyWhileItsParentPaints) {
    Log log;
    PaintWindow top("top", &log, 0x00000011), child("child", &log, 0x00000022);
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 40, 40}, nullptr));
    ASSERT_TRUE(child.create("", "", Child, {10, 10, 20, 20}, &top));
    ui::loop::runPending();
    log.clear();
    top.duringPaint = [&] {
        child.invalidate(false);
        child.updateWindow();
        log.push_back("updated");
    };
    top.invalidate(false);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:PAINT", "child:PAINT", "updated"}));
    // Invalidating the parent does not invalidate the child, which has its own surface.
    EXPECT_TRUE(child.updateRegion().isEmpty());
    EXPECT_EQ(child.surface().pixel(0, 0), 0x22u);
    EXPECT_EQ(top.surface().pixel(15, 15), 0x11u);
    const ui::Bitmap screen = ui::renderWindow(top);
    EXPECT_EQ(screen.pixel(15, 15), 0x22u);
    EXPECT_EQ(screen.pixel(5, 5), 0x11u);
    top.destroyWindow();
}

TEST_F(WindowTest, PaintsComeOnlyWhenNothingElseWaitsParentsFirst) {
    Log log;
    PaintWindow top("top", &log, 1), child("child", &log, 2);
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 40, 40}, nullptr));
    ASSERT_TRUE(child.create("", "", Child, {10, 10, 20, 20}, &top));
    ui::loop::runPending();
    log.clear();
    child.invalidate(false);
    top.invalidate(false);
    top.post(ui::msg::User);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"top:USER", "top:PAINT", "child:PAINT"}));
    top.destroyWindow();
}

TEST_F(WindowTest, ScrollWindowMovesPixelsAndTheUpdateRegionAndExposesTheStrip) {
    PaintWindow w("w", nullptr, 0);
    ASSERT_TRUE(w.create("", "", ui::ws::Visible, {0, 0, 10, 4}, nullptr));
    ui::loop::runPending();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) w.surface().setPixel(x, y, ui::Pixel(y * 10 + x + 1));
    const ui::Rect pending{6, 1, 8, 2};
    w.invalidateRect(&pending, false);
    w.scrollWindowEx(-3, 0, nullptr, nullptr, ui::swf::Invalidate);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(w.surface().pixel(x, 2), ui::Pixel(20 + x + 3 + 1)) << x;
    ui::Region want(ui::Rect(7, 0, 10, 4));  // the exposed strip
    want.combine(want, ui::Region(ui::Rect(3, 1, 5, 2)), ui::RegionOp::Or);  // moved with the pixels
    EXPECT_EQ(w.updateRegion(), want);
    // A scroll rectangle limits both the pixels and the exposed strip.
    w.validateRect(nullptr);
    const ui::Rect part{0, 0, 5, 2};
    w.scrollWindowEx(0, 1, &part, &part, ui::swf::Invalidate);
    EXPECT_EQ(w.updateRegion(), ui::Region(ui::Rect(0, 0, 5, 1)));
    EXPECT_EQ(w.surface().pixel(0, 1), 4u);  // from (0, 0), which held (3, 0) before
    w.destroyWindow();
}

TEST_F(WindowTest, ScrollWindowWithoutRectangleMovesTheChildren) {
    LogWindow top("top", nullptr), child("child", nullptr);
    ASSERT_TRUE(top.create("", "", ui::ws::Visible, {0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(child.create("", "", Child, {10, 10, 20, 20}, &top));
    top.scrollWindow(5, -2);
    EXPECT_EQ(child.rectInParent(), (ui::Rect{15, 8, 25, 18}));
    top.destroyWindow();
}

TEST_F(WindowTest, ClassBackgroundIsErasedOnlyForClassesThatHaveOne) {
    ui::WindowClass wc;
    wc.name = "TestBackground";
    wc.background = ui::rgb(1, 2, 3);
    ui::registerClass(wc);
    EXPECT_FALSE(ui::registerClass(wc)) << "a second registration fails";
    LogWindow a("a", nullptr), b("b", nullptr);
    ASSERT_TRUE(a.create("TestBackground", "", ui::ws::Visible, {0, 0, 4, 4}, nullptr));
    ASSERT_TRUE(b.create("", "", ui::ws::Visible, {0, 0, 4, 4}, nullptr));
    b.surface().fill(7);
    ui::loop::runPending();
    EXPECT_EQ(a.surface().pixel(3, 3), ui::pixelOf(ui::rgb(1, 2, 3)));
    EXPECT_EQ(b.surface().pixel(3, 3), 7u);
    a.destroyWindow();
    b.destroyWindow();
}

}  // namespace

namespace {

TEST_F(WindowTest, ShowingAParentInvalidatesItsVisibleChildrenToo) {
    uitest::LogWindow top("top", nullptr), child("child", nullptr), hidden("hidden", nullptr);
    ASSERT_TRUE(top.create("", "", 0, {0, 0, 40, 40}, nullptr));
    ASSERT_TRUE(child.create("", "", ui::ws::Child | ui::ws::Visible, {0, 0, 10, 10}, &top));
    ASSERT_TRUE(hidden.create("", "", ui::ws::Child, {0, 0, 10, 10}, &top));
    top.showWindow(ui::sw::ShowNA);
    EXPECT_FALSE(child.updateRegion().isEmpty());
    EXPECT_TRUE(hidden.updateRegion().isEmpty());
    top.destroyWindow();
}

}  // namespace

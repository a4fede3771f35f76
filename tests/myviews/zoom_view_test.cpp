// The views on real windows of the layer, headless: scroll bars and positions for
// image sizes and zooms, the thumb beyond 16 bits, the rubber rectangle across a
// scroll, and the temporary tools.

#include "myviews/zoom_view.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/scroll_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every content pixel has a colour of its own, so a misplaced pixel shows.
class TestView : public ZoomView {
public:
    TestView() {
        minZoom = 0.01f;
        maxZoom = 100.0f;
    }
    void DrawContent(ui::DC& dc, const ui::Rect& box) override {
        const ui::Rect content = GetContentRect();
        const ui::Rect r = ui::Rect::intersection(box, content);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const ui::Point c = ClientToContent({x, y});
                dc.setPixel(x, y, ui::rgb(std::uint8_t(c.x * 7), std::uint8_t(c.y * 5), std::uint8_t(c.x + c.y)));
            }
    }
    bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override {
        ++cursorQueries;
        return ZoomView::OnSetCursor(window, hitTest, message);
    }
    using ZoomView::flipY;
    int cursorQueries = 0;
};

struct ViewScene : ::testing::Test {
    TestView view;

    void SetUp() override {
        ui::clock::useManualClock(true);
        ui::loop::runPending();
    }
    void TearDown() override {
        if (view.exists()) view.destroyWindow();
        ui::loop::runPending();
        ui::Window::releaseCapture();
    }
    void open(ui::Size client) {
        ASSERT_TRUE(view.create("", "view", ui::ws::Popup | ui::ws::Visible, ui::Rect({100, 100}, client), nullptr));
        ui::loop::runPending();
    }
    ui::ScrollInfo bar(int which) const {
        ui::ScrollInfo info;
        info.mask = ui::sif::All;
        view.getScrollInfo(which, info);
        return info;
    }
    bool shows(int which) const {
        const ui::ScrollInfo info = bar(which);
        return info.max - info.min >= std::int32_t(info.page);
    }
    ui::Bitmap cleanPicture() {
        view.invalidate(false);
        view.updateWindow();
        return view.surface();
    }
};

TEST_F(ViewScene, ScrollBarsAndPositionsForImageSizesAndZooms) {
    struct Case {
        const char* what;
        float w, h, zoom;
        ui::Size client;
        bool hBar, vBar;
        ui::Point scroll;
    };
    const Case cases[] = {
        {"small image centred", 100, 50, 1.0f, {400, 300}, false, false, {-150, -125}},
        {"exact fit", 400, 300, 1.0f, {400, 300}, false, false, {0, 0}},
        {"exact fit at zoom 2", 200, 150, 2.0f, {400, 300}, false, false, {0, 0}},
        {"too wide", 800, 100, 1.0f, {400, 284}, true, false, {0, -92}},
        {"too large", 1000, 800, 1.0f, {384, 284}, true, true, {0, 0}},
        {"a vertical bar forces a horizontal one", 390, 400, 1.0f, {384, 284}, true, true, {0, 0}},
    };
    open({400, 300});
    for (const Case& c : cases) {
        view.SetZoom(1.0f);
        view.SetImageSize(c.w, c.h);
        view.SetZoom(c.zoom);
        view.ScrollTo(0, 0, true);
        ui::loop::runPending();
        EXPECT_EQ(view.GetClientSize(), c.client) << c.what;
        EXPECT_EQ(shows(ui::sb::Horz), c.hBar) << c.what;
        EXPECT_EQ(shows(ui::sb::Vert), c.vBar) << c.what;
        EXPECT_EQ(view.GetScrollPosition(), c.scroll) << c.what;
        // The bars' pages are the client area that is really left.
        if (c.hBar) {
            EXPECT_EQ(std::int32_t(bar(ui::sb::Horz).page), c.client.cx) << c.what;
        }
        if (c.vBar) {
            EXPECT_EQ(std::int32_t(bar(ui::sb::Vert).page), c.client.cy) << c.what;
        }
    }
}

TEST_F(ViewScene, FitToWindowSettlesWhereTheBarsToggle) {
    open({200, 300});
    view.SetImageSize(149, 215);
    view.FitToWindow();
    ui::loop::runPending();
    const float z = view.GetZoom();
    view.FitToWindow();
    EXPECT_EQ(view.GetZoom(), z);
    // At the zoom it settled on the image fits without bars.
    EXPECT_EQ(view.GetClientSize(), ui::Size(200, 300));
    EXPECT_LE(view.GetContentSize().cx, 200);
    EXPECT_LE(view.GetContentSize().cy, 300);
}

TEST_F(ViewScene, TheThumbScrollsBeyondSixteenBits) {
    open({400, 300});
    view.SetImageSize(2000, 100);
    view.SetZoom(100.0f);  // 200,000 pixels wide
    ui::loop::runPending();
    ASSERT_TRUE(shows(ui::sb::Horz));
    const int largest = view.GetExtent().cx - view.GetClientSize().cx;
    ASSERT_GT(largest, 65535);

    // Drag the thumb from its start to the right end of the horizontal bar.
    const ui::Rect w = view.windowRect();
    const int barY = w.bottom - 8;
    const ui::Point from(w.left + 16 + 4, barY);
    ui::input::mouseMove(from);
    ui::input::mouseButton(ui::MouseButton::Left, true, from);
    ui::loop::runPending();
    const ui::Point to(w.right - 16 - 1 + 200, barY);
    ui::input::mouseMove(to);
    ui::loop::runPending();
    EXPECT_EQ(view.GetScrollPosition().x, largest);  // thumb track, not its low 16 bits
    ui::input::mouseButton(ui::MouseButton::Left, false, to);
    ui::loop::runPending();
    EXPECT_EQ(view.GetScrollPosition().x, largest);
}

TEST_F(ViewScene, ARubberRectangleDrawnScrolledAndErasedLeavesNoTrace) {
    open({400, 300});
    view.SetImageSize(2000, 2000);
    view.ScrollTo(500, 500, true);
    view.SetTool(&view.GetZoomTool());
    ui::loop::runPending();

    const ui::Rect w = view.windowRect();
    auto at = [&](int x, int y) { return ui::Point(w.left + x, w.top + y); };
    ui::input::mouseMove(at(50, 50));
    ui::input::mouseButton(ui::MouseButton::Left, true, at(50, 50));
    ui::input::mouseMove(at(151, 122));
    ui::loop::runPending();
    RubberRect& rubber = view.GetZoomTool().GetRubber();
    ASSERT_TRUE(rubber.IsDrawn());

    // An odd scroll: the frame's dots move with the content, and the strip that comes
    // into view is painted with its part of the frame.
    view.ScrollTo(507, 494, false);
    ui::loop::runPending();
    view.ScrollTo(530, 471, false);
    ui::loop::runPending();
    rubber.SetVisible(false);
    ui::loop::runPending();
    const ui::Bitmap afterErase = view.surface();
    EXPECT_TRUE(afterErase == cleanPicture());

    ui::input::mouseButton(ui::MouseButton::Left, false, at(151, 122));
    ui::loop::runPending();
}

TEST_F(ViewScene, AClickZoomsInByTwoAboutThePoint) {
    open({400, 300});
    view.SetImageSize(800, 600);
    view.SetZoom(0.5f);
    view.SetTool(&view.GetZoomTool());
    ui::loop::runPending();
    const ui::Rect w = view.windowRect();
    const ui::Point p(w.left + 100, w.top + 80);
    ui::input::mouseMove(p);
    ui::input::click(p);
    ui::loop::runPending();
    EXPECT_EQ(view.GetZoom(), 1.0f);
    // the image point under the click stays under it
    const views::FloatPoint ip = view.ClientToImage(100, 80);
    EXPECT_NEAR(ip.x, 200.0f, 1.0f);
    EXPECT_NEAR(ip.y, 160.0f, 1.0f);
}

TEST_F(ViewScene, TheHandScrollsByKeys) {
    open({400, 300});
    view.SetImageSize(2000, 2000);
    view.SetTool(&view.GetPanTool());
    view.ScrollTo(500, 500, true);
    view.setFocus();
    ui::loop::runPending();
    const ui::Size client = view.GetClientSize();
    const int right = view.GetExtent().cx - client.cx;
    struct Case {
        int key;
        ui::Point scroll;
    };
    const Case cases[] = {
        {ui::vk::Next, {500, 500 + client.cy}},  // a page is the client height
        {ui::vk::Prior, {500, 500}},
        {ui::vk::Left, {495, 500}},
        {ui::vk::Up, {495, 495}},
        {ui::vk::Right, {500, 495}},
        {ui::vk::Down, {500, 500}},
        {ui::vk::End, {right, 500}},  // the content width, clamped: the right edge
        {ui::vk::Home, {0, 500}},
    };
    for (const Case& c : cases) {
        ui::input::typeKey(c.key);
        ui::loop::runPending();
        EXPECT_EQ(view.GetScrollPosition(), c.scroll) << c.key;
    }
}

TEST_F(ViewScene, ADraggedRectangleFillsTheWindowAlongItsTighterAxis) {
    // The image fits the client at zoom 1 with one pixel to spare all round, so no bar
    // shows before the zoom: the client less its border is 400 x 300.
    open({402, 302});
    view.SetImageSize(400, 300);
    view.SetTool(&view.GetZoomTool());
    ui::loop::runPending();
    const ui::Rect w = view.windowRect();
    auto drag = [&](ui::Point from, ui::Point to) {
        const ui::Point a(w.left + from.x, w.top + from.y), b(w.left + to.x, w.top + to.y);
        ui::input::mouseMove(a);
        ui::input::mouseButton(ui::MouseButton::Left, true, a);
        ui::input::mouseMove(b);
        ui::input::mouseButton(ui::MouseButton::Left, false, b);
        ui::loop::runPending();
        ui::clock::advance(1000);  // the next press is no double click
    };
    // 4 x 40 is a rectangle, not a click; its 40 rows are the tighter axis.
    drag({100, 100}, {104, 140});
    EXPECT_EQ(view.GetZoom(), 300.0f / 40.0f);
    EXPECT_FALSE(view.GetZoomTool().GetRubber().IsDrawn());

    view.SetZoom(1.0f);
    ui::loop::runPending();
    // 200 x 50 pixels: zoom 2 (400 / 200 against 300 / 50), the image point under the
    // rectangle's centre moved to the centre of the client area.
    const views::FloatPoint c = view.ClientToImage(200, 125);
    drag({100, 100}, {300, 150});
    EXPECT_EQ(view.GetZoom(), 2.0f);
    const views::FloatPoint centre = view.ClientToImage(201, 151);
    EXPECT_NEAR(centre.x, c.x, 0.5f);
    EXPECT_NEAR(centre.y, c.y, 0.5f);
}

TEST_F(ViewScene, ARightClickZoomsOutUntilTheLimitWhereTheCursorSaysNoMore) {
    open({400, 300});
    view.SetImageSize(800, 600);
    view.SetTool(&view.GetZoomTool());
    view.SetZoom(0.02f);
    ui::loop::runPending();
    const ui::Rect w = view.windowRect();
    const ui::Point p(w.left + 200, w.top + 150);
    ui::input::mouseMove(p);
    ui::input::click(p, ui::MouseButton::Right);
    EXPECT_EQ(view.GetZoom(), 0.01f);
    ui::clock::advance(1000);  // the next press is no double click
    ui::input::mouseButton(ui::MouseButton::Right, true, p);
    ui::loop::runPending();
    const ui::Cursor* atLimit = ui::currentCursor();
    ui::input::mouseButton(ui::MouseButton::Right, false, p);
    ui::loop::runPending();
    EXPECT_EQ(view.GetZoom(), 0.01f);
    view.SetZoom(1.0f);
    ui::clock::advance(1000);
    ui::input::mouseButton(ui::MouseButton::Right, true, p);
    ui::loop::runPending();
    const ui::Cursor* zoomingOut = ui::currentCursor();
    ui::input::mouseButton(ui::MouseButton::Right, false, p);
    ui::loop::runPending();
    EXPECT_EQ(atLimit, ui::loadCursor("ZoomTool_CursorNoZoom", {6, 6}));
    EXPECT_EQ(zoomingOut, ui::loadCursor("ZoomTool_CursorZoomOut", {6, 6}));
    EXPECT_NE(atLimit, zoomingOut);
}

TEST_F(ViewScene, AToolSwitchAsksForTheCursorOnlyWithTheMouseInside) {
    ui::input::mouseMove({0, 0});
    open({400, 300});
    view.SetImageSize(800, 600);
    view.cursorQueries = 0;
    view.SetTool(&view.GetPanTool());
    EXPECT_EQ(view.cursorQueries, 0);

    const ui::Rect w = view.windowRect();
    ui::input::mouseMove({w.left + 10, w.top + 10});
    ui::loop::runPending();
    ASSERT_TRUE(view.IsMouseInside());
    view.cursorQueries = 0;
    view.SetTool(&view.GetZoomTool());
    EXPECT_EQ(view.cursorQueries, 1);
    EXPECT_EQ(ui::currentCursor(), ui::loadCursor("ZoomTool_CursorZoom", {6, 6}));
}

// Tools that log what the view tells them.
struct LogTool : Tool {
    LogTool(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>& log;
    void Activate() override { log.push_back(name + ".Activate"); }
    void Deactivate() override { log.push_back(name + ".Deactivate"); }
    void OnResume() override { log.push_back(name + ".OnResume"); }
    void OnSuspend() override { log.push_back(name + ".OnSuspend"); }
    void OnMouseMove(std::uint32_t, int, int) override { log.push_back(name + ".OnMouseMove"); }
};

TEST(Workbench, TemporaryToolsSuspendAndResumeInOrder) {
    std::vector<std::string> log;
    LogTool zoom("zoom", log), pan("pan", log);
    Workbench bench;
    bench.SetTool(&zoom);
    EXPECT_TRUE(log.empty());  // told lazily, when input comes
    ui::Message move{ui::msg::MouseMove, 0, 0};
    bench.windowProc(move);
    EXPECT_EQ(log, (std::vector<std::string>{"zoom.Activate", "zoom.OnMouseMove"}));

    log.clear();
    bench.SetTemporaryTool(&pan);
    EXPECT_EQ(log, (std::vector<std::string>{"zoom.Deactivate", "pan.Activate", "zoom.OnSuspend", "pan.OnResume"}));
    EXPECT_EQ(bench.GetCurrentTool(), &pan);

    log.clear();
    bench.SetTemporaryTool(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"pan.Deactivate", "zoom.Activate", "pan.OnSuspend", "zoom.OnResume"}));
    EXPECT_EQ(bench.GetCurrentTool(), &zoom);

    log.clear();
    bench.SetTool(&zoom);  // the same tool again changes nothing
    EXPECT_TRUE(log.empty());
}

TEST_F(ViewScene, CtrlAndCtrlAltMakeTheHandAndTheZoomTemporary) {
    open({400, 300});
    view.SetImageSize(800, 600);
    view.SetTool(&view.GetZoomTool());
    view.setFocus();
    ui::loop::runPending();

    ui::input::key(ui::vk::Control, true);
    ui::loop::runPending();
    EXPECT_EQ(view.GetTemporaryTool(), &view.GetPanTool());
    ui::input::key(ui::vk::Menu, true);
    ui::loop::runPending();
    EXPECT_EQ(view.GetTemporaryTool(), &view.GetZoomTool());
    ui::input::key(ui::vk::Menu, false);
    ui::loop::runPending();
    EXPECT_EQ(view.GetTemporaryTool(), &view.GetPanTool());
    ui::input::key(ui::vk::Control, false);
    ui::loop::runPending();
    EXPECT_EQ(view.GetTemporaryTool(), nullptr);
    EXPECT_EQ(view.GetCurrentTool(), &view.GetZoomTool());
}

}  // namespace

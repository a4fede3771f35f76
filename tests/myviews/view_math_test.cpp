#include "myviews/view_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using views::BarSettings;
using views::FloatRect;
using views::ScrollBarsLayout;
using views::ZoomMapping;

constexpr ui::Size Thickness{16, 16};

TEST(ViewMath, ScrollPositionsAreCentredOrClamped) {
    struct Case {
        std::int32_t wanted, extent, client, expected;
    };
    const Case cases[] = {
        {0, 100, 301, -100},   // (100 - 301) / 2 truncates toward zero
        {37, 100, 301, -100},  // a centred extent ignores the wanted position
        {0, 100, 102, -1},
        {0, 100, 101, 0},      // -1 / 2 is 0
        {0, 100, 100, 0},      // an exact fit sits at 0
        {50, 1000, 300, 50},
        {-20, 1000, 300, 0},
        {900, 1000, 300, 700},
        {700, 1000, 300, 700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(views::clampScroll(c.wanted, c.extent, c.client), c.expected)
            << c.wanted << " in " << c.extent << " / " << c.client;
    EXPECT_EQ(views::clampScroll(ui::Point{900, -5}, ui::Size{1000, 100}, ui::Size{300, 301}),
              (ui::Point{700, -100}));
}

TEST(ViewMath, ScrollBarsFollowTheExtentAndTheRoomTheyLeave) {
    struct Case {
        const char* what;
        ui::Size client;
        bool hShowing, vShowing;
        ui::Size extent;
        ui::Size expectedClient;
        bool hBar, vBar;
        std::int32_t hPage, vPage;
    };
    const Case cases[] = {
        {"small image centred", {400, 300}, false, false, {100, 50}, {400, 300}, false, false, 400, 300},
        {"exact fit shows no bar", {400, 300}, false, false, {400, 300}, {400, 300}, false, false, 401, 301},
        {"exact fit once the bars go", {384, 284}, true, true, {400, 300}, {400, 300}, false, false, 401, 301},
        {"one pixel too wide", {400, 300}, false, false, {401, 300}, {384, 284}, true, true, 384, 284},
        {"wide only", {400, 300}, false, false, {800, 100}, {400, 284}, true, false, 400, 284},
        {"tall only", {400, 300}, false, false, {100, 800}, {384, 300}, false, true, 384, 300},
        {"both", {400, 300}, false, false, {800, 600}, {384, 284}, true, true, 384, 284},
        {"horizontal bar pushes a vertical one", {400, 300}, false, false, {500, 290}, {384, 284}, true, true, 384, 284},
        // The vertical bar narrows the view below the content width: both bars, and the
        // vertical page is the height that is really left.
        {"vertical bar pushes a horizontal one", {400, 300}, false, false, {390, 400}, {384, 284}, true, true, 384, 284},
        {"vertical bar leaves an exact fit", {400, 300}, false, false, {384, 600}, {384, 300}, false, true, 385, 300},
        {"bars showing now are counted back", {384, 300}, false, true, {384, 290}, {400, 300}, false, false, 400, 300},
    };
    for (const Case& c : cases) {
        const ScrollBarsLayout l =
            views::layoutScrollBars(c.client, c.hShowing, c.vShowing, Thickness, c.extent, {3, 4});
        EXPECT_EQ(l.client, c.expectedClient) << c.what;
        EXPECT_EQ(l.horizontal.shows(), c.hBar) << c.what;
        EXPECT_EQ(l.vertical.shows(), c.vBar) << c.what;
        EXPECT_EQ(l.horizontal, (BarSettings{c.extent.cx, c.hPage, 3})) << c.what;
        EXPECT_EQ(l.vertical, (BarSettings{c.extent.cy, c.vPage, 4})) << c.what;
    }
}

TEST(ViewMath, ScrollCodesMoveByLinesPagesAndTheFullTrackPosition) {
    struct Case {
        int code;
        std::int32_t pos, client, extent, track;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {0, 100, 300, 1000, 0, 95},        // line up
        {1, 100, 300, 1000, 0, 105},       // line down
        {2, 100, 300, 1000, 0, -200},      // page up, clamped later by scrolling
        {3, 100, 300, 1000, 0, 400},       // page down
        {4, 100, 300, 1000, 640, 640},     // thumb position
        {5, 100, 300, 1000, 641, 641},     // thumb track
        {5, 0, 500, 200000, 150000, 150000},  // beyond the 16 bits a message carries
        {4, 0, 500, 200000, 65536, 65536},
        {6, 100, 300, 1000, 0, 0},         // top
        {7, 100, 300, 1000, 0, 700},       // bottom
        {8, 100, 300, 1000, 0, std::nullopt},  // end of scroll
        {9, 100, 300, 1000, 0, std::nullopt},  // not the view's
    };
    for (const Case& c : cases)
        EXPECT_EQ(views::scrollForCode(c.code, c.pos, c.client, c.extent, c.track), c.expected)
            << "code " << c.code;
}

// A view whose bars follow its zoom: what the client area becomes at each zoom.
struct ModelView {
    ui::Size withoutBars;
    std::int32_t margin = 0;
    float imageWidth = 0, imageHeight = 0;
    int applied = 0;

    ui::Size clientAt(float zoom) const {
        const ui::Size content = views::contentSizeFor(imageWidth, imageHeight, zoom);
        const ui::Size extent{content.cx + 2 * margin, content.cy + 2 * margin};
        return views::layoutScrollBars(withoutBars, false, false, Thickness, extent, {}).client;
    }
    float fit(float zoom) {
        return views::fitToWindow(zoom, clientAt(zoom), margin, imageWidth, imageHeight, 0.01f,
                                  100.0f, [this](float z) {
                                      ++applied;
                                      return clientAt(z);
                                  });
    }
};

TEST(ViewMath, FitToWindowFillsTheTighterAxis) {
    struct Case {
        ui::Size client;
        std::int32_t margin;
        float w, h, start, expected;
    };
    const Case cases[] = {
        {{400, 300}, 0, 800, 600, 1.0f, 0.5f},
        {{400, 300}, 0, 200, 50, 1.0f, 2.0f},
        {{420, 320}, 10, 800, 600, 1.0f, 0.5f},
        {{400, 300}, 0, 0, 0, 3.0f, 1.0f},          // an empty image is shown at 1
        {{400, 300}, 0, 100000, 100, 1.0f, 0.01f},  // stops at the limit
        {{400, 300}, 0, 1, 1, 1.0f, 100.0f},
    };
    for (const Case& c : cases) {
        ModelView view{c.client, c.margin, c.w, c.h};
        EXPECT_FLOAT_EQ(view.fit(c.start), c.expected) << c.w << " x " << c.h;
    }
}

TEST(ViewMath, FitToWindowSettlesWhenTheBarsToggle) {
    // At 200 / 149 the width rounds up to 201 pixels: both bars appear, the fit at the
    // narrower client needs no bar, and the wider client asks for the first zoom again.
    ModelView view{{200, 300}, 0, 149, 215};
    const float wide = views::fitZoomFor({200, 300}, 0, 149, 215, 0.01f, 100.0f);
    const float narrow = views::fitZoomFor(view.clientAt(wide), 0, 149, 215, 0.01f, 100.0f);
    ASSERT_EQ(view.clientAt(wide), (ui::Size{184, 284}));
    ASSERT_EQ(view.clientAt(narrow), (ui::Size{200, 300}));

    const float z = view.fit(1.0f);
    EXPECT_EQ(z, narrow);
    EXPECT_LE(view.applied, 3);
    // Fitting again from there comes back to the same zoom.
    view.applied = 0;
    EXPECT_EQ(view.fit(z), narrow);
    EXPECT_LE(view.applied, 2);
    EXPECT_EQ(view.clientAt(view.fit(z)), (ui::Size{200, 300}));
}

TEST(ViewMath, ClientAndImagePointsConvertBothWays) {
    const ZoomMapping m{{30, 40}, 10, 2.0f, 100.0f, false};
    EXPECT_EQ(m.clientToContent({0, 0}), (ui::Point{20, 30}));
    EXPECT_EQ(m.contentToClient({20, 30}), (ui::Point{0, 0}));
    EXPECT_EQ(m.clientToImage(0, 0), (views::FloatPoint{10.0f, 15.0f}));
    EXPECT_EQ(m.imageToClient(10.0f, 15.0f), (ui::Point{0, 0}));

    const ZoomMapping flipped{{0, 0}, 0, 2.0f, 100.0f, true};
    EXPECT_EQ(flipped.clientToImage(4, 10), (views::FloatPoint{2.0f, 95.0f}));
    EXPECT_EQ(flipped.imageToClient(2.0f, 95.0f), (ui::Point{4, 10}));

    // Halves round away from zero on both sides of the origin.
    const ZoomMapping half{{0, 0}, 0, 1.0f, 0.0f, false};
    EXPECT_EQ(half.imageToClient(2.5f, -2.5f), (ui::Point{3, -3}));
    EXPECT_EQ(half.imageToClient(2.49f, -2.49f), (ui::Point{2, -2}));
}

TEST(ViewMath, RectanglesConvertOutwardToWholePixels) {
    const ZoomMapping m{{0, 0}, 0, 3.0f, 10.0f, false};
    EXPECT_EQ(m.clientRectToImage({3, 6, 9, 12}), (FloatRect{1, 2, 3, 4}));
    EXPECT_EQ(m.imageRectToClient(FloatRect{0.5f, 1.1f, 1.5f, 2.9f}), (ui::Rect{1, 3, 5, 9}));

    const ZoomMapping flipped{{0, 0}, 0, 3.0f, 10.0f, true};
    EXPECT_EQ(flipped.clientRectToImage({3, 6, 9, 12}), (FloatRect{1, 6, 3, 8}));
    EXPECT_EQ(flipped.imageRectToClient(FloatRect{1, 6, 3, 8}), (ui::Rect{3, 6, 9, 12}));
}

TEST(ViewMath, AlignRectToPixelsWidensToPixelEdges) {
    struct Case {
        const char* what;
        ZoomMapping mapping;
        ui::Rect client;
        int iterations;
        ui::Rect expectedClient, expectedImage;
    };
    const Case cases[] = {
        {"one pixel out meets the edges", {{0, 0}, 0, 4.0f, 10.0f, false}, {1, 1, 7, 7}, 2, {0, 0, 8, 8}, {0, 0, 2, 2}},
        {"no iterations keep the rectangle", {{0, 0}, 0, 4.0f, 10.0f, false}, {1, 1, 7, 7}, 0, {1, 1, 7, 7}, {0, 0, 2, 2}},
        {"already on edges", {{0, 0}, 0, 4.0f, 10.0f, false}, {4, 4, 8, 12}, 3, {4, 4, 8, 12}, {1, 1, 2, 3}},
        {"inverted comes back inverted", {{0, 0}, 0, 4.0f, 10.0f, false}, {7, 7, 1, 1}, 2, {8, 8, 0, 0}, {2, 2, 0, 0}},
        {"rows from the bottom", {{0, 0}, 0, 4.0f, 10.0f, true}, {1, 1, 7, 7}, 2, {0, 0, 8, 8}, {0, 8, 2, 10}},
        {"scrolled", {{2, 0}, 0, 4.0f, 10.0f, false}, {-1, 1, 5, 7}, 2, {-2, 0, 6, 8}, {0, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        ui::Rect client = c.client;
        EXPECT_EQ(c.mapping.alignRectToPixels(client, c.iterations), c.expectedImage) << c.what;
        EXPECT_EQ(client, c.expectedClient) << c.what;
    }
}

TEST(ViewMath, ContentSizeRoundsUp) {
    EXPECT_EQ(views::contentSizeFor(100.0f, 51.0f, 0.5f), (ui::Size{50, 26}));
    EXPECT_EQ(views::contentSizeFor(0.0f, 0.0f, 8.0f), (ui::Size{0, 0}));
    EXPECT_EQ(views::contentSizeFor(5000.0f, 100.0f, 100.0f), (ui::Size{500000, 10000}));
}

}  // namespace

// Drawing helpers: colour mixing, placement, the 3D frame and the dotted line, as
// exact pixels.

#include "pixel_fixture.h"

#include "myfc/drawing.h"
#include "platform/ui/dc.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

constexpr ui::ColorRef Light = ui::rgb(255, 255, 255);
constexpr ui::ColorRef Dark = ui::rgb(64, 0, 128);

TEST(Blend, AveragesEachChannelRoundingDown) {
    EXPECT_EQ(blend(ui::rgb(0, 0, 0), ui::rgb(255, 255, 255)), ui::rgb(127, 127, 127));
    EXPECT_EQ(blend(ui::rgb(1, 2, 3), ui::rgb(2, 5, 200)), ui::rgb(1, 3, 101));
    EXPECT_EQ(sysColorBlend(ui::ColorBtnShadow, ui::ColorBtnHighlight), ui::rgb(191, 191, 191));
}

TEST(AlignRect, MovesWithoutResizing) {
    const ui::Rect frame(0, 0, 11, 20);
    const ui::Rect r(0, 0, 4, 6);
    struct Case { std::uint32_t flags; ui::Rect expected; };
    const Case cases[] = {
        {align::Center, {3, 0, 7, 6}},
        {align::Right | align::Bottom, {7, 14, 11, 20}},
        {align::Left | align::Middle, {0, 7, 4, 13}},
        {align::Center | align::Middle, {3, 7, 7, 13}},
        {0, r},
        {0x0B | 0x70, r},  // values outside a group keep
    };
    for (const Case& c : cases) EXPECT_EQ(alignRect(frame, r, c.flags), c.expected) << c.flags;
    // the centring shift rounds toward zero both ways
    EXPECT_EQ(alignRect({0, 0, 4, 4}, {0, 0, 7, 1}, align::Center).left, -1);
    EXPECT_EQ(alignRect({10, 0, 20, 4}, {0, 0, 3, 1}, align::Center).left, 13);
}

TEST(PlaceRect, PutsTheRectangleAtTheAnchor) {
    const ui::Rect r(100, 200, 105, 207);
    struct Case { std::uint32_t flags; ui::Rect expected; };
    const Case cases[] = {
        {align::Right | align::Bottom, {5, 3, 10, 10}},  // bottom-right corner on the anchor
        {align::Left | align::Top, {10, 10, 15, 17}},
        {align::Center | align::Middle, {8, 7, 13, 14}},
        {align::Left, {10, 200, 15, 207}},
        {0, r},
    };
    for (const Case& c : cases) EXPECT_EQ(placeRect(r, {10, 10}, c.flags), c.expected) << c.flags;
}

TEST(Draw3dFrame, LightAndDarkEdgesWithBlendedCorners) {
    ui::Bitmap surface(8, 6);
    ui::DC dc(surface);
    const ui::Pen pen = ui::Pen::solid(2, ui::rgb(9, 9, 9));
    dc.selectPen(pen);
    draw3dFrame(dc, {1, 1, 6, 5}, Light, Dark);
    const Legend legend{{'.', 0}, {'L', ui::pixelOf(Light)}, {'D', ui::pixelOf(Dark)},
                        {'M', ui::pixelOf(blend(Light, Dark))}};
    EXPECT_EQ(picture(surface, legend), (Picture{
                                            "........",
                                            ".LLLLM..",
                                            ".L...D..",
                                            ".L...D..",
                                            ".MDDDD..",
                                            "........",
                                        }));
    EXPECT_EQ(dc.pen(), pen);
}

TEST(Draw3dFrame, FollowsTheWindowOrigin) {
    ui::Bitmap surface(5, 4);
    ui::DC dc(surface);
    dc.setWindowOrg({10, 20});
    draw3dFrame(dc, {11, 20, 14, 23}, Light, Dark);
    const Legend legend{{'.', 0}, {'L', ui::pixelOf(Light)}, {'D', ui::pixelOf(Dark)},
                        {'M', ui::pixelOf(blend(Light, Dark))}};
    EXPECT_EQ(picture(surface, legend), (Picture{
                                            ".LLM.",
                                            ".L.D.",
                                            ".MDD.",
                                            ".....",
                                        }));
}

TEST(DottedHLine, EverySecondPixelInEitherColumnOrder) {
    const Legend legend{{'.', 0}, {'x', ui::pixelOf(Dark)}};
    for (auto [x1, x2] : {std::pair{1, 8}, std::pair{8, 1}}) {
        ui::Bitmap surface(10, 3);
        ui::DC dc(surface);
        dottedHLine(dc, 1, x1, x2, Dark);
        EXPECT_EQ(picture(surface, legend), (Picture{"..........", ".x.x.x.x..", ".........."}))
            << x1 << "," << x2;
    }
    ui::Bitmap surface(10, 3);
    ui::DC dc(surface);
    dottedHLine(dc, 1, 4, 4, Dark);
    EXPECT_EQ(picture(surface, legend), (Picture{"..........", "..........", ".........."}));
    dottedHLine(dc, 1, 4, 5, Dark);
    EXPECT_EQ(picture(surface, legend), (Picture{"..........", "....x.....", ".........."}));
}

TEST(Lines, ExcludeTheirEndPoint) {
    ui::Bitmap surface(6, 2);
    ui::DC dc(surface);
    dc.selectPen(ui::Pen::solid(1, Dark));
    dc.moveTo(1, 0);
    dc.lineTo(5, 0);
    dc.moveTo(4, 1);
    dc.lineTo(0, 1);
    const Legend legend{{'.', 0}, {'x', ui::pixelOf(Dark)}};
    EXPECT_EQ(picture(surface, legend), (Picture{".xxxx.", ".xxxx."}));
}

}  // namespace

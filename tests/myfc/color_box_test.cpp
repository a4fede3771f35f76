// The colour box: a click opens the colour dialog (scripted) with the current colour and
// stores what was chosen; the swatch's frames and fill, exact to the pixel.

#include "control_fixture.h"

#include "myfc/color_box.h"
#include "platform/ui/dc.h"
#include "platform/ui/scripted_ui_services.h"

#include <gtest/gtest.h>

#include <optional>

using namespace My;
using namespace My::testing;

namespace {

struct Swatch : ColorBox {
    std::optional<ui::ColorRef> color;
    std::vector<ui::ColorRef> stored;
    bool getColor(ui::ColorRef& c) override {
        if (!color) return false;
        c = *color;
        return true;
    }
    void setColor(ui::ColorRef c) override { stored.push_back(c); }
};

constexpr ui::Pixel Paper = ui::pixelOf(ui::rgb(10, 20, 30));

struct ColorBoxScene : ::testing::Test {
    ui::ScriptedUiServices dialogs;
    Log log;
    Root root{"root", log};
    Swatch box;

    ColorBoxScene() {
        ui::setUiServices(&dialogs);
        root.setBounds({0, 0, 40, 20});
        box.setBounds({0, 0, 40, 20});
        root.add(box);
    }
    ~ColorBoxScene() override { ui::setUiServices(nullptr); }

    void click() {
        const ui::Point p(5, 10);
        MouseMoveEvent move(0, p);
        root.handle(move);
        LeftDownEvent down(1, p);
        root.handle(down);
        LeftUpEvent up(0, p);
        root.handle(up);
    }
    ui::Bitmap paint() {
        ui::Bitmap surface(40, 20, Paper);
        ui::DC dc(surface);
        root.paint(dc, {0, 0, 40, 20});
        return surface;
    }
};

TEST_F(ColorBoxScene, AClickOpensTheDialogWithTheColourAndStoresTheChoice) {
    struct Case {
        const char* what;
        std::optional<ui::ColorRef> current;
        std::optional<ui::ColorRef> answer;
        ui::ColorRef initial;  // what the dialog opens with
        std::vector<ui::ColorRef> stored;
    };
    const Case cases[] = {
        {"OK stores the choice", ui::rgb(1, 2, 3), ui::rgb(200, 100, 50), ui::rgb(1, 2, 3), {ui::rgb(200, 100, 50)}},
        {"Cancel changes nothing", ui::rgb(1, 2, 3), std::nullopt, ui::rgb(1, 2, 3), {}},
        {"no colour starts from black", std::nullopt, ui::rgb(9, 9, 9), ui::rgb(0, 0, 0), {ui::rgb(9, 9, 9)}},
    };
    for (const Case& c : cases) {
        box.color = c.current;
        box.stored.clear();
        dialogs.answerColor(c.answer);
        const std::size_t before = dialogs.calls().size();
        click();
        ASSERT_EQ(dialogs.calls().size(), before + 1) << c.what;
        const auto& call = dialogs.calls().back();
        EXPECT_EQ(call.kind, "chooseColor") << c.what;
        EXPECT_EQ(call.color, c.initial) << c.what;
        EXPECT_EQ(call.type, 0x102u) << c.what;  // full open, any colour
        EXPECT_EQ(box.stored, c.stored) << c.what;
    }
}

TEST_F(ColorBoxScene, ADisabledBoxIgnoresClicks) {
    box.setEnabled(false);
    click();
    root.setEnabled(false);
    box.setEnabled(true);
    click();
    EXPECT_TRUE(dialogs.calls().empty());  // a dialog would have thrown for want of an answer
}

TEST_F(ColorBoxScene, TheSwatchSitsInFramesInsideASunkenEdge) {
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::ColorRef highlight = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef black = ui::rgb(0, 0, 0), white = ui::rgb(255, 255, 255);
    const ui::ColorRef fill = ui::rgb(12, 200, 99);
    const ui::ColorRef paper = ui::colorOf(Paper);
    box.color = fill;
    // The 13 x 13 edge, left and vertically centred in 40 x 20: rows 3 to 15.
    struct Row {
        int y;
        std::vector<ui::ColorRef> x0to13;  // columns 0 .. 13
    };
    auto line = [&](ui::ColorRef edgeL, ui::ColorRef a, ui::ColorRef b, ui::ColorRef c, ui::ColorRef edgeR) {
        // edge, black frame, white frame, 7 pixels inside, white, black, edge, then paper
        return std::vector<ui::ColorRef>{edgeL, a, b, c, c, c, c, c, c, c, b, a, edgeR, paper};
    };
    const Row rows[] = {
        {2, std::vector<ui::ColorRef>(14, paper)},
        {3, {shadow, shadow, shadow, shadow, shadow, shadow, shadow, shadow, shadow, shadow, shadow, shadow, highlight, paper}},
        {4, {shadow, black, black, black, black, black, black, black, black, black, black, black, highlight, paper}},
        {5, line(shadow, black, white, white, highlight)},
        {6, line(shadow, black, white, fill, highlight)},
        {12, line(shadow, black, white, fill, highlight)},
        {13, line(shadow, black, white, white, highlight)},
        {15, {highlight, highlight, highlight, highlight, highlight, highlight, highlight, highlight, highlight, highlight, highlight, highlight, highlight, paper}},
        {16, std::vector<ui::ColorRef>(14, paper)},
    };
    ui::Bitmap s = paint();
    for (const Row& r : rows)
        for (int x = 0; x < 14; ++x) EXPECT_EQ(ui::colorOf(s.pixel(x, r.y)), r.x0to13[std::size_t(x)]) << x << "," << r.y;

    // Without a colour the inside is framed but not filled.
    box.color.reset();
    s = paint();
    EXPECT_EQ(s.pixel(6, 9), Paper);
    EXPECT_EQ(ui::colorOf(s.pixel(2, 9)), white);

    // Disabled: only the sunken edge.
    box.color = fill;
    box.setEnabled(false);
    s = paint();
    EXPECT_EQ(ui::colorOf(s.pixel(0, 9)), shadow);
    for (int x = 1; x < 12; ++x) EXPECT_EQ(s.pixel(x, 9), Paper) << x;
}

TEST_F(ColorBoxScene, ABoxNarrowerThanItsEdgeDrawsNothing) {
    box.color = ui::rgb(1, 2, 3);
    for (const ui::Rect& r : {ui::Rect(0, 0, 12, 20), ui::Rect(0, 0, 40, 12)}) {
        box.setBounds(r);
        const ui::Bitmap s = paint();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(s.pixel(x, y), Paper) << x << "," << y;
    }
    EXPECT_EQ(box.preferredSize(), ui::Size(13, 13));
}

}  // namespace

// Tool bars and command check boxes on a real frame: commands sent by scripted clicks,
// looks taken from the update handlers.

#include "frame_fixture.h"

#include "myfc/cmd_check_box.h"
#include "myfc/drawing.h"
#include "myfc/tool_bar.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

constexpr std::uint32_t CmdRun = 40001;
constexpr std::uint32_t CmdOff = 40002;
constexpr std::uint32_t CmdToggle = 40003;
constexpr std::uint32_t CmdOrphan = 40004;  // no handler anywhere

TEST(ToolBarLayout, CellsSeparatorsAndRunFrames) {
    const ToolBar::ButtonRow rows[] = {{1, "A"}, {2, "B"}, {3, "C"}, {0, nullptr}, {4, "D"}, {5, "E"}};
    ToolBar bar(ToolBar::Horizontal);
    bar.setButtonSize(24, 22);
    bar.setButtons(rows, 6);
    std::vector<std::int32_t> offsets;
    for (ToolButton* b : bar.getButtons()) offsets.push_back(b ? b->getOffset() : -1);
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 24, 48, -1, 78, 102}));
    EXPECT_EQ(bar.getLength(), 126);
    EXPECT_EQ(bar.preferredSize(), ui::Size(126, 22));
    EXPECT_EQ(bar.runFrames(), (std::vector<ui::Rect>{{-1, -1, 73, 23}, {77, -1, 127, 23}}));

    ToolBar column(ToolBar::Vertical);
    column.setButtonSize(24, 22);
    column.setButtons(rows, 6);
    EXPECT_EQ(column.preferredSize(), ui::Size(24, 22 * 5 + 6));
    EXPECT_EQ(column.getButtons()[4]->bounds(), ui::Rect(0, 72, 24, 94));

    // A second table replaces every button.
    const ToolBar::ButtonRow two[] = {{7, "A"}, {8, "B"}};
    bar.setButtons(two, 2);
    EXPECT_EQ(bar.getButtons().size(), 2u);
    EXPECT_EQ(bar.getChildren().size(), 2u);
    EXPECT_EQ(bar.getLength(), 48);
}

struct ToolBarScene : FrameTest {
    ToolBar bar{ToolBar::Horizontal};
    CmdCheckBox box{CmdToggle, "MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK"};
    CmdCheckBox orphan{CmdOrphan, "MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK"};
    int runs = 0;
    int toggles = 0;
    bool checked = false;
    bool offEnabled = false;

    void SetUp() override {
        FrameTest::SetUp();
        // No idle updates: a look that changes shows what the click itself did, or what
        // an update asked for by the test did.
        ui::loop::setIdleHandler([](long) { return false; });
        const ToolBar::ButtonRow rows[] = {{CmdRun, "MYFC_CHECKBOX"}, {CmdOff, "MYFC_CHECKBOX"}, {0, nullptr}, {CmdToggle, "EYE"}};
        bar.setButtonSize(24, 22);
        bar.setButtons(rows, 4);
        frame.commands().on(CmdRun, [this] { ++runs; });
        frame.commands().on(CmdOff, [this] { ++runs; });
        frame.commands().onUpdate(CmdOff, [this](ui::CmdUI& c) { c.enable(offEnabled); });
        frame.commands().on(CmdToggle, [this] {
            ++toggles;
            checked = !checked;
        });
        frame.commands().onUpdate(CmdToggle, [this](ui::CmdUI& c) {
            c.setCheck(checked ? 1 : 0);
            c.setText("Toggle it");
        });
        frame.add(bar);
        frame.add(box);
        frame.add(orphan);
        ASSERT_TRUE(frame.open({200, 60}));
        bar.setBounds({10, 10, 10 + 78, 32});
        box.setBounds({10, 40, 30, 54});
        orphan.setBounds({40, 40, 60, 54});
        frame.updateUI();
    }
    void TearDown() override {
        ui::loop::setIdleHandler({});
        FrameTest::TearDown();
    }
    ToolButton& button(int i) { return *bar.getButtons()[std::size_t(i)]; }
    ui::Point centreOf(int i) { return ui::Point(10 + button(i).getOffset() + 12, 10 + 11); }
};

TEST_F(ToolBarScene, AClickSendsTheCommandOnceADoubleClickTwice) {
    frame.click(centreOf(0));
    EXPECT_EQ(runs, 1);
    // Two presses within the double-click time: press, release, double click, release.
    const ui::Point p = frame.screen(centreOf(0));
    ui::input::mouseButton(ui::MouseButton::Left, true, p);
    ui::input::mouseButton(ui::MouseButton::Left, false, p);
    ui::input::mouseButton(ui::MouseButton::Left, true, p);
    ui::input::mouseButton(ui::MouseButton::Left, false, p);
    ui::loop::runPending();
    EXPECT_EQ(runs, 3);
}

TEST_F(ToolBarScene, ADisabledCommandGreysItsButtonAndDropsTheClick) {
    EXPECT_FALSE(button(1).isEnabled());
    EXPECT_TRUE(button(0).isEnabled());
    frame.click(centreOf(1));
    EXPECT_EQ(runs, 0);
    // The grayed glyph: the mark's black pixels show in the shadow colour.
    frame.updateWindow();
    const ui::Point mark(10 + 24 + 12 - 4 + 2, 10 + 11 - 4 + 5);
    EXPECT_EQ(frame.pixel(mark.x, mark.y), ui::sysColor(ui::ColorBtnShadow));
    const ui::Point live(10 + 12 - 4 + 2, 10 + 11 - 4 + 5);
    EXPECT_EQ(frame.pixel(live.x, live.y), ui::rgb(0, 0, 0));

    offEnabled = true;
    frame.updateUI();
    EXPECT_TRUE(button(1).isEnabled());
    frame.click(centreOf(1));
    EXPECT_EQ(runs, 1);
}

TEST_F(ToolBarScene, ButtonsAndCheckBoxesFollowTheirCommandsCheckState) {
    EXPECT_EQ(button(3).getCheck(), 0);
    EXPECT_EQ(button(3).tooltipText(), "Toggle it");
    frame.click(centreOf(3));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(button(3).getCheck(), 1);  // at once, not at the next idle update
    EXPECT_EQ(box.checkState(), 0);      // the box learns it at the next update
    frame.updateUI();
    EXPECT_EQ(box.checkState(), 1);

    frame.click({20, 47});
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(box.checkState(), 0);  // before the click returned
    EXPECT_EQ(button(3).getCheck(), 1);
    frame.updateUI();
    EXPECT_EQ(button(3).getCheck(), 0);
}

TEST_F(ToolBarScene, ACommandWithoutAnyHandlerDisablesItsBox) {
    EXPECT_FALSE(orphan.isEnabled());
    EXPECT_TRUE(box.isEnabled());
}

}  // namespace

TEST_F(ToolBarScene, CheckedAndIndeterminateLooks) {
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef highlight = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::ColorRef light = blend(highlight, face);
    struct Look {
        int check;
        ui::ColorRef left, right, back, mark;
        int shift;  // of the glyph, right and down
    };
    const Look looks[] = {
        {0, highlight, shadow, face, ui::rgb(0, 0, 0), 0},
        {1, face, light, light, ui::rgb(0, 0, 0), 1},  // sunken on the light face
        {2, highlight, shadow, light, shadow, 0},      // grayed on the light face, raised
    };
    // The first button's cell is (10, 10)-(34, 32); its 9 x 9 mark is centred at (22, 21).
    for (const Look& l : looks) {
        button(0).setCheck(l.check);
        frame.updateWindow();
        EXPECT_EQ(frame.pixel(10, 15), l.left) << l.check;
        EXPECT_EQ(frame.pixel(33, 15), l.right) << l.check;
        EXPECT_EQ(frame.pixel(12, 12), l.back) << l.check;
        EXPECT_EQ(frame.pixel(22 - 4 + 2 + l.shift, 21 - 4 + 5 + l.shift), l.mark) << l.check;
    }
}

TEST_F(ToolBarScene, ACommandThatReplacesTheButtonsOrDeletesTheBoxThatSentIt) {
    // The clicked button's command gives the bar new buttons: the old one is gone by the
    // time the click returns, and nothing of it is touched again.
    constexpr std::uint32_t CmdRebuild = 40005;
    const ToolBar::ButtonRow first[] = {{CmdRebuild, "EYE"}};
    const ToolBar::ButtonRow second[] = {{CmdRun, "EYE"}, {CmdRebuild, "EYE"}};
    int rebuilds = 0;
    frame.commands().on(CmdRebuild, [&] {
        ++rebuilds;
        bar.setButtons(second, 2);
    });
    bar.setButtons(first, 1);
    frame.click(centreOf(0));
    EXPECT_EQ(rebuilds, 1);
    ASSERT_EQ(bar.getButtons().size(), 2u);
    frame.click(centreOf(0));  // the new first button works
    EXPECT_EQ(runs, 1);

    // A command box whose command deletes it.
    constexpr std::uint32_t CmdDrop = 40006;
    auto doomed = std::make_unique<CmdCheckBox>(CmdDrop, "MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK");
    frame.commands().on(CmdDrop, [&] { doomed.reset(); });
    frame.add(*doomed);
    doomed->setBounds({70, 40, 90, 54});
    frame.updateUI();
    frame.click({80, 47});
    EXPECT_EQ(doomed, nullptr);
}

TEST_F(ToolBarScene, AnUpdateThatReportsTheLookAlreadyShownRedrawsNothing) {
    // The update is sent without running the loop, so what it invalidated stays to be seen.
    auto update = [this] { frame.ui::Window::send(ui::msg::IdleUpdateCmdUI, 0, 0); };
    frame.updateWindow();
    ui::Rect dirty;
    ASSERT_FALSE(frame.getUpdateRect(&dirty));
    update();
    EXPECT_FALSE(frame.getUpdateRect(&dirty));

    checked = true;  // the box and the toggle button change: only they are redrawn
    update();
    ASSERT_TRUE(frame.getUpdateRect(&dirty));
    const ui::Rect toggle(10 + button(3).getOffset(), 10, 10 + button(3).getOffset() + 24, 32);
    EXPECT_EQ(dirty, ui::Rect::bounding(ui::Rect(10, 40, 30, 54), toggle));
    ui::loop::runPending();
}

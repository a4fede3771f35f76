// The time controls panel in the real main frame: the frame field follows the
// preview's frame and jumps where a typed number says, the transport buttons
// follow their commands, and the panel's geometry.

#include "tests/app/app_fixture.h"

#include "app/time_controls.h"
#include "myfc/event.h"
#include "sv/model/composition.h"

namespace apptest {
namespace {

class TimeControls : public AppTest {
protected:
    SV::TimeControlsPanel& panel() { return frame().timeControlsPanel; }
    std::string shown() {
        std::string text;
        EXPECT_TRUE(panel().timeEdit().getText(text));
        return text;
    }
    void idle() {
        My::UpdateUIEvent e;
        panel().broadcast(e);
    }
};

TEST_F(TimeControls, TypedNumbersCountFromTheStartFrame) {
    start();
    EXPECT_EQ(shown(), " ");
    panel().timeEdit().setText("3");  // nothing loaded: nothing happens
    idle();
    EXPECT_FALSE(panel().timeEdit().isEnabled());

    loadSequence(10);
    comp().SetStartFrame(100);
    idle();
    EXPECT_TRUE(panel().timeEdit().isEnabled());
    struct Case {
        const char* typed;
        int current;
    } const cases[] = {
        {"107", 7}, {"  103", 3}, {"105abc", 5}, {"50", 0}, {"100000", 9}, {"-5", 0},
        {"99999999999", 9}, {"abc", 9}, {"", 9}, {"108", 8}, {"x108", 8},
    };
    for (const Case& c : cases) {
        panel().timeEdit().setText(c.typed);
        EXPECT_EQ(comp().GetCurrentFrame(), c.current) << c.typed;
        EXPECT_EQ(shown(), std::to_string(100 + c.current)) << c.typed;
    }
    stop();
}

TEST_F(TimeControls, PanelGeometry) {
    start();
    SV::TimeControlsPanel& p = panel();
    EXPECT_EQ(p.getTitle(), "Time Controls");
    EXPECT_EQ(p.getDock(), SV::dock::Top);
    const My::ToolBar& bar = p.toolBar();
    EXPECT_EQ(bar.getButtonWidth(), 19);
    EXPECT_EQ(bar.getButtonHeight(), 15);
    const std::uint32_t commands[] = {32874, 32872, 32772, 32830, 32771, 32871, 32875, 0, 32855, 0, 32876};
    ASSERT_EQ(bar.getButtons().size(), std::size(commands));
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        const My::ToolButton* b = bar.getButtons()[i];
        EXPECT_EQ(b ? b->getCommand() : 0u, commands[i]) << i;
    }
    const ui::Size barSize = bar.preferredSize();
    EXPECT_EQ(p.contentSize(), (ui::Size{barSize.cx + 8, barSize.cy + 32}));

    p.setBounds({0, 0, 200, 90});
    EXPECT_EQ(bar.bounds(), (ui::Rect{0, 20, barSize.cx, 20 + barSize.cy}));
    const ui::Rect field = p.frameField().bounds();
    EXPECT_EQ(field.left, 0);
    EXPECT_EQ(field.right, 200);
    EXPECT_EQ(field.top, 20 + barSize.cy + 4);
    EXPECT_EQ(field.height(), p.frameField().preferredSize().cy);
    EXPECT_EQ(p.frameField().getLabel(), "Current frame:");
    EXPECT_EQ(p.frameField().getWidget(), &p.timeEdit());
    stop();
}

TEST_F(TimeControls, TransportButtonsFollowTheirCommands) {
    start();
    idle();
    for (const My::ToolButton* b : panel().toolBar().getButtons())
        if (b) {
            EXPECT_EQ(b->isEnabled(), update(b->getCommand(), false).enabled) << b->getCommand();
        }
    loadSequence(4);
    idle();
    for (const My::ToolButton* b : panel().toolBar().getButtons())
        if (b) {
            EXPECT_EQ(b->isEnabled(), update(b->getCommand(), false).enabled) << b->getCommand();
        }
    stop();
}

}  // namespace
}  // namespace apptest

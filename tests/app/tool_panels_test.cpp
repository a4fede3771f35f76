// The tool-bar panels in the real main frame: their button tables, sizes and
// the places of their tool bars.

#include "tests/app/app_fixture.h"

#include "app/tool_panels.h"
#include "myfc/event.h"

namespace apptest {
namespace {

std::vector<std::uint32_t> commandsOf(const My::ToolBar& bar) {
    std::vector<std::uint32_t> out;
    for (const My::ToolButton* b : bar.getButtons()) out.push_back(b ? b->getCommand() : 0);
    return out;
}

class ToolPanels : public AppTest {};

TEST_F(ToolPanels, ButtonTablesAndGeometry) {
    start();
    SV::AfterFXPanel& ae = frame().afterEffectsPanel;
    SV::ToolsPanel& tools = frame().toolsPanel;
    EXPECT_EQ(ae.getTitle(), "After Effects \xC2\xAE");
    EXPECT_EQ(ae.getDock(), SV::dock::Top);
    EXPECT_EQ(tools.getTitle(), "Tools");
    EXPECT_EQ(tools.getDock(), SV::dock::None);
    EXPECT_EQ(commandsOf(ae.getToolBar()), (std::vector<std::uint32_t>{32777, 0, 32807, 32809}));
    EXPECT_EQ(commandsOf(tools.getToolBar()),
              (std::vector<std::uint32_t>{32886, 32887, 32885, 0, 32892, 32894, 32804, 32832, 0, 57643, 57644}));
    EXPECT_EQ(ae.getToolBar().getButtonWidth(), 29);
    EXPECT_EQ(ae.getToolBar().getButtonHeight(), 26);
    EXPECT_EQ(tools.getToolBar().getButtonWidth(), 21);
    EXPECT_EQ(tools.getToolBar().getButtonHeight(), 21);

    const ui::Size aeBar = ae.getToolBar().preferredSize();
    const ui::Size toolBar = tools.getToolBar().preferredSize();
    EXPECT_EQ(ae.contentSize(), (ui::Size{aeBar.cx + 16, aeBar.cy + 16}));
    EXPECT_EQ(tools.contentSize(), (ui::Size{toolBar.cx + 8, toolBar.cy + 8}));
    EXPECT_EQ(frame().infoPanel.contentSize(), (ui::Size{100, 60}));
    EXPECT_EQ(frame().infoPanel.getBar(), nullptr);

    struct Case {
        const char* what;
        SV::Panel* panel;
        My::ToolBar* bar;
        ui::Size panelSize;
        ui::Rect want;
    } const cases[] = {
        {"at its preferred size: 8 around the bar", &ae, &ae.getToolBar(), ae.panelSize(),
         {8, 12 + 8, 8 + aeBar.cx, 12 + 8 + aeBar.cy}},
        {"wider: still centred", &ae, &ae.getToolBar(), {aeBar.cx + 116, aeBar.cy + 28},
         {58, 12 + 8, 58 + aeBar.cx, 12 + 8 + aeBar.cy}},
        {"tools: centred, 4 below the title", &tools, &tools.getToolBar(), {toolBar.cx + 8, 900},
         {4, 16, 4 + toolBar.cx, 16 + toolBar.cy}},
        {"tools in a wide strip", &tools, &tools.getToolBar(), {toolBar.cx + 20, 300},
         {10, 16, 10 + toolBar.cx, 16 + toolBar.cy}},
    };
    for (const Case& c : cases) {
        c.panel->setBounds({0, 0, c.panelSize.cx, c.panelSize.cy});
        EXPECT_EQ(c.bar->bounds(), c.want) << c.what;
    }
    // The left strip is as wide as the tools panel asks.
    EXPECT_EQ(frame().toolBarWidth(), tools.panelSize().cx);
    stop();
}

TEST_F(ToolPanels, TheArrowButtonIsDisabled) {
    start();
    loadSequence(2);
    My::UpdateUIEvent e;
    frame().toolsPanel.broadcast(e);
    const My::ToolButton* arrowButton = frame().toolsPanel.getToolBar().getButtons()[2];
    EXPECT_FALSE(arrowButton->isEnabled());
    stop();
}

}  // namespace
}  // namespace apptest

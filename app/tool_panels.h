#pragma once
// The small panels of the main frame that only host a tool bar: the After
// Effects link's three commands at the top of the right bar, and the view's
// tools with mask import and export, undo and redo in the strip at the left
// edge; and the info panel, an empty panel the frame builds but shows nowhere.

#include "app/panels.h"
#include "myfc/tool_bar.h"

namespace SV {

class AfterFXPanel : public Panel {
public:
    explicit AfterFXPanel(FrameLayout* owner);
    ui::Size contentSize() const override;
    void layout() override;
    My::ToolBar& getToolBar() { return toolBar; }

private:
    My::ToolBar toolBar{My::ToolBar::Horizontal};
};

class ToolsPanel : public Panel {
public:
    explicit ToolsPanel(FrameLayout* owner);
    ui::Size contentSize() const override;
    void layout() override;
    My::ToolBar& getToolBar() { return toolBar; }

private:
    My::ToolBar toolBar{My::ToolBar::Vertical};
};

class InfoPanel : public Panel {
public:
    explicit InfoPanel(FrameLayout* owner);
    ui::Size contentSize() const override { return {100, 60}; }
    void layout() override {}
};

}  // namespace SV

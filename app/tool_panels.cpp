#include "app/tool_panels.h"

#include "myfc/drawing.h"

#include <iterator>

namespace SV {

namespace {

constexpr My::ToolBar::ButtonRow AfterEffectsButtons[] = {
    {32777, "AE_LAUNCH"},
    {0, nullptr},
    {32807, "AE_IMPORT_OVERLAY"},
    {32809, "AE_EXPORT_TRANSFORMATIONS"},
};

constexpr My::ToolBar::ButtonRow ToolButtons[] = {
    {32886, "TOOL_HAND"},   {32887, "TOOL_ZOOM"},   {32885, "TOOL_ARROW"},  {0, nullptr},
    {32892, "TOOL_BRUSH"},  {32894, "TOOL_FILL"},   {32804, "IMPORT_MASK"}, {32832, "EXPORT_MASK"},
    {0, nullptr},           {57643, "TOOL_UNDO"},   {57644, "TOOL_REDO"},
};

// The content area below the title bar.
ui::Rect contentArea(const Panel& panel) {
    const ui::Size s = panel.size();
    return {0, Panel::TitleHeight, s.cx, s.cy};
}

}  // namespace

AfterFXPanel::AfterFXPanel(FrameLayout* o) : Panel(o) {
    setTitle("After Effects \xC2\xAE");
    setDock(dock::Top);
    add(toolBar);
    toolBar.setButtonSize(29, 26);
    toolBar.setButtons(AfterEffectsButtons, std::size(AfterEffectsButtons));
}

ui::Size AfterFXPanel::contentSize() const {
    const ui::Size s = toolBar.preferredSize();
    return {s.cx + 16, s.cy + 16};
}

void AfterFXPanel::layout() {
    const ui::Size s = toolBar.preferredSize();
    toolBar.setBounds(My::alignRect(contentArea(*this), {0, 0, s.cx, s.cy}, 0x33));
}

ToolsPanel::ToolsPanel(FrameLayout* o) : Panel(o) {
    setTitle("Tools");
    setDock(dock::None);
    add(toolBar);
    toolBar.setButtonSize(21, 21);
    toolBar.setButtons(ToolButtons, std::size(ToolButtons));
}

ui::Size ToolsPanel::contentSize() const {
    const ui::Size s = toolBar.preferredSize();
    return {s.cx + 8, s.cy + 8};
}

void ToolsPanel::layout() {
    const ui::Size s = toolBar.preferredSize();
    ui::Rect r = My::alignRect(contentArea(*this), {0, 0, s.cx, s.cy}, 0x13);
    r.top += 4;
    r.bottom += 4;
    toolBar.setBounds(r);
}

InfoPanel::InfoPanel(FrameLayout* o) : Panel(o) {
    setTitle("Info");
    setDock(dock::Top);
}

}  // namespace SV

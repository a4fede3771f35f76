#pragma once
// The "Time Controls" panel of the right bar: the transport buttons, each a
// tool button of one time command (so it is enabled, checked and explained by
// that command's update handler), and below them the current frame as a
// number the user can type to jump to.

#include "app/panels.h"
#include "myfc/labelled_widget.h"
#include "myfc/text_control.h"
#include "myfc/tool_bar.h"

#include <string>

class SVComp;

namespace SV {

// The preview's frame as its number in the sequence (displayed frame plus the
// start frame); typing a number makes that frame current (the composition
// reads and clamps it, a text without a number is ignored).
class TimeEditControl : public My::TextControl {
public:
    explicit TimeEditControl(SVComp* composition) : composition(composition) {}

    bool getText(std::string& text) override;
    void setText(const std::string& text) override;
    void onUpdateUI() override;

private:
    SVComp* composition;  // not owned
};

class TimeControlsPanel : public Panel {
public:
    TimeControlsPanel(FrameLayout* owner, SVComp* composition);

    ui::Size contentSize() const override;
    void layout() override;

    My::ToolBar& toolBar() { return buttons; }
    My::LabelledWidget& frameField() { return labelled; }
    TimeEditControl& timeEdit() { return edit; }

private:
    My::ToolBar buttons{My::ToolBar::Horizontal};
    My::LabelledWidget labelled;
    TimeEditControl edit;
};

}  // namespace SV

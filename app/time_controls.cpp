#include "app/time_controls.h"

#include "sv/model/composition.h"

#include <iterator>

namespace SV {

bool TimeEditControl::getText(std::string& text) {
    text = composition ? composition->GetDisplayFrameText() : " ";
    return true;
}

void TimeEditControl::setText(const std::string& text) {
    if (composition) composition->SetCurrentFrameText(text);
}

void TimeEditControl::onUpdateUI() {
    setEnabled(composition && !composition->IsEmpty());
    updatePreferredSize();
    invalidate();
}

namespace {

constexpr My::ToolBar::ButtonRow TransportButtons[] = {
    {32874, "TIME_TOBEGINNING"}, {32872, "TIME_STEPBACKWARD"}, {32772, "TIME_PLAYBACKWARD"},
    {32830, "TIME_PAUSE"},       {32771, "TIME_PLAYFORWARD"},  {32871, "TIME_STEPFORWARD"},
    {32875, "TIME_TOEND"},       {0, nullptr},                 {32855, "TIME_LOOP"},
    {0, nullptr},                {32876, "TIME_FOLLOW"},
};

}  // namespace

TimeControlsPanel::TimeControlsPanel(FrameLayout* o, SVComp* composition) : Panel(o), edit(composition) {
    setTitle("Time Controls");
    setDock(dock::Top);
    add(buttons);
    buttons.setButtonSize(19, 15);
    buttons.setButtons(TransportButtons, std::size(TransportButtons));
    add(labelled);
    labelled.setWidget(&edit);
    labelled.setLabel("Current frame:");
    labelled.setAlignment(0x13);
}

ui::Size TimeControlsPanel::contentSize() const {
    ui::Size s = buttons.preferredSize();
    return {s.cx + 8, s.cy + 32};
}

void TimeControlsPanel::layout() {
    const ui::Size s = size();
    const ui::Size bar = buttons.preferredSize();
    const int top = TitleHeight + 8;
    buttons.setBounds({0, top, bar.cx, top + bar.cy});
    const int fieldTop = top + bar.cy + 4;
    labelled.setBounds({0, fieldTop, s.cx, fieldTop + labelled.preferredSize().cy});
}

}  // namespace SV

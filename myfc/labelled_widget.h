#pragma once
// A one-line caption beside one child widget, the pair laid out as a block inside the
// control: label left of the widget (side 0) or right of it (side 1), `gap` pixels
// apart when both are there, the block placed by `alignment` (left, vertically centred
// by default). When the block does not fit, the widget keeps its preferred size as far
// as the block allows and the label gives up width first, ending in an ellipsis. The
// caption is drawn in the window-text colour, or in the shadow colour while its widget
// is disabled (itself or through an ancestor); it is redrawn at every idle update so
// that it follows the widget's state.

#include "myfc/container.h"
#include "myfc/widget.h"

#include <cstdint>
#include <string>

namespace My {

class LabelledWidget : public Widget, public Container {
public:
    LabelledWidget() = default;
    ~LabelledWidget() override;

    void setWidget(Widget* child);
    void setLabel(const std::string& text);
    void setLabelSide(std::int32_t side);
    void setAlignment(std::int32_t value);

    ui::Size preferredSize() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void layout() override;
    void onUpdateUI() override;
    void onFont() override;

    Widget* getWidget() const { return widget; }
    const std::string& getLabel() const { return label; }
    const ui::Rect& getLabelRect() const { return labelRect; }

private:
    Widget* widget = nullptr;  // not owned
    std::string label;
    std::int32_t labelSide = 0;
    std::int32_t alignment = 0x31;
    std::int32_t gap = 4;
    ui::Rect labelRect;
};

}  // namespace My

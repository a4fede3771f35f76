#include "myfc/labelled_widget.h"

#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"

#include <algorithm>

namespace My {

namespace {

// Text is measured off screen: the extent of a text depends only on the font.
ui::Size textExtent(const std::string& text, const ui::Font* font) {
    if (text.empty()) return {};
    ui::DC dc;
    if (font) dc.selectFont(*font);
    return dc.getTextExtent(text);
}

}  // namespace

LabelledWidget::~LabelledWidget() = default;

void LabelledWidget::setWidget(Widget* child) {
    if (child == widget) return;
    if (widget) remove(*widget);
    widget = child;
    if (widget) add(*widget);
    layout();
}

void LabelledWidget::setLabel(const std::string& text) {
    if (text == label) return;
    label = text;
    layout();
}

void LabelledWidget::setLabelSide(std::int32_t side) {
    if (side == labelSide) return;
    labelSide = side;
    layout();
}

void LabelledWidget::setAlignment(std::int32_t value) {
    if (value == alignment) return;
    alignment = value;
    layout();
}

ui::Size LabelledWidget::preferredSize() const {
    // The caption's extent in the default font, as the block is first sized.
    const ui::Size t = textExtent(label, nullptr);
    const ui::Size c = widget ? widget->preferredSize() : ui::Size();
    const std::int32_t g = !label.empty() && widget ? gap : 0;
    return {t.cx + g + c.cx, std::max(t.cy, c.cy)};
}

void LabelledWidget::layout() {
    const ui::Size s = size();
    const ui::Rect whole(ui::Point(), s);
    const ui::Size t = textExtent(label, font());
    const ui::Size c = widget ? widget->preferredSize() : ui::Size();
    const std::int32_t g = !label.empty() && widget ? gap : 0;

    ui::Rect block(0, 0, t.cx + g + c.cx, std::max(c.cy, t.cy));
    block = ui::Rect::intersection(alignRect(whole, block, std::uint32_t(alignment)), whole);
    const std::int32_t bw = block.width(), bh = block.height();

    const ui::Size widgetSize(std::min(c.cx, bw), std::min(c.cy, bh));
    const ui::Size labelSize(std::max(0, std::min(t.cx, bw - g - widgetSize.cx)), std::min(t.cy, bh));
    const std::uint32_t labelAlign = labelSide == 0 ? 0x31 : 0x32;
    const std::uint32_t widgetAlign = labelSide == 0 ? 0x32 : 0x31;

    if (widget) widget->setBounds(alignRect(block, ui::Rect(ui::Point(), widgetSize), widgetAlign));
    labelRect = alignRect(block, ui::Rect(ui::Point(), labelSize), labelAlign);
    invalidate();
}

void LabelledWidget::draw(ui::DC& dc, const ui::Rect&) {
    if (label.empty()) return;
    const bool active = !widget || isEnabledInTree(widget);
    const ui::ColorRef oldColor = dc.setTextColor(ui::sysColor(active ? ui::ColorWindowText : ui::ColorBtnShadow));
    const int oldMode = dc.setBkMode(ui::Transparent);
    ui::Rect r = labelRect;
    dc.drawText(label, r, ui::dt::VCenter | ui::dt::SingleLine | ui::dt::EndEllipsis);
    dc.setBkMode(oldMode);
    dc.setTextColor(oldColor);
}

void LabelledWidget::onUpdateUI() { invalidate(); }

void LabelledWidget::onFont() { layout(); }

}  // namespace My

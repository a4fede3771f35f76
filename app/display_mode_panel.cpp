#include "app/display_mode_panel.h"

#include "myfc/drawing.h"
#include "platform/ui/dc.h"
#include "sv/model/composition.h"

#include <algorithm>
#include <iterator>

namespace SV {

ui::ColorRef ColorFromBgr(const PreviewDisplay::Bgr& bgr) { return ui::rgb(bgr[2], bgr[1], bgr[0]); }

PreviewDisplay::Bgr BgrFromColor(ui::ColorRef colour) {
    return {ui::blueOf(colour), ui::greenOf(colour), ui::redOf(colour)};
}

PreviewDisplay* DisplayTarget::active() const {
    if (!display || !composition || composition->IsEmpty()) return nullptr;
    return display;
}

bool BackgroundColorBox::getColor(ui::ColorRef& colour) {
    if (!target.display) return false;
    colour = ColorFromBgr(target.display->backgroundColor());
    return true;
}

void BackgroundColorBox::setColor(ui::ColorRef colour) {
    if (!target.display) return;
    target.display->setBackgroundColor(BgrFromColor(colour));
    target.display->Refresh();
}

bool MaskColorBox::getColor(ui::ColorRef& colour) {
    if (!target.display) return false;
    colour = ColorFromBgr(target.display->maskColor());
    return true;
}

void MaskColorBox::setColor(ui::ColorRef colour) {
    if (!target.display) return;
    target.display->setMaskColor(BgrFromColor(colour));
    target.display->Redraw();
}

bool OpacityEdit::getText(std::string& text) {
    if (!target.display) {
        text.assign(1, ' ');
        return true;
    }
    text = PercentText(mask ? target.display->maskOpacity() : target.display->overlayOpacity());
    return true;
}

void OpacityEdit::setText(const std::string& text) {
    if (!target.display) return;
    const std::optional<double> value = ParsePercentText(text);
    if (!value) return;
    const float opacity = static_cast<float>(std::clamp(*value, 0.0, 1.0));
    if (mask)
        target.display->setMaskOpacity(opacity);
    else
        target.display->setOverlayOpacity(opacity);
    target.display->Redraw();
}

void OpacityEdit::onUpdateUI() {
    updatePreferredSize();
    invalidate();
}

namespace {

constexpr My::ToolBar::ButtonRow ModeButtons[] = {
    {32800, "DISPLAY_PREVIEW"},
    {32801, "DISPLAY_EDITMASK"},
    {32802, "DISPLAY_EDITOVERLAY"},
};

ui::Rect shrunk(ui::Rect r) { return {r.left + 4, r.top + 2, r.right - 4, r.bottom - 2}; }
ui::Rect down(ui::Rect r, int dy) { return {r.left, r.top + dy, r.right, r.bottom + dy}; }

}  // namespace

DisplayModePanel::DisplayModePanel(FrameLayout* o, const SVComp* composition, PreviewDisplay* display,
                                   ZoomView* zoomView)
    : Panel(o),
      backgroundColorBox({display, composition}),
      overlayOpacityEdit({display, composition}),
      maskColorBox({display, composition}),
      maskOpacityEdit({display, composition}),
      zoomIn({zoomView, composition}),
      zoomOut({zoomView, composition}),
      zoomSlider({zoomView, composition}),
      zoomEdit({zoomView, composition}) {
    setTitle("Display Mode");
    setDock(dock::Top);
    struct Row {
        const char* label;
        My::Widget* control;
        int side;
    } const table[] = {
        {"Underlay", &underlayBox, 1},          {"Overlay", &overlayBox, 1},
        {"Mask", &maskBox, 1},                  {"Background:", &backgroundColorBox, 0},
        {"Opacity:", &overlayOpacityEdit, 0},   {"Color:", &maskColorBox, 0},
        {"Opacity:", &maskOpacityEdit, 0},      {"Inverse:", &inverseMaskBox, 0},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].setLabel(table[i].label);
        rows[i].setAlignment(0x31);
        rows[i].setLabelSide(table[i].side);
        rows[i].setWidget(table[i].control);
        add(rows[i]);
    }
    add(modeToolBar);
    modeToolBar.setButtonSize(18, 16);
    modeToolBar.setButtons(ModeButtons, std::size(ModeButtons));
    add(zoomIn);
    add(zoomOut);
    add(zoomSlider);
    add(zoomEdit);
}

ui::Size DisplayModePanel::contentSize() const {
    const ui::Size bar = modeToolBar.preferredSize();
    return {bar.cx + 160, bar.cy + 3 * rowHeight + 1};
}

void DisplayModePanel::layout() {
    const ui::Size s = size();
    const int top = TitleHeight;
    const ui::Rect left = shrunk({0, top, labelWidth, top + rowHeight});
    for (int i = 0; i < 3; ++i) rows[i].setBounds(down(left, i * rowHeight));
    const ui::Rect right = shrunk({labelWidth, top, s.cx, top + rowHeight});
    rows[3].setBounds(right);
    rows[4].setBounds(down(right, rowHeight));
    const ui::Rect third = down(right, 2 * rowHeight);
    const ui::Rect colour{third.left, third.top, third.left + 45, third.bottom};
    const ui::Rect opacity{colour.right + 4, third.top, colour.right + 4 + 70, third.bottom};
    const ui::Rect inverse{opacity.right + 4, third.top, opacity.right + 4 + 50, third.bottom};
    rows[5].setBounds(colour);
    rows[6].setBounds(opacity);
    rows[7].setBounds(inverse);

    const ui::Size bar = modeToolBar.preferredSize();
    const ui::Rect barRect = My::alignRect({0, top, s.cx, s.cy}, {0, 0, bar.cx, bar.cy}, 0x21);
    modeToolBar.setBounds(barRect);
    const int tw = bar.cx;
    const int sliderWidth = std::max(s.cx - tw - 100, 100);
    const int editWidth = s.cx - tw - sliderWidth;
    int x = tw + 1;
    auto place = [&](My::Widget& w, int width) {
        w.setBounds({x, barRect.top, x + width, barRect.bottom});
        x += width;
    };
    place(zoomEdit, editWidth);
    place(zoomOut, 25);
    place(zoomSlider, sliderWidth - 50);
    place(zoomIn, 25);
}

void DisplayModePanel::draw(ui::DC& dc, const ui::Rect& clip) {
    Panel::draw(dc, clip);
    const ui::Size s = size();
    const int th = modeToolBar.preferredSize().cy;
    const ui::Pen old = dc.selectPen(ui::Pen::solid(1, My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnShadow)));
    for (int y : {TitleHeight + rowHeight, TitleHeight + 2 * rowHeight, s.cy - 1 - th}) {
        dc.moveTo(0, y);
        dc.lineTo(s.cx, y);
    }
    dc.moveTo(labelWidth, TitleHeight);
    dc.lineTo(labelWidth, s.cy - 2 - th);
    dc.selectPen(old);
}

}  // namespace SV

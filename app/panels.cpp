#include "app/panels.h"

#include "myfc/drawing.h"
#include "platform/ui/dc.h"

#include <algorithm>

namespace SV {

ui::Rect FrameLayout::clientAboveStatus() const {
    ui::Rect r = frameClientRect();
    if (statusBarShown()) r.bottom -= layout::StatusBarHeight;
    return r;
}

// ---- Panel -----------------------------------------------------------------------------

void Panel::setTitle(const std::string& text) {
    if (text == title) return;
    title = text;
    invalidate();
}

void Panel::setDock(int side) {
    if (side == dock) return;
    dock = side;
    if (bar) bar->layout();
}

ui::Size Panel::panelSize() const {
    ui::Size s = contentSize();
    s.cy += TitleHeight;
    return s;
}

void Panel::draw(ui::DC& dc, const ui::Rect& clip) {
    dc.fillSolidRect(clip, ui::sysColor(ui::ColorBtnFace));
    const ui::Size s = size();
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    ui::Rect titleBar{0, 0, s.cx, TitleHeight};
    dc.fillSolidRect(titleBar, My::blend(shadow, My::blend(shadow, ui::rgb(0, 0, 0))));
    titleBar.left += 2;
    titleBar.right -= 2;
    dc.setTextColor(ui::rgb(255, 255, 255));
    dc.setBkMode(ui::Transparent);
    dc.drawText(title, titleBar, ui::dt::SingleLine | ui::dt::VCenter | ui::dt::EndEllipsis);
}

// ---- PanelBar --------------------------------------------------------------------------

void PanelBar::addPanel(Panel& panel) {
    if (panel.bar == this) return;
    add(panel);
    panel.bar = this;
    panels.push_back(&panel);
    layout();
}

ui::Size PanelBar::preferredSize() const {
    ui::Size result;
    int x = 0, y = 0;
    for (const Panel* p : panels) {
        if (!p->isVisible()) continue;
        const ui::Size s = p->panelSize();
        switch (p->getDock()) {
        case dock::None:
            result.cx = std::max(result.cx, x + s.cx);
            result.cy = std::max(result.cy, y + s.cy);
            break;
        case dock::Left:
        case dock::Right:
            result.cx += s.cx;
            x += s.cx;
            result.cy = std::max(result.cy, s.cy);
            break;
        case dock::Top:
        case dock::Bottom:
            y += s.cy;
            result.cy += s.cy;
            result.cx = std::max(result.cx, s.cx);
            break;
        default:
            break;
        }
    }
    return result;
}

void PanelBar::layout() {
    const ui::Size own = bounds().size();
    ui::Rect remaining{0, 0, own.cx, own.cy};
    for (Panel* p : panels) {
        if (!p->isVisible()) continue;
        if (remaining.isEmpty()) {
            p->setBounds(remaining);
            continue;
        }
        ui::Rect cell = remaining;
        const ui::Size s = p->panelSize();
        switch (p->getDock()) {
        case dock::None:
            remaining = ui::Rect();
            break;
        case dock::Left:
            if (s.cx < cell.width()) cell.right = cell.left + s.cx;
            remaining.left += cell.width();
            break;
        case dock::Right:
            if (s.cx < cell.width()) cell.left = cell.right - s.cx;
            remaining.right -= cell.width();
            break;
        case dock::Top:
            if (s.cy < cell.height()) cell.bottom = cell.top + s.cy;
            remaining.top += cell.height();
            break;
        case dock::Bottom:
            if (s.cy < cell.height()) cell.top = cell.bottom - s.cy;
            remaining.bottom -= cell.height();
            break;
        default:
            continue;
        }
        p->setBounds(cell);
    }
}

void PanelBar::draw(ui::DC& dc, const ui::Rect& clip) {
    dc.fillSolidRect(clip, ui::sysColor(ui::ColorBtnFace));
}

int PanelBar::bottomAboveBottomBar() const {
    int bottom = owner->clientAboveStatus().bottom;
    if (owner->bars().bottomBarVisible) bottom -= owner->bars().bottomBarSize;
    return bottom - layout::SplitterThickness;
}

ToolPanelBar::ToolPanelBar(FrameLayout* o) : PanelBar(o) { o->frameContainer().add(*this); }

ui::Rect ToolPanelBar::bounds() const {
    const ui::Rect c = owner->frameClientRect();
    return {c.left, c.top, c.left + preferredSize().cx, bottomAboveBottomBar()};
}

RightPanelBar::RightPanelBar(FrameLayout* o) : PanelBar(o) { o->frameContainer().add(*this); }

ui::Rect RightPanelBar::bounds() const {
    const ui::Rect c = owner->frameClientRect();
    return {c.right - owner->bars().rightBarSize, c.top, c.right, bottomAboveBottomBar()};
}

bool RightPanelBar::isVisible() const { return owner->bars().rightBarVisible; }

BottomPanelBar::BottomPanelBar(FrameLayout* o) : PanelBar(o) { o->frameContainer().add(*this); }

ui::Rect BottomPanelBar::bounds() const {
    const ui::Rect c = owner->clientAboveStatus();
    return {c.left, c.bottom - owner->bars().bottomBarSize, c.right, c.bottom};
}

bool BottomPanelBar::isVisible() const { return owner->bars().bottomBarVisible; }

// ---- The frame's panels --------------------------------------------------------------------

PlaceholderPanel::PlaceholderPanel(FrameLayout* o, const std::string& title, int side, ui::Size content)
    : Panel(o), content_(content) {
    setTitle(title);
    setDock(side);
}

}  // namespace SV

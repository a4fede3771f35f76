#include "myviews/pan_view.h"

#include "myviews/view_math.h"
#include "platform/ui/colour.h"

#include <algorithm>

PanView::PanView() : panTool(this), background(ui::sysColor(ui::ColorAppWorkspace)) {
    commands().on(CmdPanTool, [this] { SetTool(&panTool); });
    commands().onUpdate(CmdPanTool, [this](ui::CmdUI& cmdUI) {
        cmdUI.enable(!ContentEmpty());
        cmdUI.setCheck(GetTool() == &panTool ? 1 : 0);
        cmdUI.setText("Hand (H)");
    });
}

PanView::~PanView() { SetTool(nullptr); }

bool PanView::preCreateWindow(ui::CreateStruct& cs) {
    cs.style |= ui::ws::HScroll | ui::ws::VScroll;
    return OffscreenView::preCreateWindow(cs);
}

int PanView::OnCreate(ui::CreateStruct& cs) {
    const int result = OffscreenView::OnCreate(cs);
    if (result != -1) OnSize(0, 0, 0);
    return result;
}

void PanView::OnSize(std::uint32_t type, int cx, int cy) {
    OffscreenView::OnSize(type, cx, cy);
    ScrollTo(scrollX, scrollY, false);
    UpdateScrollBars();
}

ui::ColorRef PanView::GetBackgroundColor() const { return background; }

void PanView::SetBackgroundColor(ui::ColorRef color) {
    if (color == background) return;
    background = color;
    InvalidateOutside();
}

ui::Size PanView::GetClientSize() const { return exists() ? clientRect().size() : ui::Size(); }

ui::Point PanView::ClientToContent(ui::Point p) const { return {p.x + scrollX - margin, p.y + scrollY - margin}; }
ui::Point PanView::ContentToClient(ui::Point p) const { return {p.x - scrollX + margin, p.y - scrollY + margin}; }
ui::Rect PanView::ClientToContent(const ui::Rect& r) const {
    return {ClientToContent(r.topLeft()), ClientToContent(r.bottomRight())};
}
ui::Rect PanView::ContentToClient(const ui::Rect& r) const {
    return {ContentToClient(r.topLeft()), ContentToClient(r.bottomRight())};
}

ui::Rect PanView::GetContentRect() const { return ContentToClient(ui::Rect(0, 0, contentWidth, contentHeight)); }

void PanView::InvalidateContent() {
    if (!exists()) return;
    const ui::Rect r = GetContentRect();
    invalidateRect(&r, false);
}

void PanView::InvalidateOutside() {
    if (!exists()) return;
    invalidateRegion(ui::Region::difference(ui::Region(clientRect()), ui::Region(GetContentRect())), false);
}

void PanView::ScrollTo(int x, int y, bool invalidateAll) {
    const ui::Point next = views::clampScroll({x, y}, {extentWidth, extentHeight}, GetClientSize());
    if (next == ui::Point(scrollX, scrollY)) return;
    const ui::Point old(scrollX, scrollY);
    scrollX = next.x;
    scrollY = next.y;
    UpdateScrollBars();
    if (exists()) {
        if (invalidateAll)
            invalidate(false);
        else
            scrollWindow(old.x - scrollX, old.y - scrollY);
    }
    OnScrolled();
}

void PanView::SetContentSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == contentWidth && height == contentHeight) return;
    contentWidth = width;
    contentHeight = height;
    extentWidth = contentWidth + 2 * margin;
    extentHeight = contentHeight + 2 * margin;
    UpdateScrollBars();
    ScrollTo(scrollX, scrollY, true);
    if (exists()) invalidate(false);
    OnContentSizeChanged();
}

void PanView::SetMargin(int newMargin) {
    if (newMargin == margin) return;
    margin = newMargin;
    extentWidth = contentWidth + 2 * margin;
    extentHeight = contentHeight + 2 * margin;
    UpdateScrollBars();
    ScrollTo(scrollX, scrollY, false);
    if (exists()) invalidate(false);
}

ui::Size PanView::ScrollBarThickness() const {
    return {ui::sysMetric(ui::MetricCxVScroll), ui::sysMetric(ui::MetricCyHScroll)};
}

void PanView::UpdateScrollBars() {
    if (!exists()) return;
    // A bar that appears or goes changes the client size at once, and the size handler
    // asks for the bars again from inside this call: such a request is served by one more
    // pass here instead of a nested one.
    if (updatingBars) {
        barsAgain = true;
        return;
    }
    updatingBars = true;
    for (int pass = 0; pass < 3; ++pass) {
        barsAgain = false;
        ui::ScrollInfo h, v;
        h.mask = v.mask = ui::sif::Range | ui::sif::Page;
        getScrollInfo(ui::sb::Horz, h);
        getScrollInfo(ui::sb::Vert, v);
        const bool hShowing = h.max - h.min > std::int32_t(h.page);
        const bool vShowing = v.max - v.min > std::int32_t(v.page);
        const ui::Size thickness = ScrollBarThickness();
        const views::ScrollBarsLayout layout = views::layoutScrollBars(
            GetClientSize(), hShowing, vShowing, thickness, {extentWidth, extentHeight}, {scrollX, scrollY});

        auto set = [this](int bar, const views::BarSettings& s) {
            ui::ScrollInfo info;
            info.mask = ui::sif::Range | ui::sif::Page | ui::sif::Pos;
            info.min = 0;
            info.max = s.max;
            info.page = std::uint32_t(std::max(s.page, 0));
            info.pos = s.pos;
            AdjustScrollInfo(bar, info);
            setScrollInfo(bar, info, true);
        };
        set(ui::sb::Horz, layout.horizontal);
        set(ui::sb::Vert, layout.vertical);
        if (!barsAgain) break;
    }
    updatingBars = false;
}

void PanView::OnHScroll(int code, int position, ui::Window* scrollBar) {
    if (code > ui::sb::EndScroll) {
        OffscreenView::OnHScroll(code, position, scrollBar);
        return;
    }
    OnScroll(ui::sb::Horz, code);
}

void PanView::OnVScroll(int code, int position, ui::Window* scrollBar) {
    if (code > ui::sb::EndScroll) {
        OffscreenView::OnVScroll(code, position, scrollBar);
        return;
    }
    OnScroll(ui::sb::Vert, code);
}

void PanView::OnScroll(int bar, int code) {
    // The message carries the thumb in 16 bits; the bar keeps all 32.
    ui::ScrollInfo info;
    info.mask = ui::sif::TrackPos;
    getScrollInfo(bar, info);
    const ui::Size client = GetClientSize();
    const bool horizontal = bar == ui::sb::Horz;
    const auto next = horizontal ? views::scrollForCode(code, scrollX, client.cx, extentWidth, info.trackPos)
                                 : views::scrollForCode(code, scrollY, client.cy, extentHeight, info.trackPos);
    if (!next) return;
    ScrollTo(horizontal ? *next : scrollX, horizontal ? scrollY : *next, false);
}

void PanView::Draw(ui::DC& dc, const ui::Region& region) {
    const ui::Rect box = region.box();
    const ui::Region outside = ui::Region::difference(region, ui::Region(GetContentRect()));
    const ui::Brush brush = ui::Brush::solid(GetBackgroundColor());
    for (const ui::Rect& r : outside.rects()) dc.fillRect(r, brush);

    const int saved = dc.saveDC();
    if (!NoContentClip()) dc.intersectClipRect(GetContentRect());
    DrawContent(dc, box);
    dc.restoreDC(saved);

    if (Tool* tool = GetCurrentTool()) tool->DrawOverlay(dc, box);
}

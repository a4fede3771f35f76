#include "trackline/time_graph.h"

#include "myfc/client_dc.h"
#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/raster.h"
#include "trackline/library_resources.h"
#include "trackline/overlay_row.h"
#include "trackline/segment_row.h"
#include "trackline/svtrackline.h"
#include "trackline/toolkit_additions.h"

#include <algorithm>

namespace {

constexpr ui::ColorRef CurrentColumn = ui::rgb(242, 242, 255);
constexpr ui::ColorRef CurrentHighlight = ui::rgb(227, 227, 255);
constexpr ui::ColorRef CurrentLine = ui::rgb(255, 0, 0);

}  // namespace

TimeGraph::TimeGraph(SVTrackline& owner) : TimeGraphHost(owner) {
    segmentLeft.load("SegmentLeft", "SegmentLeftMask");
    segmentRight.load("SegmentRight", "SegmentRightMask");
    mask.load("Mask");
    maskPressed.load("MaskPressed");
    maskGrayed.load("MaskGrayed");
    static constexpr const char* PatternNames[PatternCount] = {
        "DarkOrangeRipple", "LightOrangeRipple", "DarkBlueRipple",
        "LightBlueRipple",  "DarkGreenRipple",   "LightGreenRipple"};
    for (int i = 0; i < PatternCount; ++i) patterns[std::size_t(i)] = trackline::loadLibraryBitmap(PatternNames[i]);
    overlay = std::make_unique<OverlayControl>(owner, *this);
}

TimeGraph::~TimeGraph() {
    // The rows let go of their segments (those the composition still has) before
    // they are freed.
    releaseRows();
    rows.clear();
    overlay.reset();
}

std::unique_ptr<TimeGraphHost> createTimeGraph(SVTrackline& owner) { return std::make_unique<TimeGraph>(owner); }

SV::Overlay::EventListener* TimeGraph::overlayListener() { return overlay.get(); }
My::Control* TimeGraph::overlayRow() { return overlay.get(); }

int TimeGraph::segmentCount() const {
    return owner.isEmpty() ? 0 : owner.composition()->GetSegmentCount();
}

void TimeGraph::rebuildRows() {
    // A composition that is closing (the control has marked its scroll as not
    // computed) frees its segments right after: its rows are released, not bound.
    if (owner.verticalScroll() < 0) {
        releaseRows();
        invalidate();
        return;
    }
    const int n = segmentCount();
    // Every row lets go first: a segment may move from one row to another, and a row
    // letting go later would clear its new row's registration.
    for (auto& r : rows) r->release(false);
    for (int i = 0; i < n; ++i) {
        if (std::size_t(i) >= rows.size()) rows.push_back(std::make_unique<SegmentControl>(owner, *this));
        rows[std::size_t(i)]->bind(i);
    }
    for (std::size_t i = std::size_t(n); i < rows.size(); ++i) rows[i]->bind(-1);
    // An overlay told about before the composition had frames is read again now.
    if (SV::Overlay* o = overlay->overlay(); o && !o->IsEmpty()) overlay->reload();
    invalidate();
}

void TimeGraph::releaseRows() {
    for (auto& r : rows) {
        r->release();
        r->bind(-1);
    }
}

int TimeGraph::rowTop(int index) const { return RowHeight * index - owner.verticalScroll() + FirstRowTop; }

int TimeGraph::firstVisibleRow() const { return std::max(owner.verticalScroll(), 0) / RowHeight; }

int TimeGraph::lastVisibleRow() const {
    return std::min((owner.viewHeight() + std::max(owner.verticalScroll(), 0)) / RowHeight, segmentCount() - 1);
}

int TimeGraph::rowAtY(int y) const {
    const int position = SVTrackline::round((owner.verticalScroll() + y - FirstRowTop) * (1.0 / RowHeight));
    return std::clamp(position, 0, segmentCount());
}

My::Control* TimeGraph::childAt(std::int32_t x, std::int32_t y) const {
    if (y < RowsTop) return overlay->isVisible() && overlay->bounds().contains({x, y}) ? overlay.get() : nullptr;
    for (const auto& r : rows)
        if (!r->isUnbound() && r->bounds().contains({x, y})) return r.get();
    return nullptr;
}

void TimeGraph::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (!owner.isEmpty()) {
        SV::Composition* composition = owner.composition();
        composition->SetActiveSegment(-1);
        composition->SelectOverlay(false);
    }
    TimeGraphHost::onLeftDown(flags, point);
}

// ---- The row drag ---------------------------------------------------------------------

int TimeGraph::indicatorFor(int position) const {
    return position == -1 ? NoIndicator : RowHeight * position - owner.verticalScroll() + FirstRowTop;
}

void TimeGraph::drawIndicator(int y) {
    if (y == NoIndicator || !window()) return;
    My::ClientDC dc(*this);
    const ui::Size s = size();
    My::ClipGuard clip(dc, dc.toDevice(ui::Rect{0, RowsTop, s.cx, s.cy}));
    const int savedRop = dc.setROP2(ui::r2::NotXorPen);
    const ui::Pen savedPen = dc.selectPen(ui::Pen::solid(4, ui::rgb(0, 0, 0)));
    dc.moveTo(0, y);
    dc.lineTo(s.cx, y);
    dc.selectPen(savedPen);
    dc.setROP2(savedRop);
}

void TimeGraph::showIndicator() {
    if (indicatorShown || !rowDragActive) return;
    indicatorY = indicatorFor(dropTarget);
    if (indicatorY == NoIndicator) return;
    drawIndicator(indicatorY);
    indicatorShown = true;
}

void TimeGraph::hideIndicator() {
    if (!indicatorShown || !rowDragActive) return;
    drawIndicator(indicatorY);
    indicatorShown = false;
}

void TimeGraph::setDropTarget(int position) {
    position = std::clamp(position, 0, segmentCount());
    if (position == draggedRow || position == draggedRow + 1) position = -1;
    if (position == dropTarget) return;
    const bool shown = indicatorShown;
    if (shown) drawIndicator(indicatorY);
    dropTarget = position;
    indicatorY = indicatorFor(dropTarget);
    indicatorShown = false;
    if (rowDragActive && indicatorY != NoIndicator) {
        drawIndicator(indicatorY);
        indicatorShown = true;
    }
}

void TimeGraph::dragRow(int index, int y) {
    rowDragActive = true;
    draggedRow = index;
    showIndicator();
    setDropTarget(rowAtY(y));
}

int TimeGraph::endRowDrag() {
    hideIndicator();
    const int target = dropTarget;
    rowDragActive = false;
    draggedRow = -1;
    // The next drag starts without a target of its own.
    dropTarget = -1;
    indicatorY = NoIndicator;
    indicatorShown = false;
    return target;
}

// ---- Painting -------------------------------------------------------------------------

void TimeGraph::fillHighlight(ui::DC& dc, const ui::Rect& band, const ui::Rect& workColumn,
                              const ui::Rect& currentColumn) const {
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::ColorRef light = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef c1 = My::blend(light, face);
    const ui::ColorRef c2 = My::blend(face, My::blend(face, shadow));
    const ui::ColorRef c3 = My::blend(c1, face);
    dc.fillSolidRect(band, c2);
    const ui::Rect work = ui::Rect::intersection(band, workColumn);
    if (!work.isEmpty()) dc.fillSolidRect(work, c3);
    const ui::Rect current = ui::Rect::intersection(band, currentColumn);
    if (!current.isEmpty()) dc.fillSolidRect(current, CurrentHighlight);
}

void TimeGraph::paint(ui::DC& dc, const ui::Rect& clip) {
    My::DCStateSaver saver(dc);
    const ui::Size s = size();
    const int w = s.cx;
    const int h = s.cy;
    const ui::Rect all{0, 0, w, h};
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::ColorRef light = ui::sysColor(ui::ColorBtnHighlight);

    dc.fillSolidRect(all, face);

    const bool empty = owner.isEmpty();
    SV::Composition* composition = owner.composition();
    const int v = owner.verticalScroll();
    const int first = firstVisibleRow();
    const int last = lastVisibleRow();
    int current = 0;
    ui::Rect workColumn;
    ui::Rect currentColumn;
    if (!empty) {
        const My::Span work = owner.workArea();
        workColumn = ui::Rect::intersection(ui::Rect{owner.xOf(work.first, w), 0, owner.xOf(work.last, w), h}, all);
        if (!workColumn.isEmpty()) dc.fillSolidRect(workColumn, My::blend(light, face));
        current = composition->GetCurrentFrame();
        currentColumn = ui::Rect{owner.xOf(current, w), 0, owner.xOf(current + 1, w), h};
        const ui::Rect pale = ui::Rect::intersection(currentColumn, all);
        if (!pale.isEmpty()) dc.fillSolidRect(pale, CurrentColumn);
        if (SV::Overlay* o = composition->GetOverlay(); o && o->IsSelected())
            fillHighlight(dc, ui::Rect{0, 0, w, 13}, workColumn, currentColumn);
        for (int i = first; i <= last; ++i) {
            SV::Segment* segment = composition->GetSegment(i);
            if (!segment || !segment->IsCurrent()) continue;
            const ui::Rect band =
                ui::Rect::intersection(ui::Rect{0, RowHeight * i - v + FirstRowTop, w, RowHeight * i - v + FirstRowTop + RowHeight},
                                       ui::Rect{0, RowsTop, w, h});
            if (!band.isEmpty()) fillHighlight(dc, band, workColumn, currentColumn);
        }
    }

    dc.selectPen(ui::Pen::solid(1, shadow));
    dc.moveTo(0, 0);
    dc.lineTo(w, 0);
    dc.moveTo(0, RowsTop - 1);
    dc.lineTo(w, RowsTop - 1);
    dc.selectPen(ui::Pen::solid(1, light));
    dc.moveTo(0, 13);
    dc.lineTo(w, 13);

    auto paintChild = [&](My::Control& child) {
        const ui::Rect childBounds = child.bounds();
        ui::Rect part = ui::Rect::intersection(childBounds, clip);
        if (part.isEmpty()) return;
        const ui::Point previous = My::setWindowOrigin(dc, -child.origin());
        part.offset(-childBounds.topLeft());
        child.paint(dc, part);
        My::setWindowOrigin(dc, previous);
    };

    if (overlay->isVisible()) paintChild(*overlay);

    {
        My::ClipGuard rowsClip(dc, dc.toDevice(ui::Rect{0, RowsTop, w, h}));
        dc.selectPen(ui::Pen::solid(1, light));
        for (int i = first; i <= last && std::size_t(i) < rows.size(); ++i) {
            SegmentControl& r = *rows[std::size_t(i)];
            if (!r.isUnbound()) paintChild(r);
            const int bottom = RowHeight * i - v + FirstRowTop + RowHeight - 1;
            dc.moveTo(0, bottom);
            dc.lineTo(w, bottom);
        }
    }

    if (!empty) {
        const int x = owner.xOf(current, w);
        dc.selectPen(ui::Pen::solid(1, CurrentLine));
        dc.moveTo(x, 0);
        dc.lineTo(x, h);
        const int displayed = composition->GetDisplayedFrame();
        if (displayed != current) My::xorDottedVLine(dc, owner.xOf(displayed, w), 0, h, ui::rgb(255, 255, 255));
    }

    if (rowDragActive) {
        indicatorY = indicatorFor(dropTarget);
        indicatorShown = indicatorY != NoIndicator;
        if (indicatorShown) {
            My::ClipGuard rowsClip(dc, dc.toDevice(ui::Rect{0, RowsTop, w, h}));
            const int savedRop = dc.setROP2(ui::r2::NotXorPen);
            dc.selectPen(ui::Pen::solid(4, ui::rgb(0, 0, 0)));
            dc.moveTo(0, indicatorY);
            dc.lineTo(w, indicatorY);
            dc.setROP2(savedRop);
        }
    }
}

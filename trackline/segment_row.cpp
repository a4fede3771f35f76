#include "trackline/segment_row.h"

#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"
#include "trackline/svtrackline.h"
#include "trackline/time_graph.h"

#include <algorithm>

namespace {

constexpr ui::ColorRef QueuedLight = ui::rgb(224, 224, 255);
constexpr ui::ColorRef QueuedDark = ui::rgb(192, 192, 255);
constexpr ui::ColorRef IdleLight = ui::rgb(255, 240, 192);
constexpr ui::ColorRef IdleDark = ui::rgb(255, 192, 0);

// The pointer's y (in the graph) within this distance of the rows' top or the
// graph's bottom scrolls the rows.
constexpr int TopScrollEdge = 33;
constexpr int BottomScrollEdge = 15;

}  // namespace

SegmentControl::SegmentControl(SVTrackline& o, TimeGraph& g) : owner(o), graph(g) {
    add(backEnd);
    add(frontEnd);
    graph.add(*this);
}

SegmentControl::~SegmentControl() {
    release();
    remove(frontEnd);
    remove(backEnd);
}

bool SegmentControl::isUnbound() const {
    return segmentIndex < 0 || owner.isEmpty() || segmentIndex >= owner.composition()->GetSegmentCount();
}

SV::Segment* SegmentControl::segment() const {
    return isUnbound() ? nullptr : owner.composition()->GetSegment(segmentIndex);
}

void SegmentControl::bind(int index) {
    segmentIndex = index;
    SV::Segment* s = segment();
    if (listened && listened != s) release(false);
    if (!s) return;
    s->SetEventListener(this);
    listened = s;
    reloadSpan();
}

void SegmentControl::release(bool onlyHeld) {
    SV::Segment* s = listened;
    listened = nullptr;
    if (!s) return;
    if (!onlyHeld) {
        s->SetEventListener(nullptr);
        return;
    }
    // Only a segment the composition still holds is known to be alive here: one it
    // has freed (after closing, or going itself) must not be called.
    SV::Composition* composition = owner.composition();
    if (!composition) return;
    for (int i = 0, n = composition->GetSegmentCount(); i < n; ++i) {
        if (composition->GetSegment(i) == s) {
            s->SetEventListener(nullptr);
            return;
        }
    }
}

int SegmentControl::xOf(double frame) const { return owner.xOf(frame, graph.size().cx); }

int SegmentControl::keyFrame() const {
    SV::Segment* s = segment();
    return s ? s->GetKeyFrame() : 0;
}

int SegmentControl::maskWidth() const { return graph.maskGlyph().getWidth(); }

void SegmentControl::setSpanPreview(int first, int last) {
    const int length = owner.isEmpty() ? 0 : owner.composition()->GetLength();
    first = std::clamp(first, 0, length);
    last = std::clamp(last, 0, length);
    if (first == spanPreview.first && last == spanPreview.last) return;
    spanPreview = My::Span{first, last};
    invalidate();
}

void SegmentControl::commitSpan() {
    SV::Segment* s = segment();
    if (!s || s->GetTimeSpan() == spanPreview) return;
    s->SetTimeSpan(spanPreview.first, spanPreview.last);
}

void SegmentControl::reloadSpan() {
    if (SV::Segment* s = segment()) {
        const My::Span span = s->GetTimeSpan();
        setSpanPreview(span.first, span.last);
    }
}

ui::Rect SegmentControl::hitRect() const {
    SV::Segment* s = segment();
    if (!s) return {};
    const My::Span data = s->GetDataSpan();
    int lo = spanPreview.first;
    int hi = spanPreview.last;
    if (!data.empty()) {
        lo = std::min(lo, data.first);
        hi = std::max(hi, data.last);
    }
    return ui::Rect{xOf(lo) - graph.segmentLeftGlyph().getWidth(), 0, xOf(hi) + graph.segmentRightGlyph().getWidth(),
                    size().cy};
}

ui::Rect SegmentControl::maskButtonRect() const {
    ui::Rect r = hitRect();
    const int m = maskWidth();
    r.left = xOf(keyFrame()) - m / 2;
    r.right = r.left + m;
    return r;
}

// ---- Notifications --------------------------------------------------------------------

void SegmentControl::OnTimeSpanChanged() { reloadSpan(); }
void SegmentControl::OnDataChanged() { invalidate(); }
void SegmentControl::OnStateChanged() { invalidate(); }

// ---- The control ----------------------------------------------------------------------

ui::Rect SegmentControl::bounds() const {
    if (isUnbound()) return {};
    const int top = graph.rowTop(segmentIndex);
    return ui::Rect{0, top, graph.size().cx, top + TimeGraph::RowHeight};
}

std::string SegmentControl::tooltipText() const {
    SV::Segment* s = segment();
    if (!s) return "Segment";
    const My::Span span = s->GetTimeSpan();
    return "Segment [" + std::to_string(span.first) + "-" + std::to_string(span.last) + "]";
}

void SegmentControl::paint(ui::DC& dc, const ui::Rect& clip) { My::Control::paint(dc, clip); }

void SegmentControl::draw(ui::DC& dc, const ui::Rect&) {
    SV::Segment* s = segment();
    if (!s) return;
    const ui::Size sz = size();
    const int h = sz.cy;
    const int m = maskWidth();
    const int key = s->GetKeyFrame();
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);

    const My::Span data = s->GetDataSpan();
    const ui::Rect dataBar{xOf(data.first), 0, xOf(data.last) + 1, h - 1};
    if (!data.empty()) {
        dc.fillSolidRect(dataBar, My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnHighlight));
        dc.frameRect(dataBar, ui::Brush::solid(shadow));
    }
    ui::Rect spanBar{xOf(spanPreview.first), 0, xOf(spanPreview.last) + 1, h - 1};

    const bool queued = s->IsQueued();
    const bool current = s->IsCurrent();
    ui::Brush light;
    ui::Brush dark;
    if (current) {
        light = ui::Brush::fromPattern(graph.pattern(queued ? TimeGraph::LightBlue : TimeGraph::LightOrange));
        dark = ui::Brush::fromPattern(graph.pattern(queued ? TimeGraph::DarkBlue : TimeGraph::DarkOrange));
    } else {
        light = ui::Brush::solid(queued ? QueuedLight : IdleLight);
        dark = ui::Brush::solid(queued ? QueuedDark : IdleDark);
    }
    // The patterns are anchored at the key frame, so they scroll with the content.
    const ui::Point savedOrigin = dc.setBrushOrg(origin() + ui::Point{xOf(key), 0});
    dc.fillRect(spanBar, light);
    if (!data.empty()) {
        const ui::Rect inside = ui::Rect::intersection(dataBar, spanBar);
        if (!inside.isEmpty()) dc.fillRect(inside, dark);
    }
    const bool focused = s->IsActive() && owner.hasFocus();
    dc.frameRect(spanBar, focused ? ui::Brush::fromPattern(owner.focusPattern()) : ui::Brush::solid(shadow));
    dc.setBrushOrg(savedOrigin);

    const My::SysColorGlyph& maskGlyph =
        queued ? graph.maskGrayedGlyph() : s->IsMaskEdited() ? graph.maskPressedGlyph() : graph.maskGlyph();
    const int b = xOf(key) - m / 2;
    maskGlyph.draw(dc, {b, 0});
    spanBar.left = std::min(spanBar.left, b);
    spanBar.right = std::max(spanBar.right, b + m);

    graph.segmentLeftGlyph().draw(dc, {spanBar.left - graph.segmentLeftGlyph().getWidth() + 1, 0});
    graph.segmentRightGlyph().draw(dc, {spanBar.right - 1, 0});
}

void SegmentControl::onLeftDoubleClick(std::uint32_t, ui::Point& point) {
    SV::Segment* s = segment();
    if (!s || !hitRect().contains(point)) return;
    if (s->IsQueued())
        s->StopTracking();
    else
        s->StartTracking();
}

void SegmentControl::onLeftDown(std::uint32_t flags, ui::Point& point) {
    My::Container::onLeftDown(flags, point);
    SV::Segment* s = segment();
    if (!s) return;
    SV::Composition* composition = owner.composition();
    if (!hitRect().contains(point)) {
        composition->SelectOverlay(false);
        composition->SetActiveSegment(-1);
        return;
    }
    if (maskButtonRect().contains(point) && !s->IsQueued()) {
        if (s->IsMaskEdited()) {
            s->EndMaskEdit();
        } else {
            const int index = segmentIndex;
            composition->SetActiveSegment(index);
            composition->SetCurrentFrame(s->GetKeyFrame());
            s->EditMask();
        }
        return;
    }
    composition->SetActiveSegment(segmentIndex);
}

bool SegmentControl::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    if (isUnbound()) return false;
    const ui::Rect hit = hitRect();
    return pressAt.x >= hit.left && pressAt.x < hit.right;
}

void SegmentControl::drag(std::uint32_t, ui::Point& point) {
    if (isUnbound()) return;
    const int y = My::toParent(*this, point).y;
    graph.dragRow(segmentIndex, y);
    const int h = graph.size().cy;
    if (y <= TopScrollEdge - 1)
        owner.setVerticalAutoScroll(y - TopScrollEdge);
    else if (y > h - BottomScrollEdge)
        owner.setVerticalAutoScroll(y - (h - BottomScrollEdge));
    else
        owner.setVerticalAutoScroll(0);
}

void SegmentControl::endDrag(std::uint32_t, ui::Point&) {
    const int target = graph.endRowDrag();
    // Only a real change of order, and only of this row's own segment: the
    // composition moves its active segment, which a press on the mask button of an
    // edited mask leaves as it was.
    if (SV::Segment* s = segment(); s && target != -1 && s->IsActive()) owner.composition()->MoveSegment(target);
    owner.autoScrollStep(false);
    owner.setVerticalAutoScroll(0);
}

// ---- The brackets ---------------------------------------------------------------------

void SegmentControl::Control::onLeftDown(std::uint32_t flags, ui::Point& point) {
    My::Control::onLeftDown(flags, point);
    if (!row.isUnbound()) row.owner.composition()->SetActiveSegment(row.segmentIndex);
}

bool SegmentControl::Control::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    SV::Segment* s = row.segment();
    if (!s || s->IsQueued()) return false;
    pressX = rowX(pressAt);
    grabX = grab();
    return true;
}

double SegmentControl::Control::draggedFrame(int x) const {
    const int a = x + grabX - pressX;
    return row.owner.frameAt(a, row.graph.size().cx);
}

void SegmentControl::Control::endDrag(std::uint32_t, ui::Point&) {
    if (!row.isUnbound()) {
        SV::Composition* composition = row.owner.composition();
        composition->SetDisplayedFrame(composition->GetCurrentFrame());
        row.commitSpan();
        // What the segment holds now: the new range, or the old one when it refused.
        row.reloadSpan();
    }
    row.owner.autoScrollStep(false);
    row.owner.setHorizontalAutoScroll(0);
}

ui::Rect SegmentControl::LeftBracket::bounds() const {
    const My::SysColorGlyph& glyph = row.graph.segmentLeftGlyph();
    const ui::Size s{glyph.getWidth(), glyph.getHeight()};
    if (row.isUnbound()) return ui::Rect{ui::Point{0, 0}, s};
    const int m = row.maskWidth();
    const int right = std::min(row.xOf(row.spanPreview.first), row.xOf(row.keyFrame()) - m / 2) + 1;
    return ui::Rect{right - s.cx, 1, right, 1 + s.cy};
}

int SegmentControl::LeftBracket::grab() const { return row.xOf(row.spanPreview.first); }

void SegmentControl::LeftBracket::drag(std::uint32_t, ui::Point& point) {
    if (row.isUnbound()) return;
    // Taken before the bracket moves with the range (the point is in its coordinates).
    const int x = rowX(point);
    const int f = std::min(SVTrackline::round(draggedFrame(x)), row.keyFrame());
    row.setSpanPreview(f, row.spanPreview.last);
    row.owner.composition()->SetDisplayedFrame(row.spanPreview.first);
    row.owner.dragAutoScroll(x, row.graph.size().cx);
}

ui::Rect SegmentControl::RightBracket::bounds() const {
    const My::SysColorGlyph& glyph = row.graph.segmentRightGlyph();
    const ui::Size s{glyph.getWidth(), glyph.getHeight()};
    if (row.isUnbound()) return ui::Rect{ui::Point{0, 0}, s};
    const int m = row.maskWidth();
    const int left = std::max(row.xOf(row.spanPreview.last), row.xOf(row.keyFrame()) + m - m / 2);
    return ui::Rect{left, 1, left + s.cx, 1 + s.cy};
}

int SegmentControl::RightBracket::grab() const { return row.xOf(row.spanPreview.last); }

void SegmentControl::RightBracket::drag(std::uint32_t, ui::Point& point) {
    if (row.isUnbound()) return;
    const int x = rowX(point);
    const int f = std::max(SVTrackline::round(draggedFrame(x)), row.keyFrame() + 1);
    row.setSpanPreview(row.spanPreview.first, f);
    row.owner.composition()->SetDisplayedFrame(row.spanPreview.last);
    row.owner.dragAutoScroll(x, row.graph.size().cx);
}

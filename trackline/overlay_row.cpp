#include "trackline/overlay_row.h"

#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"
#include "trackline/svtrackline.h"
#include "trackline/time_graph.h"

#include <algorithm>

namespace {

constexpr ui::ColorRef TrimmedLight = ui::rgb(220, 246, 184);
constexpr ui::ColorRef TrimmedDark = ui::rgb(178, 232, 105);

}  // namespace

OverlayControl::OverlayControl(SVTrackline& o, TimeGraph& g) : owner(o), graph(g) {
    leftGlyph.load("LeftBracket", "LeftBracketMask");
    rightGlyph.load("RightBracket", "RightBracketMask");
    thumbGlyph.load("MatchThumb", "MatchThumbMask");
    add(left);
    add(right);
    add(thumb);
    graph.add(*this);
}

OverlayControl::~OverlayControl() {
    remove(thumb);
    remove(right);
    remove(left);
}

SV::Overlay* OverlayControl::overlay() const {
    SV::Composition* composition = owner.composition();
    return composition ? composition->GetOverlay() : nullptr;
}

bool OverlayControl::isInactive() const {
    if (owner.isEmpty()) return true;
    SV::Overlay* o = overlay();
    return !o || o->IsEmpty();
}

int OverlayControl::xOf(double frame) const { return owner.xOf(frame, size().cx); }
int OverlayControl::length() const { return owner.isEmpty() ? 0 : owner.composition()->GetLength(); }
int OverlayControl::overlayLength() const {
    SV::Overlay* o = overlay();
    return o ? o->GetLength() : 0;
}

void OverlayControl::setOffsetPreview(int offset) {
    if (isInactive()) return;
    // The trimmed part keeps an overlap with the composition.
    offset = std::max(offset, -trimPreview.last);
    offset = std::min(offset, length() - trimPreview.first);
    if (offset == offsetPreview) return;
    offsetPreview = offset;
    invalidate();
}

void OverlayControl::setTrimPreview(int first, int last) {
    if (isInactive()) return;
    last = std::max(last, first);
    const int n = overlayLength();
    first = std::clamp(first, 0, n);
    last = std::clamp(last, 0, n);
    first = std::min(first, length() - offsetPreview);
    last = std::max(last, -offsetPreview);
    if (first == trimPreview.first && last == trimPreview.last) return;
    trimPreview = My::Span{first, last};
    invalidate();
}

void OverlayControl::setMatchPreview(int frame) {
    if (isInactive()) return;
    frame = std::max(std::min(frame, length() - 1), 0);
    if (frame == matchPreview) return;
    matchPreview = frame;
    invalidate();
}

void OverlayControl::commitOffset() {
    SV::Overlay* o = overlay();
    if (isInactive() || o->GetOffset() == offsetPreview) return;
    o->SetOffset(offsetPreview);
}

void OverlayControl::commitTrim() {
    SV::Overlay* o = overlay();
    // A trimming that leaves no frame is never handed on.
    if (isInactive() || trimPreview.empty() || o->GetTrimming() == trimPreview) return;
    o->SetTrimming(trimPreview.first, trimPreview.last);
}

void OverlayControl::commitMatch() {
    SV::Overlay* o = overlay();
    if (isInactive() || o->GetMatchFrame() == matchPreview) return;
    o->SetMatchFrame(matchPreview);
}

bool OverlayControl::onBar(int x) const {
    if (isInactive()) return false;
    const int o = overlay()->GetOffset();
    return x >= xOf(o) && x <= xOf(o + overlayLength());
}

// ---- Notifications --------------------------------------------------------------------

void OverlayControl::OnOverlayOpen() { reload(); }

void OverlayControl::reload() {
    SV::Overlay* o = overlay();
    if (!o) return;
    offsetPreview = o->GetOffset();
    trimPreview = o->GetTrimming();
    // Without frames to clamp it to, the match frame is kept as the overlay has it.
    if (isInactive())
        matchPreview = o->GetMatchFrame();
    else
        setMatchPreview(o->GetMatchFrame());
    invalidate();
}

void OverlayControl::OnOverlayClose() {
    offsetPreview = -1;
    trimPreview = My::Span{-1, -1};
    matchPreview = -1;
    invalidate();
}

void OverlayControl::OnOffsetChanged() {
    if (SV::Overlay* o = overlay()) setOffsetPreview(o->GetOffset());
}

void OverlayControl::OnTrimmingChanged() {
    if (SV::Overlay* o = overlay()) {
        const My::Span trimming = o->GetTrimming();
        setTrimPreview(trimming.first, trimming.last);
    }
}

void OverlayControl::OnOverlayDataChanged() { invalidate(); }

void OverlayControl::OnMatchFrameChanged() {
    if (SV::Overlay* o = overlay()) setMatchPreview(o->GetMatchFrame());
}

void OverlayControl::OnOverlaySelectionChanged() { invalidate(); }

// ---- The control ----------------------------------------------------------------------

ui::Rect OverlayControl::bounds() const { return ui::Rect{0, 0, graph.size().cx, TimeGraph::RowHeight}; }

void OverlayControl::draw(ui::DC& dc, const ui::Rect&) {
    if (isInactive()) return;
    SV::Overlay* o = overlay();
    const int h = size().cy;
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);

    const ui::Rect whole{xOf(offsetPreview), 0, xOf(offsetPreview + overlayLength()) + 1, h - 1};
    dc.fillSolidRect(whole, My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnHighlight));
    dc.frameRect(whole, ui::Brush::solid(shadow));

    const bool selected = o->IsSelected();
    const ui::Brush light = selected ? ui::Brush::fromPattern(graph.pattern(TimeGraph::LightGreen))
                                     : ui::Brush::solid(TrimmedLight);
    const ui::Brush dark =
        selected ? ui::Brush::fromPattern(graph.pattern(TimeGraph::DarkGreen)) : ui::Brush::solid(TrimmedDark);
    const ui::Point savedOrigin = dc.setBrushOrg(origin() + ui::Point{xOf(offsetPreview), 0});

    const ui::Rect trimmed{xOf(offsetPreview + trimPreview.first), 0, xOf(offsetPreview + trimPreview.last) + 1, h - 1};
    dc.fillRect(trimmed, light);
    const My::Span data = o->GetDataSpan();
    if (!data.empty()) {
        const ui::Rect band = ui::Rect::intersection(ui::Rect{xOf(data.first), 0, xOf(data.last) + 1, h - 1}, trimmed);
        if (!band.isEmpty()) dc.fillRect(band, dark);
    }
    const bool focused = selected && owner.hasFocus();
    dc.frameRect(trimmed, focused ? ui::Brush::fromPattern(owner.focusPattern()) : ui::Brush::solid(shadow));

    leftGlyph.draw(dc, {trimmed.left - leftGlyph.getWidth() + 1, 0});
    rightGlyph.draw(dc, {trimmed.right - 1, 0});
    thumbGlyph.draw(dc, {xOf(matchPreview) - thumbGlyph.getWidth() / 2, 0});
    dc.setBrushOrg(savedOrigin);
}

void OverlayControl::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (!isInactive()) owner.composition()->SelectOverlay(onBar(point.x));
    My::Container::onLeftDown(flags, point);
}

bool OverlayControl::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    if (isInactive() || overlay()->IsStill() || !onBar(pressAt.x)) return false;
    SV::Overlay* o = overlay();
    pressX = pressAt.x;
    grabX = xOf(offsetPreview);
    const int offset = o->GetOffset();
    const My::Span trimming = o->GetTrimming();
    shiftTrim = pressAt.x < xOf(offset + trimming.first) || pressAt.x > xOf(offset + trimming.last);
    trimStartAbs = offsetPreview + trimPreview.first;
    trimEndAbs = offsetPreview + trimPreview.last;
    return true;
}

void OverlayControl::drag(std::uint32_t, ui::Point& point) {
    if (isInactive()) return;
    const int a = point.x + grabX - pressX;
    int b = SVTrackline::round(owner.frameAt(a, size().cx));
    if (shiftTrim) {
        // The overlay slides under a trimmed part that stays at the same frames.
        b = std::min(b, trimStartAbs);
        b = std::max(b, trimEndAbs - overlayLength());
        setTrimPreview(trimStartAbs - b, trimEndAbs - b);
    }
    setOffsetPreview(b);
    owner.dragAutoScroll(point.x, size().cx);
}

void OverlayControl::endDrag(std::uint32_t, ui::Point&) {
    commitOffset();
    if (shiftTrim) commitTrim();
    if (!isInactive()) reload();
    owner.autoScrollStep(false);
    owner.setHorizontalAutoScroll(0);
}

// ---- The handles ----------------------------------------------------------------------

void OverlayControl::Control::onLeftDown(std::uint32_t flags, ui::Point& point) {
    if (!row.isInactive()) row.owner.composition()->SelectOverlay(true);
    My::Control::onLeftDown(flags, point);
}

bool OverlayControl::Control::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    if (row.isInactive()) return false;
    pressX = rowX(pressAt);
    grabX = grab();
    return true;
}

int OverlayControl::Control::draggedFrame(int x) const {
    const int a = x + grabX - pressX;
    return SVTrackline::round(row.owner.frameAt(a, row.size().cx));
}

void OverlayControl::Control::endDrag(std::uint32_t, ui::Point&) {
    commit();
    if (!row.isInactive()) row.reload();
    row.owner.autoScrollStep(false);
    row.owner.setHorizontalAutoScroll(0);
}

ui::Rect OverlayControl::LeftBracket::bounds() const {
    if (row.isInactive()) return {};
    const int right = row.xOf(row.offsetPreview + row.trimPreview.first);
    return ui::Rect{right - row.leftGlyph.getWidth(), 0, right, row.leftGlyph.getHeight()};
}

int OverlayControl::LeftBracket::grab() const { return row.xOf(row.trimPreview.first); }

void OverlayControl::LeftBracket::drag(std::uint32_t, ui::Point& point) {
    if (row.isInactive()) return;
    // Taken before the handle moves with its value (the point is in its coordinates).
    const int x = rowX(point);
    // One frame stays between the brackets.
    const int f = std::min(draggedFrame(x), row.trimPreview.last - 1);
    row.setTrimPreview(f, row.trimPreview.last);
    row.update();
    row.owner.dragAutoScroll(x, row.size().cx);
}

ui::Rect OverlayControl::RightBracket::bounds() const {
    if (row.isInactive()) return {};
    const int left = row.xOf(row.offsetPreview + row.trimPreview.last);
    return ui::Rect{left, 0, left + row.rightGlyph.getWidth(), row.rightGlyph.getHeight()};
}

int OverlayControl::RightBracket::grab() const { return row.xOf(row.trimPreview.last); }

void OverlayControl::RightBracket::drag(std::uint32_t, ui::Point& point) {
    if (row.isInactive()) return;
    const int x = rowX(point);
    const int f = std::max(draggedFrame(x), row.trimPreview.first + 1);
    row.setTrimPreview(row.trimPreview.first, f);
    row.update();
    row.owner.dragAutoScroll(x, row.size().cx);
}

ui::Rect OverlayControl::MatchThumb::bounds() const {
    if (row.isInactive()) return {};
    const int w = row.thumbGlyph.getWidth();
    const int left = row.xOf(row.matchPreview) - w / 2;
    return ui::Rect{left, 0, left + w, row.thumbGlyph.getHeight()};
}

int OverlayControl::MatchThumb::grab() const {
    SV::Overlay* o = row.overlay();
    return row.xOf(o ? o->GetMatchFrame() : row.matchPreview);
}

void OverlayControl::MatchThumb::drag(std::uint32_t, ui::Point& point) {
    if (row.isInactive()) return;
    const int x = rowX(point);
    row.setMatchPreview(draggedFrame(x));
    row.owner.dragAutoScroll(x, row.size().cx);
}

#include "app/splitters.h"

#include "myfc/drawing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"

#include <cstdlib>

namespace SV {

namespace {

// R and B: the sizes of the bars that are shown, 0 for a hidden one.
int shownRight(const FrameLayout& f) { return f.bars().rightBarVisible ? f.bars().rightBarSize : 0; }
int shownBottom(const FrameLayout& f) { return f.bars().bottomBarVisible ? f.bars().bottomBarSize : 0; }

bool setCursor(ui::StdCursor kind) {
    const ui::Cursor* c = ui::loadCursor(kind);
    if (ui::currentCursor() != c) ui::setCursor(c);
    return true;
}

void drawSplitter(ui::DC& dc, const ui::Rect& clip, ui::Point to) {
    dc.fillSolidRect(clip, My::sysColorBlend(ui::ColorBtnFace, ui::ColorBtnShadow));
    const ui::Pen old = dc.selectPen(ui::Pen::solid(1, ui::sysColor(ui::ColorBtnFace)));
    dc.moveTo(0, 0);
    dc.lineTo(to);
    dc.selectPen(old);
}

bool pastThreshold(const ui::Point& from, const ui::Point& to) {
    return double(std::abs(to.x - from.x) + std::abs(to.y - from.y)) > grips::DragThreshold;
}

// The drag of one bar: moving the splitter towards the view makes it larger;
// below the smallest size it disappears, keeping its size from the start.
void dragRight(FrameLayout& f, int startSize, int startPosition, int screenX) {
    const int wanted = startSize - screenX + startPosition;
    BarState& b = f.bars();
    b.rightBarAutoHidden = false;
    if (wanted < layout::SmallestBar) f.SetBarLayout(startSize, b.bottomBarSize, false, b.bottomBarVisible);
    else f.SetBarLayout(wanted, b.bottomBarSize, true, b.bottomBarVisible);
}

void dragBottom(FrameLayout& f, int startSize, int startPosition, int screenY) {
    const int wanted = startSize - screenY + startPosition;
    BarState& b = f.bars();
    b.bottomBarAutoHidden = false;
    if (wanted < layout::SmallestBar) f.SetBarLayout(b.rightBarSize, startSize, b.rightBarVisible, false);
    else f.SetBarLayout(b.rightBarSize, wanted, b.rightBarVisible, true);
}

}  // namespace

// ---- Splitters -------------------------------------------------------------------------

RightSplitter::RightSplitter(FrameLayout* o) : owner(o) { o->frameContainer().add(*this); }

ui::Rect RightSplitter::bounds() const {
    const ui::Rect c = owner->clientAboveStatus();
    const int r = shownRight(*owner), b = shownBottom(*owner);
    return {c.right - r - layout::SplitterThickness, c.top, c.right - r, c.bottom - b - layout::SplitterThickness};
}

void RightSplitter::draw(ui::DC& dc, const ui::Rect& clip) { drawSplitter(dc, clip, {0, size().cy}); }

bool RightSplitter::onCursor(std::uint32_t, ui::Point&) { return setCursor(ui::StdCursor::SizeWE); }

bool RightSplitter::beginDrag(std::uint32_t, ui::Point& from, ui::Point&) {
    startSize = shownRight(*owner);
    startPosition = clientToScreen(from).x;
    return true;
}

void RightSplitter::drag(std::uint32_t, ui::Point& point) {
    dragRight(*owner, startSize, startPosition, clientToScreen(point).x);
}

BottomSplitter::BottomSplitter(FrameLayout* o) : owner(o) { o->frameContainer().add(*this); }

ui::Rect BottomSplitter::bounds() const {
    const ui::Rect c = owner->clientAboveStatus();
    const int b = shownBottom(*owner);
    return {c.left, c.bottom - b - layout::SplitterThickness, c.right, c.bottom - b};
}

void BottomSplitter::draw(ui::DC& dc, const ui::Rect& clip) { drawSplitter(dc, clip, {size().cx, 0}); }

bool BottomSplitter::onCursor(std::uint32_t, ui::Point&) { return setCursor(ui::StdCursor::SizeNS); }

bool BottomSplitter::beginDrag(std::uint32_t, ui::Point& from, ui::Point&) {
    startSize = shownBottom(*owner);
    startPosition = clientToScreen(from).y;
    return true;
}

void BottomSplitter::drag(std::uint32_t, ui::Point& point) {
    dragBottom(*owner, startSize, startPosition, clientToScreen(point).y);
}

// ---- Grips -------------------------------------------------------------------------------

CornerGrip::CornerGrip(FrameLayout* o) : owner(o) {
    o->frameContainer().add(*this);
    glyph.load("CornerGrip", "CornerGripMask");
    hiddenGlyph.load("CornerGripUp", "CornerGripMask");
}

ui::Rect CornerGrip::bounds() const {
    const ui::Rect c = owner->clientAboveStatus();
    const int r = shownRight(*owner), b = shownBottom(*owner);
    return {c.right - r - grips::CornerSize, c.bottom - b - grips::CornerSize, c.right - r, c.bottom - b};
}

void CornerGrip::draw(ui::DC& dc, const ui::Rect&) {
    const BarState& s = owner->bars();
    const bool bothHidden = !s.rightBarVisible && !s.bottomBarVisible;
    (bothHidden ? hiddenGlyph : glyph).drawAt(dc, {0, 0}, My::align::Left | My::align::Top);
}

bool CornerGrip::onCursor(std::uint32_t, ui::Point&) { return setCursor(ui::StdCursor::SizeNWSE); }

bool CornerGrip::beginDrag(std::uint32_t, ui::Point& from, ui::Point& to) {
    if (!pastThreshold(from, to)) return false;
    startRightSize = shownRight(*owner);
    startBottomSize = shownBottom(*owner);
    const ui::Point screen = clientToScreen(from);
    startX = screen.x;
    startY = screen.y;
    return true;
}

void CornerGrip::drag(std::uint32_t, ui::Point& point) {
    const ui::Point screen = clientToScreen(point);
    const int right = startRightSize + startX - screen.x;
    const int bottom = startBottomSize + startY - screen.y;
    BarState& b = owner->bars();
    b.rightBarAutoHidden = false;
    b.bottomBarAutoHidden = false;
    const bool rightShown = right >= layout::SmallestBar;
    const bool bottomShown = bottom >= layout::SmallestBar;
    owner->SetBarLayout(rightShown ? right : startRightSize, bottomShown ? bottom : startBottomSize, rightShown,
                        bottomShown);
}

void CornerGrip::onLeftUp(std::uint32_t flags, ui::Point& point) {
    if (leftPressed && !dragging) {
        const BarState& s = owner->bars();
        const bool show = !s.rightBarVisible && !s.bottomBarVisible;
        owner->SetBarLayout(s.rightBarSize, s.bottomBarSize, show, show);
    }
    Control::onLeftUp(flags, point);
}

RightGrip::RightGrip(FrameLayout* o) : RightSplitter(o) {
    glyph.load("RightGrip");
    hiddenGlyph.load("RightGripBack");
}

ui::Rect RightGrip::bounds() const {
    ui::Rect r = RightSplitter::bounds();
    const int m = (r.top + r.bottom) / 2;
    if (r.height() < grips::ShortestSplitter) {
        r.top = r.bottom = m;
    } else {
        r.top = m - 10;
        r.bottom = m + 11;
    }
    return r;
}

void RightGrip::draw(ui::DC& dc, const ui::Rect&) {
    (owner->bars().rightBarVisible ? glyph : hiddenGlyph).drawAt(dc, {0, 0}, My::align::Left | My::align::Top);
}

bool RightGrip::beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) {
    return pastThreshold(from, to) && RightSplitter::beginDrag(flags, from, to);
}

void RightGrip::onLeftUp(std::uint32_t flags, ui::Point& point) {
    if (leftPressed && !dragging) {
        const BarState& s = owner->bars();
        owner->SetBarLayout(s.rightBarSize, s.bottomBarSize, !s.rightBarVisible, s.bottomBarVisible);
    }
    Control::onLeftUp(flags, point);
}

BottomGrip::BottomGrip(FrameLayout* o) : BottomSplitter(o) {
    glyph.load("BottomGrip");
    hiddenGlyph.load("BottomGripBack");
}

ui::Rect BottomGrip::bounds() const {
    ui::Rect r = BottomSplitter::bounds();
    const int e = r.right - shownRight(*owner) - layout::SplitterThickness;
    const int m = (r.left + e) / 2;
    if (e - r.left < grips::ShortestSplitter) {
        r.left = r.right = m;
    } else {
        r.left = m - 10;
        r.right = m + 11;
    }
    return r;
}

void BottomGrip::draw(ui::DC& dc, const ui::Rect&) {
    (owner->bars().bottomBarVisible ? glyph : hiddenGlyph).drawAt(dc, {0, 0}, My::align::Left | My::align::Top);
}

bool BottomGrip::beginDrag(std::uint32_t flags, ui::Point& from, ui::Point& to) {
    return pastThreshold(from, to) && BottomSplitter::beginDrag(flags, from, to);
}

void BottomGrip::onLeftUp(std::uint32_t flags, ui::Point& point) {
    if (leftPressed && !dragging) {
        const BarState& s = owner->bars();
        owner->SetBarLayout(s.rightBarSize, s.bottomBarSize, s.rightBarVisible, !s.bottomBarVisible);
    }
    Control::onLeftUp(flags, point);
}

}  // namespace SV

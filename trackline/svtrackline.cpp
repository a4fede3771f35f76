#include "trackline/svtrackline.h"

#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/input.h"
#include "trackline/library_resources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// A double that may lie beyond int, truncated toward zero and kept inside it.
int truncated(double value) {
    if (!(value == value)) return 0;  // NaN
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

}  // namespace

void SizeGrip::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::Rect all{0, 0, s.cx, s.cy};
    if (shown)
        dc.drawFrameControl(all, ui::dfc::Scroll, ui::dfc::ScrollSizeGrip);
    else
        dc.fillRect(all, ui::Brush::sysColor(ui::ColorBtnFace));
}

// Everything the control and its strips load by name comes from this library's own
// pictures, never from same-named ones of the program (the scope is the first member).
SVTrackline::SVTrackline() : graph(createTimeGraph(*this)) {
    add(navigator);
    add(thumb);
    add(ruler);
    add(*graph);
    add(sizeGrip);
    add(horzBar);
    add(vertBar);
    add(cornerFiller);
    alternate = trackline::loadLibraryBitmap("Alternate");
    loading.reset();
    autoScrollTimer.setPeriod(100);
    updateLength();
    updateContentHeight();
}

SVTrackline::~SVTrackline() {
    // The caller detaches first; should it not have, no notification may reach this
    // control or its rows once they are gone, and nothing destroyed after this line
    // reaches the composition again.
    detach();
    attached = nullptr;
    autoScrollTimer.stop();
    remove(cornerFiller);
    remove(vertBar);
    remove(horzBar);
    remove(sizeGrip);
    remove(slider);
    remove(zoomOut);
    remove(zoomIn);
    remove(*graph);
    remove(ruler);
    remove(thumb);
    remove(navigator);
}

// ---- Attaching -------------------------------------------------------------------------

void SVTrackline::detach() {
    if (!attached) return;
    attached->SetEventListener(nullptr);
    if (SV::Overlay* overlay = attached->GetOverlay()) overlay->SetEventListener(nullptr);
    graph->releaseRows();
}

void SVTrackline::SetComposition(SV::Composition* newComposition) {
    if (attached) {
        detach();
        if (!attached->IsEmpty()) OnClose();
        // OnClose bound the rows again while the composition was still there.
        graph->releaseRows();
    }
    attached = newComposition;
    if (!attached) return;
    attached->SetEventListener(this);
    if (SV::Overlay* overlay = attached->GetOverlay()) {
        if (SV::Overlay::EventListener* row = graph->overlayListener()) {
            overlay->SetEventListener(row);
            // The row shows the overlay from the start, not only after its next change.
            if (!overlay->IsEmpty()) row->OnOverlayOpen();
        }
    }
    if (!attached->IsEmpty()) OnOpen();
}

void SVTrackline::ShowSizeGrip(bool shown) {
    sizeGrip.shown = shown;
    sizeGrip.invalidate();
}

// ---- Zoom ------------------------------------------------------------------------------

bool SVTrackline::IsMinZoom() { return zoomFactor <= fitZoom(); }
bool SVTrackline::IsMaxZoom() { return zoomFactor >= MaxZoom; }
void SVTrackline::ZoomIn() { setZoom(zoomFactor * 2.0); }
void SVTrackline::ZoomOut() { setZoom(zoomFactor * 0.5); }
void SVTrackline::ZoomToFit() { setZoom(fitZoom()); }

double SVTrackline::fitZoom() const {
    if (isEmpty() || viewW <= 0) return 1.0;
    return double(viewW) / attached->GetLength();
}

void SVTrackline::setZoom(double requested) {
    if (isEmpty() || std::isnan(requested)) return;
    // The lower bound wins when the upper one is below it.
    const double z = std::max(std::min(requested, MaxZoom), fitZoom());
    if (z == zoomFactor) return;
    const int stripWidth = graph->size().cx;
    const int anchor = xOf(currentFrame(), stripWidth);
    zoomFactor = z;
    scrolledFrames = std::max(scrolledPixels, 0) / zoomFactor + 0.0;
    ruler.updateLabelStep();
    slider.syncFromZoom();
    invalidateStrips();
    updateLength();
    updateViewWidth();
    setScroll(currentFrame() + scrolledFrames - frameAt(anchor, stripWidth));
}

// ---- Scrolling -------------------------------------------------------------------------

void SVTrackline::setScroll(double frame) {
    if (isEmpty()) return;
    double f = frame;
    if (f > length - visible) f = length - visible;
    if (!(f >= 0.0)) f = 0.0;  // also NaN
    // A position never computed yet (after a close) is computed now.
    if (f == scrolledFrames && scrolledPixels >= 0) return;
    scrolledFrames = f;
    scrolledPixels = truncated((f - 0.0) * zoomFactor);
    updateHorizontalBar();
    invalidateStrips();
}

void SVTrackline::scrollToPixel(int pixels) { setScroll(pixels / zoomFactor + 0.0); }

void SVTrackline::setVerticalScroll(int pixels) {
    if (isEmpty()) return;
    int v = std::min(pixels, contentH - viewH);
    v = std::max(v, 0);
    if (v == vScroll) return;
    vScroll = v;
    updateVerticalBar();
    graph->invalidate();
}

void SVTrackline::setHorizontalAutoScroll(int speed) {
    hSpeed = speed;
    autoScrollTimer.setRunning(speed != 0);
}

void SVTrackline::setVerticalAutoScroll(int speed) {
    vSpeed = speed;
    autoScrollTimer.setRunning(speed != 0);
}

My::Control* SVTrackline::capturedInside() const {
    My::Control* captured = capturedChild();
    if (!captured || captured == static_cast<const My::Control*>(this)) return nullptr;
    return My::Container::isWithin(this, captured) ? captured : nullptr;
}

void SVTrackline::autoScrollStep(bool moveEvent) {
    auto follow = [&] {
        if (!moveEvent) return;
        // The dragged item sits in the control that holds the capture; it gets the move
        // in its own coordinates, as the root would hand it a real one.
        if (My::Control* captured = capturedInside()) {
            My::MouseMoveEvent move(0, captured->screenToClient(ui::cursorPos()));
            captured->handle(move);
        }
    };
    if (hSpeed != 0) {
        scrollToPixel(scrolledPixels + hSpeed);
        follow();
    }
    if (vSpeed != 0) {
        setVerticalScroll(vScroll + vSpeed);
        follow();
    }
}

void SVTrackline::AutoScrollTimer::onTimer() {
    // A drag that lost the capture (released elsewhere, taken by another window) never
    // reaches its end handler: the scrolling stops here instead of running on.
    if (!trackline->capturedInside()) {
        trackline->setHorizontalAutoScroll(0);
        trackline->setVerticalAutoScroll(0);
        return;
    }
    trackline->autoScrollStep(true);
}

void SVTrackline::dragAutoScroll(int x, int stripWidth) {
    if (x <= Margin - 1)
        setHorizontalAutoScroll(x - Margin);
    else if (x > stripWidth - Margin)
        setHorizontalAutoScroll(x - (stripWidth - Margin));
    else
        setHorizontalAutoScroll(0);
}

// ---- The mapping -----------------------------------------------------------------------

int SVTrackline::round(double value) { return truncated(value >= 0.0 ? value + 0.5 : value - 0.5); }

int SVTrackline::xOf(double frame, int stripWidth) const {
    if (visible == 0.0) return 0;
    const int usable = stripWidth - 2 * Margin;
    return Margin + round(usable * (frame - scrolledFrames) / visible);
}

double SVTrackline::frameAt(int x, int stripWidth) const {
    const int usable = stripWidth - 2 * Margin;
    if (usable <= 0) return 0.0;
    return double(x - Margin) * visible / usable + scrolledFrames;
}

// ---- Extents ---------------------------------------------------------------------------

void SVTrackline::updateLength() {
    if (isEmpty()) {
        contentW = 0;
        length = 0.0;
    } else {
        length = attached->GetLength();
        contentW = truncated(attached->GetLength() * zoomFactor);
    }
    slider.syncFromZoom();
    setScroll(scrolledFrames);
    updateHorizontalBar();
}

void SVTrackline::updateViewWidth() {
    if (isEmpty()) {
        viewW = 0;
        visible = 0.0;
    } else {
        viewW = graph->size().cx - 2 * Margin;
        visible = viewW / zoomFactor;
    }
    // A wider view may need more than the present zoom to be filled.
    setZoom(zoomFactor);
    slider.syncFromZoom();
    setScroll(scrolledFrames);
    updateHorizontalBar();
}

void SVTrackline::updateContentHeight() {
    contentH = isEmpty() ? 0 : RowHeight * attached->GetSegmentCount() + 16;
    setVerticalScroll(vScroll);
    updateVerticalBar();
}

void SVTrackline::updateViewHeight() {
    viewH = isEmpty() ? 0 : graph->size().cy - 18;
    setVerticalScroll(vScroll);
    updateVerticalBar();
}

namespace {

// What a bar is handed: the whole range, the page (one more when it equals the
// maximum), the position also as the track position, and disabled rather than
// hidden when nothing can scroll.
ui::ScrollInfo barInfo(int content, int view, int position) {
    ui::ScrollInfo info;
    info.size = sizeof(ui::ScrollInfo);
    info.mask = ui::sif::All | ui::sif::DisableNoScroll;
    info.min = 0;
    info.max = content;
    info.page = std::uint32_t(std::max(view == content ? view + 1 : view, 0));
    info.pos = position;
    info.trackPos = position;
    return info;
}

}  // namespace

void SVTrackline::updateHorizontalBar() { horzBar.setScrollInfo(barInfo(contentW, viewW, scrolledPixels)); }
void SVTrackline::updateVerticalBar() { vertBar.setScrollInfo(barInfo(contentH, viewH, vScroll)); }

void SVTrackline::invalidateStrips() {
    navigator.invalidate();
    thumb.invalidate();
    ruler.invalidate();
    graph->invalidate();
    if (My::Control* overlay = graph->overlayRow()) overlay->invalidate();
}

// ---- What the strips use ---------------------------------------------------------------

bool SVTrackline::isEmpty() const { return attached == nullptr || attached->IsEmpty(); }

My::Span SVTrackline::span() const { return isEmpty() ? My::Span{0, 0} : My::Span{0, attached->GetLength()}; }

int SVTrackline::currentFrame() const { return isEmpty() ? 0 : attached->GetCurrentFrame(); }

void SVTrackline::setCurrentFrame(int frame) {
    if (!isEmpty()) attached->SetCurrentFrame(frame);
}

int SVTrackline::composedDisplayedFrame() const { return isEmpty() ? 0 : attached->GetDisplayedFrame(); }

void SVTrackline::setDisplayedFrame(int frame) {
    if (isEmpty()) return;
    const int f = std::min(std::max(frame, 0), attached->GetLength() - 1);
    if (f == displayed) return;
    attached->SetDisplayedFrame(f);
    displayed = f;
    thumb.invalidate();
    navigator.invalidate();
}

My::Span SVTrackline::workArea() const { return isEmpty() ? My::Span{0, 0} : workAreaPreview; }

void SVTrackline::previewWorkArea(int first, int last) {
    const My::Span area{first, last};
    if (area == workAreaPreview) return;
    workAreaPreview = area;
    thumb.invalidate();
    navigator.invalidate();
}

void SVTrackline::commitWorkArea() {
    if (!isEmpty()) attached->SetWorkArea(workAreaPreview.first, workAreaPreview.last);
}

// ---- Notifications ---------------------------------------------------------------------

void SVTrackline::OnOpen() {
    updateViewWidth();
    updateLength();
    scrollToPixel(0);
    setZoom(fitZoom());
    updateViewHeight();
    updateContentHeight();
    setVerticalScroll(0);
    graph->rebuildRows();
    previewWorkArea(attached->GetWorkArea());
    setDisplayedFrame(attached->GetCurrentFrame());
    // The zoom may have stayed what it was (a fit of exactly 1.0): the labels of the
    // new composition are measured all the same.
    ruler.updateLabelStep();
}

void SVTrackline::OnClose() {
    zoomFactor = 1.0;
    scrolledPixels = -1;
    vScroll = -1;
    displayed = -1;
    workAreaPreview = My::Span{0, 0};
    graph->rebuildRows();
    updateLength();
    updateContentHeight();
    invalidate();
}

void SVTrackline::OnStartFrameChanged() {
    if (isEmpty()) return;
    ruler.updateLabelStep();
}

void SVTrackline::OnWorkAreaChanged() {
    if (isEmpty()) return;
    previewWorkArea(attached->GetWorkArea());
    graph->invalidate();
}

void SVTrackline::OnCurrentFrameChanged() {
    if (isEmpty()) return;
    setDisplayedFrame(attached->GetCurrentFrame());
    invalidateStrips();
}

void SVTrackline::OnDisplayedFrameChanged() {
    if (isEmpty()) return;
    invalidateStrips();
}

void SVTrackline::OnSegmentsChanged() {
    if (isEmpty()) return;
    updateContentHeight();
    graph->rebuildRows();
    graph->invalidate();
}

void SVTrackline::OnActiveSegmentChanged() {
    if (isEmpty()) return;
    graph->invalidate();
}

// ---- Layout ----------------------------------------------------------------------------

void SVTrackline::resized(std::int32_t width, std::int32_t height) {
    My::Widget::resized(width, height);
    updateViewWidth();
    updateViewHeight();
}

void SVTrackline::layout() {
    const ui::Size s = size();
    zoomOut.setBounds(ui::Rect{0, s.cy - BarSize, 25, s.cy});
    slider.setBounds(ui::Rect{25, s.cy - BarSize, 85, s.cy});
    zoomIn.setBounds(ui::Rect{85, s.cy - BarSize, 110, s.cy});
    cornerFiller.setBounds(ui::Rect{s.cx - BarSize, 0, s.cx, 55});
    sizeGrip.setBounds(ui::Rect{s.cx - BarSize, s.cy - BarSize, s.cx, s.cy});
    My::Container::layout();
}

// ---- The exports -----------------------------------------------------------------------

SV::Trackline* CreateTrackline() { return new (std::nothrow) SVTrackline; }

void FreeTrackline(SV::Trackline* trackline) { delete trackline; }

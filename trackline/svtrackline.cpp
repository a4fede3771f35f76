#include "trackline/svtrackline.h"

#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"

#include <algorithm>
#include <new>

void SizeGrip::draw(ui::DC& dc, const ui::Rect&) {
    const ui::Size s = size();
    const ui::Rect all{0, 0, s.cx, s.cy};
    if (shown)
        dc.drawFrameControl(all, ui::dfc::Scroll, ui::dfc::ScrollSizeGrip);
    else
        dc.fillRect(all, ui::Brush::sysColor(ui::ColorBtnFace));
}

SVTrackline::SVTrackline() {
    add(cornerFiller);
    add(sizeGrip);
}

SVTrackline::~SVTrackline() {
    // The caller detaches first; should it not have, no notification may reach
    // this control once it is gone.
    if (composition) {
        composition->SetEventListener(nullptr);
        if (SV::Overlay* overlay = composition->GetOverlay())
            overlay->SetEventListener(nullptr);
        composition = nullptr;
    }
    autoScrollTimer.stop();
    remove(sizeGrip);
    remove(cornerFiller);
}

bool SVTrackline::isEmpty() const { return composition == nullptr || composition->IsEmpty(); }

void SVTrackline::SetComposition(SV::Composition* newComposition) {
    if (composition) {
        composition->SetEventListener(nullptr);
        if (SV::Overlay* overlay = composition->GetOverlay())
            overlay->SetEventListener(nullptr);
        if (!composition->IsEmpty())
            OnClose();
    }
    composition = newComposition;
    if (!composition)
        return;
    composition->SetEventListener(this);
    if (!composition->IsEmpty())
        OnOpen();
}

void SVTrackline::ShowSizeGrip(bool shown) {
    sizeGrip.shown = shown;
    sizeGrip.invalidate();
}

double SVTrackline::fitZoom() const {
    if (isEmpty() || viewWidth <= 0)
        return 1.0;
    return double(viewWidth) / composition->GetLength();
}

bool SVTrackline::IsMinZoom() { return zoom <= fitZoom(); }
bool SVTrackline::IsMaxZoom() { return zoom >= MaxZoom; }
void SVTrackline::ZoomIn() { setZoom(zoom * 2.0); }
void SVTrackline::ZoomOut() { setZoom(zoom * 0.5); }
void SVTrackline::ZoomToFit() { setZoom(fitZoom()); }

void SVTrackline::setZoom(double requested) {
    if (isEmpty())
        return;
    // The lower bound wins when the upper one is below it.
    const double z = std::max(std::min(requested, MaxZoom), fitZoom());
    if (z == zoom)
        return;
    zoom = z;
    scrollFrames = std::max(scrollPixels, 0) / zoom + 0.0;
    invalidate();
    updateLength();
    updateViewWidth();
}

void SVTrackline::updateLength() {
    lengthFrames = isEmpty() ? 0.0 : double(composition->GetLength());
    contentWidth = int(lengthFrames * zoom);
}

void SVTrackline::updateViewWidth() {
    if (isEmpty()) {
        viewWidth = 0;
        visibleFrames = 0.0;
        return;
    }
    // The time graph spans the width but for the vertical bar.
    viewWidth = size().cx - BarSize - 2 * Margin;
    visibleFrames = viewWidth / zoom;
    setZoom(zoom);
}

void SVTrackline::OnOpen() {
    updateViewWidth();
    updateLength();
    scrollPixels = 0;
    scrollFrames = 0.0;
    setZoom(fitZoom());
    verticalScroll = 0;
    workAreaPreview = composition->GetWorkArea();
    displayedFrame = composition->GetCurrentFrame();
    invalidate();
}

void SVTrackline::OnClose() {
    zoom = 1.0;
    scrollPixels = -1;
    verticalScroll = -1;
    displayedFrame = -1;
    workAreaPreview = My::Span{0, 0};
    updateLength();
    invalidate();
}

void SVTrackline::resized(std::int32_t width, std::int32_t height) {
    My::Widget::resized(width, height);
    updateViewWidth();
}

void SVTrackline::layout() {
    const ui::Size s = size();
    cornerFiller.setBounds(ui::Rect{s.cx - BarSize, 0, s.cx, 55});
    sizeGrip.setBounds(ui::Rect{s.cx - BarSize, s.cy - BarSize, s.cx, s.cy});
    My::Container::layout();
}

void SVTrackline::AutoScrollTimer::onTimer() {
    // The scrolling step comes with the strips that drag; until then a tick
    // only tells the listeners.
    My::Timer::onTimer();
    (void)trackline;
}

SV::Trackline* CreateTrackline() { return new (std::nothrow) SVTrackline; }

void FreeTrackline(SV::Trackline* trackline) { delete trackline; }

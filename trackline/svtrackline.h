#pragma once
// The time-line control: the one implementation of SV::Trackline. It reads everything
// it shows from the composition, hands every edit back to it and keeps only a view
// state of its own (zoom, scroll positions, the frame on display, the previewed work
// area).
//
// Its strips share one mapping between frames and pixels: a strip of width w leaves
// 15 pixels free on each side, and frame f starts at column
// xOf(f) = 15 + round((w - 30) * (f - scrollFrames) / visibleFrames), rounding halves
// away from zero. Every drag handler of the strips ends with the same rule on the
// pointer's x in the strip's coordinates: within 14 pixels of the left edge the line
// scrolls left by x - 15 pixels every 100 ms, beyond w - 15 it scrolls right, elsewhere
// it stops. Each tick moves the content and then sends the control that holds the
// mouse capture a move to where the pointer is, in that control's own coordinates, so
// the dragged item follows the scrolled content; a tick that finds no capture inside
// the control (the drag ended or the capture was taken away) stops the scrolling.
//
// Everything runs on the user-interface thread; an empty control (no composition, or
// one without frames) draws only backgrounds, refuses drags and ignores view changes.

#include "connect/span.h"
#include "myfc/container.h"
#include "platform/ui/bitmap.h"
#include "sv/model/model_interfaces.h"
#include "trackline/library_resources.h"
#include "trackline/navigator.h"
#include "trackline/panel.h"
#include "trackline/scroll_bars.h"
#include "trackline/thumb_line.h"
#include "trackline/time_graph_host.h"
#include "trackline/time_ruler.h"
#include "trackline/timer.h"
#include "trackline/trackline.h"
#include "trackline/zoom_controls.h"

#include <memory>
#include <optional>

// The 12 x 12 corner at the bottom right: the platform's size grip, or plain face.
class SizeGrip : public My::Widget {
public:
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    bool shown = true;
};

class SVTrackline : public SV::Trackline, public My::Container, public SV::Composition::EventListener {
public:
    static constexpr double MaxZoom = 50.0;
    // Pixels left free on each side of the time strips.
    static constexpr int Margin = 15;
    // The thickness of the scroll bars and the size of the corners.
    static constexpr int BarSize = 12;
    // Pixels of one segment row.
    static constexpr int RowHeight = 14;

    SVTrackline();
    ~SVTrackline() override;

    // ---- SV::Trackline ----------------------------------------------------------------
    void SetComposition(SV::Composition* newComposition) override;
    void ShowSizeGrip(bool shown) override;
    bool IsMinZoom() override;
    void ZoomIn() override;
    bool IsMaxZoom() override;
    void ZoomOut() override;
    void ZoomToFit() override;

    // ---- SV::Composition::EventListener -----------------------------------------------
    void OnOpen() override;
    void OnClose() override;
    void OnStartFrameChanged() override;
    void OnWorkAreaChanged() override;
    void OnCurrentFrameChanged() override;
    void OnDisplayedFrameChanged() override;
    void OnSegmentsChanged() override;
    void OnActiveSegmentChanged() override;

    // ---- My::Control, My::Widget, My::Container ---------------------------------------
    bool canFocus() const override { return true; }
    void onFocus() override { invalidate(); }
    void onUnfocus() override { invalidate(); }
    void resized(std::int32_t width, std::int32_t height) override;
    void layout() override;

    // ---- What the strips and rows use -------------------------------------------------
    // No composition, or one without frames.
    bool isEmpty() const;
    SV::Composition* composition() const { return attached; }
    // (0, length); (0, 0) while empty.
    My::Span span() const;
    // The composition's current frame; 0 while empty.
    int currentFrame() const;
    void setCurrentFrame(int frame);
    // The composition's displayed frame; 0 while empty.
    int composedDisplayedFrame() const;
    // The control's own copy of the displayed frame.
    int displayedFrame() const { return displayed; }
    // Clamped to the frames; a change goes to the composition and repaints the thumbs.
    void setDisplayedFrame(int frame);
    // The work area as drawn: the composition's, or the one previewed while dragging.
    My::Span workArea() const;
    // Works also while empty.
    void previewWorkArea(int first, int last);
    void previewWorkArea(const My::Span& area) { previewWorkArea(area.first, area.last); }
    // Hands the previewed work area to the composition.
    void commitWorkArea();

    // The zoom at which the whole composition fills the usable width.
    double fitZoom() const;
    double maxZoom() const { return MaxZoom; }
    // Clamped to [fitZoom, 50]; keeps the current frame under the same column.
    void setZoom(double requested);
    // Clamped to [0, length - visible frames].
    void setScroll(double frame);
    void scrollToPixel(int pixels);
    // Clamped to [0, content height - view height].
    void setVerticalScroll(int pixels);
    // Pixels per step; 0 stops. Both work also while empty.
    void setHorizontalAutoScroll(int speed);
    void setVerticalAutoScroll(int speed);
    // One step of the automatic scrolling; with moveEvent, the control holding the
    // capture is then sent a move to the pointer.
    void autoScrollStep(bool moveEvent);
    // The horizontal rule every drag handler ends with: x in the strip's coordinates.
    void dragAutoScroll(int x, int stripWidth);

    // The shared mapping on a strip of the given width.
    int xOf(double frame, int stripWidth) const;
    double frameAt(int x, int stripWidth) const;
    // Halves away from zero.
    static int round(double value);

    double zoom() const { return zoomFactor; }
    double scrollFrames() const { return scrolledFrames; }
    double visibleFrames() const { return visible; }
    double lengthFrames() const { return length; }
    int scrollPixels() const { return scrolledPixels; }
    int contentWidth() const { return contentW; }
    int viewWidth() const { return viewW; }
    int verticalScroll() const { return vScroll; }
    int contentHeight() const { return contentH; }
    int viewHeight() const { return viewH; }
    int horizontalSpeed() const { return hSpeed; }
    int verticalSpeed() const { return vSpeed; }
    bool isAutoScrolling() const { return autoScrollTimer.isRunning(); }

    // The dotted pattern of focus frames ("Alternate").
    const ui::Bitmap& focusPattern() const { return alternate; }
    TimeGraphHost& timeGraph() const { return *graph; }
    const ThumbLine& thumbLine() const { return thumb; }
    const TimeRuler& timeRuler() const { return ruler; }
    const ZoomSlider& zoomSlider() const { return slider; }
    const HorzScrollBar& horizontalBar() const { return horzBar; }
    const VertScrollBar& verticalBar() const { return vertBar; }
    bool isSizeGripShown() const { return sizeGrip.shown; }

    // The automatic scrolling while something is dragged near an edge.
    class AutoScrollTimer : public My::Timer {
    public:
        explicit AutoScrollTimer(SVTrackline* owner) : trackline(owner) {}
        void onTimer() override;

    private:
        SVTrackline* trackline;
    };

private:
    void updateLength();
    void updateViewWidth();
    void updateContentHeight();
    void updateViewHeight();
    void updateHorizontalBar();
    void updateVerticalBar();
    void invalidateStrips();
    void detach();
    // The control inside this one that holds the mouse capture, or null.
    My::Control* capturedInside() const;

    // While the members are built, loads by name take the library's own pictures.
    std::optional<trackline::LibraryResourceScope> loading{std::in_place};
    Navigator navigator{*this};
    ThumbLine thumb{*this};
    TimeRuler ruler{*this, thumb};
    std::unique_ptr<TimeGraphHost> graph;
    ::ZoomIn zoomIn{*this};
    ::ZoomOut zoomOut{*this};
    ZoomSlider slider{*this};
    SizeGrip sizeGrip;
    HorzScrollBar horzBar{*this};
    VertScrollBar vertBar{*this};
    AutoScrollTimer autoScrollTimer{this};
    My::Panel cornerFiller;
    ui::Bitmap alternate;

    SV::Composition* attached = nullptr;  // not owned
    int scrolledPixels = -1;
    int contentW = 0;
    int viewW = 0;
    double zoomFactor = 1.0;
    double scrolledFrames = 0.0;
    double length = 0.0;
    double visible = 0.0;
    int hSpeed = 0;
    int vScroll = -1;
    int contentH = 0;
    int viewH = 0;
    int vSpeed = 0;
    int displayed = -1;
    My::Span workAreaPreview{0, 0};
};

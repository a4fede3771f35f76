#pragma once
// The time-line control: the one implementation of SV::Trackline. It reads everything
// it shows from the composition, hands every edit back to it and keeps only a view
// state of its own (zoom, scroll positions, the frame on display, the previewed work
// area). The strips are added to it one by one; what is here is the frame they live
// in: the view state, attaching a composition, zooming, the corner filler and the
// size grip.

#include "connect/span.h"
#include "myfc/container.h"
#include "sv/model/model_interfaces.h"
#include "trackline/panel.h"
#include "trackline/timer.h"
#include "trackline/trackline.h"

class SVTrackline;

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
    static constexpr int BarSize = 12;

    SVTrackline();
    ~SVTrackline() override;

    // SV::Trackline
    void SetComposition(SV::Composition* newComposition) override;
    void ShowSizeGrip(bool shown) override;
    bool IsMinZoom() override;
    void ZoomIn() override;
    bool IsMaxZoom() override;
    void ZoomOut() override;
    void ZoomToFit() override;

    // SV::Composition::EventListener
    void OnOpen() override;
    void OnClose() override;

    // My::Control, My::Widget, My::Container
    bool canFocus() const override { return true; }
    void onFocus() override { invalidate(); }
    void onUnfocus() override { invalidate(); }
    void resized(std::int32_t width, std::int32_t height) override;
    void layout() override;

    // No composition, or one without frames.
    bool isEmpty() const;
    SV::Composition* getComposition() const { return composition; }
    double getZoom() const { return zoom; }
    // The zoom at which the whole composition fills the usable width.
    double fitZoom() const;
    void setZoom(double requested);
    int getViewWidth() const { return viewWidth; }
    double getVisibleFrames() const { return visibleFrames; }
    double getScrollFrames() const { return scrollFrames; }
    int getDisplayedFrame() const { return displayedFrame; }
    My::Span workArea() const { return workAreaPreview; }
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

    SizeGrip sizeGrip;
    AutoScrollTimer autoScrollTimer{this};
    My::Panel cornerFiller;

    SV::Composition* composition = nullptr;  // not owned
    int scrollPixels = -1;
    int contentWidth = 0;
    int viewWidth = 0;
    double zoom = 1.0;
    double scrollFrames = 0.0;
    double lengthFrames = 0.0;
    double visibleFrames = 0.0;
    int horizontalSpeed = 0;
    int verticalScroll = -1;
    int verticalSpeed = 0;
    int displayedFrame = -1;
    My::Span workAreaPreview{0, 0};
};

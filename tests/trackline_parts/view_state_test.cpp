// The control's view state: the shared mapping, zoom kept on the current frame, the
// limits of zoom and scrolling, what the scroll bars are handed, and the ruler's labels.

#include "fake_composition.h"
#include "trackline/svtrackline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using trackline_testing::FakeComposition;

struct ViewState : ::testing::Test {
    FakeComposition composition{100};
    SVTrackline control;  // goes first, detaching itself from the composition

    // 442 wide: strips of 430, 400 usable; 200 high: a graph of 151, 133 for rows.
    void open(int frames, ui::Size size = {442, 200}) {
        composition.frames = frames;
        composition.work = {0, frames};
        control.setBounds(ui::Rect({0, 0}, size));
        control.SetComposition(&composition);
    }
};

TEST_F(ViewState, FramesMapToColumnsWithRoundingAwayFromZero) {
    open(100);
    // The fit zoom: 4 pixels a frame.
    EXPECT_DOUBLE_EQ(control.zoom(), 4.0);
    struct Case {
        double frame;
        int x;
    };
    for (const Case c : {Case{0, 15}, Case{1, 19}, Case{100, 415}, Case{0.125, 16}, Case{-0.125, 14},
                         Case{-0.1, 15}, Case{0.1, 15}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(control.xOf(c.frame, 430), c.x);
    }
    EXPECT_DOUBLE_EQ(control.frameAt(215, 430), 50.0);
    EXPECT_DOUBLE_EQ(control.frameAt(100, 30), 0.0);  // no usable width
    EXPECT_EQ(SVTrackline::round(2.5), 3);
    EXPECT_EQ(SVTrackline::round(-2.5), -3);
}

TEST_F(ViewState, ZoomKeepsTheCurrentFrameUnderItsColumnWithinTheScrollLimits) {
    open(100);
    struct Case {
        int current;
        int zoomIns;
        double scrollAfter;  // frames
    };
    // Frame 50 at column 215 stays there: 200 pixels left of it at 8 px a frame are 25
    // frames, so the view starts at 25; each frame keeps its column as the zoom grows.
    for (const Case c : {Case{50, 1, 25.0}, Case{50, 2, 37.5}, Case{10, 1, 5.0}, Case{95, 1, 47.5},
                         Case{95, 3, 83.125}}) {
        SCOPED_TRACE(c.current);
        control.ZoomToFit();
        composition.current = c.current;
        const int before = control.xOf(c.current, 430);
        for (int i = 0; i < c.zoomIns; ++i) control.ZoomIn();
        EXPECT_DOUBLE_EQ(control.scrollFrames(), c.scrollAfter);
        EXPECT_EQ(control.xOf(c.current, 430), before);
    }
    // Beyond the composition's end the limit wins: frame 100 cannot stay at its column
    // once the view would pass the end.
    control.ZoomToFit();
    composition.current = 100;
    control.ZoomIn();
    control.setScroll(1000.0);
    EXPECT_DOUBLE_EQ(control.scrollFrames(), 50.0);
    control.ZoomIn();
    EXPECT_DOUBLE_EQ(control.scrollFrames(), 75.0);
}

TEST_F(ViewState, ZoomStaysWithinTheFitAndFiftyAndAWiderViewRaisesIt) {
    open(100);
    for (int i = 0; i < 10; ++i) control.ZoomIn();
    EXPECT_DOUBLE_EQ(control.zoom(), 50.0);
    EXPECT_TRUE(control.IsMaxZoom());
    control.setZoom(1e9);
    EXPECT_DOUBLE_EQ(control.zoom(), 50.0);
    control.setZoom(0.001);
    EXPECT_DOUBLE_EQ(control.zoom(), 4.0);
    EXPECT_TRUE(control.IsMinZoom());
    // Twice as wide: the old zoom no longer fills the view, so it is raised to the fit.
    control.setBounds(ui::Rect{0, 0, 842, 200});
    EXPECT_DOUBLE_EQ(control.zoom(), 8.0);
    EXPECT_DOUBLE_EQ(control.scrollFrames(), 0.0);
}

TEST_F(ViewState, AZoomThatIsNoNumberIsRefusedAndTheFocusPatternIsTheLibrarys) {
    open(100);
    control.setZoom(std::nan(""));
    EXPECT_DOUBLE_EQ(control.zoom(), 4.0);
    // The dotted pattern of the rows' focus frames: 8 x 8, every second pixel black.
    const ui::Bitmap& pattern = control.focusPattern();
    ASSERT_EQ(pattern.size(), (ui::Size{8, 8}));
    EXPECT_EQ(ui::colorOf(pattern.pixel(0, 0)), ui::rgb(0, 0, 0));
    EXPECT_EQ(ui::colorOf(pattern.pixel(1, 0)), ui::rgb(255, 255, 255));
}

TEST_F(ViewState, DetachingEmptiesTheViewAndAttachingAgainOpensItAfresh) {
    open(100);
    composition.current = 60;
    control.ZoomIn();
    control.ZoomIn();
    ASSERT_GT(control.scrollFrames(), 0.0);
    control.SetComposition(nullptr);
    EXPECT_TRUE(control.isEmpty());
    EXPECT_DOUBLE_EQ(control.zoom(), 1.0);
    EXPECT_EQ(control.displayedFrame(), -1);
    EXPECT_EQ(composition.listener, nullptr);
    control.SetComposition(&composition);
    EXPECT_EQ(composition.listener, &control);
    EXPECT_DOUBLE_EQ(control.zoom(), 4.0);
    EXPECT_DOUBLE_EQ(control.scrollFrames(), 0.0);
    EXPECT_EQ(control.scrollPixels(), 0);
    EXPECT_EQ(control.displayedFrame(), 60);
}

TEST_F(ViewState, AShortCompositionFitsAboveFiftyAndNeverScrolls) {
    open(4);  // fit 100 pixels a frame
    EXPECT_DOUBLE_EQ(control.zoom(), 100.0);
    control.ZoomIn();
    control.ZoomOut();
    EXPECT_DOUBLE_EQ(control.zoom(), 100.0);
    control.setScroll(2.0);
    EXPECT_DOUBLE_EQ(control.scrollFrames(), 0.0);
    EXPECT_TRUE(control.IsMinZoom());
    EXPECT_TRUE(control.IsMaxZoom());
}

TEST_F(ViewState, TheBarsGetTheRangeThePageAndThePositionAndThePageGrowsWhenEqual) {
    open(100);
    const ui::ScrollInfo& h = control.horizontalBar().getInfo();
    EXPECT_EQ(h.size, 28u);
    EXPECT_EQ(h.mask, 0x1Fu);
    // At the fit the content is exactly the view: the page is one more.
    EXPECT_EQ(h.max, 400);
    EXPECT_EQ(h.page, 401u);
    control.ZoomIn();
    control.setScroll(12.3);
    EXPECT_EQ(h.max, 800);
    EXPECT_EQ(h.page, 400u);
    EXPECT_EQ(h.pos, 98);  // 12.3 x 8, truncated
    EXPECT_EQ(h.trackPos, 98);
    // Rows: 14 each and 16 more, 133 pixels of view.
    for (int i = 0; i < 20; ++i) composition.addSegment(0, {0, 10});
    composition.listener->OnSegmentsChanged();
    const ui::ScrollInfo& v = control.verticalBar().getInfo();
    EXPECT_EQ(v.max, 296);
    EXPECT_EQ(v.page, 133u);
    control.setVerticalScroll(1000);
    EXPECT_EQ(control.verticalScroll(), 163);
    control.setVerticalScroll(-5);
    EXPECT_EQ(control.verticalScroll(), 0);
}

TEST_F(ViewState, LongCompositionsScrollByThirtyTwoBitPositions) {
    open(2000000);
    control.setZoom(50.0);
    control.setScroll(1500000.0);
    EXPECT_EQ(control.scrollPixels(), 75000000);
    EXPECT_EQ(control.horizontalBar().getInfo().pos, 75000000);
    EXPECT_EQ(control.contentWidth(), 100000000);
}

TEST_F(ViewState, TheRulerTakesTheSmallestStepOfOneTwoFiveThatHoldsItsLabels) {
    open(1000);  // fit 0.4 pixels a frame
    struct Case {
        double zoom;
        int step;
    };
    // A label needs at least 45 pixels: 45 / zoom frames, rounded up the series.
    for (const Case c : {Case{50.0, 1}, Case{10.0, 5}, Case{4.0, 20}, Case{1.0, 50}, Case{0.4, 200}}) {
        SCOPED_TRACE(c.zoom);
        control.setZoom(c.zoom);
        EXPECT_EQ(control.timeRuler().getLabelStep(), c.step);
    }
}

TEST_F(ViewState, RulerLabelsCarryTheStartFrame) {
    open(200);
    EXPECT_EQ(control.timeRuler().label(7), "07f");
    EXPECT_EQ(control.timeRuler().label(123), "123f");
    composition.start = 100;
    EXPECT_EQ(control.timeRuler().label(0), "100f");
}

TEST_F(ViewState, TheZoomSliderSpansFitToFiftyLogarithmically) {
    open(100);  // fit 4
    const ZoomSlider& slider = control.zoomSlider();
    EXPECT_DOUBLE_EQ(slider.value(), 0.0);
    control.setZoom(50.0);
    EXPECT_DOUBLE_EQ(slider.value(), 1.0);
    control.setZoom(std::sqrt(4.0 * 50.0));
    EXPECT_NEAR(slider.value(), 0.5, 1e-12);
    // Set from the slider: the middle is the geometric mean, and following the zoom
    // back does not set it again.
    const_cast<ZoomSlider&>(slider).setValue(0.25);
    EXPECT_NEAR(control.zoom(), 4.0 * std::pow(12.5, 0.25), 1e-9);
    EXPECT_NEAR(slider.value(), 0.25, 1e-12);
}

TEST_F(ViewState, ASliderOnACompositionThatFitsAboveFiftyStaysAndIsIgnored) {
    open(4);
    ZoomSlider& slider = const_cast<ZoomSlider&>(control.zoomSlider());
    slider.setValue(0.7);
    EXPECT_DOUBLE_EQ(control.zoom(), 100.0);
    EXPECT_DOUBLE_EQ(slider.value(), 0.7);
}

TEST_F(ViewState, TheDisplayedFrameIsClampedAndSentOnlyWhenItChanges) {
    open(100);
    composition.log.clear();
    for (int f : {-5, 0, 150, 99, 42}) control.setDisplayedFrame(f);
    EXPECT_EQ(composition.log, (trackline_testing::Log{"SetDisplayFrame(99)", "SetDisplayFrame(42)"}));
}

}  // namespace

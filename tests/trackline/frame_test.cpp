// The control's frame in the program's window: the scroll bars the window's creation
// makes, their steps and their thumb, the zoom buttons and slider, the tips, the library's
// own pictures beside the program's, and freeing the control in the middle of things.

#include "strips_fixture.h"

#include "platform/ui/colour.h"

#include <gtest/gtest.h>

namespace {

using trackline_testing::FakeComposition;
using trackline_testing::Log;
using trackline_testing::StripsFixture;

TEST(TracklineHost, TheProgramsWindowCreationMakesTheScrollBars) {
    // The control placed in the program's tree before the window exists, as the panel
    // does: the creation event of the program's build reaches the library's bars.
    ui::clock::useManualClock(true);
    trackline_testing::HostFrame frame;
    SV::Trackline* control = CreateTrackline();
    frame.add(*control);
    control->setBounds(ui::Rect{0, 0, 442, 150});
    ASSERT_TRUE(frame.open({462, 170}));
    std::vector<ui::Window*> bars;
    for (ui::Window* child : frame.ui::Window::children())
        if (child->className() == ui::ScrollBarClassName) bars.push_back(child);
    EXPECT_EQ(bars.size(), 2u);
    for (ui::Window* bar : bars) EXPECT_FALSE(bar->isWindowEnabled());  // created disabled
    frame.remove(*control);
    FreeTrackline(control);
    // The bars went with the control.
    EXPECT_TRUE(frame.ui::Window::children().empty());
    ui::setMainWindow(nullptr);
    frame.destroyWindow();
    ui::loop::runPending();
    ui::clock::useManualClock(false);
}

TEST_F(StripsFixture, TheBarsStandInTheirCornersAndFollowTheControlsSize) {
    // Added to a window that existed already: the bars come at the first paint.
    paint();
    const auto bars = scrollBars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->rectInParent(), (ui::Rect{110, 138, 430, 150}));
    EXPECT_EQ(bars[1]->rectInParent(), (ui::Rect{430, 55, 442, 138}));
    control->setBounds(ui::Rect{0, 0, 342, 120});
    paint();
    EXPECT_EQ(bars[0]->rectInParent(), (ui::Rect{110, 108, 330, 120}));
    EXPECT_EQ(bars[1]->rectInParent(), (ui::Rect{330, 55, 342, 108}));
}

TEST_F(StripsFixture, TheBarsAreEnabledExactlyWhenTheyCanScroll) {
    paint();
    const auto bars = scrollBars();
    ASSERT_EQ(bars.size(), 2u);
    auto enabled = [&] { return std::make_pair(bars[0]->isWindowEnabled(), bars[1]->isWindowEnabled()); };
    EXPECT_EQ(enabled(), std::make_pair(false, false));  // empty
    attach();
    EXPECT_EQ(enabled(), std::make_pair(false, false));  // the whole composition fits
    control->ZoomIn();
    EXPECT_EQ(enabled(), std::make_pair(true, false));
    for (int i = 0; i < 20; ++i) composition.addSegment(0, {0, 10});
    composition.listener->OnSegmentsChanged();
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    control->ZoomToFit();
    // Deleted segments live on in the undo queue, as the model keeps them.
    const auto deleted = std::move(composition.segments);
    composition.segments.clear();
    composition.listener->OnSegmentsChanged();
    EXPECT_EQ(enabled(), std::make_pair(false, false));
}

TEST_F(StripsFixture, ScrollCodesStepByFiftyPixelsOrOneRowAndByAPage) {
    attach();
    control->ZoomIn();  // 800 pixels of content, 400 in view
    for (int i = 0; i < 20; ++i) composition.addSegment(0, {0, 10});
    composition.listener->OnSegmentsChanged();  // 296 pixels of rows, 83 in view
    composition.log.clear();                    // the rows took their segments
    const auto bars = scrollBars();
    ASSERT_EQ(bars.size(), 2u);
    struct Step {
        int bar;
        int code;
        int position;  // afterwards
    };
    const Step steps[] = {
        // A page from 50 would pass the end: the control stops it at 400.
        {0, ui::sb::LineRight, 50}, {0, ui::sb::PageRight, 400}, {0, ui::sb::LineLeft, 350},
        {0, ui::sb::Bottom, 400},   {0, ui::sb::EndScroll, 400}, {0, 9, 400},
        {0, ui::sb::PageLeft, 0},   {0, ui::sb::Top, 0},        {1, ui::sb::LineDown, 14},
        {1, ui::sb::PageDown, 97},  {1, ui::sb::Bottom, 213},    {1, ui::sb::LineUp, 199},
        {1, ui::sb::Top, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        // As the host hands a bar's notification back to it.
        ui::sendMessage(bars[std::size_t(s.bar)], s.bar == 0 ? ui::msg::HScroll : ui::msg::VScroll,
                        ui::makeLong(std::uint16_t(s.code), 0), 0);
        EXPECT_EQ(barInfo(s.bar).pos, s.position);
    }
    // A real click on the right arrow goes to the host first, which hands it back.
    paint();
    ui::input::mouseMove(frame.screen({424, Bottom}));
    ui::input::click(frame.screen({424, Bottom}));
    ui::loop::runPending();
    EXPECT_EQ(barInfo(0).pos, 50);
    EXPECT_EQ(composition.log, Log{});
}

TEST_F(StripsFixture, DraggingTheBarsThumbScrollsContinuouslyBeyondSixteenBits) {
    composition.frames = 2000000;
    composition.work = {0, 2000000};
    attach();
    while (!control->IsMaxZoom()) control->ZoomIn();  // 100 000 000 pixels of content
    paint();
    ASSERT_EQ(barInfo(0).max, 100000000);
    // The thumb is 8 pixels long right after the left arrow.
    press({126, Bottom});
    moveTo({176, Bottom});
    const int during = barInfo(0).pos;
    EXPECT_GT(during, 65535);  // followed while dragging, past what 16 bits can carry
    moveTo({226, Bottom});
    release({226, Bottom});
    const ui::ScrollInfo after = barInfo(0);
    EXPECT_GT(after.pos, during);
    EXPECT_GT(after.pos, 65535);
}

TEST_F(StripsFixture, TheZoomButtonsAndTheSliderZoom) {
    attach();
    auto content = [&] { return barInfo(0).max; };
    struct Click {
        const char* name;
        ui::Point at;
        int contentAfter;
    };
    const Click clicks[] = {
        {"zoom in", {97, Bottom}, 800},
        {"zoom in again", {97, Bottom}, 1600},
        {"zoom out", {12, Bottom}, 800},
        {"the slider's left end: the fit", {26, Bottom}, 400},
        {"the slider's right end: fifty pixels a frame", {84, Bottom}, 5000},
        {"zoom in at the largest zoom changes nothing", {97, Bottom}, 5000},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        ui::clock::advance(1000);
        paint();
        press(c.at);
        release(c.at);
        EXPECT_EQ(content(), c.contentAfter);
    }
    EXPECT_TRUE(control->IsMaxZoom());
    EXPECT_EQ(composition.log, Log{});
}

TEST_F(StripsFixture, EveryPartNamesItselfInTheTip) {
    attach();
    composition.work = {10, 60};
    composition.listener->OnWorkAreaChanged();
    paint();
    struct Hover {
        ui::Point at;
        const char* tip;
    };
    const Hover hovers[] = {
        {{5, 4}, "Navigator"},               {{12, 4}, "Visible Area Beginning"}, {{417, 4}, "Visible Area End"}, {{200, 4}, "Visible Area"},
        {{15, 4}, "Current Time"},           {{52, 15}, "Work Area Start"},  {{257, 15}, "Work Area End"},
        {{155, 14}, "Work Area"},            {{15, 12}, "Current Time"},     {{200, 30}, "Time Ruler"},
        {{97, Bottom}, "Zoom In (+)"},          {{12, Bottom}, "Zoom Out (-)"},    {{50, Bottom}, "Time Scale"},
    };
    for (const Hover& h : hovers) {
        SCOPED_TRACE(h.tip);
        moveTo({200, 80});
        moveTo(h.at);
        ASSERT_NE(frame.tipCtrl(), nullptr);
        EXPECT_EQ(frame.tipCtrl()->toolText(&frame, 0), h.tip);
    }
}

TEST_F(StripsFixture, TheSliderShowsTheLibrarysThumbNotTheProgramsOfTheSameName) {
    attach();
    paint();
    // The library's thumb is 5 pixels wide at x 30 (value 0); the program's, registered
    // and searched first, would be 9 wide from x 28.
    const int top = 150 - 12 + 4;
    EXPECT_EQ(pixel(32, top), ui::rgb(255, 255, 255));
    EXPECT_EQ(pixel(28, top), ui::sysColor(ui::ColorBtnFace));
}

TEST_F(StripsFixture, FreeingTheControlInTheMiddleOfAnAutomaticScrollLeavesNothingBehind) {
    holdThumbAtTheRightEdge(200);
    // The program frees the control (detaching first, as it does) while the button is
    // held and the scrolling runs: no tick may reach it afterwards.
    control->SetComposition(nullptr);
    frame.remove(*control);
    FreeTrackline(control);
    control = nullptr;
    hold(500);
    moveTo({300, 12});
    release({300, 12});
    EXPECT_EQ(composition.listener, nullptr);
    EXPECT_EQ(composition.overlay.listener, nullptr);
}

}  // namespace

namespace {

TEST_F(StripsFixture, TheStripsDrawTheRangeTheWorkAreaTheDisplayedFrameAndTheTicks) {
    composition.work = {10, 60};
    attach();
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef light = ui::sysColor(ui::ColorBtnHighlight);
    const ui::ColorRef mixLight = ui::rgb((ui::redOf(face) + ui::redOf(light)) / 2,
                                          (ui::greenOf(face) + ui::greenOf(light)) / 2,
                                          (ui::blueOf(face) + ui::blueOf(light)) / 2);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::ColorRef mixShadow = ui::rgb((ui::redOf(face) + ui::redOf(shadow)) / 2,
                                           (ui::greenOf(face) + ui::greenOf(shadow)) / 2,
                                           (ui::blueOf(face) + ui::blueOf(shadow)) / 2);
    const ui::ColorRef black = ui::rgb(0, 0, 0);
    struct Pixel {
        const char* what;
        ui::Point at;
        ui::ColorRef colour;
    };
    // The work area runs from x 55 to 255, frame 0 is at 15, the composition ends at 415.
    const Pixel pixels[] = {
        {"navigator: the visible area (all of it)", {300, 2}, light},
        {"navigator: the work area", {100, 6}, mixLight},
        {"navigator: the work area's top line", {100, 4}, black},
        {"thumb line: the bar's top line", {300, 8}, black},
        {"thumb line: its light line", {300, 9}, light},
        {"thumb line: its shadow line", {300, 10}, mixShadow},
        {"thumb line: the composition outside the work area", {300, 15}, light},
        {"thumb line: the work area", {100, 15}, mixLight},
        {"ruler: the top row", {100, 21}, light},
        {"ruler: the face", {100, 22}, face},
        {"ruler: the displayed frame's cell", {17, 23}, ui::rgb(242, 242, 255)},
        {"ruler: the tick of frame 20 (a label every 20 frames at 4 pixels a frame)", {95, 23}, black},
        {"ruler: no tick between labels", {94, 23}, face},
        {"ruler: no label before frame 0", {5, 23}, face},
        {"ruler: none after the composition's end", {425, 23}, face},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(pixel(p.at.x, p.at.y), p.colour);
    }
    // The size grip: the platform's grip, or plain face once hidden.
    control->ShowSizeGrip(false);
    paint();
    for (int y = 138; y < 150; ++y)
        for (int x = 430; x < 442; ++x) ASSERT_EQ(pixel(x, y), face) << x << "," << y;
}

}  // namespace

namespace {

TEST_F(StripsFixture, APressOnAScrollBarGivesTheFocusToTheControl) {
    attach();
    control->ZoomIn();
    paint();
    ASSERT_FALSE(control->hasFocus());
    press({300, Bottom});
    release({300, Bottom});
    EXPECT_TRUE(control->hasFocus());
    // And the press paged the bar (the platform's own tracking still runs).
    EXPECT_EQ(barInfo(0).pos, 400);
}

TEST_F(StripsFixture, FreeingWithoutDetachingLeavesNoListenerOnTheModel) {
    composition.addSegment(20, {10, 50});
    composition.addSegment(60, {55, 70});
    composition.overlay.frames = 40;
    composition.overlay.trimming = {0, 40};
    control->SetComposition(&composition);
    // The overlay's row is registered and the rows hold their segments.
    EXPECT_EQ(composition.overlay.listener != nullptr, true);
    EXPECT_NE(composition.segments[0]->listener, nullptr);
    frame.remove(*control);
    FreeTrackline(control);
    control = nullptr;
    EXPECT_EQ(composition.listener, nullptr);
    EXPECT_EQ(composition.overlay.listener, nullptr);
    for (const auto& segment : composition.segments) EXPECT_EQ(segment->listener, nullptr);
}

}  // namespace

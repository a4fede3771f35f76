// The time graph's rows driven with the mouse through the library's boundary: each drag
// script gives the calls the composition, its segments and its overlay receive, and
// nothing is handed to the model before the release. Lifetimes: no notification reaches
// a row after the control is freed, whichever way the segments went.

#include "trackline_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using trackline_testing::FakeComposition;
using trackline_testing::FakeSegment;
using trackline_testing::Log;
using trackline_testing::TracklineFixture;

// Row i of the graph spans y = 20 + 14 i .. 34 + 14 i; y = 6 of a row is its middle.
ui::Point onRow(int row, int x) { return TracklineFixture::inGraph(x, 20 + 14 * row + 6); }
// The overlay row is the band y = 0 .. 14 of the graph.
ui::Point onOverlay(int x) { return TracklineFixture::inGraph(x, 6); }

struct Rows : TracklineFixture {
    FakeComposition composition{100};

    void SetUp() override {
        TracklineFixture::SetUp();
        // Segment 0: key frame 20, range [10, 50): its back end is the bracket left of
        // column 55, its front end the one from column 215, its mask button 91 .. 100.
        FakeSegment& first = composition.addSegment(20, {10, 50});
        first.active = true;
        composition.addSegment(60, {55, 70});
        composition.addSegment(80, {75, 90});
        // The overlay: 40 frames from frame 10, trimmed to [5, 30) (frames 15 .. 40 of
        // the composition, columns 75 .. 175), its match frame 20 (column 95).
        composition.overlay.frames = 40;
        composition.overlay.offset = 10;
        composition.overlay.trimming = {5, 30};
        composition.overlay.match = 20;
        control->SetComposition(&composition);
        composition.log.clear();
    }
};

struct Script {
    const char* name;
    std::vector<ui::Point> points;  // press at the first, move through, release at the last
    Log expected;
};

void runScripts(Rows& test, const std::vector<Script>& scripts) {
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        test.composition.log.clear();
        test.press(s.points.front());
        for (std::size_t i = 1; i < s.points.size(); ++i) test.moveTo(s.points[i]);
        // Until the release only previews and selections reach the model.
        for (const std::string& call : test.composition.log) {
            EXPECT_EQ(call.find("SetTimeSpan"), std::string::npos) << call;
            EXPECT_EQ(call.find("SetOffset"), std::string::npos) << call;
            EXPECT_EQ(call.find("SetTrimming"), std::string::npos) << call;
            EXPECT_EQ(call.find("SetMatchFrame"), std::string::npos) << call;
            EXPECT_EQ(call.find("MoveSegment"), std::string::npos) << call;
        }
        test.release(s.points.back());
        EXPECT_EQ(test.composition.log, s.expected);
        test.wait(1000);  // no double click with the next script's press
    }
}

TEST_F(Rows, DraggingASegmentsEndsPreviewsTheFrameThereAndSetsTheRangeOnRelease) {
    runScripts(*this, {
        {"back end five frames earlier",
         {onRow(0, 53), onRow(0, 43), onRow(0, 33)},
         {"SetActiveSegment(0)", "SetDisplayFrame(8)", "SetDisplayFrame(5)", "SetDisplayFrame(5)",
          "SetDisplayFrame(0)", "segment0.SetTimeSpan(5,50)"}},
        {"back end stops at the key frame",
         {onRow(0, 53), onRow(0, 300)},
         {"SetActiveSegment(0)", "SetDisplayFrame(20)", "SetDisplayFrame(20)", "SetDisplayFrame(0)",
          "segment0.SetTimeSpan(20,50)"}},
        {"back end stops at the first frame",
         {onRow(0, 53), onRow(0, 8)},
         {"SetActiveSegment(0)", "SetDisplayFrame(0)", "SetDisplayFrame(0)", "SetDisplayFrame(0)",
          "segment0.SetTimeSpan(0,50)"}},
        {"front end five frames later (the preview shows the frame after the range)",
         {onRow(0, 216), onRow(0, 236)},
         {"SetActiveSegment(0)", "SetDisplayFrame(55)", "SetDisplayFrame(55)", "SetDisplayFrame(0)",
          "segment0.SetTimeSpan(10,55)"}},
        {"front end stops one frame after the key frame",
         {onRow(0, 216), onRow(0, 20)},
         {"SetActiveSegment(0)", "SetDisplayFrame(21)", "SetDisplayFrame(21)", "SetDisplayFrame(0)",
          "segment0.SetTimeSpan(10,21)"}},
        {"front end stops at the composition's end",
         {onRow(0, 216), onRow(0, 430)},
         {"SetActiveSegment(0)", "SetDisplayFrame(100)", "SetDisplayFrame(100)", "SetDisplayFrame(0)",
          "segment0.SetTimeSpan(10,100)"}},
        {"an end dragged back to where it was hands nothing on",
         {onRow(0, 216), onRow(0, 236), onRow(0, 216)},
         {"SetActiveSegment(0)", "SetDisplayFrame(55)", "SetDisplayFrame(50)", "SetDisplayFrame(50)",
          "SetDisplayFrame(0)"}},
    });
}

TEST_F(Rows, TheEndsOfAQueuedSegmentStay) {
    composition.segments[0]->queued = true;
    runScripts(*this, {
        {"back end", {onRow(0, 53), onRow(0, 33)}, {"SetActiveSegment(0)"}},
        {"front end", {onRow(0, 216), onRow(0, 236)}, {"SetActiveSegment(0)"}},
    });
}

TEST_F(Rows, DraggingTheOverlaySlidesItAndTrimsItOnRelease) {
    runScripts(*this, {
        {"grabbed inside the trimmed part: only the offset",
         {onOverlay(120), onOverlay(130), onOverlay(140)},
         {"SelectOverlay(true)", "overlay.SetOffset(15)"}},
        {"grabbed outside the trimmed part: the offset, then the trimming that keeps the used frames",
         {onOverlay(60), onOverlay(80)},
         {"SelectOverlay(true)", "overlay.SetOffset(15)", "overlay.SetTrimming(0,25)"}},
        {"the same towards earlier frames",
         {onOverlay(60), onOverlay(40)},
         {"SelectOverlay(true)", "overlay.SetOffset(5)", "overlay.SetTrimming(10,35)"}},
        {"a shifted trimming stops where the overlay's first frame is used",
         {onOverlay(60), onOverlay(400)},
         {"SelectOverlay(true)", "overlay.SetOffset(15)", "overlay.SetTrimming(0,25)"}},
        {"left bracket five frames later",
         {onOverlay(72), onOverlay(92)},
         {"SelectOverlay(true)", "overlay.SetTrimming(10,30)"}},
        {"left bracket stops a frame before the right one",
         {onOverlay(72), onOverlay(300)},
         {"SelectOverlay(true)", "overlay.SetTrimming(29,30)"}},
        {"left bracket stops at the overlay's first frame",
         {onOverlay(72), onOverlay(16)},
         {"SelectOverlay(true)", "overlay.SetTrimming(0,30)"}},
        {"right bracket five frames earlier",
         {onOverlay(177), onOverlay(157)},
         {"SelectOverlay(true)", "overlay.SetTrimming(5,25)"}},
        {"right bracket stops a frame after the left one",
         {onOverlay(177), onOverlay(20)},
         {"SelectOverlay(true)", "overlay.SetTrimming(5,6)"}},
        {"right bracket stops at the overlay's end",
         {onOverlay(177), onOverlay(400)},
         {"SelectOverlay(true)", "overlay.SetTrimming(5,40)"}},
        {"match thumb ten frames later",
         {onOverlay(95), onOverlay(135)},
         {"SelectOverlay(true)", "overlay.SetMatchFrame(30)"}},
        {"match thumb stops at the first frame",
         {onOverlay(95), onOverlay(16)},
         {"SelectOverlay(true)", "overlay.SetMatchFrame(0)"}},
        {"match thumb stops at the last frame",
         {onOverlay(95), onOverlay(414)},
         {"SelectOverlay(true)", "overlay.SetMatchFrame(99)"}},
        {"a press beside the bar deselects and drags nothing",
         {onOverlay(300), onOverlay(340)},
         {"SelectOverlay(false)"}},
    });
}

TEST_F(Rows, AStillOverlayDoesNotSlide) {
    composition.overlay.still = true;
    runScripts(*this, {{"bar", {onOverlay(120), onOverlay(140)}, {"SelectOverlay(true)"}}});
}

TEST_F(Rows, DraggingARowMovesItsSegmentInTheOrder) {
    runScripts(*this, {
        {"below the last row", {onRow(0, 150), onRow(1, 150), onRow(2, 150), onRow(2, 150) + ui::Point{0, 6}},
         {"SetActiveSegment(0)", "MoveSegment(3)"}},
        {"between the second and the third", {onRow(0, 150), onRow(1, 150) + ui::Point{0, 6}},
         {"SetActiveSegment(0)", "MoveSegment(2)"}},
        {"onto its own place", {onRow(0, 150), onRow(0, 150) + ui::Point{0, 2}}, {"SetActiveSegment(0)"}},
        {"just below itself", {onRow(0, 150), onRow(0, 150) + ui::Point{0, 8}}, {"SetActiveSegment(0)"}},
    });
}

TEST_F(Rows, ARowThatIsNotTheActiveOneMovesNothing) {
    // A press on the mask button of a mask being edited ends the editing and leaves
    // another segment active; the composition would move that one.
    composition.segments[0]->edited = true;
    composition.segments[0]->active = false;
    runScripts(*this, {{"from the mask button", {onRow(0, 95), onRow(2, 150) + ui::Point{0, 6}},
                        {"segment0.EndEditMask"}}});
}

TEST_F(Rows, TheToolTipNamesWhatIsUnderThePointer) {
    ASSERT_NE(frame.tipCtrl(), nullptr);
    struct Case {
        ui::Point at;
        const char* text;
    };
    const Case cases[] = {
        {onRow(0, 150), "Segment [10-50]"},     {onRow(1, 260), "Segment [55-70]"},
        {onRow(0, 53), "Segment Back End"},     {onRow(0, 216), "Segment Front End"},
        {onOverlay(120), "Overlay"},            {onOverlay(72), "Overlay Trimming"},
        {onOverlay(177), "Overlay Trimming"},   {onOverlay(95), "Match Frame"},
        {inGraph(150, 90), "Time Graph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        moveTo(c.at);
        EXPECT_EQ(frame.tipCtrl()->toolText(&frame, 0), c.text);
    }
}

TEST_F(Rows, ClicksOnARow) {
    struct Case {
        const char* name;
        bool queued;
        bool edited;
        ui::Point at;
        Log expected;
    };
    const Case cases[] = {
        {"on the bar", false, false, onRow(0, 150), {"SetActiveSegment(0)"}},
        {"on the mask button", false, false, onRow(0, 95),
         {"SetActiveSegment(0)", "SetCurrentFrame(20)", "segment0.EditMask"}},
        {"on the mask button of an edited mask", false, true, onRow(0, 95), {"segment0.EndEditMask"}},
        {"on the grey mask button of a queued segment", true, false, onRow(0, 95), {"SetActiveSegment(0)"}},
        {"beside the bar", false, false, onRow(0, 300), {"SelectOverlay(false)", "SetActiveSegment(-1)"}},
        {"below the last row", false, false, inGraph(150, 90), {"SetActiveSegment(-1)", "SelectOverlay(false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        composition.segments[0]->queued = c.queued;
        composition.segments[0]->edited = c.edited;
        composition.log.clear();
        press(c.at);
        release(c.at);
        EXPECT_EQ(composition.log, c.expected);
        wait(1000);
    }
}

TEST_F(Rows, ADoubleClickStartsOrStopsTracking) {
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "idle");
        composition.segments[0]->queued = queued;
        composition.log.clear();
        doubleClick(onRow(0, 150));
        EXPECT_EQ(composition.log.back(), queued ? "segment0.StopProcessingAndWait" : "segment0.Process");
        wait(1000);
    }
}

TEST_F(Rows, ANotifiedRangeMovesTheBrackets) {
    // The model changed the range (an undo, the menu): the back end is now left of
    // column 76, and a drag from there starts at frame 15.
    composition.segments[0]->span = {15, 50};
    composition.segments[0]->listener->OnTimeSpanChanged();
    runScripts(*this, {{"back end from its new place", {onRow(0, 73), onRow(0, 57)},
                        {"SetActiveSegment(0)", "SetDisplayFrame(11)", "SetDisplayFrame(11)",
                         "SetDisplayFrame(0)", "segment0.SetTimeSpan(11,50)"}}});
}

TEST_F(Rows, SurplusRowsAreUnboundAndDeafAndComeBackWithTheirSegments) {
    // Two segments go (the model keeps them for undo): their rows take no clicks.
    std::vector<std::unique_ptr<FakeSegment>> kept;
    kept.push_back(std::move(composition.segments[2]));
    kept.push_back(std::move(composition.segments[1]));
    composition.segments.resize(1);
    composition.listener->OnSegmentsChanged();
    EXPECT_EQ(kept[0]->listener, nullptr);
    EXPECT_EQ(kept[1]->listener, nullptr);
    composition.log.clear();
    press(onRow(1, 265));
    release(onRow(1, 265));
    EXPECT_EQ(composition.log, (Log{"SetActiveSegment(-1)", "SelectOverlay(false)"}));
    wait(1000);
    // Undone: the rows are bound to them again.
    composition.segments.push_back(std::move(kept[1]));
    composition.segments.push_back(std::move(kept[0]));
    composition.listener->OnSegmentsChanged();
    EXPECT_NE(composition.segments[1]->listener, nullptr);
    composition.log.clear();
    press(onRow(1, 265));
    release(onRow(1, 265));
    EXPECT_EQ(composition.log, (Log{"SetActiveSegment(1)"}));
}

TEST_F(TracklineFixture, AnOverlayToldAboutBeforeTheFramesCameIsReadWhenTheyCome) {
    FakeComposition composition{0};
    composition.overlay.frames = 40;
    composition.overlay.offset = 10;
    composition.overlay.trimming = {5, 30};
    composition.overlay.match = 20;
    control->SetComposition(&composition);
    composition.overlay.listener->OnOverlayOpen();
    // The frames come later; the match thumb is found at frame 20 (column 95).
    composition.frames = 100;
    composition.open();
    composition.log.clear();
    dragThrough({onOverlay(95), onOverlay(135)});
    EXPECT_EQ(composition.log, (Log{"SelectOverlay(true)", "overlay.SetMatchFrame(30)"}));
    control->SetComposition(nullptr);
}

TEST_F(TracklineFixture, AnEndDraggedPastTheEdgeScrollsTheLineAndFollowsIt) {
    FakeComposition composition{100};
    composition.addSegment(5, {2, 30}).active = true;
    control->SetComposition(&composition);
    control->ZoomIn();  // 8 pixels a frame: frame 30 at column 255, the line can scroll
    composition.log.clear();
    // The front end held 5 pixels beyond the right margin: every 100 ms the line scrolls
    // 5 pixels and the end follows the pointer into the frames coming into view.
    press(onRow(0, 256));
    moveTo(onRow(0, 420));
    for (int tick = 0; tick < 4; ++tick) wait(100);
    const Log beforeRelease = composition.log;
    release(onRow(0, 420));
    EXPECT_EQ(beforeRelease, (Log{"SetActiveSegment(0)", "SetDisplayFrame(51)", "SetDisplayFrame(51)",
                                  "SetDisplayFrame(52)", "SetDisplayFrame(52)", "SetDisplayFrame(53)"}));
    EXPECT_EQ(composition.log.back(), "segment0.SetTimeSpan(2,53)");
    // Released: the scrolling stops.
    composition.log.clear();
    wait(500);
    EXPECT_EQ(composition.log, Log{});
    control->SetComposition(nullptr);
}

TEST_F(TracklineFixture, ARowDraggedToTheBottomScrollsTheRowsAndDropsBelowWhatCameIntoView) {
    FakeComposition composition{100};
    for (int i = 0; i < 10; ++i) composition.addSegment(10 * i + 5, {10 * i, 10 * i + 10});
    composition.segments[0]->active = true;
    control->SetComposition(&composition);
    composition.log.clear();
    // Ten rows (156 pixels) in 83: held 10 pixels into the graph's bottom margin, the rows
    // scroll 10 pixels a tick; after three the pointer is over position 8, not 5.
    press(onRow(0, 40));
    moveTo(inGraph(40, 96));
    for (int tick = 0; tick < 3; ++tick) wait(100);
    release(inGraph(40, 96));
    EXPECT_EQ(composition.log, (Log{"SetActiveSegment(0)", "MoveSegment(8)"}));
    wait(1000);
    // The release took one more step: scrolled by 40 pixels, y = 26 is on row 3 now, and
    // the rows moved under the overlay band are not reached through it.
    composition.log.clear();
    press(inGraph(165, 26));
    release(inGraph(165, 26));
    EXPECT_EQ(composition.log, (Log{"SetActiveSegment(3)"}));
    wait(1000);
    composition.log.clear();
    press(inGraph(55, 10));
    release(inGraph(55, 10));
    EXPECT_EQ(composition.log, Log{});
    control->SetComposition(nullptr);
}

// ---- Lifetimes --------------------------------------------------------------------------

struct RowLifetime : ::testing::Test {
    FakeComposition composition{100};
    SV::Trackline* control = CreateTrackline();

    void SetUp() override {
        control->setBounds(ui::Rect{0, 0, 442, 150});
        composition.addSegment(20, {10, 50});
        composition.addSegment(60, {55, 70});
        composition.overlay.frames = 40;
        composition.overlay.trimming = {0, 40};
        control->SetComposition(&composition);
    }
    void TearDown() override { FreeTrackline(control); }
    // Every notification a segment or the overlay can raise, to whoever listens.
    static void notifyAll(FakeComposition& c, FakeSegment& s) {
        if (auto* l = s.listener) {
            l->OnTimeSpanChanged();
            l->OnDataChanged();
            l->OnStateChanged();
        }
        if (auto* l = c.overlay.listener) {
            l->OnOverlayOpen();
            l->OnOffsetChanged();
            l->OnTrimmingChanged();
            l->OnMatchFrameChanged();
            l->OnOverlayClose();
        }
    }
};

TEST_F(RowLifetime, FreeingTheControlClearsEveryRowsRegistration) {
    EXPECT_NE(composition.segments[0]->listener, nullptr);
    EXPECT_NE(composition.overlay.listener, nullptr);
    FreeTrackline(control);
    control = nullptr;
    for (auto& s : composition.segments) {
        EXPECT_EQ(s->listener, nullptr);
        notifyAll(composition, *s);
    }
    EXPECT_EQ(composition.overlay.listener, nullptr);
}

TEST_F(RowLifetime, ASegmentRemovedForUndoForgetsItsRowBeforeTheControlGoes) {
    std::unique_ptr<FakeSegment> removed = std::move(composition.segments[0]);
    composition.segments.erase(composition.segments.begin());
    composition.listener->OnSegmentsChanged();
    EXPECT_EQ(removed->listener, nullptr);
    FreeTrackline(control);
    control = nullptr;
    // The removal undone after the control is gone: it notifies nobody.
    notifyAll(composition, *removed);
}

TEST_F(RowLifetime, ClosingLetsGoOfTheSegmentsBeforeTheModelFreesThem) {
    // The model raises Closed while it still holds its segments, then frees them.
    composition.close();
    for (auto& s : composition.segments) EXPECT_EQ(s->listener, nullptr);
    composition.segments.clear();
    composition.frames = 0;
    // Opening again binds new segments; freeing touches none of the old ones (ASan).
    composition.frames = 100;
    composition.addSegment(5, {0, 10});
    composition.open();
    EXPECT_NE(composition.segments[0]->listener, nullptr);
    FreeTrackline(control);
    control = nullptr;
    EXPECT_EQ(composition.segments[0]->listener, nullptr);
}

TEST_F(RowLifetime, DetachingLetsGoOfEverySegmentAndTheOverlay) {
    control->SetComposition(nullptr);
    for (auto& s : composition.segments) EXPECT_EQ(s->listener, nullptr);
    EXPECT_EQ(composition.overlay.listener, nullptr);
}

}  // namespace

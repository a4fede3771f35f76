// The library as the program uses it: created and freed through its two exports,
// placed in a tree, given a composition and detached again.

#include "fake_composition.h"
#include "trackline/trackline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using trackline_testing::FakeComposition;
using trackline_testing::Log;

TEST(TracklineLibrary, ExportsOnlyCreateAndFree) {
    // Symbols anyone can bind: the sanitizer builds leave a few of the standard library's
    // type descriptions in the dynamic table as local entries, which bind to nothing.
    std::FILE* nm = ::popen("nm -D --defined-only --extern-only " SVTRACKLINE_PATH, "r");
    ASSERT_NE(nm, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::string s = line;
        s = s.substr(s.find_last_of(' ') + 1);
        s.pop_back();
        symbols.push_back(s);
    }
    ASSERT_EQ(::pclose(nm), 0);
    EXPECT_EQ(symbols, (std::vector<std::string>{"CreateTrackline", "FreeTrackline"}));
}

TEST(TracklineLibrary, FreeingNullDoesNothing) { FreeTrackline(nullptr); }

struct Trackline : ::testing::Test {
    SV::Trackline* control = CreateTrackline();
    void TearDown() override { FreeTrackline(control); }
};

TEST_F(Trackline, StartsEmptyAtZoomOneAndTakesBoundsFromTheProgram) {
    ASSERT_NE(control, nullptr);
    // The program's build of the toolkit sets the rectangle; the library's answers.
    control->setBounds(ui::Rect{0, 12, 400, 120});
    EXPECT_EQ(control->bounds(), (ui::Rect{0, 12, 400, 120}));
    EXPECT_TRUE(control->IsMinZoom());
    EXPECT_FALSE(control->IsMaxZoom());
    // Zooming an empty control changes nothing.
    control->ZoomIn();
    EXPECT_TRUE(control->IsMinZoom());
    control->ShowSizeGrip(false);
}

TEST_F(Trackline, AttachingAndDetachingRegistersAndClearsTheListener) {
    struct Case {
        const char* name;
        int frames;
    };
    for (const Case& c : {Case{"empty", 0}, Case{"with frames", 100}}) {
        SCOPED_TRACE(c.name);
        FakeComposition composition(c.frames);
        control->SetComposition(&composition);
        EXPECT_NE(composition.listener, nullptr);
        control->SetComposition(nullptr);
        EXPECT_EQ(composition.listener, nullptr);
        // Opening shows the current frame; detaching clears both registrations.
        Log expected{"SetEventListener(control)", "overlay.SetEventListener(listener)"};
        if (c.frames) expected.push_back("SetDisplayFrame(0)");
        expected.insert(expected.end(), {"SetEventListener(null)", "overlay.SetEventListener(null)"});
        EXPECT_EQ(composition.log, expected);
    }
}

TEST_F(Trackline, ZoomStaysBetweenTheFitAndFiftyPixelsPerFrame) {
    control->setBounds(ui::Rect{0, 0, 242, 100});  // usable width 200
    FakeComposition composition(100);
    control->SetComposition(&composition);
    // Opened at the fit zoom of two pixels a frame.
    EXPECT_TRUE(control->IsMinZoom());
    control->ZoomOut();
    EXPECT_TRUE(control->IsMinZoom());
    for (int i = 0; i < 10; ++i) control->ZoomIn();
    EXPECT_TRUE(control->IsMaxZoom());
    EXPECT_FALSE(control->IsMinZoom());
    control->ZoomToFit();
    EXPECT_TRUE(control->IsMinZoom());
    EXPECT_FALSE(control->IsMaxZoom());
    control->SetComposition(nullptr);
    // Only the listener calls and the frame on display: viewing never edits the composition.
    EXPECT_EQ(composition.log, (Log{"SetEventListener(control)", "overlay.SetEventListener(listener)",
                                    "SetDisplayFrame(0)", "SetEventListener(null)", "overlay.SetEventListener(null)"}));
}

TEST(TracklineLifetime, FreeingWithoutDetachingLeavesNoListenerBehind) {
    FakeComposition composition(50);
    SV::Trackline* control = CreateTrackline();
    control->SetComposition(&composition);
    FreeTrackline(control);
    EXPECT_EQ(composition.listener, nullptr);
    // Notifications after the control is gone reach nobody (ASan would see a freed one).
    composition.open();
    composition.close();
}

TEST(TracklineLifetime, NotificationsAfterADetachReachNobody) {
    FakeComposition composition(50);
    SV::Trackline* control = CreateTrackline();
    control->SetComposition(&composition);
    composition.close();
    composition.open();
    control->SetComposition(nullptr);
    FreeTrackline(control);
    composition.open();
    EXPECT_EQ(composition.listener, nullptr);
}

}  // namespace

// Playback of a preview of its own, over a cache whose reads the test holds
// back: the frames shown step by step (loop, bounce, a work area of one
// frame), the timer stopping while the merge worker is busy and no frame
// skipped, and the frame rate taking effect at once.

#include "app/sv_view.h"
#include "platform/ui/message_loop.h"
#include "sv/model/app_message.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int Width = 32, Height = 24, Frames = 6;

struct FixedInfo : SV::ImageInfoSource {
    SV::FrameInfo ReadImageInfo(const std::vector<std::string>&) override { return {Width, Height, false}; }
};

// A frame's colour tells it on screen: frame n has blue 40 n.
img::Bgra ColourOf(int frame) { return {std::uint8_t(40 * frame), 90, 10, 255}; }

class PreviewPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        ui::clock::useManualClock(true);
        SV::SetAppMessageQueue(&queue);
        services.images = &info;
        comp = std::make_unique<SVComp>(services);
        view = std::make_unique<SV::SVView>(comp.get(), nullptr, cache);
        ASSERT_TRUE(view->create("", "preview", ui::ws::Popup | ui::ws::Visible, ui::Rect({50, 50}, ui::Size(200, 150)),
                                 nullptr));
        std::vector<std::string> names;
        for (int i = 0; i < Frames; ++i) names.push_back("frame" + std::to_string(i));
        comp->LoadSequence(names, 25, PixelAspectRatio(1, 1), 0);
        settle();
    }
    void TearDown() override {
        open();
        view.reset();
        comp.reset();
        queue.Drain();
        SV::SetAppMessageQueue(nullptr);
        ui::loop::runPending();
    }

    // Reads wait while the gate is closed.
    void close() {
        std::lock_guard<std::mutex> g(m);
        gate = false;
    }
    void open() {
        {
            std::lock_guard<std::mutex> g(m);
            gate = true;
        }
        cv.notify_all();
    }
    void read(const std::string& name, SV::ImageBuffer& image) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return gate; });
        const int frame = std::stoi(name.substr(5));
        image.Resize(Width, Height, 4);
        for (std::uint32_t y = 0; y < Height; ++y)
            for (std::uint32_t x = 0; x < Width; ++x) image.At(x, y) = ColourOf(frame);
    }
    void settle() {
        view->WithCurrentImage([](const SV::ImageBuffer*) {});
        queue.Drain();
        ui::loop::runPending();
        view->updateWindow();
    }
    // One period of the play timer, then what it started settles.
    void tick() {
        ui::clock::advance(std::uint32_t(view->GetPlayTimerDelay()));
        ui::loop::runPending();
        settle();
    }
    int shownFrame() {
        const ui::Rect r = view->GetContentRect();
        const ui::Pixel p = view->surface().pixel(r.left + 1, r.top + 1);
        return int(p & 0xFF) / 40;
    }

    std::mutex m;
    std::condition_variable cv;
    bool gate = true;
    SV::Cache cache{[this](const std::string& name, SV::ImageBuffer& image) { read(name, image); }};
    SV::MainThreadQueue queue;
    FixedInfo info;
    SV::ModelServices services;
    std::unique_ptr<SVComp> comp;
    std::unique_ptr<SV::SVView> view;
};

TEST_F(PreviewPlayback, TheTimerStepsThroughTheWorkAreaLoopingOrBouncing) {
    struct Case {
        const char* what;
        int first, last;
        bool loop;
        int mode;
        int from;
        std::vector<int> frames;
        std::vector<int> modes;  // after each step
    };
    const Case cases[] = {
        {"forward, loop", 1, 4, true, 1, 2, {3, 1, 2, 3, 1}, {1, 1, 1, 1, 1}},
        {"forward, bounce", 1, 4, false, 1, 2, {3, 2, 1, 2, 3}, {1, 2, 2, 1, 1}},
        {"backward, loop", 1, 4, true, 2, 2, {1, 3, 2, 1}, {2, 2, 2, 2}},
        {"backward, bounce", 1, 4, false, 2, 2, {1, 2, 3, 2}, {2, 1, 1, 2}},
        {"from outside the work area", 2, 4, true, 1, 5, {2, 3, 2}, {1, 1, 1}},
        {"a work area of two, bounce", 3, 5, false, 1, 3, {4, 3, 4}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->SetPlayMode(0);
        comp->SetWorkArea(c.first, c.last);
        view->SetLoop(c.loop);
        comp->SetCurrentFrame(c.from);
        settle();
        ASSERT_EQ(shownFrame(), c.from);
        view->SetPlayMode(c.mode);
        settle();
        EXPECT_TRUE(view->TimerRunning());
        std::vector<int> frames, shown, modes;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            tick();
            frames.push_back(comp->GetDisplayFrame());
            shown.push_back(shownFrame());
            modes.push_back(view->GetPlayMode());
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(shown, c.frames);
        EXPECT_EQ(modes, c.modes);
        // The current frame stays until playback stops, then takes the shown one.
        EXPECT_EQ(comp->GetCurrentFrame(), c.from);
        view->SetPlayMode(0);
        EXPECT_FALSE(view->TimerRunning());
        EXPECT_EQ(comp->GetCurrentFrame(), c.frames.back());
    }
}

TEST_F(PreviewPlayback, AWorkAreaOfOneFrameShowsItAndStops) {
    for (bool loop : {true, false}) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(std::to_string(loop) + " " + std::to_string(mode));
            comp->SetWorkArea(2, 3);
            view->SetLoop(loop);
            comp->SetCurrentFrame(4);
            settle();
            view->SetPlayMode(mode);
            tick();
            EXPECT_EQ(comp->GetDisplayFrame(), 2);
            EXPECT_EQ(view->GetPlayMode(), 0);
            EXPECT_FALSE(view->TimerRunning());
            tick();
            tick();
            EXPECT_EQ(comp->GetDisplayFrame(), 2);
            EXPECT_EQ(comp->GetCurrentFrame(), 2);
        }
    }
}

TEST_F(PreviewPlayback, TheTimerStopsWhileTheWorkerIsBusyAndNoFrameIsSkipped) {
    comp->SetWorkArea(0, Frames);
    comp->SetCurrentFrame(1);
    settle();
    // Frame 2, asked for in advance, cannot be read yet.
    close();
    view->SetPlayMode(1);
    EXPECT_FALSE(view->MergerIdle());
    ui::clock::advance(std::uint32_t(view->GetPlayTimerDelay()));
    ui::loop::runPending();
    EXPECT_EQ(comp->GetDisplayFrame(), 2);
    EXPECT_FALSE(view->TimerRunning()) << "the timer runs while the frame is composed";
    for (int i = 0; i < 5; ++i) {
        ui::clock::advance(std::uint32_t(view->GetPlayTimerDelay()));
        ui::loop::runPending();
        queue.Drain();
    }
    EXPECT_EQ(comp->GetDisplayFrame(), 2) << "playback ran ahead of composition";
    EXPECT_EQ(shownFrame(), 1);

    open();
    settle();
    EXPECT_EQ(shownFrame(), 2);
    EXPECT_TRUE(view->TimerRunning());
    // Each tick goes on by one frame. The view holds one picture, and the
    // next frame is composed in advance into it once the current one is
    // painted, so a repaint that comes later (the worker's delivery of the
    // frame just painted, running behind) can show that next frame early.
    std::vector<int> displayed;
    for (int i = 0; i < 3; ++i) {
        tick();
        displayed.push_back(comp->GetDisplayFrame());
        const int shown = shownFrame();
        EXPECT_TRUE(shown == displayed.back() || shown == view->NextFrame()) << "frame " << displayed.back();
    }
    EXPECT_EQ(displayed, (std::vector<int>{3, 4, 5}));
}

TEST_F(PreviewPlayback, ANewFrameRateTakesEffectAtOnceWhilePlaying) {
    comp->SetWorkArea(0, Frames);
    view->SetPlayTimerDelay(40);
    view->SetPlayMode(1);
    settle();
    view->SetPlayTimerDelay(100);
    ui::clock::advance(60);
    ui::loop::runPending();
    EXPECT_EQ(comp->GetDisplayFrame(), 0) << "the old period still ran";
    ui::clock::advance(40);
    ui::loop::runPending();
    EXPECT_EQ(comp->GetDisplayFrame(), 1);
    view->SetPlayMode(0);
    view->SetPlayTimerDelay(20);
    EXPECT_FALSE(view->TimerRunning());
    EXPECT_EQ(view->GetPlayTimerDelay(), 20);
}

TEST_F(PreviewPlayback, FollowModeStopsTheTimerAndLeavingItForgetsTheFollowedSegment) {
    comp->SetWorkArea(0, Frames);
    view->SetPlayMode(1);
    settle();
    ASSERT_TRUE(view->TimerRunning());
    view->SetPlayMode(3);
    EXPECT_EQ(view->GetPlayMode(), 3);
    EXPECT_FALSE(view->TimerRunning());
    tick();
    EXPECT_EQ(comp->GetDisplayFrame(), 0) << "following does not play";
    SVSegment segment(comp.get(), 2);
    view->SetTrackedSegment(&segment);
    view->SetPlayMode(0);
    EXPECT_EQ(view->GetTrackedSegment(), nullptr);
    EXPECT_FALSE(view->TimerRunning());
}

}  // namespace

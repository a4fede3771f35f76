// The Segment menu's creation, activation and processing commands: which
// segment becomes active, when each command is greyed, what is queued, when
// the preview starts following the tracking, and trimming.

#include "app_fixture.h"

#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using apptest::AppTest;
namespace cmd = SV::cmd;

class SegmentCommands : public AppTest {
protected:
    void startWith(int frames, int segments) {
        startWithStandIns();
        loadSequence(frames);
        for (int i = 0; i < segments; ++i) comp().GetInterface().CreateSegment(0, false);
    }
    apptest::PreviewRecorder& view() { return standIns().recorder; }
    SVSegment& segment(int i) { return *comp().GetSegment(i); }
    void paint(int i) {
        img::Bitmap mask(comp().GetWidth(), comp().GetHeight());
        mask.Fill(false);
        mask.Set(4, 4, true);
        segment(i).GetInterface().SetMask(mask);
    }
};

TEST_F(SegmentCommands, ActivationWalksTheListAndGreysAtItsEnds) {
    startWith(3, 0);
    EXPECT_FALSE(update(cmd::ActivateBelow).enabled);
    EXPECT_FALSE(update(cmd::ActivateAbove).enabled);
    for (int i = 0; i < 3; ++i) comp().GetInterface().CreateSegment(0, false);
    struct Case {
        int active;  // before; -1 none
        std::uint32_t command;
        bool enabled;
        int after;
    };
    const Case cases[] = {
        {-1, cmd::ActivateBelow, true, 0}, {-1, cmd::ActivateAbove, true, 2}, {0, cmd::ActivateAbove, false, 0},
        {0, cmd::ActivateBelow, true, 1},  {2, cmd::ActivateBelow, false, 2}, {2, cmd::ActivateAbove, true, 1},
    };
    for (const Case& c : cases) {
        comp().SetActiveSegment(c.active);
        ASSERT_EQ(comp().GetActiveSegment(), c.active);
        EXPECT_EQ(update(c.command).enabled, c.enabled) << c.active << " " << c.command;
        command(c.command);
        EXPECT_EQ(comp().GetActiveSegment(), c.after) << c.active << " " << c.command;
    }
}

TEST_F(SegmentCommands, NewSegmentsAreKeyedOnTheCurrentFrame) {
    startWith(5, 0);
    EXPECT_FALSE(update(cmd::NewFromActive).enabled);
    comp().SetCurrentFrame(3);
    command(cmd::NewSegment);
    ASSERT_EQ(comp().GetSegmentCount(), 1);
    comp().SetActiveSegment(0);
    ASSERT_TRUE(update(cmd::NewFromActive).enabled);
    comp().SetCurrentFrame(1);
    command(cmd::NewFromActive);
    ASSERT_EQ(comp().GetSegmentCount(), 2);
    std::vector<int> keys;
    for (int i = 0; i < 2; ++i) keys.push_back(segment(i).GetKeyFrame());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 3}));
}

TEST_F(SegmentCommands, ProcessQueuesAPaintedSegmentAndFollowsOnlyWhenSomethingWasQueued) {
    startWith(3, 1);
    view().autoFollow = true;
    comp().SetActiveSegment(0);
    // A blank mask: the message, nothing queued, and no following.
    ASSERT_TRUE(update(cmd::Process).enabled);
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::Process);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Segment mask is empty."}));
    EXPECT_FALSE(segment(0).IsQueued());
    EXPECT_TRUE(view().modes.empty());
    paint(0);
    command(cmd::Process);
    EXPECT_TRUE(segment(0).IsQueued());
    EXPECT_EQ(view().modes, (std::vector<int>{SV::PreviewView::follow_tracking}));
    EXPECT_FALSE(update(cmd::Process).enabled);
    EXPECT_EQ(processor.Waiting(), 1u);
    // Without auto follow the preview is left alone.
    view().autoFollow = false;
    command(cmd::CancelProcess);
    EXPECT_FALSE(segment(0).IsQueued());
    command(cmd::Process);
    EXPECT_TRUE(segment(0).IsQueued());
    EXPECT_EQ(view().modes.size(), 1u);
}

TEST_F(SegmentCommands, ProcessAllAsksOnceForEachBlankMaskAndQueuesTheOthers) {
    startWith(3, 3);
    view().autoFollow = true;
    paint(1);
    ASSERT_TRUE(update(cmd::ProcessAll).enabled);
    for (int i = 0; i < 4; ++i) dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::ProcessAll);
    EXPECT_EQ(boxes(), (std::vector<std::string>(2, "Segment mask is empty.")));
    EXPECT_FALSE(segment(0).IsQueued());
    EXPECT_TRUE(segment(1).IsQueued());
    EXPECT_FALSE(segment(2).IsQueued());
    EXPECT_EQ(view().modes, (std::vector<int>{SV::PreviewView::follow_tracking}));
    // Only blank segments left to try: nothing queued, no following again.
    view().modes.clear();
    command(cmd::ProcessAll);
    EXPECT_EQ(boxes().size(), 4u);
    EXPECT_TRUE(view().modes.empty());
    EXPECT_TRUE(update(cmd::CancelAll).enabled);
    command(cmd::CancelAll);
    EXPECT_FALSE(segment(1).IsQueued());
    EXPECT_EQ(processor.Waiting(), 0u);
    EXPECT_FALSE(update(cmd::CancelAll).enabled);
}

TEST_F(SegmentCommands, EnterStartsAndEscCancelsTheActiveSegment) {
    startWith(3, 1);
    comp().SetActiveSegment(0);
    paint(0);
    frame().setFocus();
    app->RunPending();
    const auto press = [&](int key) {
        ui::input::key(key, true);
        ui::input::key(key, false);
        app->RunPending();
    };
    press(ui::vk::Return);
    EXPECT_TRUE(segment(0).IsQueued());
    press(ui::vk::Escape);
    EXPECT_FALSE(segment(0).IsQueued());
}

TEST_F(SegmentCommands, TrimDropsTheDataOutsideTheSpanAndIsGreyedWhileProcessing) {
    startWith(9, 0);
    comp().SetCurrentFrame(4);
    command(cmd::NewSegment);
    comp().SetActiveSegment(0);
    SVSegment& s = segment(0);
    auto data = std::make_shared<SVSegmentData>();
    data->forward.resize(5);
    data->backward.resize(4);
    s.SetData(data);
    ASSERT_EQ(s.GetDataSpan(), My::Span(0, 9));
    s.SetTimeSpan(0, 9);
    EXPECT_FALSE(update(cmd::Trim).enabled);  // fully calculated, nothing outside
    EXPECT_FALSE(update(cmd::Process).enabled);
    s.GetInterface().SetTimeSpan(2, 7);
    ASSERT_TRUE(update(cmd::Trim).enabled);
    EXPECT_FALSE(update(cmd::Process).enabled);  // the data still covers the span
    s.SetQueued(1);
    EXPECT_FALSE(update(cmd::Trim).enabled);
    s.SetQueued(0);
    command(cmd::Trim);
    EXPECT_EQ(s.GetDataSpan(), My::Span(2, 7));
    EXPECT_FALSE(update(cmd::Trim).enabled);
    command(cmd::EditUndo);
    EXPECT_EQ(s.GetDataSpan(), My::Span(0, 9));
}

}  // namespace

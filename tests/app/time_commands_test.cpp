// The Time menu through the frame's routing and its update handlers: jumps
// and their enabling, the playback toggles and their keys, follow, loop,
// auto follow, frame rates and Go to Frame.

#include "app/playback_steps.h"
#include "app/sv_view.h"
#include "platform/ui/input.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

namespace cmd = SV::cmd;

const std::uint32_t AllTimeCommands[] = {
    cmd::PlayForward,    cmd::PlayBackward,   cmd::Pause,        cmd::TogglePlayForward, cmd::TogglePlayBackward,
    cmd::PreviousFrame,  cmd::NextFrame,      cmd::FirstFrame,   cmd::LastFrame,         cmd::WorkAreaStart,
    cmd::WorkAreaEnd,    cmd::SegmentBackEnd, cmd::SegmentFrontEnd, cmd::GoToFrame,      cmd::Follow,
    cmd::AutoFollow,     cmd::Loop,           cmd::Rate10,       cmd::Rate25,            cmd::Rate30,
    cmd::Rate50,
};

class TimeCommands : public AppTest {
protected:
    SV::SVView& view() { return frame().previewView(); }
};

TEST_F(TimeCommands, WithoutASequenceEveryItemIsDisabledAndDoesNothing) {
    start();
    for (std::uint32_t id : AllTimeCommands) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(update(id).enabled);
        app->onCmdMsg(id, ui::cn::Command, nullptr);  // straight to the handler, past the update
        EXPECT_EQ(comp().GetCurrentFrame(), -1);
        EXPECT_EQ(view().GetPlayMode(), SV::PlayStopped);
    }
    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(TimeCommands, JumpsGoWhereTheyNameAndAreDisabledWhereTheyAre) {
    start();
    loadSequence(8);
    comp().SetWorkArea(2, 6);
    comp().GetInterface().CreateSegment(4, false);  // span [0, 8) clamped from [-1, 10)
    comp().GetActive()->SetTimeSpan(3, 7);
    struct Case {
        const char* what;
        std::uint32_t id;
        int from;
        int to;  // -1: disabled there
    };
    const Case cases[] = {
        {"previous", cmd::PreviousFrame, 4, 3},
        {"previous at 0", cmd::PreviousFrame, 0, -1},
        {"next", cmd::NextFrame, 4, 5},
        {"next at the last frame", cmd::NextFrame, 7, -1},
        {"first", cmd::FirstFrame, 4, 0},
        {"first at 0", cmd::FirstFrame, 0, -1},
        {"last", cmd::LastFrame, 4, 7},
        {"last there", cmd::LastFrame, 7, -1},
        {"work area start", cmd::WorkAreaStart, 0, 2},
        {"work area start there", cmd::WorkAreaStart, 2, -1},
        {"work area end: its last frame", cmd::WorkAreaEnd, 0, 5},
        {"work area end there", cmd::WorkAreaEnd, 5, -1},
        {"segment back end", cmd::SegmentBackEnd, 0, 3},
        {"segment back end there", cmd::SegmentBackEnd, 3, -1},
        {"segment front end", cmd::SegmentFrontEnd, 0, 6},
        {"segment front end there", cmd::SegmentFrontEnd, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        comp().SetCurrentFrame(c.from);
        EXPECT_EQ(update(c.id).enabled, c.to != -1);
        command(c.id);
        EXPECT_EQ(comp().GetCurrentFrame(), c.to == -1 ? c.from : c.to);
        EXPECT_EQ(comp().GetDisplayFrame(), comp().GetCurrentFrame());
    }
    EXPECT_EQ(update(cmd::PreviousFrame, false).text, "Previous Frame");
    EXPECT_EQ(update(cmd::WorkAreaEnd, false).text, "Work Area End");
}

TEST_F(TimeCommands, WhilePlayingOnlyTheSegmentEndsJumpAndTheyStopPlayback) {
    start();
    loadSequence(8);
    comp().GetInterface().CreateSegment(4, false);
    comp().GetActive()->SetTimeSpan(3, 7);
    comp().SetCurrentFrame(1);
    command(cmd::PlayForward);
    EXPECT_EQ(view().GetPlayMode(), SV::PlayForward);
    EXPECT_EQ(update(cmd::PlayForward).checked, 1);
    for (std::uint32_t id : {cmd::PreviousFrame, cmd::NextFrame, cmd::FirstFrame, cmd::LastFrame, cmd::WorkAreaStart,
                             cmd::WorkAreaEnd})
        EXPECT_FALSE(update(id).enabled) << id;
    EXPECT_TRUE(update(cmd::SegmentFrontEnd).enabled);
    command(cmd::SegmentFrontEnd);
    EXPECT_EQ(view().GetPlayMode(), SV::PlayStopped);
    EXPECT_EQ(comp().GetCurrentFrame(), 6);
    EXPECT_EQ(update(cmd::Pause).checked, 1);
}

TEST_F(TimeCommands, SpaceAndAltSpaceToggleThePlayback) {
    start();
    loadSequence(4);
    // Through the routing.
    const std::pair<std::uint32_t, int> steps[] = {
        {cmd::TogglePlayForward, SV::PlayForward}, {cmd::TogglePlayForward, SV::PlayStopped},
        {cmd::TogglePlayForward, SV::PlayForward}, {cmd::TogglePlayBackward, SV::PlayBackward},
        {cmd::TogglePlayBackward, SV::PlayStopped}, {cmd::TogglePlayBackward, SV::PlayBackward},
        {cmd::TogglePlayForward, SV::PlayStopped},
    };
    for (const auto& [id, mode] : steps) {
        command(id);
        EXPECT_EQ(view().GetPlayMode(), mode) << id;
    }
    // And through the keys.
    view().setFocus();
    app->RunPending();
    ui::input::typeKey(ui::vk::Space);
    app->RunPending();
    EXPECT_EQ(view().GetPlayMode(), SV::PlayForward);
    ui::input::typeKey(ui::vk::Space);
    app->RunPending();
    EXPECT_EQ(view().GetPlayMode(), SV::PlayStopped);
    ui::input::key(ui::vk::Menu, true);
    ui::input::typeKey(ui::vk::Space);
    ui::input::key(ui::vk::Menu, false);
    app->RunPending();
    EXPECT_EQ(view().GetPlayMode(), SV::PlayBackward);
    ui::input::typeKey(ui::vk::Home);
    app->RunPending();
    EXPECT_EQ(view().GetPlayMode(), SV::PlayBackward) << "Home waits for playback to stop";
    command(cmd::Pause);
    ui::input::typeKey(ui::vk::End);
    app->RunPending();
    EXPECT_EQ(comp().GetCurrentFrame(), 3);
}

TEST_F(TimeCommands, FollowLoopAutoFollowAndRates) {
    start();
    loadSequence(4);
    EXPECT_FALSE(update(cmd::Follow).enabled) << "nothing is being processed";
    command(cmd::Follow);
    EXPECT_EQ(view().GetPlayMode(), SV::PlayStopped);

    const bool loop = view().GetLoop();
    command(cmd::Loop);
    EXPECT_EQ(view().GetLoop(), !loop);
    EXPECT_EQ(update(cmd::Loop).checked, loop ? 0 : 1);
    EXPECT_EQ(update(cmd::Loop, false).text, "Loop");
    const bool follow = view().GetAutoFollow();
    command(cmd::AutoFollow);
    EXPECT_EQ(view().GetAutoFollow(), !follow);
    EXPECT_EQ(update(cmd::AutoFollow).checked, follow ? 0 : 1);

    const std::pair<std::uint32_t, int> rates[] = {
        {cmd::Rate10, 100}, {cmd::Rate25, 40}, {cmd::Rate30, 33}, {cmd::Rate50, 20}};
    for (const auto& [id, delay] : rates) {
        command(id);
        EXPECT_EQ(view().GetPlayTimerDelay(), delay);
        for (const auto& [other, _] : rates) EXPECT_EQ(update(other).radio, other == id) << id << " " << other;
    }
    view().SetPlayTimerDelay(70);
    for (const auto& [id, _] : rates) EXPECT_FALSE(update(id).checked) << id;

    // The settings outlive the program.
    const int delay = view().GetPlayTimerDelay();
    const bool loopNow = view().GetLoop(), followNow = view().GetAutoFollow();
    stop();
    start();
    EXPECT_EQ(view().GetPlayTimerDelay(), delay);
    EXPECT_EQ(view().GetLoop(), loopNow);
    EXPECT_EQ(view().GetAutoFollow(), followNow);
}

TEST_F(TimeCommands, GoToFrameCountsFromTheStartFrame) {
    start();
    loadSequence(10);
    comp().SetStartFrame(100);
    comp().SetCurrentFrame(2);
    dialogs.answerGoToFrame(107);
    command(cmd::GoToFrame);
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().kind, "goToFrame");
    EXPECT_EQ(dialogs.calls().back().number, 102);
    EXPECT_EQ(comp().GetCurrentFrame(), 7);
    dialogs.answerGoToFrame(150);  // clamped by the composition
    command(cmd::GoToFrame);
    EXPECT_EQ(comp().GetCurrentFrame(), 9);
    dialogs.answerGoToFrame(std::nullopt);
    command(cmd::GoToFrame);
    EXPECT_EQ(comp().GetCurrentFrame(), 9);
}

}  // namespace
}  // namespace apptest

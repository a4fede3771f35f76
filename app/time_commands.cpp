// The Time menu and the transport buttons: playback of the preview, steps and
// jumps of the current frame, Go to Frame, the follow modes, looping and the
// frame rate. Every jump goes through the composition's SetCurrentFrame,
// which clamps it into the frame list and stops playback; without a sequence
// (or without a preview) every command here does nothing.

#include "app/dialogs.h"
#include "app/playback_steps.h"
#include "app/sorvane.h"
#include "app/sv_view.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <functional>
#include <optional>

namespace SV {

namespace {

struct Rate {
    std::uint32_t id;
    int delay;
};
constexpr Rate Rates[] = {{cmd::Rate10, 100}, {cmd::Rate25, 40}, {cmd::Rate30, 33}, {cmd::Rate50, 20}};

}  // namespace

void Sorvane::registerTimeCommands() {
    ui::CommandMap& map = commands();
    auto loadedView = [this] { return LoadedPreviewOf(*this); };
    auto withFrames = [loadedView](ui::CmdUI& c) { c.enable(loadedView() != nullptr); };

    // Playback starts in preview mode.
    auto play = [this, loadedView](int mode) {
        if (SVView* view = loadedView()) {
            GetComposition()->EndMaskEditing();
            view->SetPlayMode(mode);
        }
    };
    auto playUpdate = [loadedView](int mode, const char* text) {
        return [loadedView, mode, text](ui::CmdUI& c) {
            SVView* view = loadedView();
            c.enable(view != nullptr);
            c.setCheck(view && view->GetPlayMode() == mode ? 1 : 0);
            SetControlTip(c, text);
        };
    };
    map.on(cmd::PlayForward, [play] { play(PlayForward); });
    map.onUpdate(cmd::PlayForward, playUpdate(PlayForward, "Play Forward"));
    map.on(cmd::PlayBackward, [play] { play(PlayBackward); });
    map.onUpdate(cmd::PlayBackward, playUpdate(PlayBackward, "Play Backward"));
    map.on(cmd::Pause, [loadedView] {
        if (SVView* view = loadedView()) view->SetPlayMode(PlayStopped);
    });
    map.onUpdate(cmd::Pause, playUpdate(PlayStopped, "Pause"));
    map.on(cmd::TogglePlayForward, [loadedView] {
        if (SVView* view = loadedView()) view->SetPlayMode(view->GetPlayMode() == PlayStopped ? PlayForward : PlayStopped);
    });
    map.onUpdate(cmd::TogglePlayForward, withFrames);
    map.on(cmd::TogglePlayBackward, [loadedView] {
        if (SVView* view = loadedView())
            view->SetPlayMode(view->GetPlayMode() != PlayBackward ? PlayBackward : PlayStopped);
    });
    map.onUpdate(cmd::TogglePlayBackward, withFrames);

    // Jumps: the target frame of a composition, and whether it waits for
    // playback to stop.
    struct Jump {
        std::uint32_t id;
        const char* tip;
        bool onlyStopped;
        std::function<int(const SVComp&)> target;  // -1: none
    };
    const Jump jumps[] = {
        {cmd::PreviousFrame, "Previous Frame", true, [](const SVComp& c) { return c.GetCurrentFrame() - 1; }},
        {cmd::NextFrame, "Next Frame", true, [](const SVComp& c) { return c.GetCurrentFrame() + 1; }},
        {cmd::FirstFrame, nullptr, true, [](const SVComp&) { return 0; }},
        {cmd::LastFrame, nullptr, true, [](const SVComp& c) { return c.GetFrameCount() - 1; }},
        {cmd::WorkAreaStart, "Work Area Start", true, [](const SVComp& c) { return c.GetWorkArea().first; }},
        {cmd::WorkAreaEnd, "Work Area End", true, [](const SVComp& c) { return c.GetWorkArea().last - 1; }},
        {cmd::SegmentBackEnd, nullptr, false,
         [](const SVComp& c) { return c.GetActive() ? c.GetActive()->GetTimeSpan().first : -1; }},
        {cmd::SegmentFrontEnd, nullptr, false,
         [](const SVComp& c) { return c.GetActive() ? c.GetActive()->GetTimeSpan().last - 1 : -1; }},
    };
    for (const Jump& j : jumps) {
        // Where the jump leads now, or nothing when it is not available.
        auto available = [this, loadedView, j]() -> std::optional<int> {
            SVView* view = loadedView();
            if (!view) return std::nullopt;
            const SVComp& comp = *GetComposition();
            if (j.onlyStopped && view->GetPlayMode() != PlayStopped) return std::nullopt;
            const int frame = j.target(comp);
            if (frame < 0 || frame >= comp.GetFrameCount() || frame == comp.GetCurrentFrame()) return std::nullopt;
            return frame;
        };
        map.on(j.id, [this, available] {
            if (const auto frame = available()) GetComposition()->SetCurrentFrame(*frame);
        });
        map.onUpdate(j.id, [available, text = j.tip](ui::CmdUI& c) {
            c.enable(available().has_value());
            if (text) SetControlTip(c, text);
        });
    }

    map.on(cmd::GoToFrame, [this, loadedView] {
        if (!loadedView()) return;
        SVComp& comp = *GetComposition();
        GoToFrameDlg dialog(MainWindow());
        dialog.m_frame = comp.GetDisplayFrame() + comp.GetStartFrame();
        if (dialog.DoModal()) comp.SetCurrentFrame(dialog.m_frame - comp.GetStartFrame());
    });
    map.onUpdate(cmd::GoToFrame, withFrames);

    map.on(cmd::Follow, [this, loadedView] {
        if (SVView* view = loadedView(); view && GetComposition()->IsProcessing())
            view->SetPlayMode(PlayFollow);
    });
    map.onUpdate(cmd::Follow, [this, loadedView](ui::CmdUI& c) {
        SVView* view = loadedView();
        c.enable(view && GetComposition()->IsProcessing());
        c.setCheck(view && view->GetPlayMode() == PlayFollow ? 1 : 0);
        SetControlTip(c, "Follow");
    });
    map.on(cmd::AutoFollow, [loadedView] {
        if (SVView* view = loadedView()) view->SetAutoFollow(!view->GetAutoFollow());
    });
    map.onUpdate(cmd::AutoFollow, [loadedView](ui::CmdUI& c) {
        SVView* view = loadedView();
        c.enable(view != nullptr);
        c.setCheck(view && view->GetAutoFollow() ? 1 : 0);
    });
    map.on(cmd::Loop, [loadedView] {
        if (SVView* view = loadedView()) view->SetLoop(!view->GetLoop());
    });
    map.onUpdate(cmd::Loop, [loadedView](ui::CmdUI& c) {
        SVView* view = loadedView();
        c.enable(view != nullptr);
        c.setCheck(view && view->GetLoop() ? 1 : 0);
        SetControlTip(c, "Loop");
    });
    for (const Rate& r : Rates) {
        map.on(r.id, [loadedView, delay = r.delay] {
            if (SVView* view = loadedView()) view->SetPlayTimerDelay(delay);
        });
        map.onUpdate(r.id, [loadedView, delay = r.delay](ui::CmdUI& c) {
            SVView* view = loadedView();
            c.enable(view != nullptr);
            c.setRadio(view && view->GetPlayTimerDelay() == delay);
        });
    }
}

}  // namespace SV

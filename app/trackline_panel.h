#pragma once
// The bottom bar's panel, "Trackline Control": it hosts the time line of the
// time-line library. The panel makes the control through the library, places it
// below its title bar, attaches the composition and, when it goes, detaches the
// composition before it frees the control, so the composition never tells a
// freed control anything. The control follows the composition on its own from
// then on, through the composition's listeners.

#include "app/panels.h"

class SVComp;

namespace SV {

class Trackline;

class TracklinePanel : public Panel {
public:
    TracklinePanel(FrameLayout* owner, SVComp* composition);
    ~TracklinePanel() override;

    // 100 x 100: with the title bar the least height the bottom bar is given.
    ui::Size contentSize() const override { return {100, 100}; }
    void resized(std::int32_t width, std::int32_t height) override;

    // The control; null when the library could not make one.
    Trackline* control() const { return trackline; }

private:
    Trackline* trackline = nullptr;  // owned: made by CreateTrackline, freed by FreeTrackline
};

}  // namespace SV

#pragma once
// How the time line hosts its rows. The lower area of the control, the time graph,
// holds the overlay row and one row per segment; the control knows it only through
// this base: it creates it once with `createTimeGraph`, adds it as a child, lays it
// out (the graph's rectangle follows the control's size), asks it to rebuild its rows
// when the segments change and to let go of every segment before the composition is
// detached or the control goes, and registers the overlay row's listener with the
// overlay itself.
//
// The graph and its rows reach the view state and the shared frame-to-pixel mapping
// through the owner (svtrackline.h): `xOf` and `frameAt` on their own width, the
// vertical scroll, the previews, the automatic scrolling rules and the focus pattern.

#include "myfc/container.h"
#include "sv/model/model_interfaces.h"

#include <memory>

class SVTrackline;

class TimeGraphHost : public My::Container {
public:
    explicit TimeGraphHost(SVTrackline& owner) : owner(owner) {}

    // (0, 37, W - 12, H - 12) of the control's size W x H.
    ui::Rect bounds() const override;

    // Binds row i to segment i for every segment of the composition (none while the
    // control is empty) and unbinds the rows beyond. Each bound row registers itself
    // as its segment's listener.
    virtual void rebuildRows() {}
    // Every bound row clears its segment's listener and becomes unbound. The control
    // calls it while the composition is still attached: before detaching it, before
    // attaching another, and when the control is destroyed; no notification reaches a
    // row after that.
    virtual void releaseRows() {}
    // The overlay row's listener part, which the control registers with the overlay
    // when a composition is attached (and clears when it is detached); null: none.
    virtual SV::Overlay::EventListener* overlayListener() { return nullptr; }
    // The overlay row, invalidated with the time strips; null: none.
    virtual My::Control* overlayRow() { return nullptr; }

protected:
    SVTrackline& owner;  // not owned
};

// The control's time graph (time_graph.cpp); made once, by the control's constructor.
std::unique_ptr<TimeGraphHost> createTimeGraph(SVTrackline& owner);

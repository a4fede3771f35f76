#pragma once
// What the program sees of the time line: a widget it places in its own tree, with
// the operations it calls, and the library's two exported functions, bound by name.

#include "myfc/widget.h"

namespace SV {

class Composition;

class Trackline : public My::Widget {
public:
    // Attaches a composition (not owned), or detaches with null; detach before freeing.
    virtual void SetComposition(Composition* composition) = 0;
    virtual void ShowSizeGrip(bool shown) = 0;
    // The whole composition already fits: zooming out changes nothing.
    virtual bool IsMinZoom() = 0;
    virtual void ZoomIn() = 0;
    virtual bool IsMaxZoom() = 0;
    virtual void ZoomOut() = 0;
    virtual void ZoomToFit() = 0;
};

}  // namespace SV

#define SV_TRACKLINE_API extern "C" __attribute__((visibility("default")))

// A new, empty control with its size grip shown; null when it cannot be allocated.
SV_TRACKLINE_API SV::Trackline* CreateTrackline();
// Destroys the control; null does nothing.
SV_TRACKLINE_API void FreeTrackline(SV::Trackline* trackline);

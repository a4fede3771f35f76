#include "trackline/time_graph_host.h"

#include "trackline/svtrackline.h"

ui::Rect TimeGraphHost::bounds() const {
    const ui::Size s = owner.size();
    return {0, 37, s.cx - SVTrackline::BarSize, s.cy - SVTrackline::BarSize};
}

// A graph without rows, for as long as the library is built without the real one,
// which defines this function again (a strong definition wins over this one).
__attribute__((weak)) std::unique_ptr<TimeGraphHost> createTimeGraph(SVTrackline& owner) {
    return std::make_unique<TimeGraphHost>(owner);
}

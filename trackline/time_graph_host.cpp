#include "trackline/time_graph_host.h"

#include "trackline/svtrackline.h"

ui::Rect TimeGraphHost::bounds() const {
    const ui::Size s = owner.size();
    return {0, 37, s.cx - SVTrackline::BarSize, s.cy - SVTrackline::BarSize};
}

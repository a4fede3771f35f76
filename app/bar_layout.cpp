#include "app/bar_layout.h"

#include <algorithm>
#include <cstdlib>

namespace SV {

bool ApplyBarLayout(BarState& s, int rightSize, int bottomSize, bool rightVisible, bool bottomVisible,
                    const BarLimits& limits) {
    if (limits.windowExists) {
        const int availableWidth = limits.available.width();
        const int availableHeight = limits.available.height();
        if (rightVisible && rightSize > availableWidth - layout::MinimumBeside)
            rightSize = availableWidth - layout::MinimumBeside;
        if (bottomVisible && bottomSize > availableHeight - layout::MinimumBeside)
            bottomSize = availableHeight - layout::MinimumBeside;
        if (std::abs(rightSize - availableWidth + limits.fit.cx) < layout::SnapDistance)
            rightSize = availableWidth - limits.fit.cx;
        if (std::abs(bottomSize - availableHeight + limits.fit.cy) < layout::SnapDistance)
            bottomSize = availableHeight - limits.fit.cy;
    }
    rightSize = std::max({rightSize, layout::SmallestBar, limits.rightPreferred});
    bottomSize = std::max({bottomSize, layout::SmallestBar, limits.bottomPreferred});
    if (s.rightBarSize == rightSize && s.bottomBarSize == bottomSize && s.rightBarVisible == rightVisible &&
        s.bottomBarVisible == bottomVisible)
        return false;
    s.rightBarSize = rightSize;
    s.bottomBarSize = bottomSize;
    s.rightBarVisible = rightVisible;
    s.bottomBarVisible = bottomVisible;
    return true;
}

void AutoHideOnResize(BarState& s, const ui::Rect& available) {
    if (available.width() - layout::MinimumBeside < s.rightBarSize) {
        if (s.rightBarVisible) {
            s.rightBarVisible = false;
            s.rightBarAutoHidden = true;
        }
    } else if (!s.rightBarVisible && s.rightBarAutoHidden) {
        s.rightBarVisible = true;
        s.rightBarAutoHidden = false;
    }
    if (available.height() - layout::MinimumBeside < s.bottomBarSize) {
        if (s.bottomBarVisible) {
            s.bottomBarVisible = false;
            s.bottomBarAutoHidden = true;
        }
    } else if (!s.bottomBarVisible && s.bottomBarAutoHidden) {
        s.bottomBarVisible = true;
        s.bottomBarAutoHidden = false;
    }
}

}  // namespace SV

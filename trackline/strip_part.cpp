#include "trackline/strip_part.h"

#include "trackline/svtrackline.h"

namespace trackline {

bool isEmpty(const SVTrackline& owner) { return owner.isEmpty(); }

void pressThumb(My::Control& thumb, std::uint32_t flags, ui::Point strip) {
    ui::Point inThumb = My::fromParent(thumb, strip);
    thumb.onLeftDown(flags, inThumb);
    inThumb = My::fromParent(thumb, strip);
    thumb.onMouseMove(flags, inThumb);
}

}  // namespace trackline

#pragma once
// A raised, face-coloured widget that holds children, as the time line's corner filler.

#include "myfc/container.h"
#include "myfc/widget.h"

namespace My {

class Panel : public Widget, public virtual Container {
public:
    void draw(ui::DC& dc, const ui::Rect& clip) override;
};

}  // namespace My

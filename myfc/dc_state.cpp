#include "myfc/dc_state.h"

// Stand-in until the layer's device context lands.

namespace My {

DCStateSaver::DCStateSaver(ui::DC& c) : dc(c), pen(nullptr), brush(nullptr), font(nullptr) {}
DCStateSaver::~DCStateSaver() = default;
ClipGuard::ClipGuard(ui::DC& c, const ui::Rect&) : dc(c) {}
ClipGuard::~ClipGuard() = default;
void selectFontInto(ui::DC&, ui::Font&) {}
ui::Point setWindowOrigin(ui::DC&, ui::Point) { return {}; }

}  // namespace My

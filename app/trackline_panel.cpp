#include "app/trackline_panel.h"

#include "sv/model/composition.h"
#include "trackline/trackline.h"

namespace SV {

TracklinePanel::TracklinePanel(FrameLayout* o, SVComp* composition) : Panel(o), trackline(CreateTrackline()) {
    setTitle("Trackline Control");
    setDock(dock::None);
    if (!trackline) return;
    add(*trackline);
    trackline->ShowSizeGrip(false);
    if (composition) trackline->SetComposition(&composition->GetInterface());
}

TracklinePanel::~TracklinePanel() {
    if (!trackline) return;
    trackline->SetComposition(nullptr);
    remove(*trackline);
    FreeTrackline(trackline);
    trackline = nullptr;
}

void TracklinePanel::resized(std::int32_t width, std::int32_t height) {
    Panel::resized(width, height);
    if (trackline) trackline->setBounds(ui::Rect{0, TitleHeight, width, height});
}

}  // namespace SV

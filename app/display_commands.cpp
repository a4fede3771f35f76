// The Display menu (and the display mode panel, which sends the same
// commands): preview or mask editing, the layers shown, the inverse mask,
// background and mask colours, the overlay and mask opacities and the
// interpolation of deformed images. Each changes the preview's settings and
// asks it to draw again (a new background also repaints around the image);
// without a sequence (or without a preview) every command here does nothing.

#include "app/display_commands.h"

#include "app/playback_steps.h"
#include "app/preview_settings.h"
#include "app/sorvane.h"
#include "app/sv_view.h"
#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

namespace SV {

img::Bgra PresetColor(int index) {
    switch (index) {
    case 0: return {0, 0, 0, 0};
    case 1: return {255, 0, 0, 0};
    case 2: return {0, 255, 0, 0};
    case 3: return {0, 0, 255, 0};
    case 4: return {255, 255, 255, 0};
    default: return WorkspaceColour();
    }
}

int PresetIndex(img::Bgra colour) {
    for (int i = 0; i <= 5; ++i)
        if (PresetColor(i) == colour) return i;
    return 6;
}

namespace {


ui::ColorRef ColorRefOf(img::Bgra c) { return ColorFromBgr({c.b, c.g, c.r}); }

img::Bgra BgraOf(ui::ColorRef c) {
    const PreviewDisplay::Bgr b = BgrFromColor(c);
    return {b[0], b[1], b[2], 0};
}

struct ColourItem {
    std::uint32_t id;
    int preset;  // 6: the colour dialog
};

constexpr ColourItem BackgroundItems[] = {
    {cmd::BackgroundSystem, 5}, {cmd::BackgroundBlack, 0}, {cmd::BackgroundRed, 3},    {cmd::BackgroundGreen, 2},
    {cmd::BackgroundBlue, 1},   {cmd::BackgroundWhite, 4}, {cmd::BackgroundCustom, 6},
};
constexpr ColourItem MaskItems[] = {
    {cmd::MaskBlack, 0}, {cmd::MaskRed, 3}, {cmd::MaskGreen, 2},
    {cmd::MaskBlue, 1},  {cmd::MaskWhite, 4}, {cmd::MaskCustom, 6},
};

struct OpacityItem {
    std::uint32_t id;
    float value;
};
constexpr OpacityItem OverlayOpacities[] = {
    {32858, 0.1f}, {32859, 0.25f}, {32860, 0.5f}, {32861, 0.75f}, {32862, 1.0f},
};
constexpr OpacityItem MaskOpacities[] = {
    {32784, 0.1f}, {32786, 0.25f}, {32787, 0.5f}, {32788, 0.75f}, {32789, 1.0f},
};

// The mask-opacity item that marks an opacity: the band around its value.
int MaskOpacityBand(float opacity) {
    if (opacity < 0.125f) return 0;
    if (opacity < 0.375f) return 1;
    if (opacity < 0.625f) return 2;
    if (opacity < 0.875f) return 3;
    return 4;
}

}  // namespace

void Sorvane::registerDisplayCommands() {
    ui::CommandMap& map = commands();
    auto loadedView = [this] { return LoadedPreviewOf(*this); };
    auto overlayLoaded = [this] { return !GetComposition()->GetOverlay().IsEmpty(); };

    // ---- Modes ---------------------------------------------------------------------------
    map.on(cmd::DisplayPreview, [this, loadedView] {
        if (loadedView()) GetComposition()->EndMaskEditing();
    });
    map.onUpdate(cmd::DisplayPreview, [loadedView](ui::CmdUI& c) {
        SVView* view = loadedView();
        c.enable(view != nullptr);
        c.setRadio(view && view->GetDisplayMode() == 0);
        SetControlTip(c, "Preview");
    });
    auto editable = [this, loadedView]() -> SVSegment* {
        SVSegment* active = loadedView() ? GetComposition()->GetActive() : nullptr;
        return active && !active->IsQueued() ? active : nullptr;
    };
    map.on(cmd::EditMask, [loadedView, editable] {
        SVView* view = loadedView();
        if (!view) return;
        view->SetPlayMode(PlayStopped);
        if (SVSegment* segment = editable()) segment->EditMask();
    });
    map.onUpdate(cmd::EditMask, [loadedView, editable](ui::CmdUI& c) {
        SVView* view = loadedView();
        c.enable(editable() != nullptr);
        c.setRadio(view && view->GetDisplayMode() == 1);
        SetControlTip(c, "Edit Mask (M)");
    });
    map.on(cmd::EditOverlay, [loadedView] {
        if (SVView* view = loadedView()) view->SetPlayMode(PlayStopped);
    });
    map.onUpdate(cmd::EditOverlay, [loadedView](ui::CmdUI& c) {
        SVView* view = loadedView();
        c.enable(false);
        c.setRadio(view && view->GetDisplayMode() == 2);
        SetControlTip(c, "Edit Overlay");
    });

    // ---- Layers ------------------------------------------------------------------------------
    struct Switch {
        std::uint32_t id;
        bool DisplayStyle::*field;
        const char* tip;
        bool needsOverlay;
    };
    const Switch switches[] = {
        {cmd::ShowUnderlay, &DisplayStyle::showUnderlay, "Toggle Underlay", false},
        {cmd::ShowOverlay, &DisplayStyle::showOverlay, "Toggle Overlay", true},
        {cmd::InverseMask, &DisplayStyle::inverseMask, nullptr, false},
    };
    for (const Switch& s : switches) {
        map.on(s.id, [loadedView, overlayLoaded, s] {
            SVView* view = loadedView();
            if (!view || (s.needsOverlay && !overlayLoaded())) return;
            view->style.*s.field = !(view->style.*s.field);
            view->Redraw(false);
        });
        map.onUpdate(s.id, [loadedView, overlayLoaded, s](ui::CmdUI& c) {
            SVView* view = loadedView();
            c.enable(view && (!s.needsOverlay || overlayLoaded()));
            c.setCheck(view && view->style.*s.field ? 1 : 0);
            if (s.tip) SetControlTip(c, s.tip);
        });
    }
    // In mask editing the view draws the mask itself, whatever the switch says.
    map.on(cmd::ShowMask, [loadedView] {
        SVView* view = loadedView();
        if (!view || view->GetDisplayMode() == 1) return;
        view->style.showMask = !view->style.showMask;
        view->Redraw(false);
    });
    map.onUpdate(cmd::ShowMask, [loadedView](ui::CmdUI& c) {
        SVView* view = loadedView();
        if (view && view->GetDisplayMode() == 1) {
            c.enable(false);
            c.setCheck(1);
            return;
        }
        c.enable(view != nullptr);
        c.setCheck(view && view->style.showMask ? 1 : 0);
        SetControlTip(c, "Toggle Mask");
    });

    // ---- Colours -------------------------------------------------------------------------------
    auto colourCommands = [&](const auto& items, img::Bgra DisplayStyle::*field, bool background) {
        for (const ColourItem& item : items) {
            map.on(item.id, [this, loadedView, item, field, background] {
                SVView* view = loadedView();
                if (!view) return;
                img::Bgra colour = PresetColor(item.preset);
                if (item.preset == 6) {
                    const auto chosen = ui::uiServices().chooseColor(ColorRefOf(view->style.*field), MainWindow(),
                                                                     ui::cc::SolidColor | ui::cc::AnyColor);
                    if (!chosen) return;
                    colour = BgraOf(*chosen);
                }
                view->style.*field = colour;
                if (background) view->Refresh();
                else view->Redraw(false);
            });
            map.onUpdate(item.id, [loadedView, item, field](ui::CmdUI& c) {
                SVView* view = loadedView();
                c.enable(view != nullptr);
                c.setRadio(view && PresetIndex(view->style.*field) == item.preset);
            });
        }
    };
    colourCommands(BackgroundItems, &DisplayStyle::background, true);
    colourCommands(MaskItems, &DisplayStyle::maskColour, false);

    // ---- Opacities and interpolation ----------------------------------------------------------
    for (const OpacityItem& item : OverlayOpacities) {
        map.on(item.id, [loadedView, overlayLoaded, item] {
            SVView* view = loadedView();
            if (!view || !overlayLoaded()) return;
            view->style.overlayOpacity = item.value;
            view->Redraw(false);
        });
        map.onUpdate(item.id, [loadedView, overlayLoaded, item](ui::CmdUI& c) {
            SVView* view = loadedView();
            c.enable(view && overlayLoaded());
            c.setRadio(view && view->style.overlayOpacity == item.value);
        });
    }
    for (int i = 0; i < 5; ++i) {
        const OpacityItem item = MaskOpacities[i];
        map.on(item.id, [loadedView, item] {
            if (SVView* view = loadedView()) {
                view->style.maskOpacity = item.value;
                view->Redraw(false);
            }
        });
        map.onUpdate(item.id, [loadedView, i](ui::CmdUI& c) {
            SVView* view = loadedView();
            c.enable(view != nullptr);
            c.setRadio(view && MaskOpacityBand(view->style.maskOpacity) == i);
        });
    }
    for (const auto& [id, value] : {std::pair{cmd::NearestNeighbour, 0}, std::pair{cmd::Bilinear, 1}}) {
        map.on(id, [loadedView, value] {
            if (SVView* view = loadedView()) {
                view->style.interpolation = value;
                view->Redraw(false);
            }
        });
        map.onUpdate(id, [loadedView, value](ui::CmdUI& c) {
            SVView* view = loadedView();
            c.enable(view != nullptr);
            c.setRadio(view && view->style.interpolation == value);
        });
    }
}

}  // namespace SV

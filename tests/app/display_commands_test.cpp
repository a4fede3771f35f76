// The Display menu through the frame's routing and its update handlers: the
// presets and their marks, custom colours through the scripted colour
// dialog, opacities, layers, interpolation and the display modes.

#include "app/display_commands.h"
#include "app/preview_settings.h"
#include "app/sv_view.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "tests/app/app_fixture.h"
#include "tests/app/preview_fixture.h"

namespace apptest {
namespace {

namespace cmd = SV::cmd;

const std::uint32_t AllDisplayCommands[] = {
    32800, 32801, 32802, 32780, 32781, 32782, 32816, 32831, 32795, 32796, 32797, 32798, 32799, 32833, 32790,
    32791, 32792, 32793, 32794, 32834, 32858, 32859, 32860, 32861, 32862, 32784, 32786, 32787, 32788, 32789,
    32839, 32840,
};

class DisplayCommands : public AppTest {
protected:
    SV::SVView& view() { return frame().previewView(); }
    void settle() { SettlePreview(*app, view()); }
};

TEST_F(DisplayCommands, PresetsAndTheirIndexes) {
    const img::Bgra presets[] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SV::PresetColor(i), presets[i]);
        EXPECT_EQ(SV::PresetIndex(presets[i]), i);
    }
    EXPECT_EQ(SV::PresetColor(5), SV::WorkspaceColour());
    EXPECT_EQ(SV::PresetColor(9), SV::WorkspaceColour());
    EXPECT_EQ(SV::PresetIndex({1, 2, 3, 0}), 6);
    EXPECT_EQ(SV::PresetIndex({0, 0, 0, 7}), 6) << "all four bytes count";
}

TEST_F(DisplayCommands, WithoutASequenceEveryItemIsDisabledAndDoesNothing) {
    start();
    const SV::DisplayStyle before = view().Style();
    for (std::uint32_t id : AllDisplayCommands) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(update(id).enabled);
        app->onCmdMsg(id, ui::cn::Command, nullptr);  // straight to the handler, past the update
    }
    const SV::DisplayStyle& after = view().Style();
    EXPECT_EQ(after.showUnderlay, before.showUnderlay);
    EXPECT_EQ(after.inverseMask, before.inverseMask);
    EXPECT_EQ(after.background, before.background);
    EXPECT_EQ(after.maskColour, before.maskColour);
    EXPECT_EQ(after.maskOpacity, before.maskOpacity);
    EXPECT_EQ(after.interpolation, before.interpolation);
    EXPECT_TRUE(dialogs.calls().empty()) << "no colour dialog without a sequence";
}

TEST_F(DisplayCommands, ColoursFromPresetsAndTheDialogMarkTheirItems) {
    start();
    loadSequence();
    struct Case {
        const char* what;
        std::uint32_t id;
        std::optional<ui::ColorRef> dialog;  // answered when the item opens it
        img::Bgra expected;
        std::uint32_t marked;
    };
    const Case background[] = {
        {"red", cmd::BackgroundRed, {}, {0, 0, 255, 0}, cmd::BackgroundRed},
        {"system", cmd::BackgroundSystem, {}, SV::WorkspaceColour(), cmd::BackgroundSystem},
        {"custom", cmd::BackgroundCustom, ui::ColorRef(0x00332211), {0x33, 0x22, 0x11, 0}, cmd::BackgroundCustom},
        {"custom cancelled keeps it", cmd::BackgroundCustom, std::nullopt, {0x33, 0x22, 0x11, 0}, cmd::BackgroundCustom},
        {"custom equal to a preset marks the preset", cmd::BackgroundCustom, ui::ColorRef(0x00FFFFFF),
         {255, 255, 255, 0}, cmd::BackgroundWhite},
    };
    const std::uint32_t backgroundItems[] = {cmd::BackgroundSystem, cmd::BackgroundBlack, cmd::BackgroundRed,
                                             cmd::BackgroundGreen,  cmd::BackgroundBlue,  cmd::BackgroundWhite,
                                             cmd::BackgroundCustom};
    for (const Case& c : background) {
        SCOPED_TRACE(c.what);
        if (c.id == cmd::BackgroundCustom) dialogs.answerColor(c.dialog);
        command(c.id);
        EXPECT_EQ(view().style.background, c.expected);
        for (std::uint32_t item : backgroundItems) EXPECT_EQ(update(item).radio, item == c.marked) << item;
    }
    // The dialog starts from the colour shown, solid colours only.
    std::vector<ui::ScriptedUiServices::Call> asked;
    for (const auto& call : dialogs.calls())
        if (call.kind == "chooseColor") asked.push_back(call);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].color, ui::ColorRef(0x00332211));
    EXPECT_EQ(asked[1].type, ui::cc::SolidColor | ui::cc::AnyColor);
    settle();
    EXPECT_EQ(view().surface().pixel(1, 1) & 0xFFFFFFu, 0xFFFFFFu) << "a new background repaints around the image";

    dialogs.answerColor(ui::ColorRef(0x000080FF));
    command(cmd::MaskCustom);
    EXPECT_EQ(view().style.maskColour, (img::Bgra{0, 0x80, 0xFF, 0}));
    EXPECT_TRUE(update(cmd::MaskCustom).radio);
    command(cmd::MaskGreen);
    EXPECT_EQ(view().style.maskColour, (img::Bgra{0, 255, 0, 0}));
    EXPECT_TRUE(update(cmd::MaskGreen).radio);
    EXPECT_FALSE(update(cmd::MaskCustom).radio);
}

TEST_F(DisplayCommands, OpacitiesLayersAndInterpolation) {
    start();
    loadSequence();
    // The overlay items wait for an overlay.
    EXPECT_FALSE(update(cmd::ShowOverlay).enabled);
    EXPECT_FALSE(update(32860).enabled);
    command(32860);
    EXPECT_FLOAT_EQ(view().style.overlayOpacity, 1.0f);

    const std::pair<std::uint32_t, float> mask[] = {
        {32784, 0.1f}, {32786, 0.25f}, {32787, 0.5f}, {32788, 0.75f}, {32789, 1.0f}};
    for (const auto& [id, value] : mask) {
        command(id);
        EXPECT_EQ(view().style.maskOpacity, value);
        EXPECT_TRUE(update(id).radio);
    }
    // Bands: exactly one item is always marked.
    const std::pair<float, std::uint32_t> bands[] = {{0.0f, 32784}, {0.124f, 32784}, {0.125f, 32786}, {0.3f, 32786},
                                                     {0.6f, 32787}, {0.8f, 32788},   {0.875f, 32789}};
    for (const auto& [opacity, marked] : bands) {
        view().style.maskOpacity = opacity;
        for (const auto& [id, _] : mask) EXPECT_EQ(update(id).radio, id == marked) << opacity << " " << id;
    }

    const std::pair<std::uint32_t, bool SV::DisplayStyle::*> switches[] = {
        {cmd::ShowUnderlay, &SV::DisplayStyle::showUnderlay},
        {cmd::ShowMask, &SV::DisplayStyle::showMask},
        {cmd::InverseMask, &SV::DisplayStyle::inverseMask}};
    for (const auto& [id, field] : switches) {
        const bool was = view().style.*field;
        command(id);
        EXPECT_EQ(view().style.*field, !was) << id;
        EXPECT_EQ(update(id).checked, was ? 0 : 1) << id;
        command(id);
    }
    command(cmd::NearestNeighbour);
    EXPECT_EQ(view().style.interpolation, 0);
    EXPECT_TRUE(update(cmd::NearestNeighbour).radio);
    EXPECT_EQ(view().RequestOf(0).Details().interpolation, 0);
    command(cmd::Bilinear);
    EXPECT_TRUE(update(cmd::Bilinear).radio);
    EXPECT_FALSE(update(cmd::NearestNeighbour).radio);
}

TEST_F(DisplayCommands, EditMaskAndPreviewSwitchTheModeAndTheMaskItemFollows) {
    start();
    loadSequence();
    view().SetMaskEditor(std::make_unique<StubEditor>(view()));
    EXPECT_FALSE(update(cmd::EditMask).enabled) << "no active segment";
    EXPECT_FALSE(update(cmd::EditOverlay).enabled);
    comp().GetInterface().CreateSegment(0, false);
    view().style.showMask = false;
    command(cmd::PlayForward);
    ASSERT_EQ(view().GetPlayMode(), 1);

    command(cmd::EditMask);
    EXPECT_EQ(view().GetPlayMode(), 0) << "editing stops playback";
    EXPECT_EQ(view().GetDisplayMode(), 1);
    EXPECT_TRUE(update(cmd::EditMask).radio);
    EXPECT_FALSE(update(cmd::DisplayPreview).radio);
    const auto maskItem = update(cmd::ShowMask);
    EXPECT_FALSE(maskItem.enabled);
    EXPECT_EQ(maskItem.checked, 1) << "checked whatever the switch says";

    command(cmd::PlayForward);
    EXPECT_EQ(view().GetDisplayMode(), 0) << "playback leaves mask editing";
    command(cmd::Pause);
    command(cmd::EditMask);
    command(cmd::DisplayPreview);
    EXPECT_EQ(view().GetDisplayMode(), 0);
    EXPECT_TRUE(update(cmd::DisplayPreview).radio);
    EXPECT_EQ(update(cmd::ShowMask).checked, 0);
    EXPECT_TRUE(update(cmd::ShowMask).enabled);
}

}  // namespace
}  // namespace apptest

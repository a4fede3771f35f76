// The display mode panel: its rows and their places, the zoom field and slider
// widths, the colour boxes and opacity fields on a stand-in of the preview's
// settings, and the check boxes in step with the Display menu.

#include "tests/app/app_fixture.h"

#include "app/display_mode_panel.h"
#include "myfc/event.h"
#include "sv/model/composition.h"

namespace apptest {
namespace {

class FakeDisplay : public SV::PreviewDisplay {
public:
    Bgr backgroundColor() const override { return background; }
    void setBackgroundColor(Bgr c) override { background = c; }
    Bgr maskColor() const override { return mask; }
    void setMaskColor(Bgr c) override { mask = c; }
    float overlayOpacity() const override { return overlay; }
    void setOverlayOpacity(float o) override { overlay = o; }
    float maskOpacity() const override { return maskAlpha; }
    void setMaskOpacity(float o) override { maskAlpha = o; }
    void Refresh() override { ++refreshes; }
    void Redraw() override { ++redraws; }

    Bgr background{0x10, 0x20, 0x30};
    Bgr mask{0, 0, 255};
    float overlay = 1.0f;
    float maskAlpha = 0.5f;
    int refreshes = 0;
    int redraws = 0;
};

class DisplayMode : public AppTest {};

TEST_F(DisplayMode, OpacityFieldsAndColourBoxes) {
    start();
    FakeDisplay display;
    SV::DisplayModePanel panel(&frame(), &comp(), &display);
    EXPECT_FALSE(panel.backgroundColorBox.isEnabled());
    EXPECT_FALSE(panel.maskColorBox.isEnabled());
    loadSequence(2);
    EXPECT_TRUE(panel.backgroundColorBox.isEnabled());

    struct Case {
        const char* typed;
        float overlay;
        const char* shown;
    } const cases[] = {
        {"50", 0.5f, "50%"},     {"33.4", 0.334f, "33%"}, {"150%", 1.0f, "100%"}, {"-3", 0.0f, "0%"},
        {"50 %", 0.5f, "50%"},   {"12.5", 0.125f, "13%"}, {"50 percent", 0.125f, "13%"},
        {"50%%", 0.125f, "13%"}, {"abc", 0.125f, "13%"},
    };
    std::string shown;
    for (const Case& c : cases) {
        panel.overlayOpacityEdit.setText(c.typed);
        EXPECT_FLOAT_EQ(display.overlay, c.overlay) << c.typed;
        ASSERT_TRUE(panel.overlayOpacityEdit.getText(shown));
        EXPECT_EQ(shown, c.shown) << c.typed;
    }
    panel.maskOpacityEdit.setText("20");
    EXPECT_FLOAT_EQ(display.maskAlpha, 0.2f);
    EXPECT_FLOAT_EQ(display.overlay, 0.125f);

    ui::ColorRef colour = 0;
    ASSERT_TRUE(panel.backgroundColorBox.getColor(colour));
    EXPECT_EQ(colour, ui::rgb(0x30, 0x20, 0x10));
    panel.backgroundColorBox.setColor(ui::rgb(1, 2, 3));
    EXPECT_EQ(display.background, (FakeDisplay::Bgr{3, 2, 1}));
    EXPECT_EQ(display.refreshes, 1);
    const int redraws = display.redraws;
    panel.maskColorBox.setColor(ui::rgb(200, 100, 50));
    EXPECT_EQ(display.mask, (FakeDisplay::Bgr{50, 100, 200}));
    EXPECT_EQ(display.redraws, redraws + 1);
    EXPECT_EQ(display.refreshes, 1);
    stop();
}

TEST_F(DisplayMode, RowsAndZoomGeometry) {
    start();
    SV::DisplayModePanel& p = *frame().displayModePanel;
    EXPECT_EQ(p.getTitle(), "Display Mode");
    const ui::Size bar = p.modeToolBar.preferredSize();
    EXPECT_EQ(p.contentSize(), (ui::Size{bar.cx + 160, bar.cy + 3 * 19 + 1}));
    EXPECT_EQ(p.modeToolBar.getButtonWidth(), 18);
    EXPECT_EQ(p.modeToolBar.getButtonHeight(), 16);

    p.setBounds({0, 0, 300, 120});
    struct Row {
        const char* label;
        int side;
        ui::Rect where;
    } const rows[] = {
        {"Underlay", 1, {4, 14, 71, 29}},     {"Overlay", 1, {4, 33, 71, 48}},     {"Mask", 1, {4, 52, 71, 67}},
        {"Background:", 0, {79, 14, 296, 29}}, {"Opacity:", 0, {79, 33, 296, 48}},
        {"Color:", 0, {79, 52, 124, 67}},     {"Opacity:", 0, {128, 52, 198, 67}},
        {"Inverse:", 0, {202, 52, 252, 67}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(p.rows[i].getLabel(), rows[i].label) << i;
        EXPECT_EQ(p.rows[i].bounds(), rows[i].where) << rows[i].label;
    }
    EXPECT_EQ(p.rows[0].getWidget(), &p.underlayBox);
    EXPECT_EQ(p.rows[7].getWidget(), &p.inverseMaskBox);

    // Tool bar at the bottom left; then the field, zoom out, slider, zoom in.
    struct Zoom {
        int width;
        int edit, slider;
    } const zooms[] = {{300, 100, 300 - bar.cx - 100}, {bar.cx + 160, 60, 100}, {bar.cx + 50, -50, 100}};
    for (const Zoom& z : zooms) {
        p.setBounds({0, 0, z.width, 120});
        const ui::Rect b = p.modeToolBar.bounds();
        EXPECT_EQ(b, (ui::Rect{0, 120 - bar.cy, bar.cx, 120})) << z.width;
        EXPECT_EQ(p.zoomEdit.bounds(), (ui::Rect{bar.cx + 1, b.top, bar.cx + 1 + z.edit, b.bottom})) << z.width;
        EXPECT_EQ(p.zoomOut.bounds().left, bar.cx + 1 + z.edit) << z.width;
        EXPECT_EQ(p.zoomOut.bounds().width(), 25);
        EXPECT_EQ(p.zoomSlider.bounds().left, p.zoomOut.bounds().right);
        EXPECT_EQ(p.zoomSlider.bounds().width(), z.slider - 50) << z.width;
        EXPECT_EQ(p.zoomIn.bounds().left, p.zoomSlider.bounds().right);
        EXPECT_EQ(p.zoomIn.bounds().right, z.width + 1) << z.width;
    }
    stop();
}

TEST_F(DisplayMode, CheckBoxesAndTheMenuAgree) {
    start();
    loadSequence(2);
    SV::DisplayModePanel& p = *frame().displayModePanel;
    My::UpdateUIEvent e;
    p.broadcast(e);
    struct Box {
        My::CmdCheckBox* box;
        std::uint32_t command;
    } const boxes[] = {{&p.underlayBox, 32780}, {&p.overlayBox, 32781}, {&p.maskBox, 32782},
                       {&p.inverseMaskBox, 32816}};
    for (const Box& b : boxes) {
        EXPECT_EQ(b.box->getCommandId(), b.command);
        const Update u = update(b.command);
        EXPECT_EQ(b.box->isEnabled(), u.enabled) << b.command;
        EXPECT_EQ(b.box->checkState(), u.checked) << b.command;
    }
    stop();
}

}  // namespace
}  // namespace apptest

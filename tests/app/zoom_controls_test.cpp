// The zoom controls on a real zoom view: the typed zoom's parse table, the
// shown percentage, the list, the buttons and the slider agree with the view's
// zoom, and nothing acts while no frames are loaded.

#include "tests/app/app_fixture.h"

#include "app/zoom_controls.h"
#include "myviews/zoom_view.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "sv/model/composition.h"

#include <cmath>

namespace apptest {
namespace {

TEST(ZoomText, ParseTable) {
    struct Case {
        const char* text;
        std::optional<double> zoom;
    } const cases[] = {
        {"200", 2.0},     {"200%", 2.0},      {"200 %", 2.0},       {"   12.5%", 0.125},
        {"1000", 10.0},   {"-50", -0.5},      {"200x", std::nullopt}, {"200 % x", std::nullopt},
        {"200%%", std::nullopt}, {"200 ", std::nullopt}, {"200% ", std::nullopt}, {"", std::nullopt},
        {"%", std::nullopt}, {"abc", std::nullopt}, {"x200", std::nullopt}, {"nan", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = SV::ParsePercentText(c.text);
        EXPECT_EQ(got.has_value(), c.zoom.has_value()) << '"' << c.text << '"';
        if (got && c.zoom) {
            EXPECT_DOUBLE_EQ(*got, *c.zoom) << c.text;
        }
    }
}

TEST(ZoomText, ShownPercentRoundsHalfAwayFromZero) {
    struct Case {
        double zoom;
        const char* text;
    } const cases[] = {{0.5, "50%"}, {12.5, "1250%"}, {0.333, "33%"}, {2.5, "250%"}, {0.125, "13%"}, {1.0, "100%"}};
    for (const Case& c : cases) EXPECT_EQ(SV::PercentText(c.zoom), c.text) << c.zoom;
}

TEST(ZoomText, TheListChecksThePresetOfTheCurrentZoom) {
    ui::Menu menu;
    SV::BuildZoomMenu(menu, 2.0f);
    ASSERT_EQ(menu.itemCount(), 7);
    const char* texts[] = {"25%", "50%", "100%", "200%", "400%"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menu.itemId(i), std::uint32_t(i + 1));
        EXPECT_EQ(menu.itemText(i, ui::mf::ByPosition), texts[i]);
        EXPECT_EQ((menu.state(i, ui::mf::ByPosition) & ui::mf::Checked) != 0, i == 3) << i;
    }
    EXPECT_EQ(menu.itemId(5), 0u);
    EXPECT_EQ(menu.itemId(6), SV::ZoomEdit::FitOnScreen);
    EXPECT_EQ(menu.itemText(6, ui::mf::ByPosition), "Fit on Screen");
    ui::Menu other;
    SV::BuildZoomMenu(other, 0.3f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(other.state(i, ui::mf::ByPosition) & ui::mf::Checked, 0u);
}

class PlainView : public ZoomView {
public:
    PlainView() {
        minZoom = 0.01f;
        maxZoom = 100.0f;
    }
    void DrawContent(ui::DC&, const ui::Rect&) override {}
};

class ZoomControls : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        ASSERT_TRUE(view.create("", "view", ui::ws::Popup | ui::ws::Visible, ui::Rect(ui::Point{100, 100}, ui::Size{400, 300}),
                                nullptr));
        view.SetImageSize(320, 240);
        ui::loop::runPending();
    }
    void TearDown() override {
        view.destroyWindow();
        stop();
        AppTest::TearDown();
    }
    SV::ZoomTarget target() { return {&view, app->GetComposition()}; }
    PlainView view;
};

TEST_F(ZoomControls, NothingActsWithoutFrames) {
    SV::ZoomEdit edit(target());
    SV::ZoomIn in(target());
    SV::ZoomOut out(target());
    SV::ZoomSlider slider(target());
    view.SetZoom(1.0f);
    edit.textPart().setText("200");
    in.click();
    out.click();
    slider.setValue(1.0);
    dialogs.answerPopupMenu(4);
    edit.dropDownList();
    EXPECT_EQ(view.GetZoom(), 1.0f);
}

TEST_F(ZoomControls, FieldListButtonsAndSliderAgreeWithTheView) {
    loadSequence(3);
    SV::ZoomEdit edit(target());
    SV::ZoomSlider slider(target());
    std::string shown;

    struct Typed {
        const char* text;
        float zoom;
    } const typed[] = {{"1000", 10.0f}, {"50000", 100.0f}, {"200x", 100.0f}, {"50%", 0.5f}, {"200%%", 0.5f}};
    for (const Typed& t : typed) {
        edit.textPart().setText(t.text);
        EXPECT_FLOAT_EQ(view.GetZoom(), t.zoom) << t.text;
        ASSERT_TRUE(edit.textPart().getText(shown));
        EXPECT_EQ(shown, SV::PercentText(t.zoom)) << t.text;
    }

    dialogs.answerPopupMenu(4);
    edit.dropDownList();
    EXPECT_EQ(view.GetZoom(), 2.0f);
    dialogs.answerPopupMenu(0);
    edit.dropDownList();
    EXPECT_EQ(view.GetZoom(), 2.0f);
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().type & ui::tpm::RightAlign, ui::tpm::RightAlign);
    dialogs.answerPopupMenu(SV::ZoomEdit::FitOnScreen);
    edit.dropDownList();
    const float fitted = view.GetZoom();
    view.SetZoom(3.0f);
    view.FitToWindow();
    EXPECT_EQ(view.GetZoom(), fitted);

    SV::ZoomIn in(target());
    SV::ZoomOut out(target());
    view.SetZoom(1.0f);
    in.click();
    EXPECT_FLOAT_EQ(view.GetZoom(), 2.0f);
    out.click();
    out.click();
    EXPECT_FLOAT_EQ(view.GetZoom(), 0.5f);

    struct Slid {
        double position;
        float zoom;
    } const slid[] = {{0.0, 0.25f}, {1.0, 16.0f}, {0.5, 2.0f}, {0.25, std::sqrt(0.5f)}};
    for (const Slid& s : slid) {
        slider.setValue(s.position);
        EXPECT_NEAR(view.GetZoom(), s.zoom, 1e-4) << s.position;
        EXPECT_NEAR(slider.value(), s.position, 1e-6) << s.position;
    }
    view.SetZoom(0.25f);
    EXPECT_NEAR(slider.value(), 0.0, 1e-6);
    slider.maxZoom = slider.minZoom;
    EXPECT_EQ(slider.value(), 0.0);
    slider.setValue(0.5);
    EXPECT_EQ(view.GetZoom(), 0.25f);
}

}  // namespace
}  // namespace apptest

// The labelled widget: the block of caption and widget, laid out in its bounds.

#include "control_fixture.h"

#include "myfc/labelled_widget.h"
#include "platform/ui/dc.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

struct Sized : Widget {
    ui::Size preferred;
    explicit Sized(ui::Size s) : preferred(s) {}
    ui::Size preferredSize() const override { return preferred; }
};

struct CountingLabel : LabelledWidget {
    int layouts = 0;
    void layout() override {
        ++layouts;
        LabelledWidget::layout();
    }
};

ui::Size extentOf(const std::string& text) {
    ui::DC dc;
    return dc.getTextExtent(text);
}

TEST(LabelledWidget, PreferredSizeCountsTheGapOnlyBetweenTwoParts) {
    const ui::Size t = extentOf("Current frame:");
    LabelledWidget alone;
    alone.setLabel("Current frame:");
    EXPECT_EQ(alone.preferredSize(), t);

    Sized field({40, 30});
    LabelledWidget both;
    both.setLabel("Current frame:");
    both.setWidget(&field);
    EXPECT_EQ(both.preferredSize(), ui::Size(t.cx + 4 + 40, std::max(t.cy, 30)));

    LabelledWidget unlabelled;
    unlabelled.setWidget(&field);
    EXPECT_EQ(unlabelled.preferredSize(), ui::Size(40, 30));
}

TEST(LabelledWidget, LaysOutTheBlockAndTheLabelGivesUpWidthFirst) {
    const ui::Size t = extentOf("Underlay");
    Sized box({13, 13});
    LabelledWidget lw;
    lw.setWidget(&box);
    lw.setLabel("Underlay");
    lw.setLabelSide(1);  // caption right of the box

    lw.setBounds({0, 0, 200, 20});
    EXPECT_EQ(box.bounds(), ui::Rect(0, (20 - 13) / 2, 13, (20 - 13) / 2 + 13));
    EXPECT_EQ(lw.getLabelRect().left, 13 + 4);
    EXPECT_EQ(lw.getLabelRect().width(), t.cx);

    // Narrower than the block: the box keeps its width, the caption is shortened.
    lw.setBounds({0, 0, 30, 20});
    EXPECT_EQ(box.bounds().width(), 13);
    EXPECT_EQ(lw.getLabelRect().width(), 30 - 4 - 13);
    EXPECT_EQ(lw.getLabelRect().right, 30);

    // Label left (the default), right-aligned block.
    lw.setLabelSide(0);
    lw.setAlignment(0x32);
    lw.setBounds({0, 0, 200, 20});
    EXPECT_EQ(box.bounds().right, 200);
    EXPECT_EQ(lw.getLabelRect().right, 200 - 13 - 4);
}

TEST(LabelledWidget, SettingTheSameValueAgainLaysOutOnce) {
    CountingLabel lw;
    lw.setLabel("Overlay");
    lw.setLabel("Overlay");
    lw.setLabelSide(1);
    lw.setLabelSide(1);
    lw.setAlignment(0x33);
    lw.setAlignment(0x33);
    EXPECT_EQ(lw.layouts, 3);
}

TEST(LabelledWidget, TheCaptionTakesTheShadowColourWhenItsWidgetIsDisabled) {
    Log log;
    Root root("root", log);
    WidgetContainer panel;
    Sized box({13, 13});
    LabelledWidget lw;
    root.setBounds({0, 0, 120, 20});
    panel.setBounds({0, 0, 120, 20});
    root.add(panel);
    panel.add(lw);
    lw.setWidget(&box);
    lw.setLabel("Mask");
    lw.setBounds({0, 0, 120, 20});

    auto inkOf = [&] {
        ui::Bitmap surface(120, 20, ui::pixelOf(ui::rgb(255, 255, 255)));
        ui::DC dc(surface);
        root.paint(dc, {0, 0, 120, 20});
        // the first pixel of the caption that is not the background
        const ui::Rect r = lw.getLabelRect();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (surface.pixel(x, y) != ui::pixelOf(ui::rgb(255, 255, 255))) return ui::colorOf(surface.pixel(x, y));
        return ui::rgb(255, 255, 255);
    };
    EXPECT_EQ(inkOf(), ui::sysColor(ui::ColorWindowText));
    panel.setEnabled(false);
    EXPECT_EQ(inkOf(), ui::sysColor(ui::ColorBtnShadow));
}

}  // namespace

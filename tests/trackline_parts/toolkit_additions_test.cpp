// What the library's build adds to the toolkit: point conversion, the exclusive-or
// dotted column, a glyph's mask turned into alpha, the host tool's tip requests, the
// version queries, and the library's own pictures taken before the program's.

#include "myfc/glyph.h"
#include "myfc/widget.h"
#include "myfc/window_tip_ctrl.h"
#include "platform/ui/dc.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window.h"
#include "trackline/library_resources.h"
#include "trackline/toolkit_additions.h"
#include "trackline/version.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolkitAdditions, PointsConvertToAndFromTheParent) {
    My::Widget child;
    child.setBounds(ui::Rect{30, 40, 50, 60});
    EXPECT_EQ(My::toParent(child, {1, 2}), (ui::Point{31, 42}));
    EXPECT_EQ(My::fromParent(child, {31, 42}), (ui::Point{1, 2}));
}

TEST(ToolkitAdditions, TheDottedColumnInvertsEverySecondPixelAndTwiceRestores) {
    ui::Bitmap picture(4, 10, ui::pixelOf(ui::rgb(10, 20, 30)));
    const ui::Bitmap before = picture;
    ui::DC dc(picture);
    // Rows in either order: from the smaller up to, not including, the larger.
    My::xorDottedVLine(dc, 2, 7, 1, ui::rgb(255, 255, 255));
    for (int y = 0; y < 10; ++y) {
        SCOPED_TRACE(y);
        const bool inverted = y >= 1 && y < 7 && (y - 1) % 2 == 0;
        EXPECT_EQ(ui::colorOf(picture.pixel(2, y)), inverted ? ui::rgb(245, 235, 225) : ui::rgb(10, 20, 30));
        EXPECT_EQ(ui::colorOf(picture.pixel(1, y)), ui::rgb(10, 20, 30));
    }
    My::xorDottedVLine(dc, 2, 1, 7, ui::rgb(255, 255, 255));
    EXPECT_EQ(picture, before);
}

TEST(ToolkitAdditions, MaskToAlphaKeepsColoursAndTakesAlphaFromTheMask) {
    trackline::LibraryResourceScope resources;
    My::Glyph masked;
    masked.load("WALeft", "WALeftMask");
    ASSERT_GT(masked.getWidth(), 0);
    const ui::Bitmap colours = masked.picture();
    My::maskToAlpha(masked);
    const ui::Bitmap mask = trackline::loadLibraryBitmap("WALeftMask");
    for (int y = 0; y < masked.getHeight(); ++y)
        for (int x = 0; x < masked.getWidth(); ++x) {
            const ui::Pixel p = masked.picture().pixel(x, y);
            EXPECT_EQ(ui::alphaOf(p), (mask.pixel(x, y) & 0xFFFFFF) != 0 ? 255 : 0);
            EXPECT_EQ(p & 0xFFFFFF, colours.pixel(x, y) & 0xFFFFFF);
        }
    // Without a mask every pixel is opaque.
    My::Glyph plain;
    plain.load("WAThumb");
    My::maskToAlpha(plain);
    EXPECT_EQ(ui::alphaOf(plain.picture().pixel(0, 0)), 255);
}

TEST(ToolkitAdditions, TheHostToolTakesStringResourcesARectangleAndReadsItsText) {
    ui::resources::addStrings(":/tooltip-test/", {{61001, "From the table"}, {61002, "Changed"}});
    ui::Window host;
    ASSERT_TRUE(host.create("", "host", ui::ws::Popup, ui::Rect{0, 0, 100, 50}, nullptr));
    My::WindowTipCtrl tips;
    ASSERT_TRUE(tips.create(&host));
    const ui::Rect where{5, 5, 20, 20};
    My::addTool(tips, &host, 61001, &where);
    char text[256];
    My::getToolText(tips, &host, text);
    EXPECT_STREQ(text, "From the table");
    My::setToolRect(tips, &host, ui::Rect{1, 2, 3, 4});
    EXPECT_EQ(tips.toolRect(&host, 0), (ui::Rect{1, 2, 3, 4}));
    My::setToolTextFromResource(tips, 61002, &host);
    My::getToolText(tips, &host, text);
    EXPECT_STREQ(text, "Changed");
    tips.destroyWindow();
    host.destroyWindow();
}

TEST(VersionQueries, AKernelReleaseGivesTheVersionRecord) {
    const trackline::VersionRecord r = trackline::versionFromRelease("6.1.0-13-amd64");
    EXPECT_EQ(r.major, 6u);
    EXPECT_EQ(r.minor, 1u);
    EXPECT_EQ(r.build, 0u);
    EXPECT_EQ(r.platformId, 2u);
    const trackline::VersionRecord patched = trackline::versionFromRelease("5.10.178");
    EXPECT_EQ(patched.build, 178u);
    EXPECT_EQ(trackline::versionFromRelease(nullptr).platformId, 0u);
    struct Case {
        unsigned major, minor, platform;
        bool atLeast51, atLeast52;
    };
    for (const Case c : {Case{5, 0, 2, false, false}, Case{5, 1, 2, true, false}, Case{5, 2, 2, true, true},
                         Case{6, 0, 2, true, true}, Case{6, 0, 0, false, false}}) {
        const trackline::VersionRecord v{c.major, c.minor, 0, c.platform};
        EXPECT_EQ(trackline::atLeast(v, 2, 5, 1), c.atLeast51);
        EXPECT_EQ(trackline::atLeast(v, 2, 5, 2), c.atLeast52);
    }
    // The running system: the supported family, never the other one.
    unsigned major = 0, minor = 0, build = 0, platform = 0;
    trackline::getVersion(major, minor, build, platform);
    EXPECT_EQ(platform, 2u);
    EXPECT_TRUE(trackline::isWindowsNT());
    EXPECT_FALSE(trackline::isWin9xFamily());
    EXPECT_FALSE(trackline::isWin9xAtLeast410());
}

TEST(LibraryPictures, SameNamedPicturesOfTheProgramAreNeverTaken) {
    // A "program" whose module holds a slider thumb of its own, searched first.
    ui::ResourceModule program{":/trackline-parts-program/"};
    ui::registerResourceModule(program);
    ui::setCurrentResourceModule(&program);
    {
        trackline::LibraryResourceScope resources;
        EXPECT_EQ(ui::currentResourceModule(), &trackline::libraryResources());
        My::Glyph thumb;
        thumb.load("SliderThumb", "SliderThumbMask");
        EXPECT_EQ(thumb.picture(), trackline::loadLibraryBitmap("SliderThumb"));
    }
    EXPECT_EQ(ui::currentResourceModule(), &program);
    // And the library's pictures are not offered to the program.
    EXPECT_EQ(ui::findResourceModule("bitmaps", "NAVTHUMB"), nullptr);
    ui::setCurrentResourceModule(nullptr);
    ui::unregisterResourceModule(program);
}

}  // namespace

#include "platform/ui/resources.h"

#include <gtest/gtest.h>

namespace {

// Registers the test's two modules (a program and a library with a same-named picture)
// and leaves the search as it found it.
class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        ui::registerResourceModule(program);
        ui::registerResourceModule(library);
    }
    void TearDown() override {
        ui::setCurrentResourceModule(nullptr);
        ui::unregisterResourceModule(library);
        ui::unregisterResourceModule(program);
    }
    ui::ResourceModule program{":/test-program/"};
    ui::ResourceModule library{":/test-library"};
};

TEST_F(Resources, PicturesWithoutAlphaKeepTheirColoursWithAlphaZero) {
    const ui::Bitmap b = program.loadBitmap("Corner");
    ASSERT_EQ(b.size(), (ui::Size{2, 2}));
    EXPECT_EQ(b.pixel(0, 0), 0x00FF0000u);
    EXPECT_EQ(b.pixel(1, 0), 0x0000FF00u);
    EXPECT_EQ(b.pixel(0, 1), 0x000000FFu);
    EXPECT_EQ(b.pixel(1, 1), 0x00FFFFFFu);
}

TEST_F(Resources, PicturesWithAlphaArePremultiplied) {
    const ui::Bitmap b = program.loadBitmap(189);
    ASSERT_EQ(b.size(), (ui::Size{2, 1}));
    EXPECT_EQ(ui::alphaOf(b.pixel(0, 0)), 128);
    EXPECT_EQ(b.pixel(0, 0) & 0x00FFFFFFu, (ui::Pixel(100) << 16) | (50u << 8) | 25u);
    EXPECT_EQ(b.pixel(1, 0), 0u);
    EXPECT_EQ(program.loadBitmap("#189"), b);
}

TEST_F(Resources, OneBitMasksAreBlackAndWhite) {
    const ui::Bitmap m = program.loadBitmap("corner_mask");
    ASSERT_EQ(m.size(), (ui::Size{8, 1}));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(m.pixel(x, 0), x % 2 == 0 ? 0x00FFFFFFu : 0u) << x;
}

TEST_F(Resources, SearchTakesTheCurrentModuleFirstThenTheOthers) {
    EXPECT_EQ(ui::currentResourceModule(), &program);
    EXPECT_EQ(ui::loadBitmapResource("Corner").width(), 2);
    EXPECT_EQ(ui::loadBitmapResource("LeftBracket").size(), (ui::Size{1, 2}));
    ui::setCurrentResourceModule(&library);
    EXPECT_EQ(ui::loadBitmapResource("Corner").width(), 1);
    EXPECT_EQ(ui::loadBitmapResource(189).width(), 2);
    EXPECT_EQ(ui::findResourceModule("bitmaps", "LeftBracket"), &library);
}

TEST_F(Resources, MissingPicturesAreNullBitmaps) {
    EXPECT_TRUE(ui::loadBitmapResource("NoSuchPicture").isNull());
    EXPECT_TRUE(ui::loadBitmapResource(4711).isNull());
    EXPECT_TRUE(program.loadBitmap("LeftBracket").isNull());
    EXPECT_EQ(ui::findResourceModule("bitmaps", "NoSuchPicture"), nullptr);
}

}  // namespace

// The preview in the running program: its pixels against the merge
// library's composite, delivery through the main thread, the display
// settings in the profile, mask-editing tint, the tools and zoom commands.

#include "app/sv_view.h"
#include "platform/ui/dc.h"
#include "platform/ui/draw_image.h"
#include "platform/ui/input.h"
#include "sv/merge/merge_details.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "tests/app/app_fixture.h"
#include "tests/app/preview_fixture.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using apptest::AppTest;
using apptest::SettlePreview;
using apptest::StubEditor;

std::uint32_t Rgb(ui::Pixel p) { return p & 0xFFFFFFu; }
std::uint32_t Rgb(img::Bgra c) { return std::uint32_t(c.b) | std::uint32_t(c.g) << 8 | std::uint32_t(c.r) << 16; }

class Preview : public AppTest {
protected:
    SV::SVView& view() { return frame().previewView(); }

    // The worker idle, what it posted run, the view painted.
    void settle() { SettlePreview(*app, view()); }
    void repaint() {
        view().invalidate(false);
        settle();
    }
    // The merge library's composite of what the view asks for at frame t.
    SV::ImageRef composite(int t) {
        SV::ImageRef ref;
        const SV::MergeRequest request = view().RequestOf(t);
        EXPECT_TRUE(ref.Load(SV::TheCache(), request, true, nullptr));
        return ref;
    }
    // A segment on frame 0 whose mask is the left half of the frame.
    SVSegment& maskedSegment() {
        comp().GetInterface().CreateSegment(0, false);
        SVSegment& s = *comp().GetActive();
        img::Bitmap mask = s.GetMask();
        for (std::uint32_t y = 0; y < mask.height; ++y)
            for (std::uint32_t x = 0; x < mask.width; ++x) mask.Set(x, y, x < mask.width / 2);
        s.SetMask(mask);
        return s;
    }
    // Every image pixel zoom x zoom times on screen, from the content's corner.
    void expectExactly(const SV::ImageBuffer& image, int zoom) {
        const ui::Rect r = view().GetContentRect();
        const ui::Bitmap& surface = view().surface();
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                for (int d = 0; d < zoom * zoom; ++d) {
                    const int cx = r.left + int(x) * zoom + d % zoom, cy = r.top + int(y) * zoom + d / zoom;
                    ASSERT_EQ(Rgb(surface.pixel(cx, cy)), Rgb(image.At(x, y))) << x << "," << y << " zoom " << zoom;
                }
    }
};

TEST_F(Preview, PixelsAreTheCompositeAtAndAboveOneToOneAndItsHalftoneReductionBelow) {
    start();
    loadSequence();
    maskedSegment();
    struct Case {
        float zoom;
    };
    for (const Case c : {Case{1.0f}, Case{2.0f}, Case{3.0f}, Case{0.5f}, Case{0.25f}}) {
        SCOPED_TRACE(c.zoom);
        view().SetZoom(c.zoom);
        repaint();
        const SV::ImageRef merged = composite(0);
        ASSERT_TRUE(merged);
        // The mask's tint shows: the composite is not the frame alone.
        ASSERT_NE(Rgb(merged->At(0, 0)), Rgb(merged->At(31, 0)));
        const ui::Rect r = view().GetContentRect();
        ASSERT_EQ(r.width(), int(std::ceil(32 * c.zoom)));
        if (c.zoom >= 1.0f) {
            expectExactly(merged.Image(), int(c.zoom));
            continue;
        }
        // The layer's documented reduction of the same composite.
        ui::Bitmap expected(view().surface().width(), view().surface().height(), 0);
        ui::DC dc(expected);
        dc.setStretchBltMode(ui::Halftone);
        img::DrawImage(dc, r.left, r.top, r.width(), r.height(), 0, 0, 32, 24, merged.Image(), ui::rop::SrcCopy);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                ASSERT_EQ(Rgb(view().surface().pixel(x, y)), Rgb(expected.pixel(x, y))) << x << "," << y;
    }
}

TEST_F(Preview, TheWorkersDeliveryIsPostedAndPaintedOnTheInterfaceThread) {
    start();
    loadSequence();
    repaint();
    const ui::Rect r = view().GetContentRect();
    const std::uint32_t before = Rgb(view().surface().pixel(r.left + 3, r.top + 3));
    std::uint64_t delivered = 0;
    {
        std::lock_guard<std::mutex> g(view().Slot().lock);
        delivered = view().Slot().delivered;
    }

    view().style.showUnderlay = false;
    EXPECT_EQ(view().Redraw(false), 3);
    while (!view().MergerIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // Delivered into the slot, the wait over, the invalidation posted.
        std::lock_guard<std::mutex> g(view().Slot().lock);
        EXPECT_EQ(view().Slot().delivered, delivered + 1);
        EXPECT_FALSE(view().Slot().repaintOnDelivery);
        EXPECT_TRUE(view().Slot().currentRequest == view().RequestOf(0));
    }
    ui::Rect pending;
    EXPECT_FALSE(view().getUpdateRect(&pending)) << "the worker invalidated the window itself";
    EXPECT_EQ(Rgb(view().surface().pixel(r.left + 3, r.top + 3)), before);

    app->RunPending();
    view().updateWindow();
    const SV::ImageRef merged = composite(0);
    EXPECT_EQ(Rgb(view().surface().pixel(r.left + 3, r.top + 3)), Rgb(merged->At(3, 3)));
    EXPECT_NE(Rgb(merged->At(3, 3)), before);
}

TEST_F(Preview, TheFrameOnScreenIsRepaintedOnlyWhenForcedOrWhenTheTintChanged) {
    start();
    loadSequence();
    SVSegment& segment = maskedSegment();
    repaint();
    ui::Rect dirty;
    EXPECT_EQ(view().Redraw(false), 1);
    EXPECT_FALSE(view().getUpdateRect(&dirty));
    EXPECT_EQ(view().Redraw(true), 1);
    EXPECT_TRUE(view().getUpdateRect(&dirty));
    settle();

    // Mask editing: the merge leaves the mask out and the view tints with
    // the editor's working mask.
    auto owned = std::make_unique<StubEditor>(view());
    StubEditor& editor = *owned;
    view().SetMaskEditor(std::move(owned));
    editor.Attach(&segment);
    settle();
    const SV::ImageRef plain = composite(0);
    ASSERT_FALSE(view().RequestOf(0).Details().maskVisible);
    auto expectTint = [&] {
        SV::ImageBuffer tinted{32, 24};
        merge::TintMask(plain.Image(), editor.working, 0, 0, view().style.inverseMask, view().style.maskColour,
                        view().style.maskOpacity, tinted);
        expectExactly(tinted, 1);
    };
    expectTint();

    // A new mask colour changes no composite, yet repaints.
    view().style.maskColour = {0, 0, 255, 0};
    EXPECT_EQ(view().Redraw(false), 1);
    EXPECT_TRUE(view().getUpdateRect(&dirty));
    settle();
    expectTint();
    EXPECT_NE(Rgb(view().surface().pixel(view().GetContentRect().left, view().GetContentRect().top)),
              Rgb(plain->At(0, 0)));
    editor.Detach();
    settle();
    EXPECT_TRUE(view().RequestOf(0).Details().maskVisible);
}

TEST_F(Preview, DisplaySettingsComeFromTheProfileAndGoBackToIt) {
    SV::Profile profile;
    profile.writeInt("DisplayStyle", "Background", 0x00FF0000);
    profile.writeInt("DisplayStyle", "MaskOpacity", 300);
    profile.writeInt("DisplayStyle", "OverlayOpacity", 5000);  // out of range: the default
    start();
    EXPECT_EQ(view().backgroundColor(), (SV::PreviewDisplay::Bgr{0, 0, 255}));
    EXPECT_FLOAT_EQ(view().maskOpacity(), 0.3f);
    EXPECT_FLOAT_EQ(view().overlayOpacity(), 1.0f);
    // Without frames only the workspace colour shows, whatever is stored.
    repaint();
    EXPECT_EQ(Rgb(view().surface().pixel(1, 1)), Rgb(ui::pixelOf(ui::sysColor(ui::ColorAppWorkspace))));
    loadSequence();
    repaint();
    EXPECT_EQ(Rgb(view().surface().pixel(1, 1)), 0xFF0000u);

    view().style.maskOpacity = 0.2506f;
    view().style.showOverlay = false;
    view().style.maskColour = {0x10, 0x20, 0x30, 0};
    stop();
    EXPECT_EQ(profile.getInt("DisplayStyle", "MaskOpacity", -1), 251);
    EXPECT_EQ(profile.getInt("DisplayStyle", "Overlay", -1), 0);
    EXPECT_EQ(profile.getInt("DisplayStyle", "MaskColor", -1), 0x302010);
    EXPECT_EQ(profile.getInt("DisplayStyle", "Background", -1), 0xFF0000);
}

TEST_F(Preview, ToolsAndTemporaryToolsAndTheZoomCommands) {
    start();
    EXPECT_FALSE(update(SV::SVView::CmdHand).enabled);
    EXPECT_FALSE(update(SV::SVView::CmdViewZoomIn).enabled);
    loadSequence();
    command(SV::SVView::CmdZoom);
    EXPECT_EQ(view().GetTool(), &view().GetZoomTool());
    EXPECT_EQ(update(SV::SVView::CmdZoom).checked, 1);
    EXPECT_EQ(update(SV::SVView::CmdZoom, false).text, "Zoom (Z)");
    command(SV::SVView::CmdHand);
    EXPECT_EQ(view().GetTool(), &view().GetPanTool());

    view().setFocus();
    app->RunPending();
    ui::input::key(ui::vk::Control, true);
    app->RunPending();
    EXPECT_EQ(view().GetTemporaryTool(), &view().GetPanTool());
    ui::input::key(ui::vk::Menu, true);
    app->RunPending();
    EXPECT_EQ(view().GetTemporaryTool(), &view().GetZoomTool());
    ui::input::key(ui::vk::Menu, false);
    ui::input::key(ui::vk::Control, false);
    app->RunPending();
    EXPECT_EQ(view().GetTemporaryTool(), nullptr);
    ui::input::key(ui::vk::Space, true);
    app->RunPending();
    EXPECT_EQ(view().GetTemporaryTool(), nullptr) << "the space bar plays, it takes no tool";
    ui::input::key(ui::vk::Space, false);
    app->RunPending();

    // Brush and fill wait for a segment being edited.
    EXPECT_FALSE(update(SV::SVView::CmdBrush).enabled);
    command(SV::SVView::CmdBrush);
    EXPECT_EQ(view().GetTool(), &view().GetPanTool());
    auto owned = std::make_unique<StubEditor>(view());
    StubEditor& editor = *owned;
    view().SetMaskEditor(std::move(owned));
    comp().GetInterface().CreateSegment(0, false);
    editor.Attach(comp().GetActive());
    EXPECT_TRUE(update(SV::SVView::CmdFill).enabled);
    command(SV::SVView::CmdFill);
    EXPECT_EQ(view().GetTool(), &editor.fill);
    command(SV::SVView::CmdBrush);
    EXPECT_EQ(view().GetTool(), &editor.brush);
    EXPECT_EQ(update(SV::SVView::CmdBrush).checked, 1);
    editor.Detach();

    command(SV::SVView::CmdViewActualPixels);
    EXPECT_EQ(update(SV::SVView::CmdViewActualPixels).checked, 1);
    command(SV::SVView::CmdViewZoomIn);
    EXPECT_FLOAT_EQ(view().GetZoom(), 2.0f);
    EXPECT_EQ(update(SV::SVView::CmdViewActualPixels).checked, 0);
    command(SV::SVView::CmdViewZoomOut);
    command(SV::SVView::CmdViewZoomOut);
    EXPECT_FLOAT_EQ(view().GetZoom(), 0.5f);
}

TEST_F(Preview, RequestsNameTheFramesOfTheLayersPlacedAtTheFrame) {
    start();
    loadSequence(6);
    comp().SetCurrentFrame(1);
    const auto overlay = apptest::writeFrames(home.path() + "/overlay", 3, "over", 16, 12);
    ASSERT_TRUE(comp().GetOverlay().Load(overlay, false));
    ASSERT_EQ(comp().GetOverlay().GetSourceOffset(), 1);  // placed at the current frame
    comp().GetInterface().CreateSegment(2, false);       // span [0, 6): clamped from [-3, 8)
    struct Case {
        const char* what;
        int t;
        bool underlay;
        std::string overlayFrame;  // empty: not shown
        bool mask;
    };
    const Case cases[] = {
        {"before the overlay", 0, true, "", true},
        {"the overlay's first frame", 1, true, overlay[0], true},
        {"its last", 3, true, overlay[2], true},
        {"after it", 4, true, "", true},
        {"outside the sequence", 6, false, "", false},
        {"before the sequence", -1, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SV::MergeRequest r = view().RequestOf(c.t);
        EXPECT_EQ(r.Details().underlayVisible, c.underlay);
        EXPECT_EQ(r.UnderlayFrame(), c.underlay ? comp().GetFrames()[std::size_t(c.t)] : std::string());
        EXPECT_EQ(r.Details().overlayVisible, !c.overlayFrame.empty());
        if (!c.overlayFrame.empty()) {
            EXPECT_EQ(r.Details().overlayFrame, c.overlayFrame);
        }
        EXPECT_EQ(r.Details().maskVisible, c.mask);
    }
    // Trimmed at the front, the overlay starts later.
    comp().GetOverlay().SetTrimming(1, 3);
    EXPECT_FALSE(view().RequestOf(1).Details().overlayVisible);
    EXPECT_EQ(view().RequestOf(2).Details().overlayFrame, overlay[1]);
    // A request stays the same while nothing changes, and a new mask makes another.
    EXPECT_TRUE(view().RequestOf(2) == view().RequestOf(2));
    const SV::MergeRequest before = view().RequestOf(2);
    img::Bitmap mask = comp().GetActive()->GetMask();
    mask.Set(0, 0, !mask.Get(0, 0));
    comp().GetActive()->SetMask(mask);
    EXPECT_FALSE(view().RequestOf(2) == before);
    // Hidden layers are left out.
    view().style.showOverlay = false;
    view().style.showMask = false;
    EXPECT_FALSE(view().RequestOf(2).Details().overlayVisible);
    EXPECT_FALSE(view().RequestOf(2).Details().maskVisible);
}

}  // namespace

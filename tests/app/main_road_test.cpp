// The program's whole job, once, through its real windows with scripted
// dialogs: a sequence of textured frames moving by a known affine motion is
// opened, a segment's mask is painted with the brush and its hole filled
// with the paint bucket, the segment is tracked by the real processing
// thread and checked against the known motion, an overlay is imported, the
// work area is rendered to numbered PNG files and to a losslessly coded AVI
// (each frame equal, byte for byte, to the merge library's composite of the
// same request), the project is saved, closed and opened again, and the
// keyframes go to the clipboard.
//
// Headless by default; tests/app/smoke/main_road_under_x.sh runs the same
// test under Xvfb with Qt's xcb platform (real window-system events and
// clipboard).

#include "app_fixture.h"

#include "imglib/image_file.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "sv/track/derived_image.h"
#include "sv/track/processor.h"
#include "tests/imglib/avi_decode.h"
#include "tests/sv/track/synthetic_sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace cmd {
using namespace SV::cmd;
constexpr std::uint32_t EditMask = 32801;  // Display > Edit Mask
}  // namespace cmd
using apptest::AppTest;

constexpr std::uint32_t W = 96, H = 96;
constexpr int Frames = 6;

class MainRoad : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SV::Sorvane::Options o;
        o.processor = &SV::TheProcessor();
        start({}, o);
        out = home.path() + "/out";
        fs::create_directories(out);
    }
    SV::SVView& view() { return frame().previewView(); }
    ui::Point screenAt(float x, float y) { return view().clientToScreen(view().ImageToClient(x, y)); }
    void pump() { app->RunPending(); }
    void key(int vk) {
        ui::input::key(vk, true);
        ui::input::key(vk, false);
        pump();
    }
    // The preview's composite of frame k as a rendering asks for it.
    SV::ImageBuffer composite(int k) {
        const merge::MergeDetails user = view().GetDisplaySettings();
        merge::MergeDetails r = user;
        r.underlayVisible = true;
        r.overlayVisible = true;
        r.maskVisible = false;
        r.overlayOpacity = 1.0f;
        r.interpolation = 1;
        view().SetDisplaySettings(r);
        SV::ImageBuffer image;
        view().RequestOf(k).Build(SV::TheCache(), nullptr, image);
        view().SetDisplaySettings(user);
        return image;
    }
    static std::vector<std::uint8_t> bytes(const SV::ImageBuffer& image, bool alpha) {
        std::vector<std::uint8_t> v;
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const img::Bgra p = image.At(x, y);
                v.insert(v.end(), {p.b, p.g, p.r});
                if (alpha) v.push_back(p.a);
            }
        return v;
    }
    static std::vector<std::uint8_t> maskBytes(const img::Bitmap& m) {
        std::vector<std::uint8_t> v;
        for (std::uint32_t y = 0; y < m.height; ++y) v.insert(v.end(), m.rows[y], m.rows[y] + m.RowBytes());
        return v;
    }
    std::string out;
};

TEST_F(MainRoad, FromATexturedSequenceToRenderedFilesAProjectAndKeyframes) {
    // ---- A sequence moving by a known affine motion -----------------------------------
    const synth::Motion motion = synth::AffineMotion();
    const synth::Texture texture(W, H, 32, 7);
    const auto truth = [&](int d) { return synth::TruthAt(motion, d, (W - 1) / 2.0, (H - 1) / 2.0); };
    std::vector<std::string> files;
    img::DefaultWriter writer;
    fs::create_directories(folder);
    for (int i = 0; i < Frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/road_%04d.bmp", i + 1);
        files.push_back(folder + name);
        writer.Write(files.back(), "bmp", synth::RenderFrame(texture, truth(i), W, H, 1.0, 7000 + std::uint32_t(i)),
                     false);
    }
    dialogs.answerFile(files.front());
    command(cmd::FileNew);
    ASSERT_EQ(comp().GetFrameCount(), Frames);

    // ---- A segment, its mask painted: a ring with the brush, its hole filled ---------------
    command(cmd::NewSegment);
    SVSegment* s = comp().GetActive();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetKeyFrame(), 0);
    command(cmd::EditMask);
    ASSERT_TRUE(s->IsEdited());
    command(SV::SVView::CmdViewFit);
    view().setFocus();
    pump();
    for (int i = 0; i < 3; ++i) key(ui::vk::Oem4);  // [ three times, released each time: 20 - 3
    ASSERT_EQ(view().GetTool()->className(), std::string("CBrushTool"));
    const float lo = 30, hi = 66;
    std::vector<std::pair<float, float>> ring;
    for (float t = lo; t < hi; t += 2) ring.push_back({t, lo});
    for (float t = lo; t < hi; t += 2) ring.push_back({hi, t});
    for (float t = hi; t > lo; t -= 2) ring.push_back({t, hi});
    for (float t = hi; t >= lo; t -= 2) ring.push_back({lo, t});
    ui::input::mouseMove(screenAt(ring[0].first, ring[0].second));
    ui::input::mouseButton(ui::MouseButton::Left, true, screenAt(ring[0].first, ring[0].second));
    for (const auto& [x, y] : ring) ui::input::mouseMove(screenAt(x, y));
    ui::input::mouseButton(ui::MouseButton::Left, false, ui::cursorPos());
    pump();
    EXPECT_FALSE(s->GetMask().Get(48, 48));  // the hole
    key('G');                                // the paint bucket
    ASSERT_EQ(view().GetTool()->className(), std::string("CFillTool"));
    ui::input::click(screenAt(48.5f, 48.5f));
    pump();
    const img::Bitmap& mask = s->GetMask();
    for (std::uint32_t y = std::uint32_t(lo); y <= std::uint32_t(hi); ++y)
        for (std::uint32_t x = std::uint32_t(lo); x <= std::uint32_t(hi); ++x)
            ASSERT_TRUE(mask.Get(x, y)) << x << ", " << y;
    EXPECT_FALSE(mask.Get(5, 5));
    EXPECT_FALSE(mask.Get(90, 90));
    EXPECT_EQ(comp().GetUndoQueue().UndoText(), "Undo Change Mask\tCtrl+Z");

    // ---- Tracking on the processing thread, checked against the motion ----------------------
    ASSERT_TRUE(update(cmd::Process).enabled);
    command(cmd::Process);
    EXPECT_FALSE(s->IsEdited());
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (s->IsQueued() && std::chrono::steady_clock::now() < until) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(s->IsQueued()) << "tracking did not end";
    ASSERT_EQ(s->GetDataSpan(), My::Span(0, Frames));
    double sum = 0;
    for (int f = 1; f < Frames; ++f) sum += synth::CornerError(s->GetTransformAt(f), truth(f), 24, 24, 72, 72);
    EXPECT_LE(sum / (Frames - 1), 0.05);
    RecordProperty("mean_corner_error", std::to_string(sum / (Frames - 1)));

    // ---- An overlay ------------------------------------------------------------------------
    const auto logo = apptest::writeFrames(folder + "/over", 1, "logo", 24, 24);
    dialogs.answerImportOverlay(logo[0], true);
    for (int i = 0; i < 3; ++i) dialogs.answerMessageBox(int(ui::id::Ok));  // size, alpha, report
    command(cmd::ImportOverlay);
    ASSERT_EQ(boxes().back(), "Still overlay imported.");
    ASSERT_FALSE(comp().GetOverlay().IsEmpty());

    // ---- Numbered PNG files ----------------------------------------------------------------------
    command(cmd::FormatPng);
    dialogs.answerFile(out + "/road_0001.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    ASSERT_EQ(boxes().back(), "Rendering completed successfully.");
    for (int k = 0; k < Frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/road_%04d.png", k + 1);
        SV::ImageBuffer back;
        img::DefaultReader().Read(out + name, back);
        EXPECT_EQ(bytes(back, true), bytes(composite(k), true)) << name;
    }

    // ---- An AVI with a lossless compressor, chosen from the menu -------------------------------------
    ui::Menu* formats = frame().menuBar()->subMenu(0)->subMenu(13)->subMenu(1);
    frame().updateMenuPopup(*formats);
    const auto& coders = app->AviCoders();
    // A well-known lossless coder when there is one, else any lossless one.
    std::size_t chosen = coders.size();
    for (const char* code : {"ffv1", "ffvhuff", "huffyuv", "utvideo", "png"})
        for (std::size_t i = 0; i < coders.size() && chosen == coders.size(); ++i)
            if (coders[i].lossless && coders[i].code == code) chosen = i;
    for (std::size_t i = 0; i < coders.size() && chosen == coders.size(); ++i)
        if (coders[i].lossless) chosen = i;
    ASSERT_LT(chosen, coders.size());
    RecordProperty("avi_coder", coders[chosen].code);
    if (coders[chosen].has_configuration) dialogs.answerOptions(std::nullopt);  // its options as they are
    command(cmd::AviCoderFirst + std::uint32_t(chosen));
    dialogs.answerFile(out + "/road.avi");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    ASSERT_EQ(boxes().back(), "Rendering completed successfully.");
    const avitest::Decoded avi = avitest::Decode(out + "/road.avi");
    ASSERT_EQ(avi.frames.size(), std::size_t(Frames)) << coders[chosen].code;
    const bool alpha = coders[chosen].accepts_32bit;
    for (int k = 0; k < Frames; ++k)
        EXPECT_EQ(bytes(avi.frames[std::size_t(k)], alpha), bytes(composite(k), alpha))
            << coders[chosen].code << " frame " << k;

    // ---- Saved, closed, opened again -------------------------------------------------------------------
    const std::vector<std::uint8_t> savedMask = maskBytes(s->GetMask());
    std::vector<types::affine> savedMotion;
    for (int f = 0; f < Frames; ++f) savedMotion.push_back(s->GetTransformAt(f));
    const std::string project = folder + "/road.svp";
    dialogs.answerFile(project);
    command(cmd::FileSaveAs);
    ASSERT_TRUE(fs::exists(project));
    command(cmd::FileClose);
    ASSERT_TRUE(comp().IsEmpty());
    dialogs.answerFile(project);
    command(cmd::FileOpen);
    ASSERT_EQ(comp().GetFrameCount(), Frames);
    ASSERT_EQ(comp().GetSegmentCount(), 1);
    s = comp().GetSegment(0);
    EXPECT_EQ(maskBytes(s->GetMask()), savedMask);
    EXPECT_EQ(s->GetDataSpan(), My::Span(0, Frames));
    for (int f = 0; f < Frames; ++f) {
        const types::affine a = s->GetTransformAt(f), b = savedMotion[std::size_t(f)];
        EXPECT_EQ(a, b) << "frame " << f;
    }
    EXPECT_EQ(comp().GetOverlay().GetImages(), logo);

    // ---- The keyframes on the clipboard ----------------------------------------------------------------
    ASSERT_TRUE(update(cmd::CopyTransforms).enabled);
    command(cmd::CopyTransforms);
    std::ostringstream text;
    comp().WriteKeyframeText(text);
    const auto clip = ui::clipboard::text();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(*clip, SV::WithCrLf(text.str()));
    EXPECT_NE(clip->find("Adobe After Effects"), std::string::npos);
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
}

}  // namespace

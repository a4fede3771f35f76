// Rendering from the menu: choosing the output, the writer chain (image
// files, AVI, interlaced fields), the preview's settings during a rendering
// and after it, the progress dialog with Cancel, failures, the rendering
// preferences' commands and the AVI compressor menu with its settings.

#include "app_fixture.h"

#include "app/render_view.h"
#include "imglib/image_file.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/menu.h"
#include "sv/model/composition.h"
#include "sv/track/derived_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
namespace cmd = SV::cmd;

// Composes each shown frame at once with the merge library, as the preview's
// worker would; `staleAt` hands out the image of the frame before instead.
class ComposingView : public SV::RenderView {
public:
    explicit ComposingView(SVComp& comp) : comp(comp) {
        display.underlayVisible = true;
        display.overlayVisible = false;
        display.maskVisible = true;
        display.background = merge::Pixel{10, 20, 30, 0};
        display.overlayOpacity = 0.5f;
        display.maskOpacity = 0.25f;
        display.interpolation = 0;
    }
    merge::MergeDetails GetDisplaySettings() const override { return display; }
    void SetDisplaySettings(const merge::MergeDetails& s) override { display = s; }
    void ShowFrame(std::int32_t index) override {
        comp.SetDisplayFrame(index, true);
        seen.push_back(display);
        mainEnabled.push_back(ui::isMainWindowEnabled());
        const SV::MergeRequest r = RequestOf(index == staleAt ? index - 1 : index);
        image = SV::ImageBuffer();
        r.Build(SV::TheCache(), nullptr, image);
        key = r;
    }
    SV::MergeRequest RequestOf(std::int32_t index) override {
        merge::MergeDetails d = display;
        d.width = comp.GetWidth();
        d.height = comp.GetHeight();
        d.overlayVisible = false;  // no overlay in these frames
        d.maskVisible = false;
        return SV::MergeRequest(d, comp.GetFrames()[std::size_t(index)]);
    }
    void UseComposedFrame(const std::function<void(const SV::ImageBuffer*, const SV::MergeRequest*)>& use) override {
        use(&image, key ? &*key : nullptr);
    }

    SVComp& comp;
    merge::MergeDetails display;
    std::vector<merge::MergeDetails> seen;  // the settings at each frame shown
    std::vector<bool> mainEnabled;
    int staleAt = -1;
    SV::ImageBuffer image;
    std::optional<SV::MergeRequest> key;
};

std::vector<std::uint8_t> bytesOf(const SV::ImageBuffer& image) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const img::Bgra p = image.At(x, y);
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    return out;
}

// The frame count in an AVI file's main header.
std::uint32_t aviFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto at = data.find("avih");
    if (at == std::string::npos || at + 8 + 20 > data.size()) return 0;
    std::uint32_t n = 0;
    std::memcpy(&n, data.data() + at + 8 + 16, 4);
    return n;
}

class RenderCommands : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startWithStandIns();
        out = home.path() + "/out";
        fs::create_directories(out);
    }
    void load(int n) {
        loadSequence(n);
        view.emplace(comp());
        standIns().renderView = &*view;
    }
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    SV::ImageBuffer composite(int frame) {
        SV::ImageBuffer image;
        view->RequestOf(frame).Build(SV::TheCache(), nullptr, image);
        return image;
    }
    const ui::ScriptedUiServices::Call& lastFileDialog() const {
        const auto& calls = dialogs.calls();
        for (auto c = calls.rbegin(); c != calls.rend(); ++c)
            if (c->kind == "fileDialog") return *c;
        throw std::logic_error("no file dialog");
    }
    std::string out;
    std::optional<ComposingView> view;
};

TEST_F(RenderCommands, ImageFilesHoldTheCompositesOfTheWorkAreaAndTheViewIsPutBack) {
    load(4);
    comp().StoreWorkArea(My::Span(1, 4));
    comp().SetCurrentFrame(2);
    const merge::MergeDetails before = view->display;
    app->prefs().renderingFormat = "png";
    dialogs.answerFile(out + "/shot_0002.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    const auto& asked = lastFileDialog();
    EXPECT_EQ(asked.file.title, "Choose Directory for Output Sequence");
    EXPECT_EQ(asked.file.fileName, "shot_0002.png");
    EXPECT_EQ(asked.file.filterIndex, 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Rendering completed successfully."}));
    ASSERT_EQ(written(), (std::vector<std::string>{"shot_0002.png", "shot_0003.png", "shot_0004.png"}));
    for (int k = 0; k < 3; ++k) {
        SV::ImageBuffer back;
        img::DefaultReader().Read(out + "/" + written()[std::size_t(k)], back);
        EXPECT_EQ(bytesOf(back), bytesOf(composite(1 + k))) << k;
    }
    // The rendering's settings: no tint, opaque overlay, bilinear, the user's background.
    ASSERT_EQ(view->seen.size(), 3u);
    for (const merge::MergeDetails& s : view->seen) {
        EXPECT_TRUE(s.underlayVisible);
        EXPECT_TRUE(s.overlayVisible);  // motion tracking shows the overlay
        EXPECT_FALSE(s.maskVisible);
        EXPECT_EQ(s.overlayOpacity, 1.0f);
        EXPECT_EQ(s.interpolation, 1);
        EXPECT_EQ(s.background.b, 10);
    }
    EXPECT_TRUE(view->display.DisplayEquals(before));
    EXPECT_EQ(comp().GetDisplayFrame(), 2);
    EXPECT_TRUE(ui::isMainWindowEnabled());
    EXPECT_EQ(view->mainEnabled, (std::vector<bool>(3, false)));
    EXPECT_EQ(dialogs.progressTexts.front(), "0 / 3");
    EXPECT_EQ(dialogs.progressTexts.back(), "3 / 3");
    EXPECT_TRUE(app->Activities().empty());
}

TEST_F(RenderCommands, UpperFieldsFirstMakeThreeFilesOfSevenFrames) {
    load(7);
    app->prefs().renderingFormat = "png";
    app->prefs().renderingField = 1;
    dialogs.answerFile(out + "/shot_0001.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    EXPECT_EQ(written(), (std::vector<std::string>{"shot_0001.png", "shot_0002.png", "shot_0003.png"}));
    EXPECT_EQ(view->seen.size(), 7u);
    EXPECT_EQ(dialogs.progressTexts.back(), "7 / 7");
}

TEST_F(RenderCommands, TheDialogComesBackForAnotherNameOrAnUnknownFormat) {
    load(2);
    ASSERT_EQ(app->prefs().renderingFormat, "tga");
    dialogs.answerFile(out + "/other.tga");
    dialogs.answerMessageBox(int(ui::id::Ok));
    dialogs.answerFile(out + "/shot_0001.xyz");
    dialogs.answerMessageBox(int(ui::id::Ok));
    dialogs.answerFile(out + "/SHOT_0001.PNG");  // another supported format, for this rendering only
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Change of file name is prohibited,\nyou should point out output directory only.",
                           "Entered format (file extension) is not supported.", "Rendering completed successfully."}));
    EXPECT_EQ(written(), (std::vector<std::string>{"shot_0001.png", "shot_0002.png"}));
    EXPECT_EQ(app->prefs().renderingFormat, "tga");
    // Cancelling the dialog ends the command with nothing done.
    dialogs.answerFile(std::nullopt);
    command(cmd::RenderComposition);
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
}

TEST_F(RenderCommands, AnAviNeedsAChosenCompressorWhichTheSettingsKeep) {
    load(3);
    comp().SetCurrentFrame(1);
    dialogs.answerFile(out + "/any name.AVI");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Please choose AVI coder through\nFile|Preferences|Rendering Format|AVI menu."}));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(app->Activities().empty());
    EXPECT_TRUE(view->seen.empty());

    ASSERT_TRUE(app->AviCoderMenuBuilt());
    const auto& coders = app->AviCoders();
    const auto raw = std::find_if(coders.begin(), coders.end(),
                                  [](const img::avi::compressor_info& c) { return c.code == "uncompressed"; });
    ASSERT_NE(raw, coders.end());
    command(cmd::AviCoderFirst + std::uint32_t(raw - coders.begin()));
    EXPECT_EQ(app->prefs().renderingFormat, "avi");
    EXPECT_EQ(SV::Profile().getString("Preferences", "AviCoder"), "uncompressed");
    EXPECT_TRUE(SV::Profile().getBinary("Preferences\\AviCoders\\uncompressed", "State").has_value());
    dialogs.answerFile(out + "/take.avi");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    EXPECT_EQ(lastFileDialog().file.fileName, "shot_0001.avi");
    EXPECT_EQ(lastFileDialog().file.filterIndex, 2);
    EXPECT_EQ(boxes().back(), "Rendering completed successfully.");
    EXPECT_EQ(written(), (std::vector<std::string>{"take.avi"}));
    EXPECT_EQ(aviFrames(out + "/take.avi"), 3u);
    EXPECT_EQ(comp().GetDisplayFrame(), 1);

    // The next run opens the saved compressor with the menu.
    stop();
    startWithStandIns();
    EXPECT_EQ(app->ChosenAviCoder(), nullptr);
    app->BuildAviCoderMenu();
    ASSERT_NE(app->ChosenAviCoder(), nullptr);
    EXPECT_EQ(app->ChosenAviCoder()->info()->code, "uncompressed");
}

TEST_F(RenderCommands, CancelStopsAfterTheFrameBeingWrittenAndKeepsWhatWasWritten) {
    load(4);
    app->prefs().renderingFormat = "png";
    dialogs.cancelProgressAfter(2);  // the opening position, then the first frame's
    dialogs.answerFile(out + "/shot_0001.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Rendering interrupted by user."}));
    EXPECT_EQ(written(), (std::vector<std::string>{"shot_0001.png"}));
    EXPECT_TRUE(ui::isMainWindowEnabled());
    EXPECT_TRUE(app->Activities().empty());
}

TEST_F(RenderCommands, AStaleImageFailsTheRenderingAndEverythingIsPutBack) {
    load(3);
    comp().SetCurrentFrame(2);
    app->prefs().renderingFormat = "png";
    const merge::MergeDetails before = view->display;
    view->staleAt = 1;
    dialogs.answerFile(out + "/shot_0001.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Error while rendering:\nRendering of frame 1 failed: the preview's image was composed for "
                          "another frame or other settings.");
    EXPECT_EQ(written(), (std::vector<std::string>{"shot_0001.png"}));
    EXPECT_TRUE(ui::isMainWindowEnabled());
    EXPECT_TRUE(view->display.DisplayEquals(before));
    EXPECT_EQ(comp().GetDisplayFrame(), 2);
    EXPECT_TRUE(app->Activities().empty());
}

TEST_F(RenderCommands, OverlayOnlyHidesTheUnderlayOverATransparentBackground) {
    load(2);
    EXPECT_FALSE(update(cmd::RenderOverlay).enabled);
    const auto overlay = apptest::writeFrames(folder + "/over", 2, "logo");
    dialogs.answerMessageBox(int(ui::id::Ok));  // no alpha: taken as opaque
    dialogs.answerMessageBox(int(ui::id::Ok));  // the import's report
    app->load_overlay(overlay);
    ASSERT_TRUE(update(cmd::RenderOverlay).enabled);
    app->prefs().renderingFormat = "png";
    dialogs.answerFile(out + "/shot_0001.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderOverlay);
    ASSERT_EQ(view->seen.size(), 2u);
    for (const merge::MergeDetails& s : view->seen) {
        EXPECT_FALSE(s.underlayVisible);
        EXPECT_TRUE(s.overlayVisible);
        EXPECT_EQ(s.background.b + s.background.g + s.background.r + s.background.a, 0);
    }
    EXPECT_TRUE(view->display.underlayVisible);
    EXPECT_EQ(view->display.background.b, 10);
}

TEST_F(RenderCommands, SegmentsStillToBeTrackedInTheRangeAskFirst) {
    load(3);
    comp().GetInterface().CreateSegment(0, false);
    comp().GetSegment(0)->SetQueued(1);
    dialogs.answerMessageBox(int(ui::id::Cancel));
    command(cmd::RenderComposition);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("Rendering range intersect segments that are being processed.", 0), 0u);
    EXPECT_EQ(lastFileDialog().file.title, "Open Sequence");  // only the sequence's
    comp().GetSegment(0)->SetQueued(0);
}

TEST_F(RenderCommands, AnEmptyWorkAreaWritesNothingAndSucceeds) {
    load(3);
    comp().StoreWorkArea(My::Span(1, 1));
    app->prefs().renderingFormat = "png";
    dialogs.answerFile(out + "/shot_0002.png");
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(cmd::RenderComposition);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Rendering completed successfully."}));
    EXPECT_TRUE(written().empty());
}

TEST_F(RenderCommands, FormatAlphaAndFieldCommandsSetThePreferences) {
    struct Case {
        std::uint32_t command;
        const char* format;
        bool alphaEnabled;
    };
    const Case cases[] = {{cmd::FormatBmp, "bmp", true},  {cmd::FormatGif, "gif", false},
                          {cmd::FormatJpeg, "jpg", false}, {cmd::FormatPng, "png", true},
                          {cmd::FormatTga, "tga", true},  {cmd::FormatTiff, "tif", true}};
    ui::Menu* formats = frame().menuBar()->subMenu(0)->subMenu(13)->subMenu(1);
    for (const Case& c : cases) {
        command(c.command);
        EXPECT_EQ(app->prefs().renderingFormat, c.format);
        for (const Case& other : cases) EXPECT_EQ(update(other.command).radio, &other == &c) << c.format;
        EXPECT_EQ(update(cmd::RenderAlpha).enabled, c.alphaEnabled) << c.format;
        EXPECT_EQ(update(cmd::RenderAlpha).checked, c.alphaEnabled ? 1 : 0) << c.format;
        EXPECT_FALSE(formats->state(0, ui::mf::ByPosition) & ui::mf::Checked);
    }
    // The long forms mark the same items; alpha keeps its value while greyed.
    app->prefs().renderingFormat = "jpeg";
    EXPECT_TRUE(update(cmd::FormatJpeg).radio);
    app->prefs().renderingFormat = "tiff";
    EXPECT_TRUE(update(cmd::FormatTiff).radio);
    command(cmd::RenderAlpha);
    EXPECT_FALSE(app->prefs().renderingAlpha);
    command(cmd::FormatGif);
    EXPECT_FALSE(app->prefs().renderingAlpha);
    for (std::uint32_t id = cmd::FieldOff; id <= cmd::FieldLower; ++id) {
        command(id);
        EXPECT_EQ(app->prefs().renderingField, int(id - cmd::FieldOff));
        for (std::uint32_t other = cmd::FieldOff; other <= cmd::FieldLower; ++other)
            EXPECT_EQ(update(other).radio, other == id);
    }
}

TEST_F(RenderCommands, TheAviMenuIsFilledOnceWithTheCompressorsAndMarksTheChosenOne) {
    ui::Menu* formats = frame().menuBar()->subMenu(0)->subMenu(13)->subMenu(1);
    ui::Menu* avi = formats->subMenu(0);
    ASSERT_EQ(avi->itemCount(), 1);
    EXPECT_EQ(avi->itemId(0), cmd::AviCoderStub);
    EXPECT_FALSE(app->AviCoderMenuBuilt());
    // Opening Rendering Format asks the AVI item's first entry.
    frame().updateMenuPopup(*formats);
    ASSERT_TRUE(app->AviCoderMenuBuilt());
    const auto& coders = app->AviCoders();
    ASSERT_FALSE(coders.empty());
    ASSERT_LE(coders.size(), 100u);
    ASSERT_EQ(avi->itemCount(), int(coders.size()));
    for (std::size_t i = 0; i < coders.size(); ++i) {
        EXPECT_EQ(avi->itemId(int(i)), cmd::AviCoderFirst + i);
        EXPECT_EQ(avi->itemText(std::uint32_t(i), ui::mf::ByPosition),
                  coders[i].name + (coders[i].has_configuration ? " ..." : ""));
    }
    EXPECT_EQ(frame().getMessageString(cmd::AviCoderFirst),
              "Selects AVI as default rendering format, which will encoded using " + coders[0].description +
                  ", and opens coder's configuration dialog");
    frame().updateMenuPopup(*formats);
    EXPECT_EQ(avi->itemCount(), int(coders.size()));
    // Asked to, the list is probed again and the menu made anew, keeping the
    // saved choice.
    command(cmd::AviCoderFirst);
    app->RefreshAviCoderMenu();
    EXPECT_EQ(avi->itemCount(), int(app->AviCoders().size()));
    ASSERT_NE(app->ChosenAviCoder(), nullptr);
    EXPECT_EQ(app->ChosenAviCoder()->info()->code, app->AviCoders()[0].code);

    const std::uint32_t last = cmd::AviCoderFirst + std::uint32_t(coders.size() - 1);
    if (coders.back().has_configuration) dialogs.answerOptions(std::nullopt);
    command(last);
    EXPECT_TRUE(formats->state(0, ui::mf::ByPosition) & ui::mf::Checked);
    EXPECT_TRUE(update(last).radio);
    EXPECT_FALSE(update(cmd::AviCoderFirst).radio || coders.size() == 1);
    command(cmd::FormatPng);
    EXPECT_FALSE(formats->state(0, ui::mf::ByPosition) & ui::mf::Checked);
    EXPECT_FALSE(update(last).radio);
}

// ---- The compressor's options dialog ------------------------------------------------------------

// FFmpeg's own MPEG-4 coder, there in every build: its options hold a key-frame
// interval ("g") and, after it, the fixed quantiser ("qscale", 0 to 31).
class AviCoderOptions : public RenderCommands {
protected:
    void SetUp() override {
        RenderCommands::SetUp();
        app->BuildAviCoderMenu();
        const auto& coders = app->AviCoders();
        for (std::size_t i = 0; i < coders.size(); ++i)
            if (coders[i].code == "mpeg4") index = i;
        ASSERT_LT(index, coders.size());
        ASSERT_TRUE(coders[index].has_configuration);
    }
    void choose() { command(cmd::AviCoderFirst + std::uint32_t(index)); }
    std::string value(const std::string& name) const {
        for (const img::avi::option_info& o : app->ChosenAviCoder()->configuration())
            if (o.name == name) return o.value;
        throw std::logic_error("no option " + name);
    }
    std::optional<std::string> savedState() const {
        return SV::Profile().getBinary("Preferences\\AviCoders\\mpeg4", "State");
    }
    const ui::ScriptedUiServices::Call& lastOptionsDialog() const {
        const auto& calls = dialogs.calls();
        for (auto c = calls.rbegin(); c != calls.rend(); ++c)
            if (c->kind == "optionsDialog") return *c;
        throw std::logic_error("no options dialog");
    }
    int optionsDialogs() const {
        const auto& calls = dialogs.calls();
        return int(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.kind == "optionsDialog"; }));
    }
    std::size_t index = std::size_t(-1);
};

TEST_F(AviCoderOptions, ChoosingTheCompressorShowsItsOptionsAndOkKeepsTheChangedOnesAcrossRuns) {
    dialogs.answerOptions(ui::OptionValues{{"qscale", "5"}});
    choose();
    const auto& asked = lastOptionsDialog();
    EXPECT_EQ(asked.text, app->AviCoders()[index].description);
    const auto configuration = app->ChosenAviCoder()->configuration();
    ASSERT_EQ(asked.options.fields.size(), configuration.size());
    for (std::size_t i = 0; i < configuration.size(); ++i) {
        const ui::OptionField& f = asked.options.fields[i];
        const img::avi::option_info& o = configuration[i];
        EXPECT_EQ(f.name, o.name);
        EXPECT_EQ(f.help.rfind(o.help, 0), 0u) << o.name;
        switch (o.type) {
        case img::avi::option_info::kind::boolean:
            EXPECT_EQ(f.kind, ui::OptionField::Kind::Boolean) << o.name;
            EXPECT_TRUE(f.value == "1" || f.value == "0") << o.name;
            break;
        case img::avi::option_info::kind::integer:
            EXPECT_EQ(f.kind, o.choices.empty() ? ui::OptionField::Kind::Text : ui::OptionField::Kind::Choice)
                << o.name;
            EXPECT_EQ(f.choices.size(), o.choices.size()) << o.name;
            break;
        default: EXPECT_EQ(f.kind, ui::OptionField::Kind::Text) << o.name;
        }
        if (o.name == "qscale") {
            EXPECT_EQ(f.value, "0");
            EXPECT_FALSE(f.help.empty());
        }
    }
    EXPECT_EQ(value("qscale"), "5");
    const auto saved = savedState();
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->empty());  // no longer every option at its default
    EXPECT_TRUE(ui::isMainWindowEnabled());

    // The next run restores it; choosing it again shows the kept value.
    stop();
    startWithStandIns();
    app->BuildAviCoderMenu();
    ASSERT_NE(app->ChosenAviCoder(), nullptr);
    EXPECT_EQ(app->ChosenAviCoder()->info()->code, "mpeg4");
    EXPECT_EQ(value("qscale"), "5");
    dialogs.answerOptions(ui::OptionValues{});
    choose();
    for (const ui::OptionField& f : lastOptionsDialog().options.fields)
        if (f.name == "qscale") {
            EXPECT_EQ(f.value, "5");
        }
    EXPECT_EQ(savedState(), saved);
}

TEST_F(AviCoderOptions, CancelOrARefusedValueLeavesTheOptionsAsTheyWere) {
    dialogs.answerOptions(ui::OptionValues{{"qscale", "4"}});
    choose();
    const std::string g = value("g");
    const auto saved = savedState();
    ASSERT_TRUE(saved.has_value());
    struct Case {
        const char* what;
        std::optional<ui::OptionValues> answer;
        const char* box;  // the report, if any
    };
    const Case cases[] = {
        {"cancel", std::nullopt, nullptr},
        // The interval alone would be taken: the whole dialog is refused.
        {"out of range", ui::OptionValues{{"g", "30"}, {"qscale", "99"}},
         "invalid video compressor option \"qscale\": \"99\""},
        {"no number", ui::OptionValues{{"g", "30"}, {"qscale", "fine"}},
         "invalid video compressor option \"qscale\": \"fine\""},
    };
    for (const Case& c : cases) {
        const std::size_t before = boxes().size();
        dialogs.answerOptions(c.answer);
        if (c.box) dialogs.answerMessageBox(int(ui::id::Ok));
        choose();
        EXPECT_EQ(dialogs.pendingAnswers(), 0) << c.what;
        if (c.box) {
            ASSERT_EQ(boxes().size(), before + 1) << c.what;
            EXPECT_EQ(boxes().back(), c.box);
        } else {
            EXPECT_EQ(boxes().size(), before) << c.what;
        }
        EXPECT_EQ(value("qscale"), "4") << c.what;
        EXPECT_EQ(value("g"), g) << c.what;
        EXPECT_EQ(savedState(), saved) << c.what;
        EXPECT_EQ(SV::Profile().getString("Preferences", "AviCoder"), "mpeg4") << c.what;
    }
    EXPECT_NE(g, "30");
}

TEST_F(AviCoderOptions, ACompressorWithoutOptionsShowsNoDialog) {
    const auto& coders = app->AviCoders();
    ASSERT_FALSE(coders[0].has_configuration);  // uncompressed frames
    command(cmd::AviCoderFirst);
    EXPECT_EQ(optionsDialogs(), 0);
    EXPECT_EQ(SV::Profile().getString("Preferences", "AviCoder"), "uncompressed");
}

}  // namespace

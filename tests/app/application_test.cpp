// The application object: its command line, the error report, the menus it
// greys by position, the state tests while a modal window is up, the
// preferences and the layout as they survive a restart, the pipe server's
// place in start-up and shut-down, and the small dialogs.

#include "tests/app/app_fixture.h"

#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/file_types.h"
#include "mswin/path.h"
#include "mswin/registry_store.h"
#include "app/preferences.h"
#include "pipe/pipe.h"
#include "pipe/plugin_link.h"
#include "pipe/sleeper.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/input.h"
#include "sv/model/composition.h"

#include <stdexcept>

namespace apptest {
namespace {

TEST(CommandLine, SwitchesAndTheLastFileName) {
    struct Case {
        std::vector<std::string> args;
        bool reg, unreg;
        std::string file;
    };
    const Case cases[] = {
        {{"/reg"}, true, false, ""},
        {{"-unreg"}, false, true, ""},
        {{"-REG"}, false, false, ""},  // letter case as written
        {{"-Unreg", "-x", "-embedding"}, false, false, ""},
        {{"/Unreg"}, false, false, "/Unreg"},
        {{"a.svp", "b.bmp"}, false, false, "b.bmp"},
        {{"-reg", "shot.svp"}, true, false, "shot.svp"},
        {{"-"}, false, false, "-"},  // a lone dash is a name
        {{"/home/u/shot.svp"}, false, false, "/home/u/shot.svp"},  // an absolute path is no switch
        {{"/x", "-y"}, false, false, "/x"},
    };
    for (const Case& c : cases) {
        SV::SVCommandLineInfo info;
        info.Parse(c.args);
        EXPECT_EQ(info.m_register, c.reg) << c.args.front();
        EXPECT_EQ(info.m_unregister, c.unreg) << c.args.front();
        EXPECT_EQ(info.m_fileName, c.file) << c.args.front();
    }
}

using Application = AppTest;

TEST_F(Application, TheErrorReportNamesTheInnermostOperation) {
    start();
    struct Case {
        std::vector<std::string> stack;
        std::string text;
        std::string report;
    };
    const Case cases[] = {
        {{}, "disk full", "Error while performing general operation:\ndisk full."},
        {{"saving project", "loading sequence"}, "no frames", "Error while loading sequence:\nno frames."},
        {{"opening project"}, "bad file\n", "Error while opening project:\nbad file\n"},
    };
    for (const Case& c : cases) {
        for (const auto& name : c.stack) app->PushOperation(name);
        dialogs.answerMessageBox(int(ui::id::Ok));
        app->ReportError(c.text);
        EXPECT_EQ(boxes().back(), c.report);
        EXPECT_EQ(dialogs.calls().back().type, ui::mb::Ok | ui::mb::IconStop);
        EXPECT_TRUE(app->Activities().empty());
    }
}

TEST_F(Application, AnExceptionEscapingACommandIsReportedAndTheLoopGoesOn) {
    start();
    frame().commands().on(40001, [this] {
        app->PushOperation("importing mask");
        throw std::runtime_error("the mask file is damaged");
    });
    dialogs.answerMessageBox(int(ui::id::Ok));
    command(40001);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().back(), "Error while importing mask:\nthe mask file is damaged.");
    loadSequence();  // the loop still runs commands
}

TEST_F(Application, SubMenusWithoutCommandsAreGreyedByPositionUntilASequenceIsLoaded) {
    start();
    struct Item {
        int menu, position;
    };
    const int edit = menuCount(1), display = menuCount(3), time = menuCount(4);
    const Item items[] = {{0, 8}, {1, edit - 2}, {1, edit - 1}, {3, display - 6}, {3, display - 2}, {4, time - 1}};
    for (const Item& i : items) EXPECT_NE(menuState(i.menu, i.position), 0u) << i.menu << ":" << i.position;
    EXPECT_EQ(menuState(0, 6), 0u);  // an item with a command of its own is left to its update handler
    loadSequence();
    for (const Item& i : items) EXPECT_EQ(menuState(i.menu, i.position), 0u) << i.menu << ":" << i.position;
    dialogs.answerMessageBox(int(ui::id::No));
    command(SV::cmd::FileClose);
    for (const Item& i : items) EXPECT_NE(menuState(i.menu, i.position), 0u) << i.menu << ":" << i.position;
}

TEST_F(Application, WhileAModalWindowIsUpNothingCanBeLoadedAndNoAcceleratorFires) {
    start();
    loadSequence();
    EXPECT_TRUE(app->CanLoadUnderlay());
    EXPECT_TRUE(app->CanImportOverlay());
    bool seen = false;
    dialogs.onModal = [&] {
        seen = true;
        EXPECT_FALSE(app->CanLoadUnderlay());
        EXPECT_FALSE(app->CanImportOverlay());
        // Ctrl+N would open another dialog (which has no answer and would throw).
        ui::input::key(ui::vk::Control, true);
        ui::input::key('N', true);
        ui::input::key('N', false);
        ui::input::key(ui::vk::Control, false);
        ui::loop::dispatchPending();
    };
    dialogs.answerMessageBox(int(ui::id::Cancel));
    command(SV::cmd::FileClose);
    EXPECT_TRUE(seen);
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
    EXPECT_TRUE(app->CanLoadUnderlay());
}

TEST_F(Application, StateTestsForThePlugIn) {
    start();
    EXPECT_TRUE(app->IsProjectEmpty());
    EXPECT_TRUE(app->IsOverlayEmpty());
    EXPECT_FALSE(app->CanImportOverlay());
    loadSequence();
    EXPECT_FALSE(app->IsProjectEmpty());
    EXPECT_TRUE(app->CanImportOverlay());
    comp().GetInterface().CreateSegment(0, false);
    const auto overlay = writeFrames(folder + "/over", 2, "logo");
    dialogs.answerMessageBox(int(ui::id::Ok));  // the overlay has no alpha: taken as opaque
    dialogs.answerMessageBox(int(ui::id::Ok));  // "Overlay sequence of 2 frames imported."
    app->load_overlay(overlay);
    EXPECT_FALSE(app->IsOverlayEmpty());
}

TEST_F(Application, PreferenceCommandsChangeOnlyThePreferences) {
    start();
    EXPECT_TRUE(update(SV::cmd::Cache50).checked);
    command(SV::cmd::Cache25);
    EXPECT_FLOAT_EQ(app->prefs().cacheQuota, 0.25f);
    EXPECT_TRUE(update(SV::cmd::Cache25).checked);
    EXPECT_FALSE(update(SV::cmd::Cache50).checked);
    // Alignment and alpha: radio items, enabled without a project.
    command(SV::cmd::AlignTopLeft + 2);
    command(SV::cmd::AlphaStraight + 3);
    for (std::uint32_t id = SV::cmd::AlignTopLeft; id <= SV::cmd::AlignBottomRight; ++id) {
        EXPECT_TRUE(update(id).enabled);
        EXPECT_EQ(update(id).radio, id == SV::cmd::AlignTopLeft + 2);
    }
    for (std::uint32_t id = SV::cmd::AlphaStraight; id <= SV::cmd::AlphaInvertedPremul; ++id)
        EXPECT_EQ(update(id).radio, id == SV::cmd::AlphaStraight + 3);
    command(SV::cmd::HintRussian);
    EXPECT_TRUE(update(SV::cmd::HintRussian).checked);
    stop();
    const SV::Profile p;
    EXPECT_EQ(p.getInt("Preferences", "CacheMemoryQuota", 0), 250);
    EXPECT_EQ(p.getInt("Preferences", "OverlayAlignment", 0), 3);
    EXPECT_EQ(p.getInt("Preferences", "OverlayAlpha", 0), 3);
    EXPECT_EQ(p.getInt("Preferences", "Property Hint Language", 0), 1);
}

TEST(Preferences, ValuesAreCheckedWhenRead) {
    test_support::temp_home home;
    const SV::Profile p;
    SV::Preferences fresh;
    fresh.read(p);
    EXPECT_FLOAT_EQ(fresh.cacheQuota, 0.5f);
    EXPECT_EQ(fresh.renderingFormat, "tga");
    EXPECT_TRUE(fresh.renderingAlpha);
    EXPECT_EQ(fresh.renderingField, 0);
    EXPECT_EQ(fresh.overlayAlignment, 1);
    EXPECT_EQ(fresh.overlayAlpha, 1);
    EXPECT_EQ(fresh.hintLanguage, 0);

    struct Case {
        const char* entry;
        int stored;
        int readBack;  // what write() stores again
    };
    const Case cases[] = {
        {"CacheMemoryQuota", 600, 600},  {"CacheMemoryQuota", 0, 500}, {"CacheMemoryQuota", 5000, 500},
        {"RenderingField", 7, 2},        {"RenderingField", -3, 0},    {"OverlayAlignment", 0, 0},
        {"OverlayAlignment", 4, 4},      {"OverlayAlignment", 9, 1},   {"OverlayAlignment", -1, 1},
        {"OverlayAlpha", 3, 3},          {"OverlayAlpha", 4, 1},       {"Property Hint Language", 2, 0},
        {"RenderingAlpha", 0, 0},        {"RenderingAlpha", 5, 1},
    };
    for (const Case& c : cases) {
        p.writeInt("Preferences", c.entry, c.stored);
        SV::Preferences prefs;
        prefs.read(p);
        prefs.write(p);
        EXPECT_EQ(p.getInt("Preferences", c.entry, -100), c.readBack) << c.entry << " " << c.stored;
        p.remove("Preferences", c.entry);
    }
    p.writeInt("Preferences", "CacheMemoryQuota", 600);
    p.writeString("Preferences", "RenderingFormat", "PNG");
    SV::Preferences prefs;
    prefs.read(p);
    EXPECT_FLOAT_EQ(prefs.cacheQuota, 0.6f);
    EXPECT_EQ(prefs.renderingFormat, "png");
    prefs.write(p);
    EXPECT_EQ(p.getString("Preferences", "RenderingFormat"), "png");
    // A format no writer knows reads as the default.
    for (const char* unknown : {"exe", "../png", ""}) {
        p.writeString("Preferences", "RenderingFormat", unknown);
        prefs.read(p);
        EXPECT_EQ(prefs.renderingFormat, "tga") << unknown;
    }
    // A string where a number belongs reads as the default.
    p.writeString("Preferences", "OverlayAlpha", "3");
    prefs.read(p);
    EXPECT_EQ(prefs.overlayAlpha, 1);
}

TEST_F(Application, AStoredQuotaOfNoMenuSizeChecksNoItem) {
    SV::Profile().writeInt("Preferences", "CacheMemoryQuota", 600);
    start();
    EXPECT_FLOAT_EQ(app->prefs().cacheQuota, 0.6f);
    for (std::uint32_t id : {SV::cmd::Cache25, SV::cmd::Cache50, SV::cmd::Cache75}) EXPECT_FALSE(update(id).checked);
}

TEST_F(Application, TheFileNamedOnTheCommandLineOpensAfterTheLoopStarts) {
    const auto frames = writeFrames(folder, 3);
    start({"-x", frames[1]});
    EXPECT_EQ(comp().GetFrameCount(), 3);
    stop();
    start({home.path() + "/missing.bmp"});
    EXPECT_TRUE(comp().IsEmpty());
}

TEST_F(Application, RegAndUnregEndWithoutAWindow) {
    SV::Sorvane::Options o;
    o.processor = &processor;
    const std::string entry = home.data() + "/applications/kavenor-sorvane.desktop";
    {
        SV::Sorvane a(o);
        EXPECT_FALSE(a.InitInstance({"-reg"}));
        EXPECT_EQ(a.GetMainFrame(), nullptr);
        EXPECT_TRUE(ui::topLevelWindows().empty());
    }
    // Where the program lives, for the plug-in; the desktop entry starts it
    // with one file as an argument vector, no shell and no editor verb.
    const std::string program = SV::ProgramPath();
    mswin::hkey key;
    ASSERT_EQ(mswin::reg_open_key(mswin::hkey_local_machine(), "SOFTWARE\\Kavenor\\Sorvane", key), 0);
    EXPECT_EQ(mswin::reg_get_string(key, "Path"), program);
    const std::string text = test_support::read_file(entry);
    EXPECT_NE(text.find("\nExec=\"" + program + "\" %f\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("notepad"), std::string::npos);
    EXPECT_EQ(text.find("sh -c"), std::string::npos);
    {
        SV::Sorvane a(o);
        EXPECT_FALSE(a.InitInstance({"/unreg"}));
        EXPECT_TRUE(ui::topLevelWindows().empty());
    }
    EXPECT_FALSE(mswin::file_exists(entry));
    EXPECT_EQ(mswin::reg_get_string(key, "Path"), program);  // left in place
}

TEST_F(Application, ThePipeServerRunsOnlyWhileTheFrameExists) {
    SV::Sorvane::Options o;
    o.pipeName = pipe_name_app;
    o.pluginPipeName = pipe_name_plugin;
    start({}, o);
    ASSERT_TRUE(app->pipeServerRunning());
    SV::PossibleActions actions;
    SV::query_possible_actions(actions, o.pipeName);
    EXPECT_TRUE(actions.underlay);
    EXPECT_FALSE(actions.overlay);
    EXPECT_FALSE(actions.project);
    frame().ui::Window::destroyWindow();
    EXPECT_FALSE(app->pipeServerRunning());
    SV::query_possible_actions(actions, o.pipeName);
    EXPECT_FALSE(actions.underlay);  // nobody serves the pipe any more
}

TEST_F(Application, TheAfterEffectsCommandsAreInTheApplicationsMap) {
    start();
    for (std::uint32_t id : {SV::ID_IMPORT_UNDERLAY, SV::ID_IMPORT_OVERLAY, SV::ID_EXPORT_PROJECT,
                             SV::ID_EXPORT_TRANSFORMATIONS}) {
        ui::CommandProbe probe;
        EXPECT_TRUE(app->onCmdMsg(id, ui::cn::Command, &probe)) << id;
        // The plug-in has offered nothing: greyed.
        EXPECT_FALSE(update(id).enabled) << id;
    }
    EXPECT_EQ(update(SV::ID_IMPORT_OVERLAY).text, "Import Overlay");
}

TEST_F(Application, GoToFrameAndImportOverlayDialogs) {
    start();
    SV::GoToFrameDlg go(&frame());
    go.m_frame = 107;
    dialogs.answerGoToFrame(100);
    EXPECT_TRUE(go.DoModal());
    EXPECT_EQ(dialogs.calls().back().number, 107);
    EXPECT_EQ(go.m_frame, 100);
    dialogs.answerGoToFrame(std::nullopt);
    EXPECT_FALSE(go.DoModal());
    EXPECT_EQ(go.m_frame, 100);

    SV::ImportOverlayDlg pick("bmp", app->imageFilter(), &frame());
    dialogs.answerImportOverlay(folder + "/a.bmp", true);
    EXPECT_TRUE(pick.DoModal());
    EXPECT_EQ(pick.GetPathName(), folder + "/a.bmp");
    EXPECT_TRUE(pick.forceStatic);
    SV::ImportOverlayDlg untouched("bmp", app->imageFilter(), &frame());
    dialogs.answerImportOverlay(folder + "/b.bmp");
    EXPECT_TRUE(untouched.DoModal());
    EXPECT_FALSE(untouched.forceStatic);
}

TEST_F(Application, TheManualOpensWhenItIsInstalledBesideTheProgram) {
    start();
    std::vector<std::string> opened;
    app->openDocument = [&](const std::string& path) { opened.push_back(path); };
    const std::string guide = SV::Sorvane::ManualPath();
    ASSERT_FALSE(guide.empty());
    const bool existed = mswin::file_exists(guide);
    if (!existed) test_support::write_file(guide, "<html></html>");
    command(SV::cmd::HelpManual);
    if (!existed) std::remove(guide.c_str());
    EXPECT_EQ(opened, std::vector<std::string>{guide});
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Application, TheSmokeFixtureOpensFromTheCommandLine) {
    const std::string project = std::string(SV_SOURCE_DIR) + "/data/app/shot.svp";
    start({project});
    ASSERT_EQ(comp().GetFrameCount(), 3);
    EXPECT_EQ(comp().GetWidth(), 64u);
    EXPECT_EQ(frame().windowText(), "shot - Sorvane");
    EXPECT_EQ(app->recentFiles().paths(), std::vector<std::string>{project});
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Delete and Ctrl+Z typed into an edit field of a panel edit the field; the
// same keys elsewhere erase the active segment and undo.
TEST_F(Application, KeysForAnEditFieldReachTheFieldBeforeTheAccelerators) {
    start();
    loadSequence();
    comp().GetInterface().CreateSegment(0, false);
    comp().SetActiveSegment(0);
    ui::EditControl field;
    ASSERT_TRUE(field.create(ui::ws::Child | ui::ws::Visible, {40, 40, 200, 60}, &frame(), 1234));
    field.setWindowText("12");
    field.setFocus();
    app->RunPending();
    const auto press = [&](int key, bool ctrl) {
        if (ctrl) ui::input::key(ui::vk::Control, true);
        ui::input::key(key, true);
        ui::input::key(key, false);
        if (ctrl) ui::input::key(ui::vk::Control, false);
        app->RunPending();
    };
    press(ui::vk::Delete, false);
    press('Z', true);
    EXPECT_EQ(comp().GetSegmentCount(), 1);
    frame().previewView().setFocus();
    app->RunPending();
    press(ui::vk::Delete, false);
    EXPECT_EQ(comp().GetSegmentCount(), 0);
    press('Z', true);
    EXPECT_EQ(comp().GetSegmentCount(), 1);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Application, TheAviItemOfRenderingFormatIsMarkedAtStartUp) {
    for (const char* format : {"avi", "PNG"}) {
        SV::Profile().writeString("Preferences", "RenderingFormat", format);
        start();
        ui::Menu* formats = frame().menuBar()->subMenu(0)->subMenu(13)->subMenu(1);
        ASSERT_NE(formats, nullptr);
        EXPECT_EQ(formats->itemText(0, ui::mf::ByPosition), "AVI");
        const std::uint32_t state = formats->items().front().flags;
        EXPECT_TRUE(state & ui::mf::RadioCheck) << format;
        EXPECT_EQ((state & ui::mf::Checked) != 0, std::string(format) == "avi") << format;
        stop();
    }
}

}  // namespace
}  // namespace apptest

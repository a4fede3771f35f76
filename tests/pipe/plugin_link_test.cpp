#include "pipe/plugin_link.h"

#include "mswin/exception.h"
#include "tests/pipe/fake_app.h"
#include "tests/pipe/pipe_test_support.h"
#include "tests/pipe/test_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using SV::Message;
using SV::MessageType;

using pipe_test::failure_of;

namespace {

struct RecordingUpdate : SV::CommandUpdate {
    bool enabled = false;
    std::string text = "(unset)";
    bool menu = true;
    void Enable(bool e) override { enabled = e; }
    void SetText(const std::string& t) override { text = t; }
    bool IsMenuItem() const override { return menu; }
};

class PluginLink : public pipe_test::RuntimeFolder {
protected:
    // A plug-in that answers every request with `reply` and counts requests.
    std::unique_ptr<pipe_test::TestListener> plugin(std::function<void(Message&)> reply)
    {
        return std::make_unique<pipe_test::TestListener>(pipe_name_plugin, [this, reply](Message& m) {
            ++requests;
            reply(m);
            return true;
        });
    }

    std::atomic<int> requests{0};
    pipe_test::FakeApp app;
    SV::PluginLink link{app};
};

} // namespace

TEST(AfterEffectsTitle, TheFirst19CharactersDecide)
{
    const std::pair<const char*, bool> cases[] = {
        {"Adobe After Effects", true},
        {"Adobe After Effects 7.0 - Untitled Project.aep", true},
        {"Adobe After Effect", false},
        {"adobe after effects", false},
        {" Adobe After Effects", false},
        {"", false},
    };
    for (const auto& [title, matches] : cases)
        EXPECT_EQ(SV::IsAfterEffectsTitle(title), matches) << title;
}

TEST(LaunchCommand, PlaceholdersAreStrippedAndNothingIsSplit)
{
    using V = std::vector<std::string>;
    struct Case {
        SV::LaunchCommand command;
        V argv;
    };
    const Case cases[] = {
        {{"", {"x"}}, V{}},
        {{"/opt/ae/AfterFX", {"%1"}}, V{"/opt/ae/AfterFX"}},
        {{"/opt/ae/AfterFX", {"-m", "%L", "%U", "%*"}}, V{"/opt/ae/AfterFX", "-m"}},
        {{"/opt/ae/AfterFX", {"--file=%f", "100%%", "a b;c", ""}}, V{"/opt/ae/AfterFX", "--file=", "100%", "a b;c", ""}},
        {{"/opt/ae/AfterFX", {"%x", "%"}}, V{"/opt/ae/AfterFX", "%x", "%"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SV::launch_arguments(c.command), c.argv);
}

TEST(CommandError, NamesTheOperationAndEndsTheSentence)
{
    const std::runtime_error plain("no footage"), with_line_end("System error: gone\n");
    EXPECT_EQ(SV::command_error_text({}, plain), "Error while performing general operation:\nno footage.");
    EXPECT_EQ(SV::command_error_text({"saving project", "requesting AE for underlay"}, with_line_end),
              "Error while requesting AE for underlay:\nSystem error: gone\n");
}

TEST_F(PluginLink, TheSwitchCommandFollowsTheWindowAndTheLaunchCommand)
{
    RecordingUpdate ui;
    app.actions.project = true;
    link.OnUpdateAfterEffects(ui);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.text, "Launch After Effects");
    EXPECT_FALSE(app.actions.project) << "no plug-in answers: every flag false";

    // Nothing found is not kept: the next update reads the settings again.
    app.launch = {"/opt/ae/AfterFX", {"%1"}};
    link.OnUpdateAfterEffects(ui);
    EXPECT_TRUE(ui.enabled);
    const int reads = app.launch_reads;
    link.OnUpdateAfterEffects(ui);
    EXPECT_EQ(app.launch_reads, reads) << "a command once found is kept";

    std::atomic<int> raised{0};
    platform::desktop_announcement ae("AfterEffects", "Adobe After Effects 7.0", [&] { return ++raised, true; });
    auto server = plugin([](Message& m) {
        m.message_create(MessageType::PossibleActions);
        XmlArchive ar(m.document_root(), false);
        SV::PossibleActions a;
        a.overlay = a.still_overlay = true;
        SV::possible_actions_xml(ar, a);
    });
    link.OnUpdateAfterEffects(ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.text, "Switch to After Effects \xC2\xAE");
    EXPECT_TRUE(app.actions.overlay && app.actions.still_overlay);

    link.OnAfterEffects();
    EXPECT_EQ(raised.load(), 1);

    app.set_has_underlay(true);
    link.OnUpdateImportOverlay(ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.text, "Import Still Overlay");
    app.actions.still_overlay = false;
    link.OnUpdateImportOverlay(ui);
    EXPECT_EQ(ui.text, "Import Live Overlay");
    app.actions.overlay = false;
    link.OnUpdateImportOverlay(ui);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.text, "Import Overlay");

    ui.text = "(unset)";
    app.has_segments = true;
    app.actions.transformations = true;
    link.OnUpdateExportTransformations(ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.text, "(unset)") << "a menu item keeps its text";
    ui.menu = false;
    link.OnUpdateExportTransformations(ui);
    EXPECT_EQ(ui.text, "Export Transformations");
}

TEST_F(PluginLink, WithoutAWindowTheCommandStartsAfterEffects)
{
    const std::string started = base_ + "/started";
    app.launch = {"touch", {started, "%1"}};
    link.OnAfterEffects();
    for (int i = 0; i < 400 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(std::filesystem::exists(started));
    EXPECT_FALSE(std::filesystem::exists("%1"));

    SV::PluginLink unset(app);
    app.launch = {};
    EXPECT_TRUE(pipe_test::names_call(failure_of([&] { unset.OnAfterEffects(); }), "CreateProcess(AE)"));
}

TEST_F(PluginLink, AFailedImportKeepsItsStatusTextForTheReport)
{
    auto server = plugin([](Message& m) { SV::make_error_message(m, "active item is not a footage"); });
    app.status.push_back("idle");
    try {
        link.OnImportUnderlay();
        ADD_FAILURE() << "no BadMessage";
    } catch (const SV::BadMessage& e) {
        EXPECT_STREQ(e.what(), "active item is not a footage");
    }
    ASSERT_FALSE(app.status.empty());
    EXPECT_EQ(app.status.back(), "requesting AE for underlay");
}

TEST_F(PluginLink, AnImportAnsweredByTheWrongKindIsABadMessage)
{
    auto server = plugin([](Message& m) { m.message_create(MessageType::Underlay); });
    EXPECT_EQ(failure_of([&] { link.OnImportOverlay(); }), "BadMessage");
    EXPECT_EQ(app.status.back(), "requesting AE for overlay");
    // No plug-in at all: the pipe says so.
    server.reset();
    EXPECT_TRUE(pipe_test::names_call(failure_of([&] { link.OnImportOverlay(); }), "WaitNamedPipe"));
}

TEST_F(PluginLink, AnImportLoadsTheFootageAtOnce)
{
    const std::string frame = base_ + "/f0.png";
    std::ofstream(frame) << "x";
    auto server = plugin([&](Message& m) {
        m.message_create(MessageType::Underlay);
        SV::FrameList list{frame};
        SV::Sequence s;
        s.frames = &list;
        s.framerate = 24;
        s.start_frame = 3;
        XmlArchive ar(m.document_root(), false);
        SV::sequence_xml(ar, s);
    });
    link.OnImportUnderlay();
    EXPECT_EQ(app.underlay, SV::FrameList{frame});
    EXPECT_EQ(app.framerate, 24u);
    EXPECT_EQ(app.start_frame, 3);
    EXPECT_TRUE(app.status.empty());
}

TEST_F(PluginLink, ExportsSendNothingWithoutDataAndRequireAnEmptyReply)
{
    std::atomic<int> raised{0};
    platform::desktop_announcement ae("AfterEffects", "Adobe After Effects", [&] { return ++raised, true; });
    auto server = plugin([](Message& m) { SV::make_error_message(m, "no active composition"); });
    link.OnExportTransformations();
    link.OnExportProject();
    EXPECT_EQ(requests.load(), 0);

    app.has_segments = true;
    EXPECT_EQ(failure_of([&] { link.OnExportTransformations(); }), "no active composition");
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(raised.load(), 0) << "a failed export does not switch to After Effects";

    server.reset(); // one server per pipe
    server = plugin([](Message& m) { m.message_clear(); });
    link.OnExportTransformations();
    EXPECT_EQ(raised.load(), 1);
}

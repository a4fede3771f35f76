#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "aehost/driver.h"
#include "connect/descriptions.h"
#include "connect/transformations_xml.h"
#include "mswin/registry_store.h"
#include "pipe/sleeper.h"
#include "platform/desktop_lock.h"
#include "platform/ui/scripted_ui_services.h"
#include "platform/ui/string_table.h"
#include "xml/spirit/spirit.h"

using namespace aegp;
namespace fs = std::filesystem;

namespace {

// The program's pipe, answering PossibleActions with fixed flags and
// recording the other requests.
class FakeApplication : public SV::Sleeper {
public:
    explicit FakeApplication(SV::PossibleActions flags) : SV::Sleeper(pipe_name_app), flags(flags)
    {
        thread_resume();
    }
    ~FakeApplication() override { stop(); }
    SV::PossibleActions flags;
    std::vector<SV::MessageType> received;

protected:
    bool handle(SV::Message& message) override
    {
        if (message.type() == SV::MessageType::PossibleActions) {
            message.message_create(SV::MessageType::PossibleActions);
            XmlArchive ar(message.document_root(), false);
            SV::possible_actions_xml(ar, flags);
            return true;
        }
        received.push_back(message.type());
        message.message_clear();
        return true;
    }
};

class Plugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sv-plugin-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        for (const char* var : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            fs::create_directories(base_ / var);
            ::setenv(var, (base_ / var).c_str(), 1);
        }
    }
    void TearDown() override
    {
        driver.shut_down();
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    // Files of a folder under the test's own.
    std::vector<std::string> make_files(const std::string& folder, std::vector<std::string> names)
    {
        std::vector<std::string> paths;
        fs::create_directories(base_ / folder);
        for (const std::string& n : names) {
            std::ofstream(base_ / folder / n) << "x";
            paths.push_back((base_ / folder / n).string());
        }
        return paths;
    }
    std::vector<std::string> listing(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(base_ / folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Err load() { return driver.load(SORVANEAE_PATH); }

    // An AV layer of a footage in a composition at the rate, active.
    aehost::Layer* active_layer(Ratio rate = {30, 1}, int frames = 100)
    {
        aehost::Item* f = host.add_footage("f", {"/data/shot_0001.png", "/data/shot_0002.png"}, 200, 100);
        aehost::Item* c = host.add_comp("c", 200, 100, rate,
                                        Time{static_cast<std::int32_t>(frames * rate.den),
                                             static_cast<std::uint32_t>(rate.num)});
        aehost::Layer* layer = host.add_layer(c->comp.get(), f);
        driver.set_active(nullptr, layer);
        return layer;
    }

    // A conversation with the plug-in's pipe, while the host idles on this
    // thread as a host does.
    void ask_plugin(SV::Message& message)
    {
        std::optional<std::string> failure;
        std::thread client([&] {
            try {
                SV::message_request(pipe_client(pipe_name_plugin), message);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        client.join();
        ASSERT_FALSE(failure) << *failure;
    }

    fs::path base_;
    aehost::Host host;
    aehost::Driver driver{host};
};

// Makes message a Transformations message of translations, move(k) for the
// k-th frame from frame first on.
void translations_message(SV::Message& message, int first, int count,
                          const std::function<types::basic_affine<double>(int)>& move)
{
    Transformations::List list;
    for (int k = 0; k < count; ++k)
        list.push_back(move(k));
    Transformations record(first, &list, types::basic_affine<double>::identity(), 0.0f, TT_Tracking,
                           EM_Translation);
    message.message_create(SV::MessageType::Transformations);
    XmlArchive ar(message.document_root(), false);
    transformations_xml(ar, record);
}

const char* const command_names[6] = {
    "", "Upload as Underlay to Sorvane", "", "Load Transformations from Sorvane",
    "Read Transformations from Sorvane File...", "Import Project from Sorvane",
};

} // namespace

TEST(PluginLibrary, ExportsOnlyItsEntryPoint)
{
    std::FILE* nm = ::popen("nm -D --defined-only " SORVANEAE_PATH, "r");
    ASSERT_NE(nm, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::string s = line;
        s = s.substr(s.find_last_of(' ') + 1);
        s.pop_back();
        symbols.push_back(s);
    }
    ASSERT_EQ(::pclose(nm), 0);
    EXPECT_EQ(symbols, std::vector<std::string>{"GPMain_Sorvane"});
}

TEST_F(Plugin, LoadingInsertsSixCommandsAtTheirPositionsAndRegistersTheHooks)
{
    ASSERT_EQ(load(), err_none);
    const auto& menu = host.menus[menu_window];
    ASSERT_EQ(menu.size(), 14u);
    for (int n = 0; n < 6; ++n) {
        EXPECT_NE(menu[8 + n].command, 0) << n;
        EXPECT_EQ(menu[8 + n].name, command_names[n]) << n;
    }
    EXPECT_EQ(host.command_hooks.size(), 1u);
    EXPECT_EQ(host.update_menu_hooks.size(), 1u);
    EXPECT_EQ(host.idle_hooks.size(), 1u);
    EXPECT_EQ(host.death_hooks.size(), 1u);
    ASSERT_EQ(host.flavors.size(), 1u);
    EXPECT_EQ(host.flavors[0].name, "Sorvane Project");
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_TRUE(host.reports.empty());
    // A command that is not the plug-in's passes through.
    EXPECT_FALSE(driver.invoke(1));
    driver.shut_down();
    EXPECT_TRUE(host.dead());
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

TEST_F(Plugin, EntryFailuresAreReportedWithTheirActionAndCode)
{
    struct Case {
        const char* function; // injected failure, or a refused suite
        const char* suite;
        Err result;
        const char* report;
        int commands;
    } cases[] = {
        {"AEGP_GetMainHWND", nullptr, 21, "Error while getting main HWND.", 0},
        {"AEGP_InsertMenuCommand", nullptr, 21, "Error while inserting menu command.", 0},
        {"AEGP_RegisterIdleHook", nullptr, 21, "Error while registering idle hook.", 6},
        {nullptr, "AEGP Register Suite", 1, "Exception: acquiring suite", 6},
    };
    for (const Case& c : cases) {
        aehost::Host fresh;
        aehost::Driver d(fresh);
        if (c.function)
            fresh.fail_at(c.function, 1, 21);
        else
            fresh.refuse_suite(c.suite, 1);
        EXPECT_EQ(d.load(SORVANEAE_PATH), c.result) << c.report;
        EXPECT_EQ(fresh.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(static_cast<int>(d.commands().size()), c.commands) << c.report;
        EXPECT_TRUE(fresh.suites_balanced()) << c.report;
        d.shut_down();
    }
    aehost::Host::current = &host;
}

TEST_F(Plugin, EnablingFollowsThePossibleActionsOfBothSides)
{
    const auto still = make_files("still", {"plate.png"});
    const auto seq = make_files("seq", {"s_01.png", "s_02.png", "s_03.png"});
    const auto movie = make_files("movie", {"clip.avi"});
    ASSERT_EQ(load(), err_none);
    SV::PossibleActions all;
    all.underlay = all.overlay = all.transformations = all.project = true;
    struct Case {
        const std::vector<std::string>* footage;
        bool layer;
        bool app_running;
        bool enabled[6];
        const char* overlay_name;
    } cases[] = {
        {&seq, false, false, {false, false, false, false, false, false}, "Upload as Overlay to Sorvane"},
        {&seq, false, true, {false, true, true, false, false, true}, "Upload as Live Overlay to Sorvane"},
        {&still, false, true, {false, false, true, false, false, true}, "Upload as Still Overlay to Sorvane"},
        {&movie, false, true, {false, false, false, false, false, true}, "Upload as Overlay to Sorvane"},
        {&seq, true, false, {false, false, false, false, true, false}, "Upload as Overlay to Sorvane"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FakeApplication> app;
        if (c.app_running)
            app = std::make_unique<FakeApplication>(all);
        aehost::Item* f = host.add_footage("f", *c.footage, 64, 64);
        driver.set_active(f);
        if (c.layer) {
            aehost::Item* comp = host.add_comp("c", 64, 64, {30, 1}, {10, 1});
            driver.set_active(nullptr, host.add_layer(comp->comp.get(), f));
        }
        driver.update_menus();
        const auto commands = driver.commands();
        for (int n = 0; n < 6; ++n)
            EXPECT_EQ(commands[n]->enabled, c.enabled[n]) << c.footage->front() << " command " << n;
        EXPECT_EQ(commands[0]->name, "Launch Sorvane");
        EXPECT_EQ(commands[2]->name, c.overlay_name);
    }
    // A program known by its path can be launched, though it does not run.
    mswin::hkey key;
    ASSERT_EQ(mswin::reg_create_key(mswin::hkey_local_machine(), "SOFTWARE\\Kavenor\\Sorvane", key), 0);
    ASSERT_EQ(mswin::reg_set_value(key, "Path", mswin::reg_type::sz, "/opt/sorvane/sorvane"), 0);
    driver.update_menus();
    EXPECT_TRUE(driver.commands()[0]->enabled);
    EXPECT_EQ(driver.commands()[0]->name, "Launch Sorvane");
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(host.suites_balanced());
}

TEST_F(Plugin, ListenerAnswersFromTheMainThreadsSnapshotAndQueuesTheKeyframes)
{
    ASSERT_EQ(load(), err_none);
    // At 29.97 frames a second every key must land on its own frame.
    const Ratio ntsc{30000, 1001};
    aehost::Layer* layer = active_layer(ntsc);
    driver.idle();

    SV::Message nothing(SV::MessageType::Transformations);
    driver.set_active(nullptr);
    driver.idle();
    ask_plugin(nothing);
    ASSERT_EQ(nothing.type(), SV::MessageType::Error);
    std::string text;
    {
        XmlArchive err(nothing.document_root(), true);
        SV::error_xml(err, text);
    }
    EXPECT_EQ(text, "there is no active layer");

    driver.set_active(nullptr, layer);
    driver.idle();
    SV::Message message(SV::MessageType::Transformations);
    translations_message(message, 10, 40, [](int k) { return types::basic_affine<double>::translation(k * k * 0.5, (k % 3) * 7.0); });
    ask_plugin(message);
    EXPECT_EQ(message.type(), SV::MessageType::Empty);
    EXPECT_TRUE(layer->streams.empty()) << "nothing applied before the idle call";

    driver.idle();
    const auto& keys = layer->streams[stream_position];
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(aehost::frame_at(keys.front().time, ntsc), 10);
    EXPECT_EQ(aehost::frame_at(keys.back().time, ntsc), 49);
    for (const aehost::Keyframe& key : keys) {
        const long long frame = aehost::frame_at(key.time, ntsc);
        ASSERT_GE(frame, 10) << key.time.value << "/" << key.time.scale;
        const long long k = frame - 10;
        EXPECT_DOUBLE_EQ(key.v[0] - keys.front().v[0], k * k * 0.5) << frame;
        EXPECT_EQ(key.v[2], 0);
    }
    EXPECT_EQ(host.undo_groups, std::vector<std::string>{"Apply Transform to Layer"});
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_EQ(host.changes_outside_group, 0);
    EXPECT_EQ(host.streams_open, 0);
    EXPECT_EQ(host.bulk_open, 0);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

namespace {

// A project file of an underlay, an overlay and translations.
std::string write_project(const fs::path& file, const std::vector<std::string>& underlay,
                          const std::vector<std::string>& overlay, unsigned framerate, TaskType task,
                          My::Span trimming)
{
    SV::FrameList u(underlay), o(overlay);
    Transformations::List list;
    for (int k = 0; k < static_cast<int>(underlay.size()); ++k)
        list.push_back(types::basic_affine<double>::translation(k * k * 0.25, 0));
    SV::Project project("shot", 200, 100, framerate, PixelAspectRatio(), &u, &o, 2, trimming, 0, &list,
                        types::basic_affine<double>::identity(), 0.0f, task, EM_Translation);
    xml::spirit document;
    document.create("Sorvane");
    {
        XmlArchive ar(document.root(), false);
        SV::project_xml(ar, project);
    }
    document.write(file.string());
    return file.string();
}

} // namespace

TEST_F(Plugin, ImportBuildsTheCompositionAndLeavesTheFolderAsItWas)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, i % 2 ? "Frame_%02d.PNG" : "frame_%02d.png", i);
        names.push_back(n);
    }
    names.push_back("frame_05.tga");
    const auto all = make_files("seq", names);
    const std::vector<std::string> underlay(all.begin() + 3, all.begin() + 7); // frames 4-7
    const auto overlay = make_files("over", {"logo.png"});
    const auto before = listing("seq");
    ASSERT_EQ(load(), err_none);

    for (TaskType task : {TT_Tracking, TT_Compensation}) {
        const std::string svp = write_project(base_ / "p.svp", underlay, overlay, 25, task, My::Span(1, 3));
        host.undo_groups.clear();
        aehost::Item* item = driver.import_file(svp);
        ASSERT_NE(item, nullptr) << host.reports.front();
        ASSERT_TRUE(item->comp);
        const aehost::Comp& comp = *item->comp;
        EXPECT_EQ(item->name, "shot");
        EXPECT_EQ(comp.framerate.num, 25);
        ASSERT_EQ(comp.layers.size(), 2u);
        const aehost::Layer& over = *comp.layers[0];  // on top
        const aehost::Layer& under = *comp.layers[1];
        EXPECT_EQ(under.source->footage->files.size(), underlay.size())
            << "the sequence collected only its own frames";
        EXPECT_EQ(over.offset.value, 2);
        EXPECT_EQ(over.in_point.value, 1);
        EXPECT_EQ(over.duration.value, 2);
        const aehost::Layer& target = task == TT_Tracking ? over : under;
        const aehost::Layer& other = task == TT_Tracking ? under : over;
        EXPECT_FALSE(target.streams.empty());
        EXPECT_TRUE(other.streams.empty());
        EXPECT_EQ(host.undo_groups.front(), "Import of Sorvane Project 'shot'");
        EXPECT_EQ(host.undo_depth, 0);
        EXPECT_TRUE(item->selected);
        EXPECT_EQ(listing("seq"), before);
    }
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(host.changes_outside_group, 0);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_EQ(host.streams_open, 0);
}

TEST_F(Plugin, ImportFailuresRestoreTheFolderAndBadProjectsAreRefusedBeforeAnyGroup)
{
    const auto all = make_files("seq", {"a_1.png", "a_2.png", "a_3.png", "a_4.png"});
    const std::vector<std::string> underlay(all.begin(), all.begin() + 2);
    const auto before = listing("seq");
    ASSERT_EQ(load(), err_none);

    // The host fails while the siblings are hidden: they come back.
    host.fail_at("AEGP_AddLayer", 1, 33);
    const std::string svp = write_project(base_ / "p.svp", underlay, underlay, 25, TT_Tracking, My::Span(0, 2));
    EXPECT_EQ(driver.import_file(svp), nullptr);
    EXPECT_EQ(host.last_result, 33);
    EXPECT_EQ(host.reports.back(), "Error while adding layer into composition.");
    EXPECT_EQ(listing("seq"), before);
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_TRUE(host.suites_balanced());

    struct Case {
        unsigned framerate;
        My::Span trimming;
        const char* report;
    } cases[] = {
        {0, My::Span(0, 2), "Exception: project's frame rate must be greater than 0"},
        {25, My::Span(2, 1), "Exception: project's overlay trimming ends before it starts"},
    };
    for (const Case& c : cases) {
        const std::size_t groups = host.undo_groups.size();
        const std::string bad = write_project(base_ / "bad.svp", underlay, underlay, c.framerate,
                                              TT_Tracking, c.trimming);
        EXPECT_EQ(driver.import_file(bad), nullptr);
        EXPECT_EQ(host.reports.back(), c.report);
        EXPECT_EQ(host.undo_groups.size(), groups) << c.report;
    }
}

TEST_F(Plugin, KeyframesGoOnlyWhereTheLayerOverlapsTheTransformedFrames)
{
    ASSERT_EQ(load(), err_none);
    struct Case {
        int first;       // the first transformed frame
        int count;       // transformations
        int in_point;    // the layer's, in frames of 30 a second
        int first_key;   // -1: no keyframe at all
        int last_key;
    } cases[] = {
        {10, 40, 0, 10, 49},
        {10, 40, 20, 20, 49},  // from the in-point on
        {200, 5, 0, -1, -1},   // after the layer's end
        {0, 0, 0, -1, -1},     // nothing tracked yet
    };
    for (const Case& c : cases) {
        aehost::Layer* layer = active_layer();
        layer->in_point = Time{c.in_point, 30};
        layer->duration = Time{100 - c.in_point, 30};
        driver.idle();
        const std::size_t groups = host.undo_groups.size();
        SV::Message message(SV::MessageType::Transformations);
        translations_message(message, c.first, c.count, [](int k) { return types::basic_affine<double>::translation(k, 2 * k); });
        ask_plugin(message);
        ASSERT_EQ(message.type(), SV::MessageType::Empty);
        driver.idle();
        const auto& keys = layer->streams[stream_position];
        if (c.first_key < 0) {
            EXPECT_TRUE(keys.empty()) << c.first;
            EXPECT_EQ(host.undo_groups.size(), groups) << "no empty group for " << c.first;
        } else {
            ASSERT_FALSE(keys.empty()) << c.first;
            EXPECT_EQ(aehost::frame_at(keys.front().time, {30, 1}), c.first_key);
            EXPECT_EQ(aehost::frame_at(keys.back().time, {30, 1}), c.last_key);
            EXPECT_EQ(host.undo_groups.size(), groups + 1);
        }
    }
    EXPECT_TRUE(host.reports.empty()) << host.reports.front();
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_EQ(host.streams_open, 0);
    EXPECT_TRUE(host.suites_balanced());
}

TEST_F(Plugin, TheOlderKeyframeSuiteAloneStillAppliesKeyframesWithoutAGroup)
{
    host.refuse_suite("AEGP Keyframe Suite", 2);
    ASSERT_EQ(load(), err_none);
    aehost::Layer* layer = active_layer();
    driver.idle();
    Transformations::List list;
    for (int k = 0; k < 6; ++k)
        list.push_back(types::basic_affine<double>::translation(k * k, 1));
    Transformations record(0, &list, types::basic_affine<double>::identity(), 0.0f, TT_Tracking,
                           EM_Translation);
    SV::Message message(SV::MessageType::Transformations);
    {
        XmlArchive ar(message.document_root(), false);
        transformations_xml(ar, record);
    }
    ask_plugin(message);
    driver.idle();
    EXPECT_FALSE(layer->streams[stream_position].empty());
    EXPECT_GT(host.count("AEGP_InsertKeyframe"), 0);
    EXPECT_TRUE(host.undo_groups.empty());
    EXPECT_EQ(host.streams_open, 0);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_TRUE(host.reports.empty());
}

namespace {

void send_transformations(const std::function<void(SV::Message&)>& ask, ExportModel model)
{
    Transformations::List list;
    for (int k = 0; k < 8; ++k)
        list.push_back(types::basic_affine<double>(k * k, 2 * k, 1 + 0.01 * k, 0.02 * k, -0.01 * k, 1));
    Transformations record(0, &list, types::basic_affine<double>::identity(), 0.0f, TT_Tracking, model);
    SV::Message message(SV::MessageType::Transformations);
    {
        XmlArchive ar(message.document_root(), false);
        transformations_xml(ar, record);
    }
    ask(message);
    ASSERT_EQ(message.type(), SV::MessageType::Empty);
}

std::string error_text(SV::Message& message)
{
    if (message.type() != SV::MessageType::Error)
        return "(not an error)";
    std::string text;
    XmlArchive ar(message.document_root(), true);
    SV::error_xml(ar, text);
    return text;
}

} // namespace

TEST_F(Plugin, FailuresWhileApplyingAreReportedAndLeaveNothingOpen)
{
    struct Case {
        const char* function;
        ExportModel model;
        const char* report;
    } cases[] = {
        {"AEGP_SetAddKeyframe", EM_Translation, "Error while setting keyframe value (bulk)."},
        {"AEGP_StartAddKeyframes", EM_Translation, "Error while starting bulk keyframe addition."},
        {"AEGP_GetNewEffectStreamByIndex", EM_CornerPin, "Error while getting new effect's stream by index."},
        {"AEGP_GetLayerInPoint", EM_Translation, "Error while getting layer's in-point."},
        {nullptr, EM_CornerPin, "Exception: effect not found: Corner Pin"},
    };
    ASSERT_EQ(load(), err_none);
    active_layer();
    driver.idle();
    for (const Case& c : cases) {
        if (c.function)
            host.fail_at(c.function, c.function == std::string("AEGP_SetAddKeyframe") ? 3 : 1, 44);
        else
            host.installed_effects.pop_back(); // the corner pin
        send_transformations([this](SV::Message& m) { ask_plugin(m); }, c.model);
        driver.idle();
        ASSERT_FALSE(host.reports.empty()) << c.report;
        EXPECT_EQ(host.reports.back(), c.report);
        EXPECT_EQ(host.last_result, c.function ? 44 : 1) << c.report;
        EXPECT_EQ(host.undo_depth, 0) << c.report;
        EXPECT_EQ(host.streams_open, 0) << c.report;
        EXPECT_EQ(host.bulk_open, 0) << c.report;
        EXPECT_EQ(host.effects_open, 0) << c.report;
        EXPECT_TRUE(host.suites_balanced()) << c.report;
        // The failed operation is not run again.
        const std::size_t reports = host.reports.size();
        driver.idle();
        EXPECT_EQ(host.reports.size(), reports);
    }
    EXPECT_EQ(host.changes_outside_group, 0);
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

TEST_F(Plugin, ListenerAnswersFootageRequestsByTheActiveFootage)
{
    const auto still = make_files("still", {"plate_0042.png"});
    const auto seq = make_files("seq", {"s_07.png", "s_08.png"});
    const auto movie = make_files("movie", {"clip.avi"});
    const std::vector<std::string> empty;
    const std::vector<std::string> huge{"/data/clip_99999999999.png", "/data/clip_100000000000.png"};
    ASSERT_EQ(load(), err_none);
    struct Case {
        const std::vector<std::string>* footage; // null: a solid is active
        SV::MessageType request;
        const char* error;                        // null: the sequence comes back
        int start_frame;
    } cases[] = {
        {&seq, SV::MessageType::Underlay, nullptr, 7},
        {&still, SV::MessageType::Underlay, "active footage contains less than 2 frames", 0},
        {&still, SV::MessageType::Overlay, nullptr, 42},
        {&movie, SV::MessageType::Overlay, "active footage is a movie file, not an image sequence", 0},
        {nullptr, SV::MessageType::Overlay, "active item is not a footage", 0},
        {&empty, SV::MessageType::Overlay, "active footage contains no frames", 0},
        {&empty, SV::MessageType::Underlay, "active footage contains less than 2 frames", 0},
        // A frame number that does not fit is named, not read as frame 0.
        {&huge, SV::MessageType::Underlay,
         "the frame number 99999999999 of \"/data/clip_99999999999.png\" is too large for a start frame", 0},
        {&seq, SV::MessageType::Error, "unknown message", 0},
    };
    for (const Case& c : cases) {
        driver.set_active(c.footage ? host.add_footage("f", *c.footage, 64, 64) : host.add_solid("s", 8, 8));
        driver.idle();
        SV::Message message(c.request);
        ask_plugin(message);
        if (c.error) {
            EXPECT_EQ(error_text(message), c.error);
            continue;
        }
        ASSERT_EQ(message.type(), c.request);
        SV::Sequence sequence;
        XmlArchive ar(message.document_root(), true);
        SV::sequence_xml(ar, sequence);
        EXPECT_EQ(*sequence.frames, *c.footage);
        EXPECT_EQ(sequence.start_frame, c.start_frame);
    }
    driver.set_active(nullptr);
    driver.idle();
    SV::Message none(SV::MessageType::Underlay);
    ask_plugin(none);
    EXPECT_EQ(error_text(none), "there is no active item");
    host.project_open = false;
    driver.idle();
    SV::Message project(SV::MessageType::Project);
    ask_plugin(project);
    EXPECT_EQ(error_text(project), "there is no open project");
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

TEST_F(Plugin, CommandsSendTheFootageAndRequestsToTheProgram)
{
    const auto seq = make_files("seq", {"s_07.png", "s_08.png"});
    ASSERT_EQ(load(), err_none);
    driver.set_active(host.add_footage("f", seq, 64, 64));
    {
        // Nobody serves the program's pipe: the failure is reported.
        EXPECT_TRUE(driver.invoke(driver.command(3)));
        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0].rfind("Exception: ", 0), 0u) << host.reports[0];
        EXPECT_EQ(host.last_result, 1);
    }
    SV::PossibleActions all;
    all.underlay = all.overlay = all.transformations = all.project = true;
    FakeApplication app(all);
    for (int n : {1, 2, 3, 5})
        EXPECT_TRUE(driver.invoke(driver.command(n)));
    // Footage whose first frame number does not fit is not sent.
    driver.set_active(host.add_footage("h", {"/data/h_4294967296.png", "/data/h_4294967297.png"}, 64, 64));
    EXPECT_TRUE(driver.invoke(driver.command(1)));
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[1], "Exception: the frame number 4294967296 of \"/data/h_4294967296.png\" is too "
                               "large for a start frame");
    app.stop();
    EXPECT_EQ(app.received, (std::vector<SV::MessageType>{SV::MessageType::Underlay, SV::MessageType::Overlay,
                                                          SV::MessageType::Transformations,
                                                          SV::MessageType::Project}));
    EXPECT_TRUE(host.suites_balanced());
}

TEST_F(Plugin, ProgressCountsRowsCancelStopsOnceAndNestedIdleRunsNoSecondOperation)
{
    ASSERT_EQ(load(), err_none);
    aehost::Layer* layer = active_layer();
    driver.idle();
    auto ask = [this](SV::Message& m) { ask_plugin(m); };
    send_transformations(ask, EM_Translation);
    send_transformations(ask, EM_Translation);
    // The first operation pumps messages, and with them idle calls, after
    // every row: the second waits for an idle call of its own.
    driver.idle();
    EXPECT_EQ(host.undo_groups.size(), 1u);
    ASSERT_GT(host.pumps, 1);
    const std::size_t rows = layer->streams[stream_position].size();
    EXPECT_EQ(host.progress_texts.front(), "0 / " + std::to_string(rows));
    EXPECT_EQ(host.progress_texts.back(), std::to_string(rows - 1) + " / " + std::to_string(rows));
    EXPECT_FALSE(host.progress_open);
    driver.idle();
    EXPECT_EQ(host.undo_groups.size(), 2u);

    // Cancel at the second pump: two rows are kept, the message shows once.
    layer->streams.clear();
    host.pumps = 0;
    host.cancel_at_pump = 2;
    send_transformations(ask, EM_Translation);
    driver.idle();
    EXPECT_EQ(host.message_boxes,
              std::vector<std::string>{"Application of transforms to layer interrupted by user.\n"});
    EXPECT_EQ(layer->streams[stream_position].size(), 2u);
    EXPECT_FALSE(host.progress_open);
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_EQ(host.streams_open, 0);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(Plugin, TheFileCommandAppliesTheProjectFilesTransformationsToTheActiveLayer)
{
    const auto frames = make_files("seq", {"a_1.png", "a_2.png", "a_3.png"});
    const std::string svp = write_project(base_ / "p.svp", frames, frames, 30, TT_Tracking, My::Span(0, 3));
    ASSERT_EQ(load(), err_none);
    aehost::Layer* layer = active_layer();
    host.file_dialog = [] { return std::optional<std::string>(); };
    EXPECT_TRUE(driver.invoke(driver.command(4)));
    EXPECT_TRUE(layer->streams.empty());
    host.file_dialog = [&] { return std::optional<std::string>(svp); };
    EXPECT_TRUE(driver.invoke(driver.command(4)));
    EXPECT_FALSE(layer->streams[stream_position].empty());
    host.file_dialog = [&] { return std::optional<std::string>((base_ / "missing.svp").string()); };
    EXPECT_TRUE(driver.invoke(driver.command(4)));
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].rfind("Exception: ", 0), 0u);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_EQ(host.undo_depth, 0);
}

TEST_F(Plugin, ARunningProgramIsSwitchedToByItsWindowTitle)
{
    ASSERT_EQ(load(), err_none);
    std::atomic<int> raised{0};
    {
        // Only a title that ends with the program's name exactly counts.
        platform::desktop_announcement other("other", "Sorvane notes", [] { return true; });
        driver.update_menus();
        EXPECT_EQ(driver.commands()[0]->name, "Launch Sorvane");
    }
    platform::desktop_announcement program("sorvane", "shot.svp - Sorvane", [&] {
        ++raised;
        return true;
    });
    ASSERT_TRUE(program.held());
    driver.update_menus();
    EXPECT_TRUE(driver.commands()[0]->enabled);
    EXPECT_EQ(driver.commands()[0]->name, "Switch to Sorvane");
    EXPECT_TRUE(driver.invoke(driver.command(0)));
    EXPECT_EQ(raised.load(), 1);
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(Plugin, WithoutTheHostsWindowsThePluginShowsItsOwnFileDialogAndProgressWindow)
{
    // The window-system layer is one library for the process, so the
    // plug-in's windows are scripted here.
    ui::ScriptedUiServices windows;
    ui::setUiServices(&windows);
    struct Restore {
        ~Restore() { ui::setUiServices(nullptr); }
    } restore;
    host.refuse_suite("Sorvane Dialog Suite", 1);
    const auto frames = make_files("seq", {"a_1.png", "a_2.png", "a_3.png", "a_4.png", "a_5.png"});
    const std::string svp = write_project(base_ / "p.svp", frames, frames, 30, TT_Tracking, My::Span(0, 5));
    ASSERT_EQ(load(), err_none);
    aehost::Layer* layer = active_layer();

    windows.answerPathDialog(svp);
    EXPECT_TRUE(driver.invoke(driver.command(4)));
    ASSERT_EQ(windows.calls().size(), 2u) << host.reports.front();
    const ui::ScriptedUiServices::Call& dialog = windows.calls()[0];
    EXPECT_EQ(dialog.kind, "pathDialog");
    EXPECT_EQ(dialog.number, 1000);
    EXPECT_EQ(dialog.file.filter, "Project Files (*.svp)|*.svp|All Files (*.*)|*.*||");
    EXPECT_EQ(dialog.file.flags, ui::ofn::HideReadOnly | ui::ofn::FileMustExist);
    // "Apply" only for an existing regular file.
    EXPECT_TRUE(dialog.path.acceptable(svp));
    EXPECT_FALSE(dialog.path.acceptable(base_.string()));
    EXPECT_FALSE(dialog.path.acceptable((base_ / "missing.svp").string()));
    EXPECT_FALSE(dialog.path.acceptable(""));
    const ui::DialogTemplate* tpl = ui::resources::findDialog(1000);
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(tpl->caption, "Sorvane");
    EXPECT_EQ(windows.calls()[1].kind, "progress");
    EXPECT_EQ(windows.calls()[1].text, "Application of transforms to layer...");
    const std::size_t rows = layer->streams[stream_position].size();
    EXPECT_EQ(windows.calls()[1].number, static_cast<int>(rows));
    ASSERT_FALSE(windows.progressTexts.empty());
    EXPECT_EQ(windows.progressTexts.front(), "0 / " + std::to_string(rows));
    EXPECT_EQ(windows.progressTexts.back(), std::to_string(rows - 1) + " / " + std::to_string(rows));

    // The path is kept for the next opening; Cancel in the progress window
    // stops once, with the message.
    layer->streams.clear();
    windows.answerPathDialog(svp);
    // Hidden at the third position: 0, then the first and second rows.
    windows.cancelProgressAfter(3);
    windows.answerMessageBox(ui::id::Ok);
    EXPECT_TRUE(driver.invoke(driver.command(4)));
    ASSERT_EQ(windows.calls().size(), 5u);
    EXPECT_EQ(windows.calls()[2].text, svp);
    EXPECT_EQ(windows.calls()[4].kind, "messageBox");
    EXPECT_EQ(windows.calls()[4].text, "Application of transforms to layer interrupted by user.\n");
    EXPECT_EQ(windows.calls()[4].type & ui::mb::IconMask, ui::mb::IconExclamation);
    EXPECT_EQ(layer->streams[stream_position].size(), 2u);

    // Closing the dialog applies nothing.
    layer->streams.clear();
    windows.answerPathDialog(std::nullopt);
    EXPECT_TRUE(driver.invoke(driver.command(4)));
    EXPECT_TRUE(layer->streams.empty());
    EXPECT_EQ(windows.pendingAnswers(), 0);
    EXPECT_TRUE(host.reports.empty()) << host.reports.front();
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_TRUE(host.suites_balanced());
}

TEST_F(Plugin, TheListenersFailuresAreShownOnTheMainThreadAtTheNextIdleCall)
{
    ASSERT_EQ(load(), err_none);
    driver.idle();
    std::string reply;
    std::thread client([&] {
        pipe_client(pipe_name_plugin)
            .request("<?xml version=\"1.0\"?><Message type=\"Project\" Framerate=\"fast\"/>", reply);
    });
    client.join();
    SV::Message answer;
    answer.message_parse(reply);
    EXPECT_EQ(error_text(answer), "exception occured");
    EXPECT_TRUE(host.message_boxes.empty()) << "nothing shown from the listener's thread";
    driver.idle();
    ASSERT_EQ(host.message_boxes.size(), 1u);
    EXPECT_NE(host.message_boxes[0].find("Framerate"), std::string::npos) << host.message_boxes[0];
    driver.idle();
    EXPECT_EQ(host.message_boxes.size(), 1u) << "shown once";
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

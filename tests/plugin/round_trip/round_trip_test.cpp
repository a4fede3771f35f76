// The plug-in in the host stand-in and the real program in a process of its
// own (headless), talking over the two pipes: footage goes up, projects and
// transformations come back and are applied in the stand-in.
//
// Every wait has a deadline, and the program is ended whatever happens, so a
// program that does not answer fails the test instead of holding it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aehost/driver.h"
#include "imglib/bmp_tga.h"
#include "mswin/registry_store.h"
#include "platform/desktop_lock.h"
#include "sv/project/project_file.h"
#include "tests/sv/model/model_fixture.h"

using namespace aegp;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Long enough for a sanitizer build of the program on a busy machine.
constexpr auto deadline = 90s;

bool is_program_title(const std::string& title)
{
    return title.size() >= 7 && title.compare(title.size() - 7, 7, "Sorvane") == 0;
}

// The program once it announced its window; ended when this goes. It asks
// before closing a changed composition, which nobody answers here, so a
// program that does not end on the request is killed.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { end(); }

    bool found()
    {
        if (const auto window = platform::find_window(is_program_title)) {
            pid_ = window->pid;
            title_ = window->title;
        }
        return pid_ != 0;
    }
    const std::string& title() const { return title_; }

    void end()
    {
        if (pid_ == 0)
            return;
        ::kill(pid_, SIGTERM);
        // The process is the child of whoever started it, which reaps it:
        // it is gone once signal 0 can no longer reach it.
        for (int i = 0; i < 100 && ::kill(pid_, 0) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        if (::kill(pid_, 0) == 0) {
            ::kill(pid_, SIGKILL);
            for (int i = 0; i < 250 && ::kill(pid_, 0) == 0; ++i)
                std::this_thread::sleep_for(20ms);
        }
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string title_;
};

// Ends the program should this test process die first (a crash, the test
// runner's time-out): a process of its own waits for the end of ours and
// then kills whoever announced the program's window in this test's runtime
// folder. Told to go quietly when the test ended the program itself.
class Watchdog {
public:
    explicit Watchdog(const fs::path& lock_file)
    {
        int fds[2];
        // Close-on-exec: the program must not hold our end open.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const std::string lock = lock_file.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here on.
            ::close(fds[1]);
            char c = 0;
            ssize_t n;
            while ((n = ::read(fds[0], &c, 1)) < 0 && errno == EINTR) {
            }
            if (n == 1) // told that all is well
                ::_exit(0);
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                char text[32] = {};
                const ssize_t got = ::read(fd, text, sizeof text - 1);
                long pid = 0;
                for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
                    pid = pid * 10 + (text[i] - '0');
                if (pid > 1)
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        write_end_ = fds[1];
    }
    ~Watchdog()
    {
        if (write_end_ < 0)
            return;
        const char done = 1;
        (void)!::write(write_end_, &done, 1);
        ::close(write_end_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    pid_t pid_ = -1;
    int write_end_ = -1;
};

// One section of the keyframe text: its property and its rows.
struct Section {
    std::string property; // "Position", "Scale", ...
    std::string effect;   // empty for the layer's own properties
    int parameter = 0;    // the effect's parameter
    std::vector<std::pair<int, std::vector<double>>> rows;
};

std::vector<Section> parse_keyframe_text(const std::string& text)
{
    std::vector<Section> sections;
    std::istringstream in(text);
    std::string line;
    bool in_rows = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            in_rows = false;
            continue;
        }
        if (line[0] != '\t') {
            if (line.rfind("Adobe After Effects", 0) == 0 || line.rfind("End of Keyframe Data", 0) == 0)
                continue;
            Section s;
            std::istringstream fields(line);
            std::getline(fields, s.property, '\t');
            std::getline(fields, s.effect, '\t');
            std::string parameter;
            if (std::getline(fields, parameter, '\t'))
                s.parameter = std::stoi(parameter.substr(parameter.find('#') + 1));
            sections.push_back(s);
            in_rows = false;
            continue;
        }
        if (sections.empty())
            continue; // the header's values
        if (line.rfind("\tFrame", 0) == 0) {
            in_rows = true;
            continue;
        }
        if (!in_rows)
            continue;
        std::istringstream fields(line);
        int frame = 0;
        fields >> frame;
        std::vector<double> values;
        double v = 0;
        while (fields >> v)
            values.push_back(v);
        sections.back().rows.emplace_back(frame, values);
    }
    return sections;
}

const aehost::KeyframeList* keys_of(const aehost::Layer& layer, const Section& s)
{
    if (s.effect.empty()) {
        const int stream = s.property == "Position" ? stream_position
                           : s.property == "Scale"  ? stream_scale
                           : s.property == "Rotation" ? stream_rotation
                                                      : stream_anchor_point;
        auto it = layer.streams.find(stream);
        return it == layer.streams.end() ? nullptr : &it->second;
    }
    for (const auto& e : layer.effects)
        if (e->name == s.effect) {
            auto it = e->parameters.find(s.parameter);
            return it == e->parameters.end() ? nullptr : &it->second;
        }
    return nullptr;
}

// The layer's keyframes against the program's keyframe text: the same
// properties, a key on each row's frame of the composition's rate, values
// equal to the text's six significant digits.
void expect_keyframes_as_text(const aehost::Layer& layer, Ratio rate, const std::string& text)
{
    const std::vector<Section> sections = parse_keyframe_text(text);
    ASSERT_FALSE(sections.empty()) << text;
    std::size_t streams = layer.streams.size();
    for (const auto& e : layer.effects)
        streams += e->parameters.size();
    EXPECT_EQ(streams, sections.size()) << "one stream per section";
    for (const Section& s : sections) {
        const aehost::KeyframeList* keys = keys_of(layer, s);
        ASSERT_NE(keys, nullptr) << s.property << " " << s.effect;
        ASSERT_EQ(keys->size(), s.rows.size()) << s.property;
        for (std::size_t k = 0; k < keys->size(); ++k) {
            const aehost::Keyframe& key = (*keys)[k];
            const auto& [frame, values] = s.rows[k];
            EXPECT_EQ(aehost::frame_at(key.time, rate), frame)
                << s.property << " key " << k << " at " << key.time.value << "/" << key.time.scale;
            // The text's third column of a layer's position and scale is a
            // fixed 0 that no applicator writes; the plug-in sets the value
            // the host needs there (0 and 100 percent).
            ASSERT_LE(values.size(), 3u);
            const std::size_t compared = std::min<std::size_t>(values.size(), 2);
            for (std::size_t c = 0; c < compared; ++c)
                EXPECT_NEAR(key.v[c], values[c], 1e-5 * std::max(1.0, std::fabs(values[c])))
                    << s.property << " frame " << frame << " component " << c;
        }
    }
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sv-round-trip-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        // The pipes, the windows' announcements and the registry of this
        // test alone, which the program inherits; the program shows its
        // window nowhere.
        for (const char* var : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            fs::create_directories(base_ / var);
            fs::permissions(base_ / var, fs::perms::owner_all);
            ::setenv(var, (base_ / var).c_str(), 1);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        // A program that is killed has no leaks to report, and one that ends
        // would report the toolkit's lifetime allocations.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        watchdog_.emplace(base_ / "XDG_RUNTIME_DIR" / "sorvane" / "sorvane.lock");
        mswin::hkey key;
        ASSERT_EQ(mswin::reg_create_key(mswin::hkey_local_machine(), "SOFTWARE\\Kavenor\\Sorvane", key), 0);
        ASSERT_EQ(mswin::reg_set_value(key, "Path", mswin::reg_type::sz, SORVANE_PATH), 0);
        // The plug-in's own windows, as in the real host: the progress
        // window is a real one here (headless).
        host.refuse_suite("Sorvane Dialog Suite", 1);
        ASSERT_EQ(driver.load(SORVANEAE_PATH), err_none);
    }
    void TearDown() override
    {
        program.end();
        watchdog_.reset();
        driver.shut_down();
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    // Grey frames of 64 x 48 with a dark square that moves, as BMP files;
    // with alpha for an overlay (the program asks about one without).
    std::vector<std::string> frames(const std::string& folder, const std::vector<std::string>& names,
                                    bool alpha = false)
    {
        fs::create_directories(base_ / folder);
        std::vector<std::string> paths;
        int n = 0;
        for (const std::string& name : names) {
            img::ImageBuffer<img::Bgra> image(64, 48);
            for (std::uint32_t y = 0; y < 48; ++y)
                for (std::uint32_t x = 0; x < 64; ++x) {
                    const bool square = x >= std::uint32_t(10 + n) && x < std::uint32_t(20 + n) && y >= 10 && y < 20;
                    const std::uint8_t v = square ? 40 : 200;
                    image.At(x, y) = img::Bgra{v, v, v, 255};
                }
            paths.push_back((base_ / folder / name).string());
            img::WriteBmpFile(paths.back(), image, alpha);
            ++n;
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

    // Idles the host (as it does between the user's actions) until done
    // says so; false when the deadline passed first.
    bool idle_until(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            driver.idle();
            if (done())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // After a menu update: the plug-in's n-th command.
    const aehost::MenuEntry& menu(int n)
    {
        driver.update_menus();
        return *driver.commands().at(static_cast<std::size_t>(n));
    }
    // The compositions in the project, oldest first.
    std::vector<aehost::Item*> compositions() const
    {
        std::vector<aehost::Item*> out;
        for (aehost::Item* i : host.items())
            if (i->comp)
                out.push_back(i);
        return out;
    }
    // Waits for the composition the program's project becomes.
    aehost::Item* imported_composition(std::size_t before)
    {
        if (!idle_until([&] { return compositions().size() > before; }))
            return nullptr;
        return compositions().back();
    }

    fs::path base_;
    aehost::Host host;
    aehost::Driver driver{host};
    Program program;
    std::optional<Watchdog> watchdog_;
};

} // namespace

TEST_F(RoundTrip, TheLaunchedProgramLoadsUploadedFootageAndItsProjectComesBack)
{
    const auto sequence = frames("seq", {"Take_0001.bmp", "take_0002.BMP", "TAKE_0003.bmp", "take_0004.bmp"});
    const auto still = frames("art", {"Logo.bmp"}, true);
    const auto folder = listing("seq");
    aehost::Item* footage = host.add_footage("take", sequence, 64, 48, 25);
    driver.set_active(footage);

    // Known by its path, not running: launched as the plug-in launches it.
    ASSERT_EQ(menu(0).name, "Launch Sorvane");
    ASSERT_TRUE(menu(0).enabled);
    ASSERT_TRUE(driver.invoke(driver.command(0)));
    ASSERT_TRUE(idle_until([&] { return program.found() && menu(1).enabled; }))
        << "the program did not come up; reports: " << host.reports.size();
    EXPECT_EQ(menu(0).name, "Switch to Sorvane");
    EXPECT_FALSE(menu(3).enabled) << "no segment in the program yet";

    // Upload as underlay: the program loads it and offers its project.
    ASSERT_TRUE(driver.invoke(driver.command(1)));
    ASSERT_TRUE(host.reports.empty()) << host.reports.front();
    ASSERT_TRUE(idle_until([&] { return menu(5).enabled; })) << "the program did not load the underlay";
    ASSERT_TRUE(driver.invoke(driver.command(5)));
    aehost::Item* first = imported_composition(0);
    ASSERT_NE(first, nullptr) << "no project came back";
    ASSERT_EQ(first->comp->layers.size(), 1u);
    EXPECT_EQ(first->comp->layers[0]->source->footage->files, sequence);
    EXPECT_EQ(first->comp->framerate.num, 25);
    EXPECT_EQ(first->comp->framerate.den, 1u);
    EXPECT_EQ(first->width, 64);
    EXPECT_EQ(first->height, 48);
    EXPECT_EQ(host.reports, std::vector<std::string>{"Sorvane project lacks for an overlay layer, which is "
                                                     "required for transferring transformations."});

    // Upload a still as overlay: the next project carries it on top.
    driver.set_active(host.add_footage("logo", still, 64, 48));
    ASSERT_TRUE(idle_until([&] { return menu(2).enabled; }));
    EXPECT_EQ(menu(2).name, "Upload as Still Overlay to Sorvane");
    ASSERT_TRUE(driver.invoke(driver.command(2)));
    ASSERT_TRUE(driver.invoke(driver.command(5)));
    aehost::Item* second = imported_composition(1);
    ASSERT_NE(second, nullptr) << "no second project came back";
    ASSERT_EQ(second->comp->layers.size(), 2u);
    EXPECT_EQ(second->comp->layers[0]->source->footage->files, still);
    EXPECT_EQ(second->comp->layers[1]->source->footage->files, sequence);
    EXPECT_EQ(host.reports.size(), 1u) << host.reports.back();

    EXPECT_EQ(listing("seq"), folder);
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_EQ(host.changes_outside_group, 0);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

TEST_F(RoundTrip, TrackedTransformationsLandOnTheActiveLayerAsTheProgramExportsThemAndTheProjectImports)
{
    // Frames 1-12 of a folder that holds more of the same extension, in
    // mixed case, and one of another.
    std::vector<std::string> names;
    for (int i = 1; i <= 16; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, i % 3 == 0 ? "SHOT_%04d.BMP" : i % 3 == 1 ? "Shot_%04d.bmp" : "shot_%04d.bmp", i);
        names.push_back(n);
    }
    names.push_back("shot_0001.tga");
    const auto all = frames("seq", names);
    const std::vector<std::string> underlay(all.begin(), all.begin() + 12);
    const auto overlay = frames("art", {"Patch.bmp"}, true);
    const auto folder = listing("seq");

    // The program's state after tracking, saved as the program saves it;
    // what its own keyframe export writes for it.
    const fs::path project = base_ / "tracked.svp";
    std::string expected;
    {
        model_test::World w;
        w.comp->LoadSequence(underlay, 30, PixelAspectRatio(), 1);
        SVSegment* s = w.AddSegment(0, 0, 12);
        std::vector<types::affine> forward;
        for (int i = 1; i < 12; ++i) {
            const double a = 0.03 * i, k = 1 + 0.01 * i;
            forward.emplace_back(1.5 * i, 0.25 * i * i, k * std::cos(a), -k * std::sin(a), k * std::sin(a),
                                 k * std::cos(a));
        }
        s->SetData(model_test::make_data({}, forward));
        ASSERT_TRUE(w.comp->GetOverlay().Load(overlay, false));
        SV::SaveProject(*w.comp, project.string());
        std::ostringstream text;
        w.comp->WriteKeyframeText(text);
        expected = text.str();
    }

    // The program with that project; the host's layer at 29.97 frames a second.
    platform::start_program({SORVANE_PATH, project.string()}, "starting the program");
    const Ratio ntsc{30000, 1001};
    aehost::Item* footage = host.add_footage("shot", underlay, 64, 48, 30);
    aehost::Item* comp = host.add_comp("c", 64, 48, ntsc, Time{12 * 1001, 30000});
    aehost::Layer* layer = host.add_layer(comp->comp.get(), footage);
    driver.set_active(nullptr, layer);
    ASSERT_TRUE(idle_until([&] { return program.found() && menu(3).enabled; }))
        << "the program did not offer its transformations";
    // The program answers the link as soon as the project is open; its window
    // announces the new title when it next gets to it.
    EXPECT_TRUE(idle_until([&] { return program.found() && program.title() == "tracked - Sorvane"; }))
        << "the program's window is titled \"" << program.title() << "\"";

    ASSERT_TRUE(driver.invoke(driver.command(3)));
    ASSERT_TRUE(idle_until([&] { return !host.undo_groups.empty(); })) << "no transformations came back";
    EXPECT_EQ(host.undo_groups, std::vector<std::string>{"Apply Transform to Layer"});
    expect_keyframes_as_text(*layer, ntsc, expected);

    // The project imports as a composition whose overlay follows the track.
    ASSERT_TRUE(driver.invoke(driver.command(5)));
    aehost::Item* imported = imported_composition(1);
    ASSERT_NE(imported, nullptr) << "no project came back";
    ASSERT_EQ(imported->comp->layers.size(), 2u);
    const aehost::Layer& over = *imported->comp->layers[0];
    const aehost::Layer& under = *imported->comp->layers[1];
    EXPECT_EQ(under.source->footage->files, underlay) << "the sequence collected only its own frames";
    EXPECT_EQ(over.source->footage->files, overlay);
    expect_keyframes_as_text(over, imported->comp->framerate, expected);
    EXPECT_TRUE(under.streams.empty());
    // The overlay's keyframes in a group of their own, inside the import's.
    EXPECT_EQ(host.undo_groups, (std::vector<std::string>{"Apply Transform to Layer",
                                                          "Import of Sorvane Project 'tracked'",
                                                          "Apply Transform to Layer"}));
    EXPECT_EQ(listing("seq"), folder);

    EXPECT_TRUE(host.reports.empty()) << host.reports.front();
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_EQ(host.changes_outside_group, 0);
    EXPECT_EQ(host.streams_open, 0);
    EXPECT_TRUE(host.suites_balanced());
    EXPECT_TRUE(host.calls_off_main_thread().empty());
}

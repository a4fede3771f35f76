#include "tests/app/app_fixture.h"

#include "imglib/image_file.h"
#include "platform/ui/menu.h"
#include "sv/model/composition.h"

#include <cstdlib>
#include <filesystem>

namespace apptest {

namespace {
// Before the first window makes the Qt application: no display is needed.
const bool offscreen = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();
}  // namespace

std::vector<std::string> writeFrames(const std::string& folder, int n, const std::string& name, int w, int h) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    img::DefaultWriter writer;
    for (int i = 1; i <= n; ++i) {
        img::ImageBuffer<img::Bgra> image{std::uint32_t(w), std::uint32_t(h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.At(std::uint32_t(x), std::uint32_t(y)) =
                    img::Bgra{std::uint8_t(x * 8), std::uint8_t(y * 10), std::uint8_t(i * 50), 255};
        char number[16];
        std::snprintf(number, sizeof number, "_%04d.bmp", i);
        paths.push_back(folder + "/" + name + number);
        writer.Write(paths.back(), "bmp", image, false);
    }
    return paths;
}

void AppTest::SetUp() {
    (void)offscreen;
    ui::clock::useManualClock(true);
    ui::setUiServices(&dialogs);
    folder = home.path() + "/shots";
    // Pipes and the window's announcement stay among the test's own files.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        hadRuntime = true;
        savedRuntime = old;
    }
    const std::string runtime = home.path() + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

void AppTest::TearDown() {
    stop();
    ui::setUiServices(nullptr);
    ui::loop::runPending();
    ui::QueuedMessage m;
    while (ui::loop::peekMessage(m, true)) {
    }
    EXPECT_TRUE(ui::topLevelWindows().empty()) << "a test left a window behind";
    if (hadRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

void AppTest::start(const std::vector<std::string>& arguments, SV::Sorvane::Options options) {
    options.registerFileTypes = false;
    if (!options.processor) options.processor = &processor;
    app = std::make_unique<SV::Sorvane>(std::move(options));
    ASSERT_TRUE(app->InitInstance(arguments));
    ui::Window& w = frame().frameWindow();
    w.setActiveWindow();
    app->RunPending();
}

void AppTest::startWithStandIns() {
    SV::Sorvane::Options o;
    o.createFrame = [](SV::Sorvane& a) { return std::make_unique<StandInFrame>(a); };
    start({}, o);
}

void AppTest::stop() {
    if (!app) return;
    if (app->GetMainFrame() && frame().exists()) frame().ui::Window::destroyWindow();
    app->RunPending();
    app->ExitInstance();
    app.reset();
}

void AppTest::command(std::uint32_t id) {
    frame().post(ui::msg::Command, id, 0);
    app->RunPending();
}

AppTest::Update AppTest::update(std::uint32_t id, bool menuItem) {
    Update u;
    ui::Menu popup;
    popup.appendItem(id, "item");
    ui::MenuCmdUI menuUI;
    menuUI.menu = &popup;
    menuUI.index = 0;
    menuUI.indexMax = 1;
    menuUI.setId(id);
    ui::CmdUI plain(id);
    ui::CmdUI& c = menuItem ? static_cast<ui::CmdUI&>(menuUI) : plain;
    c.doUpdate(frame(), true);
    u.enabled = c.enabled();
    u.checked = c.checked();
    u.radio = c.radio();
    u.text = c.text();
    if (menuItem) {
        const std::uint32_t state = popup.state(0, ui::mf::ByPosition);
        u.enabled = (state & (ui::mf::Grayed | ui::mf::Disabled)) == 0;
        u.checked = (state & ui::mf::Checked) ? 1 : 0;
        u.radio = (state & ui::mf::Checked) && (state & ui::mf::RadioCheck);
        if (c.textSet()) u.text = popup.itemText(0, ui::mf::ByPosition);
    }
    return u;
}

std::uint32_t AppTest::menuState(int menu, int position) {
    ui::Menu* bar = frame().menuBar();
    return bar->subMenu(menu)->state(std::uint32_t(position), ui::mf::ByPosition) & (ui::mf::Grayed | ui::mf::Disabled);
}

int AppTest::menuCount(int menu) { return frame().menuBar()->subMenu(menu)->itemCount(); }

std::vector<std::string> AppTest::boxes() const {
    std::vector<std::string> out;
    for (const auto& c : dialogs.calls())
        if (c.kind == "messageBox") out.push_back(c.text);
    return out;
}

void AppTest::loadSequence(int n) {
    const auto frames = writeFrames(folder, n);
    dialogs.answerFile(frames.front());
    command(SV::cmd::FileNew);
    ASSERT_EQ(comp().GetFrameCount(), n);
}

void AppTest::startWithSegment() {
    start();
    loadSequence();
    comp().GetInterface().CreateSegment(0, false);
    ASSERT_NE(comp().GetActive(), nullptr);
}

}  // namespace apptest

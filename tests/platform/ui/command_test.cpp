#include "window_fixture.h"

#include <cstring>

#include "platform/ui/accelerator.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/menu.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/string_table.h"
#include "platform/ui/tool_tip.h"

namespace {

using uitest::Log;
using uitest::WindowTest;

constexpr std::uint32_t Open = 100, Save = 101, Radio1 = 110, Radio2 = 111, Orphan = 120, Brush = 130;

// A frame with a File menu, a sub-menu and a view that answers some commands first.
struct Commands : WindowTest {
    Log log;
    ui::FrameWindow frame;
    ui::Window view;
    ui::StatusBar status;
    bool saveEnabled = true;
    int radio = Radio2;

    void SetUp() override {
        WindowTest::SetUp();
        ui::resources::addStrings(":/commandtest/", {{Open, "Opens a file\nOpen"},
                                                     {Save, "Saves the file\nSave"},
                                                     {ui::id::IdleMessage, "Ready"}});
        auto bar = ui::resources::buildMenu({
            {"&File", 0, 0,
             {{"&Open", Open, 0, {}},
              {"&Save", Save, 0, {}},
              {"", 0, ui::mf::Separator, {}},
              {"Sub", 0, ui::mf::Popup, {{"One", Radio1, 0, {}}, {"Two", Radio2, 0, {}}}},
              {"Nothing", Orphan, 0, {}},
              {"Recent File", ui::id::FileMruFile1, 0, {}},
              {"E&xit", ui::id::AppExit, 0, {}}}},
        });
        frame.setMenuBar(std::move(bar));
        frame.commands().on(Open, [this] { log.push_back("frame open"); });
        frame.commands().on(Save, [this] { log.push_back("frame save"); });
        frame.commands().onUpdate(Save, [this](ui::CmdUI& ui) { ui.enable(saveEnabled); });
        frame.commands().onRange(Radio1, Radio2, [this](std::uint32_t id) { radio = int(id); });
        frame.commands().onUpdateRange(Radio1, Radio2, [this](ui::CmdUI& ui) { ui.setRadio(int(ui.id()) == radio); });
        view.commands().on(Open, [this] { log.push_back("view open"); });
        ASSERT_TRUE(frame.createFrame("", "Frame", ui::ws::OverlappedWindow | ui::ws::Visible, {0, 0, 400, 300}));
        ASSERT_TRUE(view.create("", "", ui::ws::Child | ui::ws::Visible, {}, &frame, ui::id::FirstPane));
        ASSERT_TRUE(status.create(&frame));
        frame.setActiveView(&view);
        frame.recalcLayout();
        ui::setMainWindow(&frame);
        ui::loop::runPending();
    }
    void TearDown() override {
        ui::setMainWindow(nullptr);
        frame.destroyWindow();
        WindowTest::TearDown();
    }
    ui::Menu& file() { return *frame.menuBar()->subMenu(0); }
    std::uint32_t stateOf(std::uint32_t id) { return file().state(id, ui::mf::ByCommand); }
};

TEST_F(Commands, RoutingAsksTheViewFirstThenTheFrameThenTheApplication) {
    ui::CommandTarget app;
    app.commands().on(ui::id::AppExit, [this] { log.push_back("app exit"); });
    ui::setApplicationTarget(&app);
    frame.send(ui::msg::Command, Open);
    frame.send(ui::msg::Command, Save);
    frame.send(ui::msg::Command, ui::id::AppExit);
    ui::setApplicationTarget(nullptr);
    EXPECT_EQ(log, (Log{"view open", "frame save", "app exit"}));
}

TEST_F(Commands, UpdateUIDisablesWhatHasNoHandlerAndADisabledCommandIsDropped) {
    saveEnabled = false;
    frame.openMenuPopup(0);
    EXPECT_EQ(stateOf(Open) & ui::mf::Grayed, 0u);
    EXPECT_NE(stateOf(Save) & ui::mf::Grayed, 0u);
    EXPECT_NE(stateOf(Orphan) & ui::mf::Grayed, 0u) << "no handler: disabled";
    EXPECT_EQ(stateOf(Radio2) & ui::mf::Checked, 0u) << "updated when its own pop-up opens";
    frame.openSubMenu(file(), 3);
    EXPECT_EQ(stateOf(Radio2) & (ui::mf::Checked | ui::mf::RadioCheck), ui::mf::Checked | ui::mf::RadioCheck);
    EXPECT_EQ(stateOf(Radio1) & ui::mf::Checked, 0u);
    // The pop-up item is routed to its first item but never greyed.
    EXPECT_EQ(file().state(3, ui::mf::ByPosition) & ui::mf::Grayed, 0u);
    frame.closeMenus();
    // A command disabled since its item was shown is dropped.
    frame.send(ui::msg::Command, Save);
    EXPECT_TRUE(log.empty());
    saveEnabled = true;
    frame.send(ui::msg::Command, Save);
    EXPECT_EQ(log, (Log{"frame save"}));
}

TEST_F(Commands, PromptsShowInTheStatusBarAndTheIdleMessageComesBack) {
    frame.openMenuPopup(0);
    frame.selectMenuItem(Save);
    EXPECT_EQ(status.paneText(0), "Saves the file");
    frame.selectMenuItem(0, ui::mf::Separator);
    EXPECT_EQ(status.paneText(0), "");
    frame.chooseMenuItem(Open);
    EXPECT_EQ(status.paneText(0), "Ready");
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"view open"}));
}

TEST_F(Commands, TheStatusBarCommandTogglesItAndChecksItsItem) {
    frame.send(ui::msg::Command, ui::id::ViewStatusBar);
    EXPECT_FALSE(status.isWindowVisible());
    const int clientBottom = 300 - ui::sysMetric(ui::MetricCyMenu);  // below the menu bar's band
    EXPECT_EQ(frame.clientRect().bottom, clientBottom);
    EXPECT_EQ(view.rectInParent().bottom, clientBottom);
    ui::CmdUI probe(ui::id::ViewStatusBar);
    probe.doUpdate(frame, true);
    EXPECT_EQ(probe.checked(), 0);
    frame.send(ui::msg::Command, ui::id::ViewStatusBar);
    EXPECT_TRUE(status.isWindowVisible());
    EXPECT_EQ(view.rectInParent().bottom, clientBottom - 16);
}

TEST_F(Commands, TheRecentFileListReplacesItsItemAndFollowsTheUpdate) {
    ui::RecentFileList recent(4);
    frame.commands().onUpdate(ui::id::FileMruFile1, [&](ui::CmdUI& ui) { recent.updateMenu(ui); });
    frame.commands().onRange(ui::id::FileMruFile1, ui::id::FileMruFile1 + 3, [](std::uint32_t) {});
    frame.openMenuPopup(0);
    EXPECT_EQ(file().itemText(ui::id::FileMruFile1), "Recent File");
    EXPECT_NE(stateOf(ui::id::FileMruFile1) & ui::mf::Grayed, 0u);
    frame.closeMenus();
    for (const char* p : {"/a/one.svp", "/a/two.svp", "/a/three.svp", "/a/four.svp", "/a/TWO.svp",
                          "/a/five & six.svp"})
        recent.add(p);
    EXPECT_EQ(recent.size(), 4);
    frame.openMenuPopup(0);
    std::vector<std::string> texts;
    for (int i = 0; i < file().itemCount(); ++i) texts.push_back(file().itemText(std::uint32_t(i), ui::mf::ByPosition));
    EXPECT_EQ(texts, (std::vector<std::string>{"&Open", "&Save", "", "Sub", "Nothing", "&1 /a/five && six.svp",
                                               "&2 /a/TWO.svp", "&3 /a/four.svp", "&4 /a/three.svp", "E&xit"}));
    EXPECT_NE(stateOf(ui::id::AppExit) & ui::mf::Grayed, 0u) << "the items after the list are updated too";
    frame.closeMenus();
    EXPECT_EQ(ui::RecentFileList::displayName("/home/user/projects/shots/2026/shot12.svp"),
              "/home/.../2026/shot12.svp");
}

TEST_F(Commands, AcceleratorsFollowTheProgramsPrecedence) {
    const ui::AcceleratorTable mainTable({{ui::fv::VirtKey, 'B', Open}, {ui::fv::VirtKey, 'S', Save},
                                          {ui::fv::VirtKey | ui::fv::Control, 'O', Open}});
    const ui::AcceleratorTable maskTable({{ui::fv::VirtKey, 'B', Brush}});
    frame.setAccelerators(&mainTable);
    frame.commands().on(Brush, [this] { log.push_back("brush"); });
    const ui::AcceleratorTable* mask = nullptr;
    ui::loop::setPreTranslateHook([&](ui::QueuedMessage& m) {
        return ui::preTranslateWithPrecedence(m, {mask});
    });
    ui::Window edit;
    ASSERT_TRUE(edit.create(ui::EditClassName, "", ui::ws::Child | ui::ws::Visible, {0, 0, 50, 20}, &view));
    std::vector<std::string> typed;
    view.setFocus();
    ui::input::typeKey('B');
    mask = &maskTable;  // the mask editor edits a segment
    ui::input::typeKey('B');
    ui::input::key(ui::vk::Control, true);
    ui::input::typeKey('O');
    ui::input::key(ui::vk::Control, false);
    ui::loop::runPending();
    EXPECT_EQ(log, (Log{"view open", "brush", "view open"}));
    // A disabled command's key is eaten and runs nothing.
    log.clear();
    saveEnabled = false;
    ui::input::typeKey('S');
    EXPECT_TRUE(log.empty());
    // The same keys typed into an edit field go to the field.
    edit.setFocus();
    log.clear();
    ui::input::typeKey('B');
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(edit.windowText(), "b");
    // With a modal dialog up no accelerator fires.
    view.setFocus();
    {
        ui::loop::ModalScope modal;
        ui::input::typeKey('B');
        saveEnabled = true;
        ui::input::typeKey('S');
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(Commands, ToolTipsShowAfterTheDelayOnlyWhenActiveWithText) {
    ui::ToolTipControl tips;
    ASSERT_TRUE(tips.create(&view));
    ui::ToolInfo info;
    info.flags = ui::ttf::Subclass;
    info.window = &view;
    info.rect = {0, 0, 50, 50};
    info.text = "Hello";
    tips.addTool(info);
    EXPECT_EQ(tips.toolCount(), 1);
    const ui::Point at = view.clientToScreen({10, 10});
    ui::input::mouseMove(at);
    ui::loop::runPending();
    EXPECT_EQ(tips.shownText(), "");
    ui::clock::advance(ui::ToolTipInitialDelay);
    ui::loop::runPending();
    EXPECT_EQ(tips.shownText(), "Hello");
    info.text = "Changed";
    tips.updateTipText(info);
    EXPECT_EQ(tips.shownText(), "Changed");
    ui::input::mouseMove(view.clientToScreen({60, 10}));  // out of the tool's rectangle
    ui::loop::runPending();
    EXPECT_EQ(tips.shownText(), "");
    tips.activate(false);
    ui::input::mouseMove(at);
    ui::clock::advance(ui::ToolTipInitialDelay);
    ui::loop::runPending();
    EXPECT_EQ(tips.shownText(), "");
    tips.activate(true);
    info.text = "";
    tips.updateTipText(info);
    ui::input::mouseMove(view.clientToScreen({11, 10}));
    ui::clock::advance(ui::ToolTipInitialDelay);
    ui::loop::runPending();
    EXPECT_EQ(tips.shownText(), "") << "an empty text stays silent";
    tips.delTool(info);
    EXPECT_EQ(tips.toolCount(), 0);
    tips.destroyWindow();
}

// A tool's text given as a string resource comes from the module named in the record, so
// the time-line library's strings never give way to the program's of the same id; reading
// a text back through the message cuts it to the caller's buffer.
TEST_F(Commands, ToolTextsFromStringResourcesAndReadBackThroughTheMessage) {
    constexpr std::uint32_t Tip = 4242;
    ui::resources::addStrings(":/commandtest/", {{Tip, "Program tip"}});
    ui::resources::addStrings(":/commandtest-library/", {{Tip, "Library tip"}});
    ui::ToolTipControl tips;
    ASSERT_TRUE(tips.create(&view));
    ui::ToolInfo info;
    info.flags = ui::ttf::Subclass;
    info.window = &view;
    info.text = ui::intResource(Tip);
    info.module = ":/commandtest-library/";
    ASSERT_EQ(tips.send(ui::ttm::AddTool, 0, reinterpret_cast<std::intptr_t>(&info)), 1);
    EXPECT_EQ(tips.toolText(&view, 0), "Library tip");
    info.module = nullptr;  // the usual search: the first module that holds it
    tips.send(ui::ttm::UpdateTipText, 0, reinterpret_cast<std::intptr_t>(&info));
    EXPECT_EQ(tips.toolText(&view, 0), ui::resources::loadString(Tip).value());
    EXPECT_EQ(ui::resources::findStringModule(Tip), ":/commandtest/");
    EXPECT_EQ(ui::resources::findStringModule(Tip + 1), "");

    struct Case {
        std::uintptr_t size;
        std::string expected;
    };
    for (const Case& c : {Case{256, "Program tip"}, Case{8, "Program"}, Case{1, ""}, Case{0, "Program tip"}}) {
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        ui::ToolInfo get;
        get.window = &view;
        get.text = buffer;
        tips.send(ui::ttm::GetText, c.size, reinterpret_cast<std::intptr_t>(&get));
        EXPECT_EQ(std::string(buffer), c.expected) << "buffer of " << c.size;
    }
    tips.destroyWindow();
}

}  // namespace

namespace {

TEST_F(WindowTest, LoadFrameTakesTitleMenuAndAcceleratorsFromTheResourcesOfItsId) {
    ui::resources::addStrings(":/loadframetest/", {{4128, "Loaded\n\nLoaded"}});
    ui::resources::addMenu(":/loadframetest/", 4128,
                           {{"&File", 0, 0, {{"&Open", 100, 0, {}}}}, {"&Render", 0, 0, {{"AVI", 33000, 0, {}}}}});
    ui::resources::addAccelerators(":/loadframetest/", 4128, {{ui::fv::VirtKey, ui::vk::Return, 100}});
    ui::FrameWindow frame;
    ASSERT_TRUE(frame.loadFrame(4128, ui::ws::OverlappedWindow));
    EXPECT_EQ(frame.windowText(), "Loaded");
    ASSERT_NE(frame.menuBar(), nullptr);
    EXPECT_EQ(frame.menuBar()->itemCount(), 2);
    ASSERT_NE(frame.accelerators(), nullptr);
    EXPECT_EQ(frame.accelerators()->entries().size(), 1u);
    // A pop-up without a command of its own is greyed by position, both grey bits.
    frame.menuBar()->enableItem(1, ui::mf::ByPosition | ui::mf::Grayed | ui::mf::Disabled);
    EXPECT_EQ(frame.menuBar()->state(1, ui::mf::ByPosition) & 0xFF, ui::mf::Grayed | ui::mf::Disabled | ui::mf::Popup);
    frame.destroyWindow();
}

}  // namespace

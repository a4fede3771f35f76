#pragma once
// The application object started offscreen with scripted dialogs, fresh
// settings folders, a processing queue the test drives itself and no pipe
// server, and small sequences of real image files to open.

#include "app/main_frame.h"
#include "app/sorvane.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/scripted_ui_services.h"
#include "platform/ui/window.h"
#include "sv/model/services.h"
#include "tests/mswin/temp_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

// Writes n frames name_0001.bmp ... of w x h into the folder; returns their paths.
std::vector<std::string> writeFrames(const std::string& folder, int n, const std::string& name = "shot",
                                     int w = 32, int h = 24);

// A preview stand-in that records the play modes it is given.
struct PreviewRecorder : SV::PreviewView {
    bool autoFollow = false;
    int mode = 0;
    std::vector<int> modes;
    void SetPlayMode(int m) override {
        modes.push_back(m);
        mode = m;
    }
    int GetPlayMode() const override { return mode; }
    bool GetAutoFollow() const override { return autoFollow; }
    void AbandonDrawingAndWait() override { ++abandoned; }
    int abandoned = 0;
};

// The real main frame with stand-ins for the preview: the recorder, and
// the rendering's view a test gives.
class StandInFrame : public SV::MainFrame {
public:
    using SV::MainFrame::MainFrame;
    SV::PreviewView* View() override { return &recorder; }
    SV::RenderView* RenderingView() override { return renderView; }
    PreviewRecorder recorder;
    SV::RenderView* renderView = nullptr;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the application with the arguments; the frame is the real main frame.
    void start(const std::vector<std::string>& arguments = {}, SV::Sorvane::Options options = {});
    // Started with the stand-in frame.
    void startWithStandIns();
    StandInFrame& standIns() { return static_cast<StandInFrame&>(frame()); }
    // Ends it as the program does: the window closes, then ExitInstance.
    void stop();

    SV::MainFrame& frame() { return *static_cast<SV::MainFrame*>(app->GetMainFrame()); }
    SVComp& comp() { return *app->GetComposition(); }
    // Sends a command through the frame's routing (as a menu choice does) and
    // runs what it posted, with the application's error report.
    void command(std::uint32_t id);
    // The answers of the command's update handler, as a menu item.
    struct Update {
        bool enabled = false;
        int checked = 0;
        bool radio = false;
        std::string text;
    };
    Update update(std::uint32_t id, bool menuItem = true);
    // The state bits of the item at a position of a top-level menu.
    std::uint32_t menuState(int menu, int position);
    int menuCount(int menu);
    // The message boxes shown so far, text only.
    std::vector<std::string> boxes() const;
    // A loaded sequence of 3 frames (marks the project modified).
    void loadSequence(int n = 3);
    // Started, with a loaded sequence of 3 frames and one active segment.
    void startWithSegment();

    test_support::temp_home home;
    ui::ScriptedUiServices dialogs;
    SV::BasicProcessingQueue processor;
    std::unique_ptr<SV::Sorvane> app;
    std::string folder;
    std::string savedRuntime;
    bool hadRuntime = false;
};

}  // namespace apptest

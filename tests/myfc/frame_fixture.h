#pragma once
// A real frame window of the layer, headless, hosting a tree of controls, as the main
// window whose command map answers the controls' commands; input is scripted through
// the layer and pixels are read back from the window's retained surface.

#include "myfc/window.h"
#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

namespace My::testing {

class Frame : public CustomWindow<ui::Window> {
public:
    bool open(ui::Size client) {
        if (!ui::Window::create("", "frame", ui::ws::Popup | ui::ws::Visible, ui::Rect({200, 100}, client), nullptr))
            return false;
        ui::setMainWindow(this);
        // Headless, nothing activates a window by itself.
        ui::Window::setActiveWindow();
        ui::Window::setFocus();
        ui::loop::runPending();
        return true;
    }
    // A client point as the screen has it.
    ui::Point screen(ui::Point client) const { return ui::Window::clientToScreen(client); }
    void click(ui::Point client) {
        ui::input::mouseMove(screen(client));
        ui::input::click(screen(client));
        ui::loop::runPending();
    }
    void updateUI() {
        ui::Window::send(ui::msg::IdleUpdateCmdUI, 0, 0);
        ui::loop::runPending();
    }
    ui::ColorRef pixel(int x, int y) { return ui::colorOf(ui::Window::surface().pixel(x, y)); }
};

struct FrameTest : ::testing::Test {
    ui::ResourceModule module{":/sorvane/"};
    Frame frame;

    void SetUp() override {
        ui::registerResourceModule(module);
        ui::clock::useManualClock(true);
        // The clock stands still between tests: a first press here must not pair up with
        // the last press of the test before into a double click.
        ui::clock::advance(1000);
        // And the mouse starts outside the frame, so that the first move enters it.
        ui::input::mouseMove({0, 0});
        ui::loop::runPending();
    }
    void TearDown() override {
        // Not the main window any more first: its destruction would end the loop.
        ui::setMainWindow(nullptr);
        if (frame.exists()) frame.destroyWindow();
        ui::loop::runPending();
        ui::unregisterResourceModule(module);
    }
};

}  // namespace My::testing

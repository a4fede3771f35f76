#pragma once
// The time line as the program hosts it: made through the library's export, placed in a
// real (headless) window of the test's own build of the toolkit, given a composition, and
// driven with scripted mouse input through the layer, so every press, move and release
// crosses the library boundary as it does in the program. Points are in the control's
// own coordinates; the clock is the layer's manual one, so timers tick only when a test
// lets time pass.

#include "fake_composition.h"
#include "myfc/window.h"
#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "trackline/trackline.h"

#include <gtest/gtest.h>

namespace trackline_testing {

class HostFrame : public My::CustomWindow<ui::Window> {
public:
    static constexpr const char* ClassName = "TracklineHost";
    bool open(ui::Size client) {
        // A class that asks for double clicks, as the program's frame does.
        if (!ui::findClass(ClassName)) {
            ui::WindowClass c;
            c.name = ClassName;
            c.style = ui::cs::DblClks;
            ui::registerClass(c);
        }
        if (!ui::Window::create(ClassName, "trackline host", ui::ws::Popup | ui::ws::Visible, ui::Rect({200, 100}, client),
                                nullptr))
            return false;
        ui::setMainWindow(this);
        ui::Window::setActiveWindow();
        ui::Window::setFocus();
        ui::loop::runPending();
        return true;
    }
    ui::Point screen(ui::Point client) const { return ui::Window::clientToScreen(client); }
};

// A control of 442 x 150 pixels at the frame's top-left corner: its time graph is 430
// pixels wide (400 usable) and 101 high, so a composition of 100 frames opens at four
// pixels a frame, frame f starting at column 15 + 4 f of the graph.
struct TracklineFixture : ::testing::Test {
    static constexpr ui::Size ControlSize{442, 150};
    static constexpr int GraphTop = 37;

    HostFrame frame;
    SV::Trackline* control = nullptr;

    void SetUp() override {
        ui::clock::useManualClock(true);
        // No press of an earlier test pairs up with the first one here into a double click.
        ui::clock::advance(1000);
        ui::input::mouseMove({0, 0});
        ui::loop::runPending();
        ASSERT_TRUE(frame.open({ControlSize.cx + 20, ControlSize.cy + 20}));
        control = CreateTrackline();
        ASSERT_NE(control, nullptr);
        frame.add(*control);
        control->setBounds(ui::Rect{{0, 0}, ControlSize});
    }
    void TearDown() override {
        if (control) {
            control->SetComposition(nullptr);
            frame.remove(*control);
            FreeTrackline(control);
        }
        ui::setMainWindow(nullptr);
        if (frame.exists()) frame.destroyWindow();
        ui::loop::runPending();
        ui::clock::useManualClock(false);
    }

    // A point of the time graph (its own coordinates) in the control's.
    static ui::Point inGraph(int x, int y) { return {x, GraphTop + y}; }

    void press(ui::Point p) {
        ui::input::mouseMove(frame.screen(p));
        ui::input::mouseButton(ui::MouseButton::Left, true, frame.screen(p));
        ui::loop::runPending();
    }
    void moveTo(ui::Point p) {
        ui::input::mouseMove(frame.screen(p));
        ui::loop::runPending();
    }
    void release(ui::Point p) {
        ui::input::mouseButton(ui::MouseButton::Left, false, frame.screen(p));
        ui::loop::runPending();
    }
    // Press at the first point, move through the others, release at the last.
    void dragThrough(const std::vector<ui::Point>& points) {
        press(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) moveTo(points[i]);
        release(points.back());
    }
    void doubleClick(ui::Point p) {
        ui::input::mouseMove(frame.screen(p));
        for (int i = 0; i < 2; ++i) {
            ui::input::mouseButton(ui::MouseButton::Left, true, frame.screen(p));
            ui::input::mouseButton(ui::MouseButton::Left, false, frame.screen(p));
        }
        ui::loop::runPending();
    }
    void wait(std::uint32_t ms) {
        ui::clock::advance(ms);
        ui::loop::runPending();
    }
    void paint() {
        frame.invalidateRect(nullptr);
        frame.updateWindow();
        ui::loop::runPending();
    }
};

}  // namespace trackline_testing

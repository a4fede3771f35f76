// Buttons and the small button: clicks counted from scripted input at a root
// without a window, and their states.

#include "control_fixture.h"

#include "myfc/button.h"
#include "myfc/small_controls.h"
#include "platform/ui/message_loop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace My;
using namespace My::testing;

namespace {

struct CountingButton : Button, Widget {
    int clicks = 0;
    void click() override { ++clicks; }
};

struct CountingSmallButton : SmallButton {
    CountingSmallButton() : SmallButton("none", nullptr) {}
    int clicks = 0;
    void click() override { ++clicks; }
};

enum class In { Move, Down, Up, Double };

struct Input {
    In input;
    ui::Point point;
};

void send(Control& root, const Input& in) {
    switch (in.input) {
    case In::Move: { MouseMoveEvent e(0, in.point); root.handle(e); break; }
    case In::Down: { LeftDownEvent e(1, in.point); root.handle(e); break; }
    case In::Up: { LeftUpEvent e(0, in.point); root.handle(e); break; }
    case In::Double: { LeftDoubleClickEvent e(1, in.point); root.handle(e); break; }
    }
}

// Inside is (20, 20)-(40, 30) of the root.
const ui::Point In1{25, 25}, In2{30, 22}, Out{5, 5};

struct ClickCase {
    const char* what;
    std::vector<Input> inputs;
    int clicks;
};

const std::vector<ClickCase> clickCases = {
    {"press and release inside", {{In::Move, In1}, {In::Down, In1}, {In::Up, In1}}, 1},
    {"released outside", {{In::Move, In1}, {In::Down, In1}, {In::Move, Out}, {In::Up, Out}}, 0},
    {"dragged out and back", {{In::Move, In1}, {In::Down, In1}, {In::Move, Out}, {In::Move, In2}, {In::Up, In2}}, 1},
    {"pressed outside, released inside", {{In::Move, Out}, {In::Down, Out}, {In::Move, In1}, {In::Up, In1}}, 0},
    // press, release, double click, release: two clicks in all
    {"double click", {{In::Move, In1}, {In::Down, In1}, {In::Up, In1}, {In::Double, In1}, {In::Up, In1}}, 2},
};

// A root 100 x 100 holding one button at (20, 20)-(40, 30).
template <class B> struct Scene {
    Log log;
    Root root{"root", log};
    B button;
    Scene() {
        root.setBounds({0, 0, 100, 100});
        button.setBounds({20, 20, 40, 30});
        root.add(button);
    }
};

template <class B> void runClicks(const char* kind) {
    for (const ClickCase& c : clickCases) {
        Scene<B> scene;
        auto& button = scene.button;
        for (const Input& in : c.inputs) send(scene.root, in);
        EXPECT_EQ(button.clicks, c.clicks) << kind << ": " << c.what;
        EXPECT_FALSE(button.hasCapture()) << kind << ": " << c.what;
    }
}

TEST(Button, ClicksOnlyWhenReleasedOverItAfterAPressOnIt) { runClicks<CountingButton>("button"); }
TEST(SmallButton, ClicksOnlyWhenReleasedOverItAfterAPressOnIt) { runClicks<CountingSmallButton>("small button"); }

TEST(Button, StateFollowsHoverAndPress) {
    Scene<CountingButton> scene;
    auto& root = scene.root;
    auto& button = scene.button;

    send(root, {In::Move, In1});
    EXPECT_EQ(button.getState(), buttonState::Hot);
    send(root, {In::Down, In1});
    EXPECT_EQ(button.getState(), buttonState::Pressed);
    EXPECT_TRUE(button.hasCapture());
    send(root, {In::Move, Out});  // captured: the move still reaches the button
    EXPECT_EQ(button.getState(), buttonState::Normal);
    send(root, {In::Move, In2});
    EXPECT_EQ(button.getState(), buttonState::Pressed);
    send(root, {In::Up, In2});
    EXPECT_EQ(button.getState(), buttonState::Hot);
}

TEST(Button, DisablingAHeldButtonReleasesItAndTheReleaseFiresNothing) {
    Scene<CountingButton> scene;
    auto& root = scene.root;
    auto& button = scene.button;

    send(root, {In::Move, In1});
    send(root, {In::Down, In1});
    ASSERT_TRUE(button.hasCapture());
    button.setEnabled(false);
    button.updateState();
    EXPECT_FALSE(button.hasCapture());
    EXPECT_EQ(button.getState(), buttonState::Normal);
    send(root, {In::Up, In1});
    EXPECT_EQ(button.clicks, 0);

    // Enabled again under the mouse, it is hot, not pressed.
    button.setEnabled(true);
    send(root, {In::Move, In2});
    button.updateState();
    EXPECT_EQ(button.getState(), buttonState::Hot);
    send(root, {In::Up, In2});
    EXPECT_EQ(button.clicks, 0);
}

TEST(Button, APressOnADisabledButtonTakesNeitherFocusNorCapture) {
    Log log;
    Root root("root", log);
    struct Focusable : CountingButton {
        bool canFocus() const override { return true; }
    } button;
    root.setBounds({0, 0, 100, 100});
    button.setBounds({20, 20, 40, 30});
    root.add(button);
    root.setEnabled(false);  // disabled through its parent

    send(root, {In::Move, In1});
    send(root, {In::Down, In1});
    EXPECT_FALSE(button.hasCapture());
    EXPECT_FALSE(button.hasFocus());
    EXPECT_FALSE(button.isPressed());
    send(root, {In::Up, In1});
    EXPECT_EQ(button.clicks, 0);
}

TEST(SmallButton, IgnoresItsEnabledState) {
    Scene<CountingSmallButton> scene;
    auto& root = scene.root;
    auto& button = scene.button;
    button.setEnabled(false);
    for (const Input& in : {Input{In::Move, In1}, Input{In::Down, In1}, Input{In::Up, In1}}) send(root, in);
    EXPECT_EQ(button.clicks, 1);
}

TEST(Button, NothingElseRunsDuringTheDoubleClickPause) {
    // Every click posts a task that looks at the button. Had the pause between the
    // double click's press and release run a message loop, the task of the first click
    // would run there and see the button held.
    struct Posting : CountingButton {
        std::vector<bool> heldWhenRun;
        void click() override {
            CountingButton::click();
            ui::loop::postTask([this] { heldWhenRun.push_back(isPressed()); });
        }
    };
    ui::loop::runPending();
    Scene<Posting> scene;
    auto& root = scene.root;
    auto& button = scene.button;
    for (const Input& in : clickCases.back().inputs) send(root, in);
    EXPECT_EQ(button.clicks, 2);
    EXPECT_TRUE(button.heldWhenRun.empty());
    ui::loop::runPending();
    EXPECT_EQ(button.heldWhenRun, (std::vector<bool>{false, false}));
}

TEST(SmallButton, AClickThatDeletesTheButtonEndsItsHandling) {
    struct Doomed : CountingSmallButton {
        std::optional<Doomed>* self = nullptr;
        void click() override { self->reset(); }
    };
    Log log;
    Root root("root", log);
    root.setBounds({0, 0, 100, 100});
    std::optional<Doomed> button;
    // A click, and a double click whose first click deletes it: the rest of that sequence
    // meets no button.
    for (const ClickCase* c : {&clickCases.front(), &clickCases.back()}) {
        button.emplace();
        button->self = &button;
        button->setBounds({20, 20, 40, 30});
        root.add(*button);
        for (const Input& in : c->inputs) send(root, in);
        EXPECT_FALSE(button.has_value()) << c->what;
    }
}

}  // namespace

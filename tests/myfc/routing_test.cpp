// Routed events as tables: scripted input at the root and the handler calls it
// produced, in order.

#include "control_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace My;
using namespace My::testing;

namespace {

enum class In { Enter, Leave, Move, Down, Up, RDown, Cursor, Key, UpdateUI };

struct Step {
    In input;
    ui::Point point;
    Log expected;
};

struct Scene : ::testing::Test {
    Log log;
    Root root{"root", log};
    Probe a{"a", log};
    Box b{"b", log};
    Probe c{"c", log};
    Probe d{"d", log};
    WindowTipCtrl tips;

    Scene() {
        buildScene(root, a, b, c, d);
        log.clear();
    }

    void send(In input, ui::Point p) {
        switch (input) {
        case In::Enter: { MouseEnterEvent e(0, p); root.handle(e); break; }
        case In::Leave: { MouseLeaveEvent e; root.handle(e); break; }
        case In::Move: { MouseMoveEvent e(0, p); root.handle(e); break; }
        case In::Down: { LeftDownEvent e(1, p); root.handle(e); break; }
        case In::Up: { LeftUpEvent e(0, p); root.handle(e); break; }
        case In::RDown: { RightDownEvent e(2, p); root.handle(e); break; }
        case In::Cursor: { CursorEvent e(0, p); root.handle(e); break; }
        case In::Key: { KeyDownEvent e(65, 1, 0); root.handle(e); break; }
        case In::UpdateUI: { UpdateUIEvent e; root.handle(e); break; }
        }
    }

    void run(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            log.clear();
            send(steps[i].input, steps[i].point);
            EXPECT_EQ(log, steps[i].expected) << "step " << i;
        }
    }
};

TEST_F(Scene, MouseUnderGivesEnterAndLeavePairsAlsoOntoAChild) {
    run({
        {In::Enter, {5, 5}, {"root.enter(5,5)"}},
        {In::Move, {15, 15}, {"root.leave", "a.enter(5,5)", "a.move(5,5)"}},
        // d lies over a: the later child is hit
        {In::Move, {25, 25}, {"a.leave", "d.enter(5,5)", "d.move(5,5)"}},
        // onto b's child c: b passes the enter on, c gets the move in its coordinates
        {In::Move, {50, 50}, {"d.leave", "c.enter(5,5)", "c.move(5,5)"}},
        {In::Move, {51, 52}, {"c.move(6,7)"}},
        // back onto b's own area
        {In::Move, {42, 42}, {"c.leave", "b.enter(2,2)", "b.move(2,2)"}},
        {In::Move, {95, 95}, {"b.leave", "root.enter(95,95)", "root.move(95,95)"}},
        {In::Leave, {}, {"root.leave"}},
    });
    EXPECT_FALSE(root.isMouseInside());
    EXPECT_FALSE(c.isMouseInside());
}

TEST_F(Scene, AHiddenChildIsNotHit) {
    c.setVisible(false);
    run({
        {In::Enter, {50, 50}, {"b.enter(10,10)"}},
        {In::Move, {50, 50}, {"b.move(10,10)"}},
    });
}

TEST_F(Scene, TheCaptureHolderGetsEverythingInItsOwnCoordinates) {
    run({
        {In::Move, {15, 15}, {"root.leave", "a.enter(5,5)", "a.move(5,5)"}},
        {In::Down, {15, 15}, {"a.down(5,5)"}},
        {In::Move, {80, 80}, {"a.move(70,70)", "a.begindrag(5,5)(70,70)"}},
        {In::RDown, {0, 0}, {"a.rdown(-10,-10)"}},
        {In::Cursor, {60, 60}, {"a.cursor(50,50)"}},
        {In::Up, {90, 90}, {"a.up(80,80)"}},
        // released: the mouse-under rules apply again
        {In::Move, {80, 80}, {"a.leave", "b.enter(40,40)", "b.move(40,40)"}},
    });
    EXPECT_EQ(root.capturedChild(), nullptr);
}

TEST_F(Scene, ACaptureInsideANestedContainerAlsoBypassesIt) {
    run({
        {In::Move, {50, 50}, {"root.leave", "c.enter(5,5)", "c.move(5,5)"}},
        {In::Down, {50, 50}, {"c.down(5,5)"}},
        {In::Move, {5, 95}, {"c.move(-40,50)", "c.begindrag(5,5)(-40,50)"}},
        {In::Up, {5, 95}, {"c.up(-40,50)"}},
    });
}

TEST_F(Scene, DragIsRecognisedWhenBeginDragAgrees) {
    a.takesDrag = true;
    run({
        {In::Move, {15, 15}, {"root.leave", "a.enter(5,5)", "a.move(5,5)"}},
        {In::Down, {15, 15}, {"a.down(5,5)"}},
        {In::Move, {16, 16}, {"a.move(6,6)", "a.begindrag(5,5)(6,6)", "a.drag(6,6)"}},
        {In::Move, {50, 17}, {"a.move(40,7)", "a.drag(40,7)"}},
        {In::Up, {51, 18}, {"a.up(41,8)", "a.drag(41,8)", "a.enddrag(41,8)"}},
        // a press without a drag ends with only the capture released
        {In::Move, {15, 15}, {"a.move(5,5)"}},
    });
    EXPECT_FALSE(a.isDragging());
    EXPECT_FALSE(a.isLeftPressed());
}

TEST_F(Scene, FocusClimbsToTheNearestAncestorThatCanTakeIt) {
    c.focusable = true;
    root.focusable = true;
    run({
        {In::Down, {50, 50}, {"root.leave", "c.enter(5,5)", "c.down(5,5)", "c.focus"}},
        {In::Up, {50, 50}, {"c.up(5,5)"}},
        {In::Key, {}, {"c.keydown65"}},
        // d cannot take the focus, nor can the root's other children: the root takes it
        {In::Down, {35, 35}, {"c.leave", "d.enter(15,15)", "d.down(15,15)", "c.unfocus", "root.focus"}},
        {In::Up, {35, 35}, {"d.up(15,15)"}},
        {In::Key, {}, {"root.keydown65"}},
    });
    EXPECT_TRUE(root.hasFocus());
}

TEST_F(Scene, WithoutAFocusableAncestorTheFocusStays) {
    c.focusable = true;
    run({
        {In::Down, {50, 50}, {"root.leave", "c.enter(5,5)", "c.down(5,5)", "c.focus"}},
        {In::Up, {50, 50}, {"c.up(5,5)"}},
        {In::Down, {15, 15}, {"c.leave", "a.enter(5,5)", "a.down(5,5)"}},
    });
    EXPECT_TRUE(c.hasFocus());
}

TEST_F(Scene, CursorQueryFallsBackUpTheHoverChain) {
    send(In::Move, {50, 50});
    run({{In::Cursor, {50, 50}, {"c.cursor(5,5)", "b.cursor(5,5)", "root.cursor(5,5)"}}});
    c.setsCursor = true;
    run({{In::Cursor, {50, 50}, {"c.cursor(5,5)"}}});
}

TEST_F(Scene, BroadcastReachesTheWholeSubtreeParentsFirst) {
    run({{In::UpdateUI, {}, {"root.updateui", "a.updateui", "b.updateui", "c.updateui", "d.updateui"}}});
    ActivateEvent activate(true);
    log.clear();
    root.handle(activate);
    EXPECT_EQ(log, (Log{"root.activate", "a.activate", "b.activate", "c.activate", "d.activate"}));
}

TEST_F(Scene, WindowEventsGoToTheChildrenOnly) {
    WindowBoundsEvent event(true);
    root.handle(event);
    EXPECT_TRUE(log.empty());
}

TEST_F(Scene, KeyEventsWithoutFocusEndAtTheRoot) {
    run({{In::Key, {}, {"root.keydown65"}}});
}

TEST_F(Scene, TheToolTipFollowsTheControlUnderTheMouse) {
    struct TipRoot : Root {
        using Root::Root;
        WindowTipCtrl* tips = nullptr;
        WindowTipCtrl* tipCtrl() const override { return tips; }
    };
    root.remove(a);
    root.remove(b);
    Log own;
    TipRoot host("host", own);
    host.tips = &tips;
    host.setBounds({0, 0, 100, 100});
    a.setBounds({10, 10, 30, 30});
    host.add(a);
    host.add(b);
    a.tip = "A";
    b.tip = "B";

    MouseMoveEvent overA(0, {15, 15});
    host.handle(overA);
    EXPECT_EQ(tips.toolCount(), 1);
    EXPECT_EQ(tips.toolText(nullptr, 0), "A");
    EXPECT_EQ(tips.toolRect(nullptr, 0), ui::Rect(10, 10, 30, 30));
    EXPECT_TRUE(tips.isActive());

    // c has no text of its own: it shows its container's
    MouseMoveEvent overC(0, {50, 50});
    host.handle(overC);
    EXPECT_EQ(tips.toolText(nullptr, 0), "B");
    EXPECT_EQ(tips.toolRect(nullptr, 0), ui::Rect(45, 45, 65, 65));
    EXPECT_TRUE(tips.isActive());

    c.tip = "C";
    c.updateTooltip();
    EXPECT_EQ(tips.toolText(nullptr, 0), "C");

    // the host's own area has no text: the tool is registered, the tip inactive
    MouseMoveEvent overHost(0, {95, 5});
    host.handle(overHost);
    EXPECT_EQ(tips.toolCount(), 1);
    EXPECT_EQ(tips.toolText(nullptr, 0), "");
    EXPECT_FALSE(tips.isActive());

    MouseLeaveEvent leave;
    host.handle(leave);
    EXPECT_EQ(tips.toolCount(), 0);
    host.remove(a);
    host.remove(b);
}

// Controls deleted from inside their own handlers.

TEST_F(Scene, AControlDeletedDuringABroadcastDoesNotStopTheOthers) {
    auto doomed = std::make_unique<Probe>("x", log);
    auto later = std::make_unique<Probe>("y", log);
    root.add(*doomed);
    root.add(*later);
    doomed->onEvent = [&](const std::string&) { doomed.reset(); };
    run({{In::UpdateUI, {}, {"root.updateui", "a.updateui", "b.updateui", "c.updateui", "d.updateui",
                             "x.updateui", "y.updateui"}}});
    EXPECT_EQ(root.getChildren().size(), 4u);
}

TEST_F(Scene, ASiblingDeletedAheadOfTheBroadcastIsSkipped) {
    auto victim = std::make_unique<Probe>("x", log);
    root.add(*victim);
    d.onEvent = [&](const std::string&) { victim.reset(); };
    run({{In::UpdateUI, {}, {"root.updateui", "a.updateui", "b.updateui", "c.updateui", "d.updateui"}}});
}

TEST_F(Scene, AContainerDeletedInItsOwnHandlerEndsItsWalk) {
    auto box = std::make_unique<Box>("x", log);
    Probe inner("i", log);
    box->setBounds({0, 90, 10, 100});
    box->add(inner);
    root.add(*box);
    box->onEvent = [&](const std::string&) { box.reset(); };
    run({{In::UpdateUI, {}, {"root.updateui", "a.updateui", "b.updateui", "c.updateui", "d.updateui",
                             "x.updateui"}}});
    EXPECT_EQ(inner.getParent(), nullptr);
}

TEST_F(Scene, AControlDeletedOnPressLeavesNoCaptureOrHover) {
    auto doomed = std::make_unique<Probe>("x", log);
    doomed->setBounds({0, 90, 10, 100});
    root.add(*doomed);
    doomed->onEvent = [&](const std::string& what) {
        if (what.rfind("down", 0) == 0) doomed.reset();
    };
    run({
        {In::Move, {5, 95}, {"root.leave", "x.enter(5,5)", "x.move(5,5)"}},
        {In::Down, {5, 95}, {"x.down(5,5)"}},
        // removal clears the hover without a leave: the root's own area takes the move
        {In::Move, {5, 95}, {"root.move(5,95)"}},
    });
    EXPECT_EQ(root.capturedChild(), nullptr);
    EXPECT_EQ(root.getHover(), nullptr);
}

TEST_F(Scene, ACapturingControlDeletedMidDragReleasesTheCapture) {
    auto doomed = std::make_unique<Probe>("x", log);
    doomed->setBounds({0, 90, 10, 100});
    doomed->takesDrag = true;
    root.add(*doomed);
    send(In::Down, {5, 95});
    EXPECT_EQ(root.capturedChild(), doomed.get());
    doomed.reset();
    EXPECT_EQ(root.capturedChild(), nullptr);
    run({{In::Move, {15, 15}, {"root.leave", "a.enter(5,5)", "a.move(5,5)"}}});
}

TEST_F(Scene, ALeaveHandlerThatDeletesTheNextChildIsSafe) {
    auto next = std::make_unique<Probe>("x", log);
    next->setBounds({0, 90, 10, 100});
    root.add(*next);
    send(In::Move, {15, 15});
    a.onEvent = [&](const std::string& what) {
        if (what == "leave") next.reset();
    };
    run({{In::Move, {5, 95}, {"a.leave", "root.enter(5,95)", "root.move(5,95)"}}});
}

TEST_F(Scene, RemovingAContainerClearsFocusCaptureAndHoverInside) {
    c.focusable = true;
    send(In::Down, {50, 50});
    ASSERT_EQ(root.capturedChild(), &c);
    ASSERT_EQ(root.focusedChild(), &c);
    ASSERT_EQ(root.getHover(), &b);
    log.clear();
    root.remove(b);
    EXPECT_EQ(log, (Log{"c.unfocus"}));  // no leave
    EXPECT_EQ(root.capturedChild(), nullptr);
    EXPECT_EQ(root.focusedChild(), nullptr);
    EXPECT_EQ(root.getHover(), nullptr);
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_EQ(c.getParent(), &b);
}

TEST_F(Scene, DestroyingAContainerDetachesItsChildren) {
    Probe orphan("o", log);
    {
        Box box("x", log);
        box.add(orphan);
        root.add(box);
        orphan.focusable = true;
        orphan.setFocus();
        EXPECT_EQ(root.focusedChild(), &orphan);
    }
    EXPECT_EQ(orphan.getParent(), nullptr);
    EXPECT_EQ(root.focusedChild(), nullptr);
    EXPECT_EQ(root.getChildren().size(), 3u);
}

}  // namespace

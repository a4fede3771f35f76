// Widgets: bounds, visibility, enabled state and fonts down the tree; event kinds.

#include "control_fixture.h"

#include <gtest/gtest.h>

using namespace My;
using namespace My::testing;

namespace {

ui::Font* fakeFont(int& storage) { return reinterpret_cast<ui::Font*>(&storage); }

struct Snapping : Probe {
    using Probe::Probe;
    void adjustBounds(ui::Rect& r) override { r.right = r.left + 10; }
};

TEST(Widget, SetBoundsNotifiesOnlyOnChangeAndResizedOnlyOnSizeChange) {
    Log log;
    Snapping w("w", log);
    w.setBounds({0, 0, 50, 20});
    EXPECT_EQ(w.bounds(), ui::Rect(0, 0, 10, 20));
    EXPECT_EQ(log, (Log{"w.bounds", "w.resized10x20"}));
    log.clear();
    w.setBounds({0, 0, 99, 20});  // the same after adjustment
    EXPECT_TRUE(log.empty());
    w.setBounds({5, 5, 0, 25});  // moved, same size
    EXPECT_EQ(log, (Log{"w.bounds"}));
    EXPECT_EQ(w.size(), ui::Size(10, 20));
}

TEST(Widget, ContainerBoundsChangeLaysOutAndTellsTheChildren) {
    Log log;
    struct Laying : Box {
        using Box::Box;
        void layout() override { out.push_back(name + ".layout"); }
    } box("b", log);
    box.setBounds({0, 0, 10, 10});
    EXPECT_EQ(log, (Log{"b.bounds", "b.layout", "b.resized10x10"}));
}

TEST(Widget, OriginAndWindowRectAddUpTheParents) {
    Log log;
    Root root("root", log);
    Box outer("o", log), inner("i", log);
    Probe leaf("l", log);
    root.setBounds({100, 100, 300, 300});  // a root's own position does not count
    outer.setBounds({10, 20, 200, 200});
    inner.setBounds({3, 4, 100, 100});
    leaf.setBounds({1, 1, 5, 6});
    root.add(outer);
    outer.add(inner);
    inner.add(leaf);
    EXPECT_EQ(leaf.origin(), ui::Point(14, 25));
    EXPECT_EQ(leaf.windowRect(), ui::Rect(14, 25, 18, 30));
    EXPECT_EQ(root.origin(), ui::Point(0, 0));
    EXPECT_EQ(root.windowRect(), ui::Rect());
}

TEST(Widget, AControlOutsideAnyTreeAnswersNeutrally) {
    Log log;
    Probe p("p", log);
    p.setBounds({5, 5, 10, 10});
    EXPECT_EQ(p.origin(), ui::Point());
    EXPECT_EQ(p.windowRect(), ui::Rect());
    EXPECT_EQ(p.window(), nullptr);
    EXPECT_EQ(p.tipCtrl(), nullptr);
    EXPECT_EQ(p.tooltipText(), "");
    EXPECT_EQ(p.font(), nullptr);
    EXPECT_EQ(p.clientToScreen({1, 1}), ui::Point());
    EXPECT_FALSE(p.hasCapture());
    EXPECT_FALSE(p.hasFocus());
    p.setCapture();
    p.setFocus();
    p.invalidate();
    p.update();
    p.updateCursor();
    p.updateTooltip();
    EXPECT_TRUE(log.empty() || log == (Log{"p.bounds", "p.resized5x5"}));
}

TEST(Widget, EnabledInTreeNeedsEveryAncestorEnabled) {
    Log log;
    Root root("root", log);
    Box box("b", log);
    Probe leaf("l", log);
    root.add(box);
    box.add(leaf);
    EXPECT_TRUE(Control::isEnabledInTree(&leaf));
    EXPECT_TRUE(Control::isEnabledInTree(nullptr));
    box.setEnabled(false);
    EXPECT_TRUE(leaf.isEnabled());
    EXPECT_FALSE(Control::isEnabledInTree(&leaf));
    root.setEnabled(true);
    box.setEnabled(true);
    root.setEnabled(false);
    EXPECT_FALSE(Control::isEnabledInTree(&leaf));
}

TEST(Widget, AFontFlowsDownAndAddingGivesTheNewcomerAFontEvent) {
    Log log;
    int f1 = 0, f2 = 0;
    Root root("root", log);
    root.setFont(fakeFont(f1));
    Box box("b", log);
    Probe leaf("l", log), styled("s", log);
    box.add(leaf);
    styled.setFont(fakeFont(f2));
    log.clear();
    root.add(box);  // a container without a font: its whole subtree is told
    EXPECT_EQ(log, (Log{"b.font", "l.font"}));
    EXPECT_EQ(leaf.font(), fakeFont(f1));
    log.clear();
    root.add(box);  // already there
    root.add(styled);  // has its own
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(styled.font(), fakeFont(f2));
    root.remove(styled);
    Probe plain("p", log);
    box.remove(leaf);
    Box bare("x", log);
    bare.add(plain);  // no font anywhere in the chain: no event
    EXPECT_TRUE(log.empty());
    leaf.fontChanged();
    EXPECT_EQ(log, (Log{"l.font"}));
}

TEST(Widget, ChildrenListKeepsTheOrderOfAdd) {
    Log log;
    Root root("root", log);
    Probe a("a", log), b("b", log), c("c", log);
    root.add(a);
    root.add(b);
    root.add(c);
    root.remove(b);
    root.add(b);
    EXPECT_EQ(root.getChildren(), (ChildList{&a, &c, &b}));
    EXPECT_TRUE(Container::isWithin(&root, &b));
    EXPECT_FALSE(Container::isWithin(&a, &b));
    EXPECT_FALSE(Container::isWithin(nullptr, &b));
}

TEST(EventKinds, GroupsAreToldApartByKindAlone) {
    LeftDownEvent down(1, {2, 3});
    CursorEvent cursor(0, {});
    MouseLeaveEvent leave;
    UpdateUIEvent update;
    WindowBoundsEvent bounds(true);
    KeyUpEvent key(1, 1, 0);
    FocusEvent focus;
    EXPECT_TRUE(isA<MouseEvent>(down));
    EXPECT_TRUE(isA<MouseEvent>(cursor));
    EXPECT_FALSE(isA<MouseEvent>(leave));
    EXPECT_TRUE(isA<BroadcastEvent>(update));
    EXPECT_FALSE(isA<BroadcastEvent>(bounds));
    EXPECT_TRUE(isA<WindowEvent>(bounds));
    EXPECT_TRUE(isA<KeyEvent>(key));
    EXPECT_FALSE(isA<KeyDownEvent>(key));
    EXPECT_EQ(eventCast<LeftDownEvent>(cursor), nullptr);
    EXPECT_EQ(eventCast<MouseEvent>(down)->point, ui::Point(2, 3));
    Event& plain = focus;
    EXPECT_FALSE(isA<BroadcastEvent>(plain));
    EXPECT_TRUE(isA<FocusEvent>(plain));
}

}  // namespace

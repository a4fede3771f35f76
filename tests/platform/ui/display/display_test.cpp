#include "platform/ui/frame_window.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Lets the X server and Qt deliver what they have, and the layer dispatch it.
void settle() {
    for (int i = 0; i < 40; ++i) {
        ui::loop::dispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QWidget* shownWidget(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

class Recorder : public ui::Window {
public:
    std::vector<ui::Message> seen;
    std::intptr_t windowProc(ui::Message& m) override {
        if (m.id == ui::msg::MouseMove && !isTrackingMouseLeave()) trackMouseLeave();
        if (m.id != ui::msg::SetCursor && m.id != ui::msg::Paint) seen.push_back(m);
        return ui::Window::windowProc(m);
    }
    int count(std::uint32_t id) const {
        int n = 0;
        for (const auto& m : seen) n += m.id == id;
        return n;
    }
};

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        bar.appendPopup("&File").appendItem(100, "&Open");
        top.setMenu(&bar);
        ASSERT_TRUE(top.create("", "Display test", ui::ws::OverlappedWindow | ui::ws::Visible, {100, 100, 500, 400}, nullptr));
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(child.create("", "", ui::ws::Child | ui::ws::Visible, {10, 10, 110, 110}, &top));
        ui::setMainWindow(&top);
        settle();
    }
    void TearDown() override {
        ui::setMainWindow(nullptr);
        top.destroyWindow();
        settle();
    }
    ui::Menu bar;
    Recorder top;
    Recorder child;
};

// The menu bar lies in the window's own band, so the widget that shows the window covers
// the window rectangle exactly and the client's pixels reach the screen below the band.
TEST_F(Display, TheWindowRectangleIsTheShownWidgetWithTheClientBelowTheMenuBar) {
    QWidget* shown = shownWidget(QStringLiteral("Display test"));
    ASSERT_NE(shown, nullptr);
    const ui::Rect r = top.windowRect();
    EXPECT_EQ(shown->geometry(), QRect(r.left, r.top, r.width(), r.height()));
    {
        ui::ClientDC dc(top);
        dc.fillSolidRect(top.clientRect(), ui::rgb(10, 200, 30));
    }
    settle();
    const ui::Point at = top.clientToScreen(ui::Point{300, 5});
    EXPECT_EQ(at.y, r.top + ui::sysMetric(ui::MetricCyMenu) + 5);
    const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, at.x, at.y, 1, 1).toImage();
    EXPECT_EQ(pixel.pixelColor(0, 0), QColor(10, 200, 30));
}

// The pointer going off every window of the program still ends a hover: the layer hears of
// it and reports the leave.
TEST_F(Display, LeavingTheProgramsWindowsReportsTheMouseLeave) {
    const ui::Point in = child.clientToScreen(ui::Point{50, 50});
    QCursor::setPos(in.x, in.y);
    settle();
    QCursor::setPos(in.x + 1, in.y);
    settle();
    ASSERT_GE(child.count(ui::msg::MouseMove), 1);
    EXPECT_TRUE(child.isTrackingMouseLeave());
    QCursor::setPos(1500, 900);
    settle();
    EXPECT_EQ(child.count(ui::msg::MouseLeave), 1);
    EXPECT_FALSE(child.isTrackingMouseLeave());
}

// Keys from the display: Tab is a key like any other, and the display's auto-repeat pairs
// are no releases.
TEST_F(Display, KeysFromTheDisplayKeepTabAndAutoRepeatAsThePlatformHasThem) {
    child.setFocus();
    QWidget* shown = shownWidget(QStringLiteral("Display test"));
    ASSERT_NE(shown, nullptr);
    child.seen.clear();
    auto send = [&](QEvent::Type type, int key, bool repeat, const QString& text) {
        QKeyEvent e(type, key, Qt::NoModifier, text, repeat);
        QCoreApplication::sendEvent(shown, &e);
    };
    send(QEvent::KeyPress, Qt::Key_Tab, false, QStringLiteral("\t"));
    send(QEvent::KeyRelease, Qt::Key_Tab, false, QString());
    send(QEvent::KeyPress, Qt::Key_A, false, QStringLiteral("a"));
    send(QEvent::KeyRelease, Qt::Key_A, true, QString());
    send(QEvent::KeyPress, Qt::Key_A, true, QStringLiteral("a"));
    send(QEvent::KeyRelease, Qt::Key_A, false, QString());
    settle();
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> keys;
    for (const auto& m : child.seen)
        if (m.id >= ui::msg::KeyFirst && m.id <= ui::msg::KeyLast) keys.emplace_back(m.id, m.wParam);
    using P = std::pair<std::uint32_t, std::uintptr_t>;
    EXPECT_EQ(keys, (std::vector<P>{{ui::msg::KeyDown, ui::vk::Tab}, {ui::msg::Char, '\t'},
                                    {ui::msg::KeyUp, ui::vk::Tab}, {ui::msg::KeyDown, 'A'},
                                    {ui::msg::Char, 'a'}, {ui::msg::KeyDown, 'A'},
                                    {ui::msg::Char, 'a'}, {ui::msg::KeyUp, 'A'}}));
}

// A handler that throws while the display runs it (a menu opening) does not cross Qt's
// event loop: the exception comes out of the layer's own loop, where the program's loop
// reports it and goes on.
TEST_F(Display, AnExceptionInAHandlerTheDisplayRanComesOutOfTheLayersLoop) {
    ui::FrameWindow frame;
    auto menu = std::make_unique<ui::Menu>();
    menu->appendPopup("&Edit").appendItem(200, "&Undo");
    frame.setMenuBar(std::move(menu));
    frame.commands().on(200, [] {});
    frame.commands().onUpdate(200, [](ui::CmdUI&) { throw std::runtime_error("update failed"); });
    ASSERT_TRUE(frame.createFrame("", "Throwing frame", ui::ws::OverlappedWindow | ui::ws::Visible, {0, 0, 300, 200}));
    settle();
    QWidget* shown = shownWidget(QStringLiteral("Throwing frame"));
    ASSERT_NE(shown, nullptr);
    auto* bar = shown->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    QMenu* edit = bar->actions().front()->menu();
    ASSERT_NE(edit, nullptr);
    edit->popup(shown->mapToGlobal(QPoint(10, 30)));  // runs the update handlers at once
    EXPECT_THROW(ui::loop::dispatchPending(), std::runtime_error);
    EXPECT_NO_THROW(ui::loop::dispatchPending());  // thrown once, and the loop goes on
    edit->hide();
    settle();
    frame.destroyWindow();
}

}  // namespace

#include "platform/ui/qt_host_qt.h"

#include "platform/ui/cursor.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/qt_application.h"
#include "platform/ui/window_internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <exception>
#include <utility>

namespace ui::detail {

namespace {

std::exception_ptr& deferred() {
    static std::exception_ptr e;
    return e;
}

// Runs what the display asked for, keeping an exception for the layer's loop; the first
// one is kept, later ones are dropped.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
        if (!deferred()) deferred() = std::current_exception();
    }
}

Qt::CursorShape shapeOf(const Cursor* c) {
    if (!c) return Qt::BlankCursor;
    if (!c->isStandard()) return Qt::BitmapCursor;
    switch (c->kind()) {
    case StdCursor::IBeam: return Qt::IBeamCursor;
    case StdCursor::Wait: return Qt::WaitCursor;
    case StdCursor::Cross: return Qt::CrossCursor;
    case StdCursor::UpArrow: return Qt::UpArrowCursor;
    case StdCursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case StdCursor::SizeNESW: return Qt::SizeBDiagCursor;
    case StdCursor::SizeWE: return Qt::SizeHorCursor;
    case StdCursor::SizeNS: return Qt::SizeVerCursor;
    case StdCursor::SizeAll: return Qt::SizeAllCursor;
    case StdCursor::No: return Qt::ForbiddenCursor;
    case StdCursor::Hand: return Qt::PointingHandCursor;
    case StdCursor::AppStarting: return Qt::BusyCursor;
    case StdCursor::Help: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

QCursor qtCursor(const Cursor* c) {
    if (c && !c->isStandard()) {
        for (const char* folder : {"cursors", "bitmaps"})
            if (const ResourceModule* m = findResourceModule(folder, c->name()))
                if (auto path = m->find(folder, c->name())) {
                    QPixmap picture(QString::fromStdString(*path));
                    if (!picture.isNull()) return QCursor(picture, c->hotSpot().x, c->hotSpot().y);
                }
        return QCursor(Qt::ArrowCursor);
    }
    return QCursor(shapeOf(c));
}

MouseButton buttonOf(Qt::MouseButton b) {
    if (b == Qt::RightButton) return MouseButton::Right;
    if (b == Qt::MiddleButton) return MouseButton::Middle;
    return MouseButton::Left;
}

Point screenPoint(const QPointF& global) { return {int(global.x()), int(global.y())}; }

QString text(const std::string& s) { return QString::fromStdString(s); }

// Fills a Qt menu from one of ours; pop-ups update themselves through the frame when they
// open, as the platform's WM_INITMENUPOPUP does.
void fillQtMenu(QMenu& target, Menu& menu, FrameWindow* frame) {
    target.clear();
    for (int i = 0; i < menu.itemCount(); ++i) {
        const auto& item = menu.items()[std::size_t(i)];
        if (item.flags & mf::Separator) {
            target.addSeparator();
            continue;
        }
        const bool enabled = !(item.flags & (mf::Grayed | mf::Disabled));
        if (Menu* sub = menu.subMenu(i)) {
            QMenu* q = target.addMenu(text(item.text));
            q->setEnabled(enabled);
            QObject::connect(q, &QMenu::aboutToShow, q, [q, &menu, i, sub, frame] {
                guarded([&] {
                    if (frame && frame->exists()) frame->openSubMenu(menu, i);
                    fillQtMenu(*q, *sub, frame);
                });
            });
            continue;
        }
        QAction* a = target.addAction(text(item.text));
        a->setEnabled(enabled);
        a->setCheckable((item.flags & mf::Checked) != 0);
        a->setChecked((item.flags & mf::Checked) != 0);
        const std::uint32_t id = item.id;
        QObject::connect(a, &QAction::hovered, a, [frame, id] {
            guarded([&] {
                if (frame && frame->exists()) frame->selectMenuItem(id);
            });
        });
        QObject::connect(a, &QAction::triggered, a, [frame, id] {
            guarded([&] {
                if (frame && frame->exists()) frame->chooseMenuItem(id);
            });
        });
    }
}

class HostWidget : public QWidget {
public:
    explicit HostWidget(Window& w) : window_(&w) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    void detach() { window_ = nullptr; }
    // The menu bar lies in the window's own band above the client area (the layer's window
    // rectangle includes it, as the platform's does), so a maximised frame keeps its menu bar
    // on the screen.
    int menuHeight() const { return window_ ? window_->data().menuBarHeight() : 0; }
    void syncMenu() {
        Menu* menu = window_ ? window_->menu() : nullptr;
        if (!menu) {
            if (bar_) bar_->hide();
            return;
        }
        if (!bar_) bar_ = new QMenuBar(this);
        if (menu != shownMenu_ || menu->revision() != shownRevision_) {
            shownMenu_ = menu;
            shownRevision_ = menu->revision();
            bar_->clear();
            auto* frame = dynamic_cast<FrameWindow*>(window_);
            for (int i = 0; i < menu->itemCount(); ++i) {
                Menu* sub = menu->subMenu(i);
                const auto& item = menu->items()[std::size_t(i)];
                if (!sub) continue;
                QMenu* q = bar_->addMenu(text(item.text));
                q->setEnabled(!(item.flags & (mf::Grayed | mf::Disabled)));
                QObject::connect(q, &QMenu::aboutToShow, q, [q, i, sub, frame] {
                    guarded([&] {
                        if (frame && frame->exists()) frame->openMenuPopup(i);
                        fillQtMenu(*q, *sub, frame);
                    });
                });
                QObject::connect(q, &QMenu::aboutToHide, q, [frame] {
                    guarded([&] {
                        if (frame && frame->exists()) frame->closeMenus();
                    });
                });
            }
        }
        bar_->show();
        bar_->setGeometry(0, 0, width(), menuHeight());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!window_ || !window_->exists()) return;
        const Bitmap pic = renderWindow(*window_);
        if (pic.isNull()) return;
        const QImage img(reinterpret_cast<const uchar*>(pic.data()), pic.width(), pic.height(),
                         pic.width() * 4, QImage::Format_RGB32);
        QPainter p(this);
        p.drawImage(0, 0, img);
    }
    void mouseMoveEvent(QMouseEvent* e) override { input::mouseMove(screenPoint(e->globalPosition())); }
    // The pointer went off the window (to the desktop, another program or the menu bar):
    // the layer sees it where it is now, so leave reports and hover states follow.
    void leaveEvent(QEvent*) override {
        const QPoint at = QCursor::pos();
        input::mouseMove({at.x(), at.y()});
    }
    void mousePressEvent(QMouseEvent* e) override {
        input::mouseButton(buttonOf(e->button()), true, screenPoint(e->globalPosition()));
    }
    // The layer tells double clicks apart itself: Qt's is one more press.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        input::mouseButton(buttonOf(e->button()), false, screenPoint(e->globalPosition()));
    }
    void wheelEvent(QWheelEvent* e) override {
        input::mouseWheel(e->angleDelta().y(), screenPoint(e->globalPosition()));
    }
    void keyPressEvent(QKeyEvent* e) override { key(e, true); }
    // Tab is a key like any other for the layer's windows (Qt would move its own focus).
    bool focusNextPrevChild(bool) override { return false; }
    void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (window_ && window_->exists()) postMessage(window_, msg::Close, 0, 0);
    }
    void resizeEvent(QResizeEvent*) override {
        if (bar_) bar_->setGeometry(0, 0, width(), menuHeight());
        if (!window_ || !window_->exists() || syncing_) return;
        const Rect r = window_->rectInParent();
        if (r.width() != width() || r.height() != height())
            guarded([&] {
                window_->setWindowPos(nullptr, 0, 0, width(), height(), swp::NoMove | swp::NoZOrder | swp::NoActivate);
            });
    }
    void moveEvent(QMoveEvent*) override {
        if (!window_ || !window_->exists() || syncing_) return;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        const Rect r = window_->rectInParent();
        if (r.left != at.x() || r.top != at.y())
            guarded([&] {
                window_->setWindowPos(nullptr, at.x(), at.y(), 0, 0, swp::NoSize | swp::NoZOrder | swp::NoActivate);
            });
    }
    void focusInEvent(QFocusEvent*) override {
        if (window_ && window_->exists()) guarded([&] { window_->setActiveWindow(); });
    }

public:
    bool syncing_ = false;

private:
    void key(QKeyEvent* e, bool down) {
        const int code = virtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        if (!code) return;
        input::key(code, down, e->isAutoRepeat(), down ? e->text().toStdString() : std::string());
    }

    Window* window_;
    QMenuBar* bar_ = nullptr;
    Menu* shownMenu_ = nullptr;
    std::uint64_t shownRevision_ = 0;
};

HostWidget* hostOf(const Window& w) { return static_cast<HostWidget*>(w.data().host); }

class Pump : public QObject {
public:
    Pump() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { run(); });
    }
    void run() {
        if (depth > 0) guarded([] { loop::dispatchPending(); });
    }
    int depth = 0;
    QTimer timer_;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            run();
            return true;
        }
        return QObject::event(e);
    }
};

Pump& pump() {
    static Pump* p = [] {
        qtApplication();
        return new Pump;
    }();
    return *p;
}

QTimer& waitTimer() {
    static QTimer* t = [] {
        qtApplication();
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        return timer;
    }();
    return *t;
}

std::atomic<bool> wakeReady{false};

}  // namespace

bool displayActive() {
    static const bool active = [] {
        // The layer decides when the program ends (the main window's destruction), not Qt.
        qtApplication().setQuitOnLastWindowClosed(false);
        const QString name = QGuiApplication::platformName();
        return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
    }();
    return active;
}

void hostUpdate(Window& w) {
    if (!w.exists() || !displayActive()) return;
    auto& d = w.data();
    if (d.parent) return;
    HostWidget* host = hostOf(w);
    if (!(d.style & ws::Visible)) {
        if (host) host->hide();
        return;
    }
    if (!host) {
        host = new HostWidget(w);
        d.host = host;
        // The class icon, a picture resource of our own.
        if (d.cls && !d.cls->icon.empty())
            if (const ResourceModule* m = findResourceModule("icons", d.cls->icon))
                if (auto path = m->find("icons", d.cls->icon)) host->setWindowIcon(QIcon(QString::fromStdString(*path)));
        host->setCursor(qtCursor(currentCursor()));
    }
    host->syncing_ = true;
    host->setWindowTitle(QString::fromStdString(d.text));
    host->syncMenu();
    const Rect r = w.windowRect();
    if (host->geometry() != QRect(r.left, r.top, r.width(), r.height()))
        host->setGeometry(r.left, r.top, r.width(), r.height());
    host->setEnabled(!(d.style & ws::Disabled));
    if (!host->isVisible()) host->show();
    host->syncing_ = false;
    host->update();
}

void hostDestroy(Window& w) {
    if (HostWidget* host = hostOf(w)) {
        host->detach();
        host->hide();
        host->deleteLater();
        w.data().host = nullptr;
    }
}

void hostCursorChanged() {
    if (!displayActive()) return;
    const QCursor shown = qtCursor(currentCursor());
    for (Window* t : state().topLevels)
        if (HostWidget* host = hostOf(*t)) host->setCursor(shown);
}

QWidget* hostWidget(const Window& w) { return hostOf(w); }

void hostShowToolTip(const std::string& text, Point screen) {
    if (!displayActive()) return;
    if (text.empty()) QToolTip::hideText();
    else QToolTip::showText(QPoint(screen.x, screen.y + 20), QString::fromStdString(text));
}

void waitForEvents(long timeoutMs) {
    qtApplication();
    pump();
    wakeReady.store(true);
    if (timeoutMs >= 0) waitTimer().start(int(std::min<long>(timeoutMs, 1 << 30)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    waitTimer().stop();
}

void wakeUiThread() {
    // Before the application object exists nothing waits; the message is in the queue.
    if (!wakeReady.load()) return;
    QCoreApplication::postEvent(&pump(), new QEvent(QEvent::User));
}

void rethrowDeferredException() {
    // Not while a Qt dialog's loop runs: it would cross that loop.
    if (!deferred() || pump().depth > 0) return;
    std::exception_ptr e = std::exchange(deferred(), nullptr);
    std::rethrow_exception(e);
}

void processDisplayEvents() {
    if (!displayActive() || pump().depth > 0) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QtModalScope::QtModalScope() {
    if (pump().depth++ == 0) pump().timer_.start();
}

QtModalScope::~QtModalScope() {
    if (--pump().depth == 0) pump().timer_.stop();
}

int virtualKeyFromQt(int k, bool keypad) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? vk::Numpad0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return vk::F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Return: case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: case Qt::Key_AltGr: return vk::Menu;
    case Qt::Key_Pause: return vk::Pause;
    case Qt::Key_CapsLock: return vk::Capital;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return keypad ? vk::Numpad9 : vk::Prior;
    case Qt::Key_PageDown: return keypad ? vk::Numpad0 + 3 : vk::Next;
    case Qt::Key_End: return keypad ? vk::Numpad0 + 1 : vk::End;
    case Qt::Key_Home: return keypad ? vk::Numpad0 + 7 : vk::Home;
    case Qt::Key_Left: return keypad ? vk::Numpad0 + 4 : vk::Left;
    case Qt::Key_Up: return keypad ? vk::Numpad0 + 8 : vk::Up;
    case Qt::Key_Right: return keypad ? vk::Numpad0 + 6 : vk::Right;
    case Qt::Key_Down: return keypad ? vk::Numpad0 + 2 : vk::Down;
    case Qt::Key_Clear: return keypad ? vk::Numpad0 + 5 : vk::Clear;
    case Qt::Key_Print: return vk::Snapshot;
    case Qt::Key_Insert: return keypad ? vk::Numpad0 : vk::Insert;
    case Qt::Key_Delete: return keypad ? vk::Decimal : vk::Delete;
    case Qt::Key_Help: return vk::Help;
    case Qt::Key_NumLock: return vk::NumLock;
    case Qt::Key_ScrollLock: return vk::Scroll;
    case Qt::Key_Asterisk: return keypad ? vk::Multiply : '8';
    case Qt::Key_Plus: return keypad ? vk::Add : vk::OemPlus;
    case Qt::Key_Minus: return keypad ? vk::Subtract : vk::OemMinus;
    case Qt::Key_Period: return keypad ? vk::Decimal : vk::OemPeriod;
    case Qt::Key_Slash: return keypad ? vk::Divide : vk::Oem2;
    case Qt::Key_Question: return vk::Oem2;
    case Qt::Key_Comma: case Qt::Key_Less: return vk::OemComma;
    case Qt::Key_Greater: return vk::OemPeriod;
    case Qt::Key_Equal: return vk::OemPlus;
    case Qt::Key_Underscore: return vk::OemMinus;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return vk::Oem1;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return vk::Oem3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return vk::Oem4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return vk::Oem5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return vk::Oem6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return vk::Oem7;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

}  // namespace ui::detail

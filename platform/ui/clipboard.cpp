#include "platform/ui/clipboard.h"

#include "platform/ui/qt_application.h"

#include <QApplication>
#include <QClipboard>
#include <QString>

namespace ui::clipboard {

namespace {
struct State {
    bool open = false;
    Window* owner = nullptr;
};
State& state() {
    static State s;
    return s;
}
QClipboard* board() {
    detail::qtApplication();
    return QGuiApplication::clipboard();
}
}  // namespace

bool open(Window* owner) {
    if (state().open) return false;
    state().open = true;
    state().owner = owner;
    return true;
}

void close() {
    state().open = false;
    state().owner = nullptr;
}

bool isOpen() { return state().open; }

bool empty() {
    if (!state().open) return false;
    if (QClipboard* b = board()) b->clear();
    return true;
}

bool setTextFormat(const std::string& text) {
    if (!state().open) return false;
    QClipboard* b = board();
    if (!b) return false;
    b->setText(QString::fromStdString(text));
    return true;
}

bool setText(const std::string& text, Window* owner) {
    if (!open(owner)) return false;
    empty();
    const bool ok = setTextFormat(text);
    close();
    return ok;
}

std::optional<std::string> text() {
    QClipboard* b = board();
    if (!b) return std::nullopt;
    const QString t = b->text();
    if (t.isNull()) return std::nullopt;
    return t.toStdString();
}

}  // namespace ui::clipboard

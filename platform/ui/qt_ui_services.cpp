#include "platform/ui/qt_ui_services.h"

#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/qt_application.h"
#include "platform/ui/qt_host_qt.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window.h"
#include "platform/ui/command.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ui {

namespace {

QWidget* parentOf(Window* owner) {
    detail::qtApplication();
    Window* w = owner ? owner : mainWindow();
    if (!w || !w->exists()) return nullptr;
    return detail::hostWidget(*w->topLevelParent());
}

// A dialog running its own loop: the main window disabled, the layer's messages flowing.
struct Modal {
    loop::ModalScope modal;
    detail::QtModalScope pump;
};

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList filters(const std::string& filter) {
    QStringList out;
    for (const std::string& f : qtNameFilters(filter)) out << q(f);
    return out;
}

void fillMenu(QMenu& target, const Menu& menu) {
    for (int i = 0; i < menu.itemCount(); ++i) {
        const auto& item = menu.items()[std::size_t(i)];
        if (item.flags & mf::Separator) {
            target.addSeparator();
        } else if (item.sub) {
            QMenu* sub = target.addMenu(q(item.text));
            sub->setEnabled(!(item.flags & (mf::Grayed | mf::Disabled)));
            fillMenu(*sub, *item.sub);
        } else {
            QAction* a = target.addAction(q(item.text));
            a->setData(QVariant::fromValue(item.id));
            a->setEnabled(!(item.flags & (mf::Grayed | mf::Disabled)));
            if (item.flags & mf::Checked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
        }
    }
}

class QtProgress : public ProgressDialog {
public:
    QtProgress(const std::string& caption, int total, QWidget* parent) : dialog_(parent) {
        dialog_.setWindowTitle(q(caption));
        auto* layout = new QVBoxLayout(&dialog_);
        label_ = new QLabel(&dialog_);
        label_->setAlignment(Qt::AlignCenter);
        bar_ = new QProgressBar(&dialog_);
        bar_->setRange(0, total);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog_);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
        QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::hide);
        dialog_.setModal(false);
        dialog_.show();
    }
    void setRange(int total) override { bar_->setRange(0, total); }
    void setPosition(int done) override { bar_->setValue(done); }
    void setText(const std::string& text) override { label_->setText(q(text)); }
    bool isVisible() const override { return dialog_.isVisible(); }

private:
    QDialog dialog_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace

int QtUiServices::messageBox(const std::string& text, const std::string& caption, std::uint32_t type,
                             Window* owner) {
    QMessageBox box(parentOf(owner));
    box.setWindowTitle(q(caption.empty() ? std::string("Sorvane") : caption));
    box.setText(q(text));
    switch (type & mb::IconMask) {
    case mb::IconStop: box.setIcon(QMessageBox::Critical); break;
    case mb::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case mb::IconExclamation: box.setIcon(QMessageBox::Warning); break;
    case mb::IconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { QMessageBox::StandardButton button; int id; };
    std::vector<B> buttons;
    switch (type & mb::TypeMask) {
    case mb::OkCancel: buttons = {{QMessageBox::Ok, int(id::Ok)}, {QMessageBox::Cancel, int(id::Cancel)}}; break;
    case mb::AbortRetryIgnore:
        buttons = {{QMessageBox::Abort, int(id::Abort)}, {QMessageBox::Retry, int(id::Retry)}, {QMessageBox::Ignore, int(id::Ignore)}};
        break;
    case mb::YesNoCancel:
        buttons = {{QMessageBox::Yes, int(id::Yes)}, {QMessageBox::No, int(id::No)}, {QMessageBox::Cancel, int(id::Cancel)}};
        break;
    case mb::YesNo: buttons = {{QMessageBox::Yes, int(id::Yes)}, {QMessageBox::No, int(id::No)}}; break;
    case mb::RetryCancel: buttons = {{QMessageBox::Retry, int(id::Retry)}, {QMessageBox::Cancel, int(id::Cancel)}}; break;
    default: buttons = {{QMessageBox::Ok, int(id::Ok)}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : buttons) all |= b.button;
    box.setStandardButtons(all);
    const std::size_t def = (type & mb::DefButton3) ? 2 : (type & mb::DefButton2) ? 1 : 0;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
    Modal modal;
    const int pressed = box.exec();
    for (const B& b : buttons)
        if (pressed == b.button) return b.id;
    // Closed with the title bar: the platform answers Cancel when there is one, else OK.
    for (const B& b : buttons)
        if (b.id == int(id::Cancel)) return b.id;
    return buttons.size() == 1 ? int(id::Ok) : buttons.back().id;
}

namespace {

std::optional<FileDialogResult> runFileDialog(QWidget* parent, const FileDialogOptions& o) {
    QFileDialog dialog(parent, q(o.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(o.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(o.open && (o.flags & ofn::FileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(o.flags & ofn::OverwritePrompt));
    const QStringList names = filters(o.filter);
    dialog.setNameFilters(names);
    if (o.filterIndex >= 1 && o.filterIndex <= names.size()) dialog.selectNameFilter(names[o.filterIndex - 1]);
    if (!o.defaultExtension.empty()) dialog.setDefaultSuffix(q(o.defaultExtension));
    if (!o.fileName.empty()) dialog.selectFile(q(o.fileName));
    Modal modal;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    FileDialogResult r;
    r.path = dialog.selectedFiles().front().toStdString();
    r.filterIndex = int(names.indexOf(dialog.selectedNameFilter())) + 1;
    return r;
}

}  // namespace

std::optional<FileDialogResult> QtUiServices::fileDialog(const FileDialogOptions& o) {
    return runFileDialog(parentOf(o.owner), o);
}

std::optional<ColorRef> QtUiServices::chooseColor(ColorRef initial, Window* owner, std::uint32_t) {
    Modal modal;
    const QColor c = QColorDialog::getColor(QColor(redOf(initial), greenOf(initial), blueOf(initial)), parentOf(owner));
    if (!c.isValid()) return std::nullopt;
    return rgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}

std::optional<int> QtUiServices::goToFrame(int frame, Window* owner) {
    QDialog dialog(parentOf(owner));
    dialog.setWindowTitle(QStringLiteral("Go to Frame"));
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Frame #"), &dialog));
    auto* edit = new QLineEdit(QString::number(frame), &dialog);
    edit->selectAll();
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, &dialog);
    layout->addWidget(buttons);
    int value = frame;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        bool ok = false;
        const int v = edit->text().trimmed().toInt(&ok);
        if (!ok) {
            // The framework's integer exchange: say so and keep the dialog open.
            QMessageBox::warning(&dialog, QStringLiteral("Sorvane"), QString::fromLatin1(ParseIntMessage));
            edit->setFocus();
            edit->selectAll();
            return;
        }
        value = v;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    Modal modal;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return value;
}

std::optional<ImportOverlayResult> QtUiServices::importOverlay(const std::string& defaultExtension,
                                                               const std::string& filter, Window* owner) {
    QFileDialog dialog(parentOf(owner), QStringLiteral("Import Overlay"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters(filter));
    if (!defaultExtension.empty()) dialog.setDefaultSuffix(q(defaultExtension));
    auto* box = new QCheckBox(QStringLiteral("Force Static Overlay"), &dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
    Modal modal;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ImportOverlayResult{dialog.selectedFiles().front().toStdString(), box->isChecked()};
}

std::uint32_t QtUiServices::trackPopupMenu(const Menu& menu, Point screen, std::uint32_t flags, Window* owner) {
    QMenu popup(parentOf(owner));
    fillMenu(popup, menu);
    QPoint at(screen.x, screen.y);
    if (flags & tpm::RightAlign) at.rx() -= popup.sizeHint().width();
    // The layer's messages keep flowing; the main window stays enabled (no modal window).
    detail::QtModalScope pump;
    QAction* chosen = popup.exec(at);
    if (!chosen) return 0;
    const std::uint32_t id = chosen->data().value<std::uint32_t>();
    if (!(flags & tpm::ReturnCmd) && owner && owner->exists())
        postMessage(owner, msg::Command, makeLong(std::uint16_t(id), 0), 0);
    return (flags & tpm::ReturnCmd) ? id : 1;
}

void QtUiServices::about(Window* owner) {
    const auto* tpl = resources::findDialog(100);
    QMessageBox box(parentOf(owner));
    box.setWindowTitle(q(tpl && !tpl->caption.empty() ? tpl->caption : std::string("About Sorvane")));
    std::string text = "Sorvane Version 1.0";
    if (tpl)
        for (const DialogItem& i : tpl->items)
            if (i.kind == "static" && !i.text.empty()) text = i.text;
    box.setText(q(text));
    box.setStandardButtons(QMessageBox::Ok);
    Modal modal;
    box.exec();
}

std::unique_ptr<ProgressDialog> QtUiServices::createProgressDialog(const std::string& caption, int total, Window* owner) {
    return std::make_unique<QtProgress>(caption, total, parentOf(owner));
}

std::optional<std::string> QtUiServices::pathDialog(const PathDialogOptions& o) {
    const DialogTemplate* tpl = resources::findDialog(o.dialog);
    if (!tpl) throw std::logic_error("no dialog template " + std::to_string(o.dialog));
    QDialog dialog(parentOf(o.owner));
    dialog.setWindowTitle(q(tpl->caption));
    // A tool window: caption and close box, no help button.
    dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Dialog units: a quarter of the font's average character width, an eighth of its height.
    const QFontMetrics metrics(dialog.font());
    const double ux = metrics.averageCharWidth() / 4.0, uy = metrics.height() / 8.0;
    auto place = [&](QWidget* w, const Rect& r) {
        w->setGeometry(int(r.left * ux), int(r.top * uy), int((r.right - r.left) * ux), int((r.bottom - r.top) * uy));
    };
    dialog.setFixedSize(int(tpl->size.cx * ux), int(tpl->size.cy * uy));
    QLineEdit* edit = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* action = nullptr;
    for (const DialogItem& item : tpl->items) {
        if (item.kind == "edit" && item.id == o.pathId) {
            edit = new QLineEdit(&dialog);
            edit->setObjectName(QString::number(item.id));
            place(edit, item.rect);
        } else if (item.kind == "button" || item.kind == "defbutton") {
            auto* button = new QPushButton(q(item.text), &dialog);
            button->setObjectName(QString::number(item.id));
            button->setAutoDefault(false);
            place(button, item.rect);
            if (item.id == o.browseId) browse = button;
            if (item.id == o.actionId) action = button;
        } else if (item.kind == "static") {
            place(new QLabel(q(item.text), &dialog), item.rect);
        }
    }
    if (!edit || !browse || !action)
        throw std::logic_error("dialog template " + std::to_string(o.dialog) + " lacks the path dialog's controls");
    // Enter presses the action button, and only while it is enabled.
    action->setDefault(true);
    auto update = [&] { action->setEnabled(!o.acceptable || o.acceptable(edit->text().toStdString())); };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        FileDialogOptions f;
        f.open = true;
        f.filter = o.filter;
        f.flags = o.browseFlags;
        if (const auto chosen = runFileDialog(&dialog, f)) edit->setText(q(chosen->path));
    });
    QObject::connect(action, &QPushButton::clicked, &dialog, &QDialog::accept);
    edit->setText(q(o.path));
    update();
    Modal modal;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return edit->text().toStdString();
}

std::optional<OptionValues> QtUiServices::optionsDialog(const OptionsDialogOptions& o) {
    QDialog dialog(parentOf(o.owner));
    dialog.setWindowTitle(q(o.title));
    auto* layout = new QVBoxLayout(&dialog);
    // Compressors offer from a few rows to some dozens: the rows scroll.
    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* form = new QFormLayout(rows);
    std::vector<std::function<std::string()>> read;
    for (const OptionField& f : o.fields) {
        QWidget* widget = nullptr;
        switch (f.kind) {
        case OptionField::Kind::Boolean: {
            auto* box = new QCheckBox(rows);
            box->setChecked(f.value == "1");
            read.push_back([box] { return std::string(box->isChecked() ? "1" : "0"); });
            widget = box;
            break;
        }
        case OptionField::Kind::Choice: {
            auto* combo = new QComboBox(rows);
            const bool named = std::any_of(f.choices.begin(), f.choices.end(),
                                           [&](const OptionChoice& c) { return c.value == f.value; });
            if (!named) combo->addItem(q(f.value), q(f.value));
            for (const OptionChoice& c : f.choices) combo->addItem(q(c.label), q(c.value));
            combo->setCurrentIndex(std::max(0, combo->findData(q(f.value))));
            read.push_back([combo] { return combo->currentData().toString().toStdString(); });
            widget = combo;
            break;
        }
        case OptionField::Kind::Text: {
            auto* edit = new QLineEdit(q(f.value), rows);
            read.push_back([edit] { return edit->text().toStdString(); });
            widget = edit;
            break;
        }
        }
        widget->setObjectName(q(f.name));
        widget->setToolTip(q(f.help));
        auto* label = new QLabel(q(f.name), rows);
        label->setToolTip(q(f.help));
        form->addRow(label, widget);
    }
    scroll->setWidget(rows);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    Modal modal;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    OptionValues values;
    for (std::size_t i = 0; i < o.fields.size(); ++i) values.emplace_back(o.fields[i].name, read[i]());
    return values;
}

}  // namespace ui

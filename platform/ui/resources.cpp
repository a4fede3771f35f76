#include "platform/ui/resources.h"

#include "platform/ui/bitmap_qt.h"
#include "platform/ui/qt_application.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <mutex>
#include <vector>

namespace ui {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<const ResourceModule*> modules;
    const ResourceModule* current = nullptr;
};

Registry& registry() {
    static Registry r;
    return r;
}

// "#189" names id 189.
std::optional<int> idOf(std::string_view name) {
    if (name.size() < 2 || name.front() != '#') return std::nullopt;
    int id = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9' || id > 65535) return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}

std::vector<const ResourceModule*> searchOrder() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::vector<const ResourceModule*> order;
    const ResourceModule* first = r.current ? r.current : (r.modules.empty() ? nullptr : r.modules.front());
    if (first) order.push_back(first);
    for (const ResourceModule* m : r.modules) {
        if (m != first) order.push_back(m);
    }
    return order;
}

}  // namespace

ResourceModule::ResourceModule(std::string root) : root_(std::move(root)) {
    if (!root_.empty() && root_.back() != '/') root_.push_back('/');
}

std::optional<std::string> ResourceModule::find(std::string_view folder, std::string_view name) const {
    if (const auto id = idOf(name)) return find(folder, *id);
    if (name.empty()) return std::nullopt;
    const QString dir = QString::fromStdString(root_) + QString::fromUtf8(folder.data(), qsizetype(folder.size()));
    const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const QString exact = dir + '/' + wanted + ".png";
    if (QFile::exists(exact)) return exact.toStdString();
    const QStringList entries = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        const qsizetype dot = entry.lastIndexOf('.');
        const QString base = dot < 0 ? entry : entry.left(dot);
        if (base.compare(wanted, Qt::CaseInsensitive) == 0) return (dir + '/' + entry).toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> ResourceModule::find(std::string_view folder, int id) const {
    if (id < 0) return std::nullopt;
    const QString dir = QString::fromStdString(root_) + QString::fromUtf8(folder.data(), qsizetype(folder.size()));
    const QStringList entries = QDir(dir).entryList(QDir::Files, QDir::Name);
    const QString wanted = QString::number(id);
    for (const QString& entry : entries) {
        const qsizetype dot = entry.lastIndexOf('.');
        if ((dot < 0 ? entry : entry.left(dot)) == wanted) return (dir + '/' + entry).toStdString();
    }
    return std::nullopt;
}

Bitmap loadPicture(const std::string& path) {
    detail::qtApplication();
    return bitmapFromQImage(QImage(QString::fromStdString(path)));
}

Bitmap ResourceModule::loadBitmap(std::string_view name) const {
    const auto path = find("bitmaps", name);
    return path ? loadPicture(*path) : Bitmap();
}

Bitmap ResourceModule::loadBitmap(int id) const {
    const auto path = find("bitmaps", id);
    return path ? loadPicture(*path) : Bitmap();
}

void registerResourceModule(const ResourceModule& module) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (std::find(r.modules.begin(), r.modules.end(), &module) == r.modules.end()) {
        r.modules.push_back(&module);
    }
}

void unregisterResourceModule(const ResourceModule& module) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.modules.erase(std::remove(r.modules.begin(), r.modules.end(), &module), r.modules.end());
    if (r.current == &module) r.current = nullptr;
}

const ResourceModule* currentResourceModule() {
    const auto order = searchOrder();
    return order.empty() ? nullptr : order.front();
}

void setCurrentResourceModule(const ResourceModule* module) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.current = module;
}

const ResourceModule* findResourceModule(std::string_view folder, std::string_view name) {
    for (const ResourceModule* m : searchOrder()) {
        if (m->find(folder, name)) return m;
    }
    return nullptr;
}

const ResourceModule* findResourceModule(std::string_view folder, int id) {
    for (const ResourceModule* m : searchOrder()) {
        if (m->find(folder, id)) return m;
    }
    return nullptr;
}

Bitmap loadBitmapResource(std::string_view name) {
    const ResourceModule* m = findResourceModule("bitmaps", name);
    return m ? m->loadBitmap(name) : Bitmap();
}

Bitmap loadBitmapResource(int id) {
    const ResourceModule* m = findResourceModule("bitmaps", id);
    return m ? m->loadBitmap(id) : Bitmap();
}

}  // namespace ui

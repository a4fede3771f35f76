#include "platform/ui/menu.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {
constexpr std::uint32_t StateBits = mf::Grayed | mf::Disabled | mf::Checked | mf::RadioCheck;
}

std::uint32_t Menu::itemId(int position) const {
    if (position < 0 || position >= itemCount()) return MenuNotFound;
    const Item& i = items_[std::size_t(position)];
    if (i.sub) return MenuNotFound;
    return (i.flags & mf::Separator) ? 0 : i.id;
}

Menu* Menu::subMenu(int position) const {
    if (position < 0 || position >= itemCount()) return nullptr;
    return items_[std::size_t(position)].sub.get();
}

Menu::Item* Menu::locate(std::uint32_t item, std::uint32_t flags, Menu** owner, int* position) {
    if (flags & mf::ByPosition) {
        if (int(item) < 0 || int(item) >= itemCount()) return nullptr;
        if (owner) *owner = this;
        if (position) *position = int(item);
        return &items_[item];
    }
    int at = -1;
    Menu* m = findCommand(item, &at);
    if (!m) return nullptr;
    if (owner) *owner = m;
    if (position) *position = at;
    return &m->items_[std::size_t(at)];
}

const Menu::Item* Menu::locate(std::uint32_t item, std::uint32_t flags) const {
    return const_cast<Menu*>(this)->locate(item, flags, nullptr, nullptr);
}

Menu* Menu::findCommand(std::uint32_t id, int* position) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& it = items_[i];
        if (it.sub) {
            if (Menu* m = it.sub->findCommand(id, position)) return m;
        } else if (!(it.flags & mf::Separator) && it.id == id) {
            if (position) *position = int(i);
            return this;
        }
    }
    return nullptr;
}

int Menu::positionOf(const Menu* sub) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].sub.get() == sub) return int(i);
    return -1;
}

std::string Menu::itemText(std::uint32_t item, std::uint32_t flags) const {
    const Item* i = locate(item, flags);
    return i ? i->text : std::string();
}

std::uint32_t Menu::state(std::uint32_t item, std::uint32_t flags) const {
    const Item* i = locate(item, flags);
    if (!i) return MenuNotFound;
    std::uint32_t s = i->flags & (StateBits | mf::Separator | mf::Popup);
    if (i->sub) s = (std::uint32_t(i->sub->itemCount()) << 8) | (s & 0xFF);
    return s;
}

void Menu::touched() {
    for (Menu* m = this; m; m = m->parent_) ++m->revision_;
}

std::uint64_t Menu::revision() const { return revision_; }

void Menu::appendItem(std::uint32_t id, const std::string& text, std::uint32_t flags) {
    items_.push_back({id, flags & ~mf::Popup, text, nullptr});
    touched();
}

void Menu::appendSeparator() {
    items_.push_back({0, mf::Separator, "", nullptr});
    touched();
}

Menu& Menu::appendPopup(const std::string& text, std::uint32_t flags) {
    auto sub = std::make_unique<Menu>();
    sub->parent_ = this;
    Menu& ref = *sub;
    items_.push_back({MenuNotFound, flags | mf::Popup, text, std::move(sub)});
    touched();
    return ref;
}

bool Menu::insertItem(std::uint32_t item, std::uint32_t flags, std::uint32_t id, const std::string& text) {
    Menu* owner = this;
    int at = itemCount();
    if (!((flags & mf::ByPosition) && int(item) == -1)) {
        if (!locate(item, flags, &owner, &at)) {
            if (!(flags & mf::ByPosition)) return false;
            at = itemCount();
            owner = this;
        }
    }
    const std::uint32_t kept = flags & ~(mf::ByPosition | mf::Popup);
    Item it{(kept & mf::Separator) ? 0 : id, kept, text, nullptr};
    owner->items_.insert(owner->items_.begin() + at, std::move(it));
    owner->touched();
    return true;
}

bool Menu::modifyItem(std::uint32_t item, std::uint32_t flags, std::uint32_t id, const std::string& text) {
    Menu* owner = nullptr;
    Item* i = locate(item, flags, &owner, nullptr);
    if (!i) return false;
    i->flags = (i->flags & mf::Popup) | (flags & ~(mf::ByPosition | mf::Popup));
    if (!i->sub) i->id = (i->flags & mf::Separator) ? 0 : id;
    i->text = text;
    owner->touched();
    return true;
}

bool Menu::setItemText(std::uint32_t item, std::uint32_t flags, const std::string& text) {
    Menu* owner = nullptr;
    Item* i = locate(item, flags, &owner, nullptr);
    if (!i) return false;
    i->text = text;
    owner->touched();
    return true;
}

bool Menu::deleteItem(std::uint32_t item, std::uint32_t flags) {
    Menu* owner = nullptr;
    int at = -1;
    if (!locate(item, flags, &owner, &at)) return false;
    owner->items_.erase(owner->items_.begin() + at);
    owner->touched();
    return true;
}

std::uint32_t Menu::enableItem(std::uint32_t item, std::uint32_t flags) {
    Menu* owner = nullptr;
    Item* i = locate(item, flags, &owner, nullptr);
    if (!i) return MenuNotFound;
    const std::uint32_t old = i->flags & (mf::Grayed | mf::Disabled);
    i->flags = (i->flags & ~(mf::Grayed | mf::Disabled)) | (flags & (mf::Grayed | mf::Disabled));
    if (old != (i->flags & (mf::Grayed | mf::Disabled))) owner->touched();
    return old;
}

std::uint32_t Menu::checkItem(std::uint32_t item, std::uint32_t flags) {
    Menu* owner = nullptr;
    Item* i = locate(item, flags, &owner, nullptr);
    if (!i) return MenuNotFound;
    const std::uint32_t old = i->flags & mf::Checked;
    i->flags = (i->flags & ~mf::Checked) | (flags & mf::Checked);
    if (old != (i->flags & mf::Checked)) owner->touched();
    return old;
}

bool Menu::checkRadioItem(std::uint32_t first, std::uint32_t last, std::uint32_t check, std::uint32_t flags) {
    bool found = false;
    for (std::uint32_t k = first; k <= last; ++k) {
        Menu* owner = nullptr;
        Item* i = locate(k, flags, &owner, nullptr);
        if (!i) continue;
        if (k == check) {
            i->flags |= mf::Checked | mf::RadioCheck;
            found = true;
        } else {
            i->flags &= ~mf::Checked;
        }
        owner->touched();
    }
    return found;
}

// ---- Update objects of menu items ---------------------------------------------------------

void MenuCmdUI::enable(bool on) {
    if (menu && !subMenu)
        menu->enableItem(std::uint32_t(index), mf::ByPosition | (on ? mf::Enabled : (mf::Disabled | mf::Grayed)));
    enableChanged_ = true;
    enabled_ = on;
}

void MenuCmdUI::setCheck(int check) {
    check_ = check;
    if (menu && !subMenu)
        menu->checkItem(std::uint32_t(index), mf::ByPosition | (check ? mf::Checked : mf::Unchecked));
}

void MenuCmdUI::setRadio(bool on) {
    radio_ = on;
    setCheck(on ? 1 : 0);
    if (!menu || subMenu) return;
    // A bullet instead of the tick.
    const std::uint32_t s = menu->state(std::uint32_t(index), mf::ByPosition);
    if (s == MenuNotFound) return;
    const std::uint32_t wanted = on ? (s | mf::RadioCheck) : (s & ~mf::RadioCheck);
    if (wanted != s)
        menu->modifyItem(std::uint32_t(index), mf::ByPosition | (wanted & 0xFFFF), id_,
                         menu->itemText(std::uint32_t(index), mf::ByPosition));
}

void MenuCmdUI::setText(const std::string& text) {
    text_ = text;
    textSet_ = true;
    if (!menu || subMenu) return;
    const std::uint32_t s = menu->state(std::uint32_t(index), mf::ByPosition);
    if (s == MenuNotFound) return;
    menu->modifyItem(std::uint32_t(index), mf::ByPosition | (s & 0xFFFF), id_, text);
}

// ---- Recent files ----------------------------------------------------------------------------

RecentFileList::RecentFileList(int size, std::uint32_t firstId) : capacity_(size), firstId_(firstId) {}

namespace {
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string doubledAmpersands(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += '&';
        out += c;
    }
    return out;
}
}  // namespace

void RecentFileList::add(const std::string& path) {
    if (path.empty()) return;
    paths_.erase(std::remove_if(paths_.begin(), paths_.end(), [&](const std::string& p) { return sameName(p, path); }),
                 paths_.end());
    paths_.insert(paths_.begin(), path);
    if (int(paths_.size()) > capacity_) paths_.resize(std::size_t(capacity_));
}

void RecentFileList::remove(int index) {
    if (index >= 0 && index < size()) paths_.erase(paths_.begin() + index);
}

void RecentFileList::setPaths(std::vector<std::string> paths) {
    paths_.clear();
    for (auto& p : paths)
        if (!p.empty() && int(paths_.size()) < capacity_) paths_.push_back(std::move(p));
}

std::string RecentFileList::displayName(const std::string& path, std::size_t maxLength) {
    if (path.size() <= maxLength) return path;
    const std::size_t firstSep = path.find('/', path[0] == '/' ? 1 : 0);
    const std::string head = firstSep == std::string::npos ? std::string() : path.substr(0, firstSep + 1);
    std::size_t cut = path.size();
    std::string tail;
    for (;;) {
        const std::size_t sep = path.rfind('/', cut - 1);
        if (sep == std::string::npos || sep < head.size()) break;
        const std::string candidate = path.substr(sep + 1);
        if (!tail.empty() && head.size() + 4 + candidate.size() > maxLength) break;
        tail = candidate;
        cut = sep;
        if (cut == 0) break;
    }
    if (tail.empty()) tail = path;
    return head + ".../" + tail;
}

void RecentFileList::updateMenu(CmdUI& cmdUI) {
    MenuCmdUI* item = cmdUI.menuItem();
    if (!item || !item->menu) {
        cmdUI.enable(!paths_.empty());
        return;
    }
    Menu& m = *item->menu;
    if (original_.empty()) original_ = m.itemText(std::uint32_t(item->index), mf::ByPosition);
    if (paths_.empty()) {
        cmdUI.setText(original_);
        cmdUI.enable(false);
        return;
    }
    // Remove the items of the previous update, then put one item per path in their place.
    for (int i = 0; i < capacity_; ++i) m.deleteItem(firstId_ + std::uint32_t(i), mf::ByCommand);
    for (int i = 0; i < size(); ++i) {
        const std::string text = "&" + std::to_string(i + 1) + " " + doubledAmpersands(displayName(paths_[std::size_t(i)]));
        m.insertItem(std::uint32_t(item->index + i), mf::ByPosition | mf::String, firstId_ + std::uint32_t(i), text);
    }
    // Carry on after the last item added; they are all enabled.
    item->index += size() - 1;
    item->indexMax = m.itemCount();
    cmdUI.enable(true);
}

}  // namespace ui

#include "platform/ui/frame_window.h"

#include "platform/ui/cursor.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_internal.h"

namespace ui {

namespace {

constexpr int StatusBarHeight = 16;

void ensureFrameClass() {
    if (findClass(FrameClassName)) return;
    WindowClass wc;
    wc.name = FrameClassName;
    wc.style = cs::DblClks | cs::HRedraw | cs::VRedraw;
    wc.cursor = loadCursor(StdCursor::Arrow);
    wc.background = sysColor(ColorWindow);
    registerClass(wc);
}

}  // namespace

FrameWindow::FrameWindow() {
    commands().on(id::ViewStatusBar, [this] {
        if (StatusBar* bar = statusBar()) {
            bar->showWindow((bar->style() & ws::Visible) ? sw::Hide : sw::ShowNA);
            recalcLayout();
        }
    });
    commands().onUpdate(id::ViewStatusBar, [this](CmdUI& ui) {
        StatusBar* bar = statusBar();
        ui.enable(bar != nullptr);
        ui.setCheck(bar && (bar->style() & ws::Visible) ? 1 : 0);
    });
}

FrameWindow::~FrameWindow() {
    if (exists()) destroyWindow();
}

bool FrameWindow::createFrame(const std::string& className, const std::string& title,
                              std::uint32_t style, const Rect& rect, Window* parent) {
    ensureFrameClass();
    return create(className.empty() ? FrameClassName : className, title, style, rect, parent);
}

bool FrameWindow::loadFrame(std::uint32_t resourceId, std::uint32_t style, Window* parent) {
    if (!menu()) {
        if (auto m = resources::loadMenu(resourceId)) setMenuBar(std::move(m));
    }
    if (!accelerators_) accelerators_ = resources::loadAccelerators(resourceId);
    ensureFrameClass();
    return create("", resources::promptPart(resourceId), style, {0, 0, 640, 480}, parent);
}

void FrameWindow::setMenuBar(std::unique_ptr<Menu> menu) {
    ownedMenu_ = std::move(menu);
    setMenu(ownedMenu_.get());
}

StatusBar* FrameWindow::statusBar() const {
    return dynamic_cast<StatusBar*>(childWithId(id::StatusBarWindow));
}

void FrameWindow::recalcLayout(bool) {
    if (!exists()) return;
    Rect r = clientRect();
    if (StatusBar* bar = statusBar(); bar && (bar->style() & ws::Visible)) {
        bar->moveWindow({r.left, r.bottom - StatusBarHeight, r.right, r.bottom});
        r.bottom -= StatusBarHeight;
    }
    if (Window* pane = childWithId(id::FirstPane)) pane->moveWindow(r);
}

std::string FrameWindow::getMessageString(std::uint32_t id) const {
    if (id == 0) return {};
    if (id == id::IdleMessage) {
        const auto s = resources::loadString(id);
        return s ? s->substr(0, s->find('\n')) : std::string("Ready");
    }
    return resources::promptPart(id);
}

void FrameWindow::setMessageText(const std::string& text) {
    if (StatusBar* bar = statusBar()) bar->setPaneText(0, text);
}

void FrameWindow::setMessageText(std::uint32_t id) {
    sendMessage(this, msg::SetMessageString, id, 0);
}

// ---- Menus ---------------------------------------------------------------------------

void FrameWindow::updateMenuPopup(Menu& popup) {
    MenuCmdUI state;
    state.menu = &popup;
    state.indexMax = popup.itemCount();
    for (state.index = 0; state.index < state.indexMax; ++state.index) {
        std::uint32_t id = popup.itemId(state.index);
        if (id == 0) continue;  // a separator
        if (id == MenuNotFound) {
            // A pop-up is routed to its first item and never greyed automatically.
            state.subMenu = popup.subMenu(state.index);
            if (!state.subMenu) continue;
            id = state.subMenu->itemId(0);
            if (id == 0 || id == MenuNotFound) continue;
            state.setId(id);
            state.doUpdate(*this, false);
        } else {
            state.subMenu = nullptr;
            state.setId(id);
            state.doUpdate(*this, autoMenuEnable && id < 0xF000);
        }
        // Follow items that the update added or removed.
        const int count = popup.itemCount();
        if (count < state.indexMax) {
            state.index -= state.indexMax - count;
            while (state.index < count && popup.itemId(state.index) == state.id()) ++state.index;
        }
        state.indexMax = count;
    }
}

Menu* FrameWindow::openMenuPopup(int position) {
    Menu* bar = menu();
    if (!bar) return nullptr;
    if (!inMenu_) {
        inMenu_ = true;
        sendMessage(this, msg::EnterMenuLoop, 0, 0);
        sendMessage(this, msg::InitMenu, reinterpret_cast<std::uintptr_t>(bar), 0);
    }
    return openSubMenu(*bar, position);
}

Menu* FrameWindow::openSubMenu(Menu& parent, int position) {
    Menu* sub = parent.subMenu(position);
    if (!sub) return nullptr;
    sendMessage(this, msg::InitMenuPopup, reinterpret_cast<std::uintptr_t>(sub),
                std::intptr_t(makeLong(std::uint16_t(position), 0)));
    return sub;
}

void FrameWindow::selectMenuItem(std::uint32_t id, std::uint32_t flags) {
    sendMessage(this, msg::MenuSelect, makeLong(std::uint16_t(id), std::uint16_t(flags)),
                reinterpret_cast<std::intptr_t>(menu()));
}

void FrameWindow::chooseMenuItem(std::uint32_t id) {
    closeMenus();
    postMessage(this, msg::Command, makeLong(std::uint16_t(id), 0), 0);
}

void FrameWindow::closeMenus() {
    if (!inMenu_) return;
    inMenu_ = false;
    sendMessage(this, msg::MenuSelect, makeLong(0, 0xFFFF), 0);
    sendMessage(this, msg::ExitMenuLoop, 0, 0);
}

// ---- Messages ----------------------------------------------------------------------------

std::intptr_t FrameWindow::windowProc(Message& m) {
    switch (m.id) {
    case msg::InitMenuPopup:
        if (hiWord(std::uintptr_t(m.lParam)) == 0 && m.wParam)
            updateMenuPopup(*reinterpret_cast<Menu*>(m.wParam));
        return 0;
    case msg::MenuSelect: {
        const std::uint32_t id = loWord(m.wParam);
        const std::uint32_t flags = hiWord(m.wParam);
        std::uint32_t next = tracking_;
        if (flags == 0xFFFF && m.lParam == 0) next = id::IdleMessage;
        else if (id == 0 || (flags & (mf::Separator | mf::Popup | mf::MenuBarBreak))) next = 0;
        else if (id < 0xF000) next = id;
        if (next != tracking_ || next == id::IdleMessage) {
            tracking_ = next == id::IdleMessage ? 0 : next;
            sendMessage(this, msg::SetMessageString, next, 0);
        }
        return 0;
    }
    case msg::SetMessageString:
        setMessageText(m.lParam ? std::string(reinterpret_cast<const char*>(m.lParam))
                                : getMessageString(std::uint32_t(m.wParam)));
        return 0;
    case msg::ExitMenuLoop:
        tracking_ = 0;
        setMessageText(getMessageString(id::IdleMessage));
        return 0;
    case msg::IdleUpdateCmdUI:
        return 0;
    default:
        return Window::windowProc(m);
    }
}

void FrameWindow::setActiveView(Window* view) {
    activeView_ = view;
    activeViewAlive_ = view ? view->data().alive : nullptr;
    activeViewHandle_ = view ? view->handle() : 0;
}

Window* FrameWindow::activeView() const {
    if (!activeView_ || !*activeViewAlive_) return nullptr;
    if (activeViewHandle_ && !fromHandle(activeViewHandle_)) return nullptr;
    return activeView_;
}

bool FrameWindow::onCmdMsg(std::uint32_t id, int code, void* extra) {
    Window* view = activeView();
    if (view && view->exists() && view->onCmdMsg(id, code, extra)) return true;
    if (Window::onCmdMsg(id, code, extra)) return true;
    if (CommandTarget* app = applicationTarget()) return app->onCmdMsg(id, code, extra);
    return false;
}

bool FrameWindow::preTranslateMessage(Message& m) {
    if (m.id < msg::KeyFirst || m.id > msg::KeyLast) return false;
    return accelerators_ && translateAccelerator(*this, *accelerators_, m);
}

void FrameWindow::onSize(std::uint32_t type, int cx, int cy) {
    Window::onSize(type, cx, cy);
    if (type != sizeType::Minimized) recalcLayout();
}

void FrameWindow::onSetFocus(Window*) {
    Window* view = activeView();
    if (view && view->exists()) view->setFocus();
}

void FrameWindow::onClose() { destroyWindow(); }

}  // namespace ui

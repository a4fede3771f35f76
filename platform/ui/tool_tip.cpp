#include "platform/ui/tool_tip.h"

#include "platform/ui/input.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

constexpr std::uintptr_t DelayTimer = 1;

std::vector<ToolTipControl*>& liveTips() {
    static std::vector<ToolTipControl*> all;
    return all;
}

void hide(ToolTipControl& tip) {
    auto& s = tip.state();
    if (s.pending >= 0) tip.killTimer(DelayTimer);
    s.pending = -1;
    if (!s.shown.empty()) {
        s.shown.clear();
        detail::hostShowToolTip("", {});
    }
}

int find(const ToolTipControl::State& s, std::uintptr_t window, std::uintptr_t id) {
    for (std::size_t i = 0; i < s.tools.size(); ++i)
        if (s.tools[i].window == window && s.tools[i].id == id) return int(i);
    return -1;
}

std::uintptr_t handleOf(const ToolInfo& info) { return info.window ? info.window->handle() : 0; }

// The record's text: the text itself, or the string resource it names.
std::string textOf(const ToolInfo& info) {
    if (!info.text) return {};
    if (!isIntResource(info.text)) return info.text;
    const auto id = std::uint32_t(reinterpret_cast<std::uintptr_t>(info.text));
    if (info.module) return resources::loadStringFrom(info.module, id).value_or(std::string());
    return loadString(id);
}

void onDelay(Window* w, std::uint32_t, std::uintptr_t, std::uint32_t) {
    auto& all = liveTips();
    auto it = std::find(all.begin(), all.end(), w);
    if (it == all.end()) return;
    ToolTipControl& tip = **it;
    auto& s = tip.state();
    tip.killTimer(DelayTimer);
    const int i = s.pending;
    s.pending = -1;
    if (i < 0 || i >= int(s.tools.size()) || !s.active || s.tools[std::size_t(i)].text.empty()) return;
    s.shown = s.tools[std::size_t(i)].text;
    detail::hostShowToolTip(s.shown, cursorPos());
}

}  // namespace

namespace detail {

void toolTipRelay(const QueuedMessage& m) {
    if (!m.window) return;
    const std::uint32_t id = m.message.id;
    const bool mouse = (id >= msg::MouseFirst && id <= msg::MouseLast) || id == msg::MouseLeave;
    const bool key = id >= msg::KeyFirst && id <= msg::KeyLast;
    if (!mouse && !key) return;
    const std::vector<ToolTipControl*> all = liveTips();
    for (ToolTipControl* tip : all) {
        auto& s = tip->state();
        int over = -1;
        bool mine = false;
        for (std::size_t i = 0; i < s.tools.size(); ++i) {
            const auto& t = s.tools[i];
            if (t.window != m.window->handle() || !(t.flags & ttf::Subclass)) continue;
            mine = true;
            if (id == msg::MouseMove && t.rect.contains(pointFromLParam(m.message.lParam))) over = int(i);
        }
        if (!mine) continue;
        if (id != msg::MouseMove || over < 0) {
            hide(*tip);
            continue;
        }
        if (over == s.pending) continue;
        const bool showingThis = !s.shown.empty() && s.pending < 0 &&
                                 s.shown == s.tools[std::size_t(over)].text;
        if (showingThis) continue;
        hide(*tip);
        s.pending = over;
        tip->setTimer(DelayTimer, ToolTipInitialDelay, onDelay);
    }
}

}  // namespace detail

bool ToolTipControl::create(Window* owner, std::uint32_t style) {
    if (!Window::create(ToolTipClassName, "", ws::Popup | style, {}, nullptr, 0, wsx::TopMost)) return false;
    (void)owner;
    liveTips().push_back(this);
    return true;
}

bool ToolTipControl::addTool(const ToolInfo& info) {
    auto& s = state_;
    const int i = find(s, handleOf(info), info.id);
    Tool t{handleOf(info), info.id, info.flags, info.rect, textOf(info)};
    if (i >= 0) s.tools[std::size_t(i)] = t;
    else s.tools.push_back(t);
    return true;
}

void ToolTipControl::delTool(const ToolInfo& info) {
    auto& s = state_;
    const int i = find(s, handleOf(info), info.id);
    if (i < 0) return;
    if (s.pending == i || (!s.shown.empty() && s.shown == s.tools[std::size_t(i)].text)) hide(*this);
    s.tools.erase(s.tools.begin() + i);
    if (s.pending > i) --s.pending;
}

void ToolTipControl::updateTipText(const ToolInfo& info) {
    const int i = find(state_, handleOf(info), info.id);
    if (i < 0) return;
    auto& t = state_.tools[std::size_t(i)];
    const bool showing = !state_.shown.empty() && state_.shown == t.text;
    t.text = textOf(info);
    if (showing) {
        state_.shown = t.text;
        detail::hostShowToolTip(state_.shown, cursorPos());
    }
}

void ToolTipControl::newToolRect(const ToolInfo& info) {
    const int i = find(state_, handleOf(info), info.id);
    if (i >= 0) state_.tools[std::size_t(i)].rect = info.rect;
}

bool ToolTipControl::getText(const ToolInfo& info, std::size_t size) const {
    const int i = find(state_, handleOf(info), info.id);
    if (i < 0 || !info.text || isIntResource(info.text) || size == 0) return false;
    const std::string& t = state_.tools[std::size_t(i)].text;
    const std::size_t n = std::min(t.size(), size - 1);
    // The caller's buffer, as the platform's record carries it.
    char* out = const_cast<char*>(info.text);
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
    return true;
}

void ToolTipControl::activate(bool on) {
    state_.active = on;
    if (!on) hide(*this);
}

int ToolTipControl::toolCount() const { return int(state_.tools.size()); }
bool ToolTipControl::isActive() const { return state_.active; }

std::string ToolTipControl::toolText(const Window* window, std::uintptr_t id) const {
    const int i = find(state_, window ? window->handle() : 0, id);
    return i < 0 ? std::string() : state_.tools[std::size_t(i)].text;
}

Rect ToolTipControl::toolRect(const Window* window, std::uintptr_t id) const {
    const int i = find(state_, window ? window->handle() : 0, id);
    return i < 0 ? Rect() : state_.tools[std::size_t(i)].rect;
}

std::string ToolTipControl::shownText() const { return state_.shown; }

namespace detail {

std::intptr_t toolTipProc(Window& w, Message& m) {
    auto& all = liveTips();
    auto it = std::find(all.begin(), all.end(), &w);
    if (it == all.end()) return defWindowProc(w, m);
    ToolTipControl& tip = **it;
    const auto* info = reinterpret_cast<const ToolInfo*>(m.lParam);
    switch (m.id) {
    case ttm::Activate: tip.activate(m.wParam != 0); return 0;
    case ttm::AddTool: return info && tip.addTool(*info) ? 1 : 0;
    case ttm::DelTool: if (info) tip.delTool(*info); return 0;
    case ttm::NewToolRect: if (info) tip.newToolRect(*info); return 0;
    case ttm::UpdateTipText: if (info) tip.updateTipText(*info); return 0;
    case ttm::GetToolCount: return tip.toolCount();
    case ttm::GetText:
        if (info) tip.getText(*info, m.wParam ? std::size_t(m.wParam) : 80);
        return 0;
    case msg::NcDestroy:
        hide(tip);
        all.erase(it);
        tip.state().tools.clear();
        return 0;
    default: return defWindowProc(w, m);
    }
}

}  // namespace detail
}  // namespace ui

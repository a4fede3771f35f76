#include "platform/ui/status_bar.h"

#include "platform/ui/bitmap.h"
#include "platform/ui/colour.h"
#include "platform/ui/command.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_internal.h"
#include "platform/ui/window_dc.h"

#include <algorithm>
#include <cstring>

namespace ui {

bool StatusBar::create(Window* parent, std::uint32_t style, std::uint32_t id) {
    return Window::create(StatusBarClassName, "", style | ws::Child, {}, parent, id);
}

bool StatusBar::setIndicators(const std::vector<std::uint32_t>& ids) {
    panes_.clear();
    for (std::uint32_t id : ids) {
        Pane p;
        p.id = id;
        if (id != 0) p.text = resources::promptPart(id);
        panes_.push_back(p);
    }
    if (panes_.empty()) panes_.push_back(Pane{});
    invalidate(true);
    return true;
}

std::uint32_t StatusBar::paneId(int index) const {
    return index >= 0 && index < paneCount() ? panes_[std::size_t(index)].id : 0;
}

bool StatusBar::setPaneText(int index, const std::string& text, bool update) {
    if (index < 0 || index >= paneCount()) return false;
    if (panes_[std::size_t(index)].text == text) return true;
    panes_[std::size_t(index)].text = text;
    invalidate(true);
    if (update) updateWindow();
    return true;
}

std::string StatusBar::paneText(int index) const {
    return index >= 0 && index < paneCount() ? panes_[std::size_t(index)].text : std::string();
}

std::intptr_t StatusBar::windowProc(Message& m) {
    switch (m.id) {
    case msg::SetText:
        setPaneText(0, m.lParam ? reinterpret_cast<const char*>(m.lParam) : "");
        return 1;
    case msg::GetTextLength:
        return std::intptr_t(paneText(0).size());
    case msg::GetText: {
        const std::string t = paneText(0);
        if (!m.wParam || !m.lParam) return 0;
        const std::size_t n = std::min<std::size_t>(t.size(), m.wParam - 1);
        std::memcpy(reinterpret_cast<char*>(m.lParam), t.data(), n);
        reinterpret_cast<char*>(m.lParam)[n] = '\0';
        return std::intptr_t(n);
    }
    case sbm::SetText:
        return setPaneText(int(m.wParam & 0xFF), m.lParam ? reinterpret_cast<const char*>(m.lParam) : "") ? 1 : 0;
    case sbm::GetTextLength:
        return std::intptr_t(paneText(int(m.wParam)).size());
    case msg::SetFont:
        font_ = m.wParam;
        if (m.lParam) invalidate(true);
        return 0;
    case msg::GetFont:
        return std::intptr_t(font_);
    case msg::EraseBkgnd:
        return 1;
    case msg::Paint: {
        PaintDC dc(*this);
        const Rect client = clientRect();
        dc.fillSolidRect(client, sysColor(ColorBtnFace));
        const Font* font = reinterpret_cast<const Font*>(font_);
        const Font old = font ? dc.selectFont(*font) : dc.font();
        dc.setBkMode(Transparent);
        dc.setTextColor(sysColor(ColorBtnText));
        const int n = paneCount();
        int x = 0;
        for (int i = 0; i < n; ++i) {
            // The separator pane stretches; the others keep the width of their text.
            const std::string& t = panes_[std::size_t(i)].text;
            int width = client.width() - x;
            if (panes_[std::size_t(i)].id != 0 && i + 1 < n) width = dc.getTextExtent(t).cx + 8;
            Rect r(x + 2, 0, x + width - 2, client.height());
            if (r.isEmpty()) break;
            dc.drawText(t, r, dt::Left | dt::VCenter | dt::SingleLine | dt::NoPrefix);
            x += width;
        }
        dc.selectFont(old);
        return 0;
    }
    case msg::IdleUpdateCmdUI:
        return 0;
    default:
        return Window::windowProc(m);
    }
}

namespace detail {
std::intptr_t statusBarProc(Window& w, Message& m) { return defWindowProc(w, m); }
}  // namespace detail

}  // namespace ui

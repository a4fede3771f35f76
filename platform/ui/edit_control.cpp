#include "platform/ui/edit_control.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/colour.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_dc.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace ui {

namespace {

struct EditState {
    std::u32string text;
    int anchor = 0;  // the selection runs from anchor to caret
    int caret = 0;
    int scroll = 0;  // pixels scrolled out on the left
    int marginLeft = 1, marginRight = 1;
    const Font* font = nullptr;
    bool modified = false;
    int limit = 30000;
    bool dragging = false;
};

std::map<std::uintptr_t, EditState>& edits() {
    static std::map<std::uintptr_t, EditState> all;
    return all;
}

EditState* stateOf(const Window& w) {
    auto it = edits().find(w.handle());
    return it == edits().end() ? nullptr : &it->second;
}

const Font& fontOf(const EditState& s) {
    static const Font standard = Font::create(-11, fw::Normal, "MS Sans Serif");
    return s.font ? *s.font : standard;
}

std::string encode(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) out += char(c);
        else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
        else { out += char(0xF0 | (c >> 18)); out += char(0x80 | ((c >> 12) & 0x3F)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
    }
    return out;
}

int widthTo(const EditState& s, int n) { return text::width(fontOf(s), std::u32string_view(s.text).substr(0, std::size_t(n))); }

int selMin(const EditState& s) { return std::min(s.anchor, s.caret); }
int selMax(const EditState& s) { return std::max(s.anchor, s.caret); }

void notify(Window& w, int code) {
    if (Window* p = w.parent())
        sendMessage(p, msg::Command, makeLong(std::uint16_t(w.controlId()), std::uint16_t(code)),
                    std::intptr_t(w.handle()));
}

int innerWidth(const Window& w, const EditState& s) {
    return std::max(0, w.clientRect().width() - s.marginLeft - s.marginRight);
}

// Scrolls just far enough to bring the caret into view.
void keepCaretVisible(Window& w, EditState& s) {
    const int x = widthTo(s, s.caret);
    const int inner = innerWidth(w, s);
    if (x < s.scroll) s.scroll = x;
    else if (x > s.scroll + inner) s.scroll = x - inner;
    const int total = widthTo(s, int(s.text.size()));
    s.scroll = std::max(0, std::min(s.scroll, std::max(0, total - inner)));
}

bool replaceSelection(Window& w, EditState& s, std::u32string_view with) {
    const int a = selMin(s), b = selMax(s);
    std::u32string next = s.text;
    next.replace(std::size_t(a), std::size_t(b - a), with);
    if (int(next.size()) > s.limit) {
        notify(w, en::MaxText);
        return false;
    }
    if (!(w.style() & es::AutoHScroll) && text::width(fontOf(s), next) > innerWidth(w, s) && !with.empty()) {
        notify(w, en::MaxText);
        return false;
    }
    s.text = std::move(next);
    s.caret = s.anchor = a + int(with.size());
    s.modified = true;
    keepCaretVisible(w, s);
    const detail::WindowWatch watch(&w);
    notify(w, en::Update);
    if (!watch.exists()) return true;
    w.invalidate(true);
    notify(w, en::Change);
    return true;
}

int positionAt(const Window& w, const EditState& s, int x) {
    const int target = x - s.marginLeft + s.scroll;
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i <= int(s.text.size()); ++i) {
        const int d = std::abs(widthTo(s, i) - target);
        if (d < bestDistance) { bestDistance = d; best = i; }
    }
    return best;
}

bool isWordChar(char32_t c) { return c != ' ' && c != '\t'; }

void moveCaret(Window& w, EditState& s, int to, bool extend) {
    s.caret = std::clamp(to, 0, int(s.text.size()));
    if (!extend) s.anchor = s.caret;
    keepCaretVisible(w, s);
    w.invalidate(true);
}

void paint(Window& w, EditState& s) {
    PaintDC dc(w);
    const Rect client = w.clientRect();
    const bool enabled = w.isWindowEnabled();
    dc.fillSolidRect(client, sysColor(enabled ? ColorWindow : ColorBtnFace));
    const Font old = dc.selectFont(fontOf(s));
    const int lineHeight = text::metrics(fontOf(s)).height;
    const int y = 1;
    const int x0 = s.marginLeft - s.scroll;
    dc.setBkMode(Transparent);
    dc.setTextColor(sysColor(enabled ? ColorWindowText : ColorGrayText));
    Region clip(Rect(s.marginLeft, 0, client.right - s.marginRight, client.bottom));
    dc.selectClipRgn(&clip);
    dc.textOut(x0, y, encode(s.text));
    const bool focused = Window::focus() == &w;
    if (focused && selMin(s) != selMax(s)) {
        const int a = x0 + widthTo(s, selMin(s)), b = x0 + widthTo(s, selMax(s));
        dc.fillSolidRect(Rect(a, y, b, y + lineHeight), sysColor(ColorHighlight));
        dc.setTextColor(sysColor(ColorHighlightText));
        dc.textOut(a, y, encode(std::u32string_view(s.text).substr(std::size_t(selMin(s)), std::size_t(selMax(s) - selMin(s)))));
    }
    if (focused) {
        const int cx = x0 + widthTo(s, s.caret);
        dc.fillSolidRect(Rect(cx, y, cx + 1, y + lineHeight), sysColor(ColorWindowText));
    }
    dc.selectClipRgn(nullptr);
    dc.selectFont(old);
}

}  // namespace

namespace detail {

std::intptr_t editControlProc(Window& w, Message& m) {
    if (m.id == msg::NcCreate) {
        EditState s;
        const auto* cs = reinterpret_cast<const CreateStruct*>(m.lParam);
        if (cs && cs->windowName) s.text = text::decode(cs->windowName);
        edits()[w.handle()] = s;
        return defWindowProc(w, m);
    }
    EditState* sp = stateOf(w);
    if (!sp) return defWindowProc(w, m);
    EditState& s = *sp;
    switch (m.id) {
    case msg::NcDestroy:
        edits().erase(w.handle());
        return 0;
    case msg::SetText: {
        s.text = text::decode(m.lParam ? reinterpret_cast<const char*>(m.lParam) : "");
        s.anchor = s.caret = 0;
        s.scroll = 0;
        s.modified = false;
        const detail::WindowWatch watch(&w);
        notify(w, en::Update);
        if (!watch.exists()) return 1;
        w.invalidate(true);
        notify(w, en::Change);
        return 1;
    }
    case msg::GetTextLength:
        return std::intptr_t(encode(s.text).size());
    case msg::GetText: {
        const std::string t = encode(s.text);
        if (!m.wParam || !m.lParam) return 0;
        const std::size_t n = std::min<std::size_t>(t.size(), m.wParam - 1);
        std::memcpy(reinterpret_cast<char*>(m.lParam), t.data(), n);
        reinterpret_cast<char*>(m.lParam)[n] = '\0';
        return std::intptr_t(n);
    }
    case msg::SetFont:
        s.font = reinterpret_cast<const Font*>(m.wParam);
        keepCaretVisible(w, s);
        if (m.lParam) w.invalidate(true);
        return 0;
    case msg::GetFont:
        return reinterpret_cast<std::intptr_t>(s.font);
    case em::SetSel: {
        int a = int(std::intptr_t(m.wParam)), b = int(m.lParam);
        const int n = int(s.text.size());
        if (a < 0) { a = b = s.caret; }
        if (b < 0) b = n;
        s.anchor = std::clamp(a, 0, n);
        s.caret = std::clamp(b, 0, n);
        keepCaretVisible(w, s);
        w.invalidate(true);
        return 1;
    }
    case em::GetSel:
        return std::intptr_t(makeLong(std::uint16_t(selMin(s)), std::uint16_t(selMax(s))));
    case em::SetMargins:
        if (m.wParam & ec::LeftMargin) s.marginLeft = loWord(std::uintptr_t(m.lParam));
        if (m.wParam & ec::RightMargin) s.marginRight = hiWord(std::uintptr_t(m.lParam));
        keepCaretVisible(w, s);
        w.invalidate(true);
        return 0;
    case em::GetMargins:
        return std::intptr_t(makeLong(std::uint16_t(s.marginLeft), std::uint16_t(s.marginRight)));
    case em::ReplaceSel:
        replaceSelection(w, s, text::decode(m.lParam ? reinterpret_cast<const char*>(m.lParam) : ""));
        return 0;
    case em::LimitText:
        s.limit = m.wParam ? int(m.wParam) : 0x7FFFFFFE;
        return 0;
    case em::GetModify:
        return s.modified ? 1 : 0;
    case em::SetModify:
        s.modified = m.wParam != 0;
        return 0;
    case msg::GetDlgCode:
        return 0x0001 | 0x0008 | 0x0080;  // arrows, has set-sel, chars
    case msg::Char: {
        if (w.style() & es::ReadOnly) return 0;
        const char32_t c = char32_t(m.wParam);
        if (c == 8) {
            if (selMin(s) == selMax(s) && s.caret > 0) s.anchor = s.caret - 1;
            if (selMin(s) != selMax(s)) replaceSelection(w, s, U"");
        } else if (c == 1) {  // Ctrl+A
            s.anchor = 0;
            s.caret = int(s.text.size());
            w.invalidate(true);
        } else if (c == 3 || c == 24) {  // Ctrl+C, Ctrl+X
            if (selMin(s) != selMax(s)) {
                clipboard::setText(encode(std::u32string_view(s.text).substr(std::size_t(selMin(s)), std::size_t(selMax(s) - selMin(s)))), &w);
                if (c == 24) replaceSelection(w, s, U"");
            }
        } else if (c == 22) {  // Ctrl+V
            if (auto t = clipboard::text()) {
                std::u32string line = text::decode(*t);
                line.erase(std::remove_if(line.begin(), line.end(), [](char32_t ch) { return ch == '\r' || ch == '\n'; }), line.end());
                replaceSelection(w, s, line);
            }
        } else if (c >= 32 && c != 127) {
            const char32_t one[1] = {c};
            replaceSelection(w, s, std::u32string_view(one, 1));
        }
        return 0;
    }
    case msg::KeyDown: {
        const bool shift = keyState(vk::Shift) < 0;
        switch (int(m.wParam)) {
        case vk::Left: moveCaret(w, s, (!shift && selMin(s) != selMax(s)) ? selMin(s) : s.caret - 1, shift); break;
        case vk::Right: moveCaret(w, s, (!shift && selMin(s) != selMax(s)) ? selMax(s) : s.caret + 1, shift); break;
        case vk::Home: moveCaret(w, s, 0, shift); break;
        case vk::End: moveCaret(w, s, int(s.text.size()), shift); break;
        case vk::Delete:
            if (w.style() & es::ReadOnly) break;
            if (selMin(s) == selMax(s) && s.caret < int(s.text.size())) s.anchor = s.caret + 1;
            if (selMin(s) != selMax(s)) replaceSelection(w, s, U"");
            break;
        default: break;
        }
        return 0;
    }
    case msg::LButtonDown: {
        const detail::WindowWatch watch(&w);
        w.setFocus();
        if (!watch.exists()) return 0;
        const int at = positionAt(w, s, pointFromLParam(m.lParam).x);
        moveCaret(w, s, at, keyState(vk::Shift) < 0);
        s.dragging = true;
        w.setCapture();
        return 0;
    }
    case msg::MouseMove:
        if (s.dragging) moveCaret(w, s, positionAt(w, s, pointFromLParam(m.lParam).x), true);
        return 0;
    case msg::LButtonUp:
        if (s.dragging) {
            s.dragging = false;
            if (Window::capture() == &w) Window::releaseCapture();
        }
        return 0;
    case msg::LButtonDblClk: {
        int a = positionAt(w, s, pointFromLParam(m.lParam).x), b = a;
        while (a > 0 && isWordChar(s.text[std::size_t(a - 1)])) --a;
        while (b < int(s.text.size()) && isWordChar(s.text[std::size_t(b)])) ++b;
        s.anchor = a;
        s.caret = b;
        keepCaretVisible(w, s);
        w.invalidate(true);
        return 0;
    }
    case msg::CaptureChanged:
        s.dragging = false;
        return 0;
    case msg::SetFocus:
        w.invalidate(true);
        notify(w, en::SetFocus);
        return 0;
    case msg::KillFocus:
        w.invalidate(true);
        notify(w, en::KillFocus);
        return 0;
    case msg::EraseBkgnd:
        return 1;
    case msg::Paint:
        paint(w, s);
        return 0;
    case msg::Enable:
        w.invalidate(true);
        return 0;
    default:
        return defWindowProc(w, m);
    }
}

}  // namespace detail

bool EditControl::create(std::uint32_t style, const Rect& rect, Window* parent, std::uint32_t id,
                         std::uint32_t exStyle) {
    return Window::create(EditClassName, "", style | ws::Child, rect, parent, id, exStyle);
}

std::pair<int, int> EditControl::sel() const {
    const std::uintptr_t r = std::uintptr_t(const_cast<EditControl*>(this)->send(em::GetSel));
    return {loWord(r), hiWord(r)};
}

int EditControl::textOrigin() const {
    const EditState* s = stateOf(*this);
    return s ? s->marginLeft - s->scroll : 0;
}

int EditControl::caretPosition() const {
    const EditState* s = stateOf(*this);
    return s ? s->caret : 0;
}

}  // namespace ui

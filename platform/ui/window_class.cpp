#include "platform/ui/window_class.h"

#include "platform/ui/bitmap.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace ui {

namespace {

std::map<std::string, std::unique_ptr<WindowClass>>& classes() {
    static std::map<std::string, std::unique_ptr<WindowClass>> all;
    return all;
}

void addBuiltIn(const char* name, WindowProcedure proc, std::uint32_t style, const Cursor* cursor) {
    auto wc = std::make_unique<WindowClass>();
    wc->name = name;
    wc->procedure = proc;
    wc->style = style;
    wc->cursor = cursor;
    classes()[name] = std::move(wc);
}

void ensureBuiltIns() {
    static bool done = false;
    if (done) return;
    done = true;
    addBuiltIn(EditClassName, detail::editControlProc, cs::DblClks, loadCursor(StdCursor::IBeam));
    addBuiltIn(ScrollBarClassName, detail::scrollBarControlProc, cs::DblClks | cs::HRedraw | cs::VRedraw,
               loadCursor(StdCursor::Arrow));
    addBuiltIn(StaticClassName, nullptr, 0, loadCursor(StdCursor::Arrow));
    addBuiltIn(StatusBarClassName, detail::statusBarProc, cs::DblClks | cs::HRedraw | cs::VRedraw,
               loadCursor(StdCursor::Arrow));
    addBuiltIn(ToolTipClassName, detail::toolTipProc, cs::SaveBits, loadCursor(StdCursor::Arrow));
}

void fillRegion(Bitmap& surface, const Region& region, ColorRef colour) {
    const Pixel p = pixelOf(colour);
    for (const Rect& r0 : region.rects()) {
        const Rect r = Rect::intersection(r0, surface.rect());
        for (int y = r.top; y < r.bottom; ++y) std::fill(surface.row(y) + r.left, surface.row(y) + r.right, p);
    }
}

}  // namespace

bool registerClass(const WindowClass& windowClass) {
    ensureBuiltIns();
    auto& all = classes();
    if (windowClass.name.empty() || all.count(windowClass.name)) return false;
    all[windowClass.name] = std::make_unique<WindowClass>(windowClass);
    return true;
}

const WindowClass* findClass(const std::string& name) {
    ensureBuiltIns();
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second.get();
}

bool unregisterClass(const std::string& name) {
    ensureBuiltIns();
    for (auto& [h, w] : detail::state().windows)
        if (w->className() == name) return false;  // still in use
    return classes().erase(name) > 0;
}

std::intptr_t defWindowProc(Window& w, Message& m) {
    switch (m.id) {
    case msg::NcCreate: {
        const auto* cs = reinterpret_cast<const CreateStruct*>(m.lParam);
        if (cs && cs->windowName) w.data().text = cs->windowName;
        return 1;
    }
    case msg::WindowPosChanged: {
        const auto* wp = reinterpret_cast<const WindowPos*>(m.lParam);
        if (!wp) return 0;
        const Rect c = w.data().clientInWindow();
        if (!(wp->flags & swp::NoClientMove))
            sendMessage(&w, msg::Move, 0, pointToLParam({w.data().rect.left + c.left, w.data().rect.top + c.top}));
        if (!(wp->flags & swp::NoClientSize) && w.exists()) {
            const Rect cr = w.clientRect();
            sendMessage(&w, msg::Size, w.isZoomed() ? sizeType::Maximized : sizeType::Restored,
                        std::intptr_t(makeLong(std::uint16_t(cr.width()), std::uint16_t(cr.height()))));
        }
        return 0;
    }
    case msg::Close:
        w.destroyWindow();
        return 0;
    case msg::Paint: {
        PaintStruct ps;
        w.beginPaint(ps);
        w.endPaint(ps);
        return 0;
    }
    case msg::EraseBkgnd: {
        const WindowClass* cls = w.windowClass();
        if (!cls || !cls->background) return 0;
        auto* dc = reinterpret_cast<DC*>(m.wParam);
        if (dc) dc->fillRect(w.clientRect(), Brush::solid(*cls->background));
        else fillRegion(w.surface(), Region(w.clientRect()), *cls->background);
        return 1;
    }
    case msg::SetCursor: {
        Window* parent = (w.style() & ws::Child) ? w.parent() : nullptr;
        if (parent && sendMessage(parent, msg::SetCursor, m.wParam, m.lParam)) return 1;
        const int hit = std::int16_t(loWord(std::uintptr_t(m.lParam)));
        if (hit == ht::Client) {
            // The class cursor of the window the mouse is over (wParam): a parent asked
            // first on a child's behalf shows the child's cursor, as the platform does.
            const Window* over = Window::fromHandle(m.wParam);
            const WindowClass* cls = (over ? over : &w)->windowClass();
            if (cls && cls->cursor) {
                setCursor(cls->cursor);
                return 1;
            }
            return 0;
        }
        if (hit == ht::Error) return 0;
        setCursor(loadCursor(StdCursor::Arrow));
        return 1;
    }
    case msg::MouseActivate: {
        Window* parent = (w.style() & ws::Child) ? w.parent() : nullptr;
        if (parent) {
            const std::intptr_t r = sendMessage(parent, msg::MouseActivate, m.wParam, m.lParam);
            if (r) return r;
        }
        return 1;  // activate
    }
    case msg::Activate:
        if (loWord(m.wParam) != wa::Inactive && !(w.style() & ws::Minimize)) w.setFocus();
        return 0;
    case msg::SetText: {
        const char* text = reinterpret_cast<const char*>(m.lParam);
        w.data().text = text ? text : "";
        detail::hostUpdate(*w.topLevelParent());
        return 1;
    }
    case msg::GetText: {
        const std::string& t = w.data().text;
        if (!m.wParam || !m.lParam) return 0;
        const std::size_t n = std::min<std::size_t>(t.size(), m.wParam - 1);
        std::memcpy(reinterpret_cast<char*>(m.lParam), t.data(), n);
        reinterpret_cast<char*>(m.lParam)[n] = '\0';
        return std::intptr_t(n);
    }
    case msg::GetTextLength:
        return std::intptr_t(w.data().text.size());
    case msg::NcHitTest:
        return detail::hitTest(w, pointFromLParam(m.lParam));
    case msg::CancelMode:
        if (Window::capture() == &w) Window::releaseCapture();
        return 0;
    case msg::Timer:
        if (m.wParam == detail::ScrollRepeatTimer) detail::scrollBarTimer(w);
        return 0;
    default:
        return 0;
    }
}

}  // namespace ui

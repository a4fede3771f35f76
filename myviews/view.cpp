#include "myviews/view.h"

#include "platform/ui/raster.h"

#include <algorithm>

namespace {

std::uint32_t repeatOf(std::intptr_t lParam) { return ui::loWord(std::uintptr_t(lParam)); }
std::uint32_t keyFlagsOf(std::intptr_t lParam) { return ui::hiWord(std::uintptr_t(lParam)); }
ui::Window* windowOf(std::uintptr_t handle) { return handle ? ui::Window::fromHandle(handle) : nullptr; }

}  // namespace

// ---- BasicView ---------------------------------------------------------------------

std::intptr_t BasicView::windowProc(ui::Message& m) {
    using namespace ui::msg;
    const ui::Point point = ui::pointFromLParam(m.lParam);
    const std::uint32_t flags = std::uint32_t(m.wParam);
    switch (m.id) {
    case Create: return OnCreate(*reinterpret_cast<ui::CreateStruct*>(m.lParam));
    case Destroy: OnDestroy(); return 0;
    case Paint: OnPaint(); return 0;
    case EraseBkgnd: return OnEraseBkgnd(reinterpret_cast<ui::DC*>(m.wParam)) ? 1 : 0;
    case Size: OnSize(std::uint32_t(m.wParam), ui::loWord(std::uintptr_t(m.lParam)), ui::hiWord(std::uintptr_t(m.lParam))); return 0;
    case KeyDown: OnKeyDown(std::uint32_t(m.wParam), repeatOf(m.lParam), keyFlagsOf(m.lParam)); return 0;
    case KeyUp: OnKeyUp(std::uint32_t(m.wParam), repeatOf(m.lParam), keyFlagsOf(m.lParam)); return 0;
    case SysKeyDown: OnSysKeyDown(std::uint32_t(m.wParam), repeatOf(m.lParam), keyFlagsOf(m.lParam)); return 0;
    case SysKeyUp: OnSysKeyUp(std::uint32_t(m.wParam), repeatOf(m.lParam), keyFlagsOf(m.lParam)); return 0;
    case LButtonDown: OnLButtonDown(flags, point); return 0;
    case LButtonUp: OnLButtonUp(flags, point); return 0;
    case LButtonDblClk: OnLButtonDblClk(flags, point); return 0;
    case RButtonDown: OnRButtonDown(flags, point); return 0;
    case RButtonUp: OnRButtonUp(flags, point); return 0;
    case RButtonDblClk: OnRButtonDblClk(flags, point); return 0;
    case MouseMove: OnMouseMove(flags, point); return 0;
    case MouseLeave: return OnMouseLeave();
    case SetCursor:
        return OnSetCursor(windowOf(m.wParam), std::int16_t(ui::loWord(std::uintptr_t(m.lParam))),
                           ui::hiWord(std::uintptr_t(m.lParam)))
                   ? 1
                   : 0;
    case SetFocus: OnSetFocus(windowOf(m.wParam)); return 0;
    case KillFocus: OnKillFocus(windowOf(m.wParam)); return 0;
    case HScroll: OnHScroll(ui::loWord(m.wParam), std::int16_t(ui::hiWord(m.wParam)), windowOf(std::uintptr_t(m.lParam))); return 0;
    case VScroll: OnVScroll(ui::loWord(m.wParam), std::int16_t(ui::hiWord(m.wParam)), windowOf(std::uintptr_t(m.lParam))); return 0;
    default: return ui::Window::windowProc(m);
    }
}

int BasicView::OnCreate(ui::CreateStruct&) { return int(Default()); }
void BasicView::OnDestroy() { Default(); }
void BasicView::OnPaint() { Default(); }
bool BasicView::OnEraseBkgnd(ui::DC*) { return Default() != 0; }
void BasicView::OnSize(std::uint32_t, int, int) { Default(); }
void BasicView::OnKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void BasicView::OnKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void BasicView::OnSysKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void BasicView::OnSysKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void BasicView::OnLButtonDown(std::uint32_t, ui::Point) { Default(); }
void BasicView::OnLButtonUp(std::uint32_t, ui::Point) { Default(); }
void BasicView::OnLButtonDblClk(std::uint32_t, ui::Point) { Default(); }
void BasicView::OnRButtonDown(std::uint32_t, ui::Point) { Default(); }
void BasicView::OnRButtonUp(std::uint32_t, ui::Point) { Default(); }
void BasicView::OnRButtonDblClk(std::uint32_t, ui::Point) { Default(); }
void BasicView::OnMouseMove(std::uint32_t, ui::Point) { Default(); }
std::intptr_t BasicView::OnMouseLeave() {
    Default();
    return 1;
}
bool BasicView::OnSetCursor(ui::Window*, int, std::uint32_t) { return Default() != 0; }
void BasicView::OnSetFocus(ui::Window*) { Default(); }
void BasicView::OnKillFocus(ui::Window*) { Default(); }
void BasicView::OnHScroll(int, int, ui::Window*) { Default(); }
void BasicView::OnVScroll(int, int, ui::Window*) { Default(); }

// ---- Workbench ---------------------------------------------------------------------

Tool* Workbench::GetCurrentTool() const { return temporaryTool ? temporaryTool : tool; }
Tool* Workbench::GetTool() const { return tool; }
Tool* Workbench::GetTemporaryTool() const { return temporaryTool; }

Tool* Workbench::TakeCurrentTool() {
    Tool* current = GetCurrentTool();
    if (current != activeTool) {
        Tool* old = activeTool;
        activeTool = current;
        if (old) old->Deactivate();
        if (current) current->Activate();
    }
    return current;
}

void Workbench::RefreshCursor() {
    if (exists() && mouseInside)
        send(ui::msg::SetCursor, handle(), std::intptr_t(ui::makeLong(ui::ht::Client, ui::msg::MouseMove)));
}

void Workbench::SetTool(Tool* newTool) {
    if (newTool == tool) return;
    SetTemporaryTool(nullptr);
    tool = newTool;
    RefreshCursor();
    OnToolChanged();
}

void Workbench::SetTemporaryTool(Tool* newTool) {
    if (newTool == temporaryTool) return;
    Tool* old = GetCurrentTool();
    temporaryTool = newTool;
    Tool* current = TakeCurrentTool();
    if (old) old->OnSuspend();
    if (current) current->OnResume();
    RefreshCursor();
    OnTemporaryToolChanged();
}

void Workbench::OnActivateView(bool activate) {
    if (Tool* t = TakeCurrentTool()) t->OnActivateView(activate);
}

bool Workbench::onCmdMsg(std::uint32_t id, int code, void* extra) {
    if (Tool* t = GetCurrentTool(); t && t->onCmdMsg(id, code, extra)) return true;
    return BasicView::onCmdMsg(id, code, extra);
}

void Workbench::OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    if (Tool* t = TakeCurrentTool()) t->OnKeyDown(key, repeat, flags);
    Default();
}
void Workbench::OnSysKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    if (Tool* t = TakeCurrentTool()) t->OnKeyDown(key, repeat, flags);
    Default();
}
void Workbench::OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    if (Tool* t = TakeCurrentTool()) t->OnKeyUp(key, repeat, flags);
    Default();
}
void Workbench::OnSysKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    if (Tool* t = TakeCurrentTool()) t->OnKeyUp(key, repeat, flags);
    Default();
}
void Workbench::OnLButtonDown(std::uint32_t flags, ui::Point p) {
    if (Tool* t = TakeCurrentTool()) t->OnLButtonDown(flags, p.x, p.y);
    Default();
}
void Workbench::OnLButtonUp(std::uint32_t flags, ui::Point p) {
    if (Tool* t = TakeCurrentTool()) t->OnLButtonUp(flags, p.x, p.y);
    Default();
}
void Workbench::OnLButtonDblClk(std::uint32_t flags, ui::Point p) {
    if (Tool* t = TakeCurrentTool()) t->OnLButtonDblClk(flags, p.x, p.y);
    Default();
}
void Workbench::OnRButtonDown(std::uint32_t flags, ui::Point p) {
    if (Tool* t = TakeCurrentTool()) t->OnRButtonDown(flags, p.x, p.y);
    Default();
}
void Workbench::OnRButtonUp(std::uint32_t flags, ui::Point p) {
    if (Tool* t = TakeCurrentTool()) t->OnRButtonUp(flags, p.x, p.y);
    Default();
}
void Workbench::OnRButtonDblClk(std::uint32_t flags, ui::Point p) {
    if (Tool* t = TakeCurrentTool()) t->OnRButtonDblClk(flags, p.x, p.y);
    Default();
}

void Workbench::OnMouseMove(std::uint32_t flags, ui::Point p) {
    Tool* t = TakeCurrentTool();
    if (!mouseInside) {
        mouseInside = true;
        if (t) t->OnMouseEnter(flags, p.x, p.y);
        trackMouseLeave();
    }
    if (t) t->OnMouseMove(flags, p.x, p.y);
    Default();
}

std::intptr_t Workbench::OnMouseLeave() {
    if (Tool* t = TakeCurrentTool()) t->OnMouseLeave();
    mouseInside = false;
    return 1;
}

bool Workbench::OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) {
    if (hitTest == ui::ht::Client)
        if (Tool* t = TakeCurrentTool(); t && t->OnSetCursor(window, hitTest, message)) return true;
    return Default() != 0;
}

void Workbench::OnSetFocus(ui::Window*) {
    Default();
    if (Tool* t = TakeCurrentTool()) t->OnSetFocus();
}

void Workbench::OnKillFocus(ui::Window*) {
    Default();
    if (Tool* t = TakeCurrentTool()) t->OnKillFocus();
}

void Workbench::OnSize(std::uint32_t type, int cx, int cy) {
    if (Tool* t = TakeCurrentTool()) t->OnSize(type, cx, cy);
    Default();
}

// ---- OffscreenOwner and OffscreenView ------------------------------------------------

OffscreenOwner::~OffscreenOwner() {
    if (memDC) memDC->selectBitmap(nullptr);
}

ui::DC* OffscreenOwner::GetDC() { return memDC.get(); }

void OffscreenOwner::Resize(int width, int height) {
    if (!memDC) memDC = std::make_unique<ui::DC>();
    memDC->selectBitmap(nullptr);
    bitmap = ui::Bitmap(std::max(width, 0), std::max(height, 0));
    memDC->selectBitmap(&bitmap);
}

ui::DC* OffscreenView::GetBackBufferDC() {
    OffscreenManager* manager = GetOffscreenManager();
    return manager ? manager->GetDC() : nullptr;
}

void OffscreenView::OnPaint() {
    // The update region is read before painting begins, which validates it.
    const ui::Region region = updateRegion();
    ui::PaintStruct ps;
    beginPaint(ps);
    if (ps.surface) {
        ui::DC screen(*ps.surface, ps.clip);
        ui::DC* back = UseBackBuffer() ? GetBackBufferDC() : nullptr;
        if (back && back->bitmap()) {
            const ui::Rect box = region.box();
            Draw(*back, region);
            screen.bitBlt(box.left, box.top, box.width(), box.height(), *back, box.left, box.top,
                          ui::rop::SrcCopy);
        } else {
            Draw(screen, region);
        }
    }
    endPaint(ps);
}

bool OffscreenView::OnEraseBkgnd(ui::DC*) { return false; }

void OffscreenView::OnSize(std::uint32_t type, int cx, int cy) {
    Workbench::OnSize(type, cx, cy);
    if (OffscreenManager* manager = GetOffscreenManager()) manager->Resize(cx, cy);
}

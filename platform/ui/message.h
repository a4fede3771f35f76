#pragma once
// Window messages: the record every window procedure receives, the message numbers with
// the platform's values, and the helpers that pack and unpack their parameters. Points
// travel in lParam as two signed 16-bit halves (x low, y high), as the platform packs them;
// scroll codes and positions in the low and high words of wParam.

#include "platform/ui/geometry.h"

#include <cstdint>

namespace ui {

class Window;

struct Message {
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

namespace msg {
constexpr std::uint32_t Null = 0x0000;
constexpr std::uint32_t Create = 0x0001;
constexpr std::uint32_t Destroy = 0x0002;
constexpr std::uint32_t Move = 0x0003;
constexpr std::uint32_t Size = 0x0005;
constexpr std::uint32_t Activate = 0x0006;
constexpr std::uint32_t SetFocus = 0x0007;
constexpr std::uint32_t KillFocus = 0x0008;
constexpr std::uint32_t Enable = 0x000A;
constexpr std::uint32_t SetRedraw = 0x000B;
constexpr std::uint32_t SetText = 0x000C;
constexpr std::uint32_t GetText = 0x000D;
constexpr std::uint32_t GetTextLength = 0x000E;
constexpr std::uint32_t Paint = 0x000F;
constexpr std::uint32_t Close = 0x0010;
constexpr std::uint32_t Quit = 0x0012;
constexpr std::uint32_t EraseBkgnd = 0x0014;
constexpr std::uint32_t ShowWindow = 0x0018;
constexpr std::uint32_t CancelMode = 0x001F;
constexpr std::uint32_t SetCursor = 0x0020;
constexpr std::uint32_t MouseActivate = 0x0021;
constexpr std::uint32_t SetFont = 0x0030;
constexpr std::uint32_t GetFont = 0x0031;
constexpr std::uint32_t WindowPosChanging = 0x0046;
constexpr std::uint32_t WindowPosChanged = 0x0047;
constexpr std::uint32_t Notify = 0x004E;
constexpr std::uint32_t NcCreate = 0x0081;
constexpr std::uint32_t NcDestroy = 0x0082;
constexpr std::uint32_t NcCalcSize = 0x0083;
constexpr std::uint32_t NcHitTest = 0x0084;
constexpr std::uint32_t NcPaint = 0x0085;
constexpr std::uint32_t NcActivate = 0x0086;
constexpr std::uint32_t GetDlgCode = 0x0087;
constexpr std::uint32_t KeyDown = 0x0100;
constexpr std::uint32_t KeyUp = 0x0101;
constexpr std::uint32_t Char = 0x0102;
constexpr std::uint32_t SysKeyDown = 0x0104;
constexpr std::uint32_t SysKeyUp = 0x0105;
constexpr std::uint32_t SysChar = 0x0106;
constexpr std::uint32_t KeyFirst = 0x0100;
constexpr std::uint32_t KeyLast = 0x0109;
constexpr std::uint32_t InitDialog = 0x0110;
constexpr std::uint32_t Command = 0x0111;
constexpr std::uint32_t SysCommand = 0x0112;
constexpr std::uint32_t Timer = 0x0113;
constexpr std::uint32_t HScroll = 0x0114;
constexpr std::uint32_t VScroll = 0x0115;
constexpr std::uint32_t InitMenu = 0x0116;
constexpr std::uint32_t InitMenuPopup = 0x0117;
constexpr std::uint32_t MenuSelect = 0x011F;
constexpr std::uint32_t EnterIdle = 0x0121;
constexpr std::uint32_t MouseFirst = 0x0200;
constexpr std::uint32_t MouseMove = 0x0200;
constexpr std::uint32_t LButtonDown = 0x0201;
constexpr std::uint32_t LButtonUp = 0x0202;
constexpr std::uint32_t LButtonDblClk = 0x0203;
constexpr std::uint32_t RButtonDown = 0x0204;
constexpr std::uint32_t RButtonUp = 0x0205;
constexpr std::uint32_t RButtonDblClk = 0x0206;
constexpr std::uint32_t MButtonDown = 0x0207;
constexpr std::uint32_t MButtonUp = 0x0208;
constexpr std::uint32_t MButtonDblClk = 0x0209;
constexpr std::uint32_t MouseWheel = 0x020A;
constexpr std::uint32_t MouseLast = 0x020A;
constexpr std::uint32_t EnterMenuLoop = 0x0211;
constexpr std::uint32_t ExitMenuLoop = 0x0212;
constexpr std::uint32_t CaptureChanged = 0x0215;
constexpr std::uint32_t MouseLeave = 0x02A3;
constexpr std::uint32_t Cut = 0x0300;
constexpr std::uint32_t Copy = 0x0301;
constexpr std::uint32_t Paste = 0x0302;
constexpr std::uint32_t Clear = 0x0303;
constexpr std::uint32_t SetMessageString = 0x0362;
constexpr std::uint32_t IdleUpdateCmdUI = 0x0363;
constexpr std::uint32_t InitialUpdate = 0x0364;
constexpr std::uint32_t User = 0x0400;
constexpr std::uint32_t App = 0x8000;
// The framework's reflection of a notification back to the control that sent it.
constexpr std::uint32_t ReflectBase = 0xBC00;
}  // namespace msg

// Hit-test codes (WM_NCHITTEST results, the low word of WM_SETCURSOR's lParam).
namespace ht {
constexpr int Error = -2;
constexpr int Transparent = -1;
constexpr int Nowhere = 0;
constexpr int Client = 1;
constexpr int Caption = 2;
constexpr int Menu = 5;
constexpr int HScroll = 6;
constexpr int VScroll = 7;
constexpr int Border = 18;
}  // namespace ht

// Key and button flags of mouse messages (wParam).
namespace mk {
constexpr std::uint32_t LButton = 0x0001;
constexpr std::uint32_t RButton = 0x0002;
constexpr std::uint32_t Shift = 0x0004;
constexpr std::uint32_t Control = 0x0008;
constexpr std::uint32_t MButton = 0x0010;
}  // namespace mk

// WM_SIZE types.
namespace sizeType {
constexpr std::uintptr_t Restored = 0;
constexpr std::uintptr_t Minimized = 1;
constexpr std::uintptr_t Maximized = 2;
}  // namespace sizeType

// WM_ACTIVATE states.
namespace wa {
constexpr std::uint32_t Inactive = 0;
constexpr std::uint32_t Active = 1;
constexpr std::uint32_t ClickActive = 2;
}  // namespace wa

// Scroll codes of WM_HSCROLL and WM_VSCROLL.
namespace sb {
constexpr int LineUp = 0;
constexpr int LineLeft = 0;
constexpr int LineDown = 1;
constexpr int LineRight = 1;
constexpr int PageUp = 2;
constexpr int PageLeft = 2;
constexpr int PageDown = 3;
constexpr int PageRight = 3;
constexpr int ThumbPosition = 4;
constexpr int ThumbTrack = 5;
constexpr int Top = 6;
constexpr int Left = 6;
constexpr int Bottom = 7;
constexpr int Right = 7;
constexpr int EndScroll = 8;
// Which bar: the window's own two, or a scroll-bar control itself.
constexpr int Horz = 0;
constexpr int Vert = 1;
constexpr int Ctl = 2;
constexpr int Both = 3;
}  // namespace sb

constexpr std::uint16_t loWord(std::uintptr_t v) { return std::uint16_t(v & 0xFFFF); }
constexpr std::uint16_t hiWord(std::uintptr_t v) { return std::uint16_t((v >> 16) & 0xFFFF); }
constexpr std::uint32_t makeLong(std::uint16_t lo, std::uint16_t hi) {
    return std::uint32_t(lo) | (std::uint32_t(hi) << 16);
}
// A point packed as the platform packs it: two signed 16-bit halves.
constexpr std::intptr_t pointToLParam(Point p) {
    return std::intptr_t(makeLong(std::uint16_t(p.x), std::uint16_t(p.y)));
}
constexpr Point pointFromLParam(std::intptr_t l) {
    return {std::int16_t(loWord(std::uintptr_t(l))), std::int16_t(hiWord(std::uintptr_t(l)))};
}

// WM_CREATE's lParam points at this record.
struct CreateStruct {
    const char* className = nullptr;
    const char* windowName = nullptr;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    Rect rect;  // parent client coordinates (screen for a top-level window)
    Window* parent = nullptr;
    std::uint32_t id = 0;
    void* createParams = nullptr;
};

// Synchronous: runs the window's procedure now and returns its answer; 0 when the window
// does not exist. Main thread only.
std::intptr_t sendMessage(Window* window, std::uint32_t id, std::uintptr_t wParam = 0,
                          std::intptr_t lParam = 0);
// Queued for the window's message loop; safe from any thread. A message for a window
// destroyed before it is taken from the queue is dropped. False when window is null.
bool postMessage(Window* window, std::uint32_t id, std::uintptr_t wParam = 0,
                 std::intptr_t lParam = 0);

}  // namespace ui

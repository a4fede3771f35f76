#pragma once
// Windows as the platform has them, kept by the layer itself rather than by Qt.
//
// The layer owns the whole window tree: parent and child windows, their rectangles, styles,
// visibility, enabled state, update regions, mouse capture, keyboard focus and activation,
// and it sends every message itself, in the platform's order. Qt only shows the top-level
// windows and hands their input to the layer (see input.h), so what a window receives is
// the same with a real display and in headless tests. What is copied from the platform:
// creation sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and then, for a
// window created visible, WM_SHOWWINDOW; destruction hides the window, moves the focus and
// the capture away, sends WM_DESTROY parent first and WM_NCDESTROY children first; moving,
// sizing and showing send WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED, whose default
// processing sends WM_MOVE and WM_SIZE synchronously, inside the call, also when a
// scroll bar appearing or going changes the client size; invalidation collects an update
// region that WM_PAINT reads and validates at begin-paint, and WM_PAINT is generated only
// when no other message waits; the mouse is captured only when asked for, never implicitly
// on a press; the focus change sends WM_KILLFOCUS to the old window and then WM_SETFOCUS to
// the new one, both inside the call; disabled and hidden windows are transparent to the
// mouse; the default set-cursor handling asks the parent first and then uses the class
// cursor. What the layer decides itself: every window keeps a retained surface of its
// client size into which it paints (Qt only copies surfaces to the screen), so a client DC
// draws straight into what is shown and tests read pixels back exactly; children always
// have surfaces of their own, so a parent never paints over a child, and invalidating a
// parent never invalidates its children (as with WS_CLIPCHILDREN everywhere); a top-level
// window has no non-client frame of its own (the desktop's window manager draws it), so its
// window rectangle and client rectangle differ only by the menu bar (a band of the menu
// height along the top of a window that has a menu), scroll bars and client edges;
// invalidating a hidden window does nothing, and showing a window invalidates all of it;
// the screen is 1920 by 1080 pixels and a maximised window fills it.

#include "platform/ui/command.h"
#include "platform/ui/geometry.h"
#include "platform/ui/message.h"
#include "platform/ui/region.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Bitmap;
class Menu;
struct WindowClass;
struct ScrollInfo;

// Window styles, with the platform's values.
namespace ws {
constexpr std::uint32_t Overlapped = 0x00000000;
constexpr std::uint32_t Popup = 0x80000000;
constexpr std::uint32_t Child = 0x40000000;
constexpr std::uint32_t Minimize = 0x20000000;
constexpr std::uint32_t Visible = 0x10000000;
constexpr std::uint32_t Disabled = 0x08000000;
constexpr std::uint32_t ClipSiblings = 0x04000000;
constexpr std::uint32_t ClipChildren = 0x02000000;
constexpr std::uint32_t Maximize = 0x01000000;
constexpr std::uint32_t Caption = 0x00C00000;
constexpr std::uint32_t Border = 0x00800000;
constexpr std::uint32_t DlgFrame = 0x00400000;
constexpr std::uint32_t VScroll = 0x00200000;
constexpr std::uint32_t HScroll = 0x00100000;
constexpr std::uint32_t SysMenu = 0x00080000;
constexpr std::uint32_t ThickFrame = 0x00040000;
constexpr std::uint32_t Group = 0x00020000;
constexpr std::uint32_t TabStop = 0x00010000;
constexpr std::uint32_t MinimizeBox = 0x00020000;
constexpr std::uint32_t MaximizeBox = 0x00010000;
constexpr std::uint32_t OverlappedWindow = 0x00CF0000;
}  // namespace ws

// Extended window styles.
namespace wsx {
constexpr std::uint32_t TopMost = 0x00000008;
constexpr std::uint32_t ToolWindow = 0x00000080;
constexpr std::uint32_t ClientEdge = 0x00000200;
}  // namespace wsx

// Set-window-position flags.
namespace swp {
constexpr std::uint32_t NoSize = 0x0001;
constexpr std::uint32_t NoMove = 0x0002;
constexpr std::uint32_t NoZOrder = 0x0004;
constexpr std::uint32_t NoRedraw = 0x0008;
constexpr std::uint32_t NoActivate = 0x0010;
constexpr std::uint32_t FrameChanged = 0x0020;
constexpr std::uint32_t ShowWindow = 0x0040;
constexpr std::uint32_t HideWindow = 0x0080;
// Set by the layer in WM_WINDOWPOSCHANGED when the client area did not move or resize.
constexpr std::uint32_t NoClientSize = 0x0800;
constexpr std::uint32_t NoClientMove = 0x1000;
}  // namespace swp

// Show commands.
namespace sw {
constexpr int Hide = 0;
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
constexpr int ShowNoActivate = 4;
constexpr int Show = 5;
constexpr int Minimize = 6;
constexpr int ShowNA = 8;
constexpr int Restore = 9;
}  // namespace sw

// Scroll-window flags.
namespace swf {
constexpr std::uint32_t ScrollChildren = 0x0001;
constexpr std::uint32_t Invalidate = 0x0002;
constexpr std::uint32_t Erase = 0x0004;
}  // namespace swf

// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED's lParam points at this record.
struct WindowPos {
    Window* window = nullptr;
    Window* insertAfter = nullptr;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t flags = 0;
};

// What begin-paint hands to the painter.
class DC;

struct PaintStruct {
    Bitmap* surface = nullptr;  // the window's retained surface
    Region clip;                // the update region that was validated, client coordinates
    Rect paint;                 // its bounding box
    bool erase = false;         // the background still needs erasing (WM_ERASEBKGND said no)
    DC* dc = nullptr;           // a device context over the surface, clipped to clip
};

using TimerProc = void (*)(Window* window, std::uint32_t message, std::uintptr_t id,
                           std::uint32_t time);

class Window : public CommandTarget {
public:
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window if it still exists.
    virtual ~Window();

    // ---- Creation and destruction --------------------------------------------------
    // Creates the window: style and rectangle as given, rect in the parent's client
    // coordinates (screen coordinates without a parent). An empty class name means the
    // framework's default class. False when the class is unknown, the window exists
    // already, preCreateWindow refuses or WM_NCCREATE or WM_CREATE fails.
    bool create(const std::string& className, const std::string& windowName,
                std::uint32_t style, const Rect& rect, Window* parent, std::uint32_t id = 0,
                std::uint32_t exStyle = 0, void* createParams = nullptr);
    bool destroyWindow();
    // The window exists (created and not destroyed yet).
    bool exists() const;
    // A nonzero number naming the window while it exists; what messages carry for windows.
    std::uintptr_t handle() const;
    static Window* fromHandle(std::uintptr_t handle);

    // ---- Messages ------------------------------------------------------------------
    // The window procedure. The base dispatches the messages of the handler operations
    // below to them and everything else to defaultProc.
    virtual std::intptr_t windowProc(Message& message);
    // The window class's own processing of the message.
    std::intptr_t defaultProc(Message& message);
    // defaultProc of the message being handled now (the innermost one).
    std::intptr_t defaultProcessing();
    const Message* currentMessage() const;
    std::intptr_t send(std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    bool post(std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Asked for every queued message aimed at this window or a descendant, from the target
    // up, before it is dispatched; true eats it.
    virtual bool preTranslateMessage(Message& message);
    // Asked before creation; may change the record; false refuses.
    virtual bool preCreateWindow(CreateStruct& cs);
    // Called after WM_NCDESTROY, when the window is gone; the object stays.
    virtual void postNcDestroy();

    // ---- Handlers (default: the default processing) --------------------------------
    virtual int onCreate(CreateStruct& cs);
    virtual void onDestroy();
    virtual void onSize(std::uint32_t type, int cx, int cy);
    virtual void onMove(int x, int y);
    virtual void onSetFocus(Window* oldWindow);
    virtual void onKillFocus(Window* newWindow);
    virtual void onActivate(std::uint32_t state, Window* other, bool minimized);
    virtual bool onSetCursor(Window* window, int hitTest, std::uint32_t message);
    virtual void onHScroll(int code, int position, Window* scrollBar);
    virtual void onVScroll(int code, int position, Window* scrollBar);
    virtual void onTimer(std::uintptr_t id);
    virtual void onClose();
    virtual void onPaint();
    // WM_COMMAND: a control's notification is first reflected to the control
    // (msg::ReflectBase + WM_COMMAND); a menu or accelerator command is dropped when its
    // update handler disables it; then the routing, onCmdMsg (the base: the window's own
    // command map).
    virtual bool onCommand(std::uintptr_t wParam, std::intptr_t lParam);

    // ---- Geometry ------------------------------------------------------------------
    Rect clientRect() const;  // (0, 0, width, height)
    Rect windowRect() const;  // screen coordinates
    // The window rectangle in its parent's client coordinates (screen for a top level).
    Rect rectInParent() const;
    Point clientToScreen(Point p) const;
    Point screenToClient(Point p) const;
    Rect clientToScreen(const Rect& r) const;
    Rect screenToClient(const Rect& r) const;
    bool setWindowPos(Window* insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
    bool moveWindow(const Rect& rect, bool repaint = true);
    bool showWindow(int command);
    // The window and all its ancestors have the visible style.
    bool isWindowVisible() const;
    bool enableWindow(bool enable);  // returns whether it was disabled before
    bool isWindowEnabled() const;
    bool isZoomed() const;

    // ---- Tree ----------------------------------------------------------------------
    Window* parent() const;
    Window* topLevelParent() const;  // itself for a top-level window
    // Children, topmost first.
    std::vector<Window*> children() const;
    Window* childWithId(std::uint32_t id) const;
    // True when this is window or one of its ancestors.
    bool isParentOf(const Window* window) const;
    // The deepest visible, enabled descendant (or this) whose window rectangle holds the
    // screen point; null when the point is outside.
    Window* windowFromPoint(Point screen);

    // ---- Attributes ----------------------------------------------------------------
    std::uint32_t style() const;
    std::uint32_t exStyle() const;
    // Changes style bits; with swp flags given, the frame is recomputed (setWindowPos with
    // FrameChanged), as the framework's modify-style does.
    bool modifyStyle(std::uint32_t remove, std::uint32_t add, std::uint32_t swpFlags = 0);
    bool modifyStyleEx(std::uint32_t remove, std::uint32_t add, std::uint32_t swpFlags = 0);
    std::uint32_t controlId() const;
    void setWindowText(const std::string& text);
    std::string windowText() const;
    const std::string& className() const;
    const WindowClass* windowClass() const;
    std::intptr_t userData() const;
    void setUserData(std::intptr_t value);
    // The window's menu bar (not owned); top-level windows only, as the platform's.
    void setMenu(Menu* menu);
    Menu* menu() const;

    // ---- Painting ------------------------------------------------------------------
    // The retained surface, client size; empty before creation.
    Bitmap& surface();
    const Bitmap& surface() const;
    void invalidate(bool erase = true);
    void invalidateRect(const Rect* rect, bool erase = true);  // null: the whole client
    void invalidateRegion(const Region& region, bool erase = true);
    void validateRect(const Rect* rect);
    void validateRegion(const Region& region);
    // The update region's bounding box; returns whether it is non-empty. With erase, a
    // pending erase is carried out now (WM_ERASEBKGND), as the platform does.
    bool getUpdateRect(Rect* rect, bool erase = false);
    Region updateRegion() const;
    bool erasePending() const;
    // Paints the window and its children now, if they have something to paint.
    void updateWindow();
    // Reads and validates the update region; erases first (WM_ERASEBKGND, wParam a DC* over
    // the surface clipped to the region: ps.dc when set, else one of its own) when an erase
    // is pending. Between beginPaint and endPaint the window paints into ps.surface, through
    // ps.dc when given (PaintDC in window_dc.h does all of it).
    void beginPaint(PaintStruct& ps);
    void endPaint(PaintStruct& ps);
    // Moves the pixels of the scroll rectangle (null: the client) by (dx, dy) within the
    // clip rectangle (null: the client), moves the part of the pending update region that
    // lies in the scroll rectangle with them, and invalidates the strip the move exposed.
    // With swf::ScrollChildren the child windows move too.
    void scrollWindowEx(int dx, int dy, const Rect* scroll, const Rect* clip,
                        std::uint32_t flags = swf::Invalidate | swf::Erase);
    // The framework's scroll-window: scrolls the children as well when scroll is null.
    void scrollWindow(int dx, int dy, const Rect* scroll = nullptr, const Rect* clip = nullptr);

    // ---- Input ---------------------------------------------------------------------
    Window* setCapture();  // returns the window that held the capture
    static bool releaseCapture();
    static Window* capture();
    Window* setFocus();  // returns the window that had the focus
    static Window* focus();
    Window* setActiveWindow();
    static Window* activeWindow();
    // Arms the one-shot report of the mouse leaving the window's client area
    // (WM_MOUSELEAVE); cancel disarms it.
    bool trackMouseLeave(bool cancel = false);
    bool isTrackingMouseLeave() const;

    // ---- Timers --------------------------------------------------------------------
    // Starts or restarts timer id; WM_TIMER (or proc, when given) every elapse
    // milliseconds (at least 10). Returns id, or 0 when the window does not exist.
    std::uintptr_t setTimer(std::uintptr_t id, std::uint32_t elapse, TimerProc proc = nullptr);
    bool killTimer(std::uintptr_t id);

    // ---- Scroll bars of the window (sb::Horz, sb::Vert) and of a control (sb::Ctl) -
    int setScrollInfo(int bar, const ScrollInfo& info, bool redraw = true);
    bool getScrollInfo(int bar, ScrollInfo& info) const;
    int setScrollPos(int bar, int pos, bool redraw = true);
    int scrollPos(int bar) const;
    void setScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
    bool showScrollBar(int bar, bool show = true);
    bool enableScrollBar(int bar, bool enable);
    // Flat scroll bars: the window's two bars with thicknesses of their own.
    bool initializeFlatScrollBars();
    void uninitializeFlatScrollBars();
    bool setFlatScrollBarThickness(int bar, int thickness);
    bool hasFlatScrollBars() const;

    // ---- The layer's own ----------------------------------------------------------
    struct Data;
    Data& data() const { return *data_; }

private:
    std::unique_ptr<Data> data_;
};

// The process's main window: the one whose destruction ends the message loop, whose
// enabled state tells whether a modal window is up, and which idle processing updates.
void setMainWindow(Window* window);
Window* mainWindow();
// Safe from any thread: false while a modal window disables the main window (or while
// there is none).
bool isMainWindowEnabled();

// Every existing top-level window, topmost first.
std::vector<Window*> topLevelWindows();
// The deepest window under a screen point, as the mouse would find it.
Window* windowFromPoint(Point screen);
// The picture of a window as the screen shows it: its surface, its borders and scroll bars,
// and its visible children over it, each clipped to its parent's client area.
Bitmap renderWindow(const Window& window);

// Sends the message to every descendant of window (depth first, parents before children).
void sendMessageToDescendants(Window* window, std::uint32_t id, std::uintptr_t wParam,
                              std::intptr_t lParam);

}  // namespace ui

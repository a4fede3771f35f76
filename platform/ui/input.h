#pragma once
// Mouse and keyboard input in the platform's terms. Input from the display (Qt's events on
// the top-level windows) and input injected by tests take the same road: an input record
// waits in the input queue and becomes window messages when the message loop takes it.
// At that moment the layer's cursor position is updated (so a handler reading cursorPos()
// sees the point of the message it handles), the target is found (the capture window, else
// the window under the point, hidden and disabled windows being transparent; keys go to the
// focus window, or to the active window as system keys when nothing has the focus), the
// set-cursor query is sent before every mouse message that is not captured, a press on an
// inactive top-level window activates it, and a press on a window whose class asks for
// double clicks becomes a double click when it follows a press of the same button on the
// same window within 500 ms and 4 pixels: press, release, double click, release. Keys
// carry the platform's lParam (repeat count, scan code, extended bit, Alt context bit,
// previous state, transition); with Alt held, or for F10, they are system keys. The X11
// auto-repeat pairs (a release and a press marked as repeats) are not real releases: the
// release is dropped and the press counts as a repeat (previous state set). The key state
// table (keyState) follows the messages as they are taken; the asynchronous one
// (asyncKeyState) follows the input as it arrives.

#include "platform/ui/geometry.h"

#include <cstdint>
#include <string>

namespace ui {

// Virtual-key codes, with the platform's values.
namespace vk {
constexpr int LButton = 0x01;
constexpr int RButton = 0x02;
constexpr int Cancel = 0x03;
constexpr int MButton = 0x04;
constexpr int Back = 0x08;
constexpr int Tab = 0x09;
constexpr int Clear = 0x0C;
constexpr int Return = 0x0D;
constexpr int Shift = 0x10;
constexpr int Control = 0x11;
constexpr int Menu = 0x12;  // Alt
constexpr int Pause = 0x13;
constexpr int Capital = 0x14;
constexpr int Escape = 0x1B;
constexpr int Space = 0x20;
constexpr int Prior = 0x21;
constexpr int Next = 0x22;
constexpr int End = 0x23;
constexpr int Home = 0x24;
constexpr int Left = 0x25;
constexpr int Up = 0x26;
constexpr int Right = 0x27;
constexpr int Down = 0x28;
constexpr int Snapshot = 0x2C;
constexpr int Insert = 0x2D;
constexpr int Delete = 0x2E;
constexpr int Help = 0x2F;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr int Numpad0 = 0x60;
constexpr int Numpad9 = 0x69;
constexpr int Multiply = 0x6A;
constexpr int Add = 0x6B;
constexpr int Separator = 0x6C;
constexpr int Subtract = 0x6D;
constexpr int Decimal = 0x6E;
constexpr int Divide = 0x6F;
constexpr int F1 = 0x70;
constexpr int F10 = 0x79;
constexpr int F24 = 0x87;
constexpr int NumLock = 0x90;
constexpr int Scroll = 0x91;
constexpr int LShift = 0xA0;
constexpr int RShift = 0xA1;
constexpr int LControl = 0xA2;
constexpr int RControl = 0xA3;
constexpr int LMenu = 0xA4;
constexpr int RMenu = 0xA5;
constexpr int OemPlus = 0xBB;
constexpr int OemComma = 0xBC;
constexpr int OemMinus = 0xBD;
constexpr int OemPeriod = 0xBE;
constexpr int Oem1 = 0xBA;  // ;:
constexpr int Oem2 = 0xBF;  // /?
constexpr int Oem3 = 0xC0;  // `~
constexpr int Oem4 = 0xDB;  // [{
constexpr int Oem5 = 0xDC;  // \|
constexpr int Oem6 = 0xDD;  // ]}
constexpr int Oem7 = 0xDE;  // '"
}  // namespace vk

enum class MouseButton { Left, Right, Middle };

// Bit 15 set: the key is down; bit 0: toggled (for the lock keys), as the platform answers.
// keyState: as of the message being handled; asyncKeyState: as of the latest input.
std::int16_t keyState(int virtualKey);
std::int16_t asyncKeyState(int virtualKey);
// The layer's cursor position, screen coordinates.
Point cursorPos();
// Moves the cursor as the platform's set-cursor-position does: a mouse move follows.
void setCursorPos(Point screen);

// The lParam of a key message.
std::intptr_t keyLParam(int repeat, int scanCode, bool extended, bool altDown, bool wasDown,
                        bool releasing);
// The platform's scan code of a virtual key (set 1), 0 when it has none.
int scanCodeOf(int virtualKey);

namespace input {
// Input for the queue, from the user-interface thread only. Points are screen coordinates.
void mouseMove(Point screen);
void mouseButton(MouseButton button, bool down, Point screen);
void mouseWheel(int delta, Point screen);
// A key going down or up. autoRepeat marks the display's repeat pairs. text is the
// character the key produces (empty: the layer's own mapping of letters, digits, space and
// the few keys with a character such as Return, Back and Escape).
void key(int virtualKey, bool down, bool autoRepeat = false, const std::string& text = {});

// Helpers for tests: the input, then the loop's pending messages (runPending).
void click(Point screen, MouseButton button = MouseButton::Left);
void typeKey(int virtualKey);
// The queue of input records not taken yet.
int pendingCount();
}  // namespace input

}  // namespace ui

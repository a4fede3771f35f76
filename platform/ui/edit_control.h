#pragma once
// The native single-line edit control (class "EDIT"), as the layer's own window class.
//
// Copied from the platform: the text is typed at the caret (WM_CHAR), replacing the
// selection; Back and Delete remove the selection or one character; Left, Right, Home and
// End move the caret, with Shift extending the selection; a press places the caret and a
// drag selects; a double click selects the word; Ctrl+A selects all, Ctrl+C, Ctrl+X and
// Ctrl+V go through the clipboard; every change of the text sends EN_UPDATE and then
// EN_CHANGE to the parent (WM_COMMAND with the control id, the code and the control), and
// setting the window text does too; EM_SETSEL from 0 to -1 selects all, EM_SETMARGINS sets
// the inner margins (the default margin is 1 pixel on each side); with ES_AUTOHSCROLL the
// text scrolls to keep the caret in view, without it typing stops at the right edge; the
// font is the one given with WM_SETFONT (the default font otherwise). Decided here: the
// caret is a one-pixel line that does not blink; the selection shows only while the field
// has the focus; scrolling moves just far enough to bring the caret into view.

#include "platform/ui/window.h"

#include <cstdint>
#include <string>

namespace ui {

namespace es {
constexpr std::uint32_t Left = 0x0000;
constexpr std::uint32_t AutoHScroll = 0x0080;
constexpr std::uint32_t ReadOnly = 0x0800;
}  // namespace es

namespace en {
constexpr int SetFocus = 0x0100;
constexpr int KillFocus = 0x0200;
constexpr int Change = 0x0300;
constexpr int Update = 0x0400;
constexpr int MaxText = 0x0501;
}  // namespace en

namespace em {
constexpr std::uint32_t GetSel = 0x00B0;
constexpr std::uint32_t SetSel = 0x00B1;
constexpr std::uint32_t GetModify = 0x00B8;
constexpr std::uint32_t SetModify = 0x00B9;
constexpr std::uint32_t ReplaceSel = 0x00C2;
constexpr std::uint32_t LimitText = 0x00C5;
constexpr std::uint32_t SetMargins = 0x00D3;
constexpr std::uint32_t GetMargins = 0x00D4;
}  // namespace em

namespace ec {
constexpr std::uintptr_t LeftMargin = 0x0001;
constexpr std::uintptr_t RightMargin = 0x0002;
}  // namespace ec

class EditControl : public Window {
public:
    bool create(std::uint32_t style, const Rect& rect, Window* parent, std::uint32_t id,
                std::uint32_t exStyle = 0);
    void setSel(int start, int end) { send(em::SetSel, std::uintptr_t(start), end); }
    // (start, end) of the selection in characters.
    std::pair<int, int> sel() const;
    void setMargins(int left, int right) {
        send(em::SetMargins, ec::LeftMargin | ec::RightMargin,
             std::intptr_t(makeLong(std::uint16_t(left), std::uint16_t(right))));
    }
    void replaceSel(const std::string& text) { send(em::ReplaceSel, 1, reinterpret_cast<std::intptr_t>(text.c_str())); }
    // Where the text starts, in client pixels (the left margin less the scrolled amount).
    int textOrigin() const;
    int caretPosition() const;
};

}  // namespace ui

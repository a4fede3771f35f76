#pragma once
// The framework's status bar: a child window of the class "msctls_statusbar32" along the
// bottom of a frame, with panes named by indicator ids; pane 0 (the separator indicator,
// id 0) shows the menu prompts and the idle message. Its window text is pane 0's text.
// It paints itself in the classic look: button face, each pane's text in the font set with
// WM_SETFONT, 2 pixels from the pane's left edge, vertically centred.

#include "platform/ui/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Status-bar messages, with the platform's numbers.
namespace sbm {
constexpr std::uint32_t SetText = msg::User + 1;  // wParam: pane, lParam: const char*
constexpr std::uint32_t GetText = msg::User + 2;
constexpr std::uint32_t GetTextLength = msg::User + 3;
}  // namespace sbm

// The framework's default style: child, visible, aligned to the bottom.
constexpr std::uint32_t StatusBarStyle = 0x50000000u | 0x0003u;

class StatusBar : public Window {
public:
    bool create(Window* parent, std::uint32_t style = StatusBarStyle, std::uint32_t id = 0xE801);
    // One pane per id; the separator (0) makes a stretching text pane.
    bool setIndicators(const std::vector<std::uint32_t>& ids);
    int paneCount() const { return int(panes_.size()); }
    std::uint32_t paneId(int index) const;
    bool setPaneText(int index, const std::string& text, bool update = true);
    std::string paneText(int index) const;

    std::intptr_t windowProc(Message& m) override;

private:
    struct Pane {
        std::uint32_t id = 0;
        std::string text;
    };
    std::vector<Pane> panes_{Pane{}};
    std::uintptr_t font_ = 0;
};

}  // namespace ui

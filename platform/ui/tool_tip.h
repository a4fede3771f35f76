#pragma once
// Tool tips as the common controls have them: a tool-tip control owned by a window keeps
// tools, each named by a window and an identifier, with a text and a rectangle in that
// window's client coordinates. With TTF_SUBCLASS the control watches the mouse messages
// of the tool's window itself: when the mouse rests inside a tool's rectangle for the
// initial delay while the control is active and the text is not empty, the tip shows; a
// move out of the rectangle, a press or a key hides it. Decided here: the initial delay is
// 500 ms and the tip stays until the mouse leaves (no automatic pop-down); on a display
// the tip is Qt's tool-tip window, headless only its state is kept (shownText()). A tool's
// text may also be a string resource: the record's text carries the identifier as the
// platform's integer resource does (intResource) and module names the resource module that
// holds the string (null: the usual search); the text is loaded when the tool is added or
// its text updated. TTM_GETTEXT copies the text into the buffer that the record's text
// points at, of wParam characters with the terminating zero (0: 80, the older form),
// cutting a longer text.

#include "platform/ui/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

namespace tts {
constexpr std::uint32_t AlwaysTip = 0x01;
constexpr std::uint32_t NoPrefix = 0x02;
}  // namespace tts

namespace ttf {
constexpr std::uint32_t IdIsHwnd = 0x0001;
constexpr std::uint32_t Subclass = 0x0010;
}  // namespace ttf

// Tool-tip messages, with the platform's numbers; lParam points at a ToolInfo.
namespace ttm {
constexpr std::uint32_t Activate = msg::User + 1;
constexpr std::uint32_t GetText = msg::User + 11;
constexpr std::uint32_t AddTool = msg::User + 4;
constexpr std::uint32_t DelTool = msg::User + 5;
constexpr std::uint32_t NewToolRect = msg::User + 6;
constexpr std::uint32_t UpdateTipText = msg::User + 12;
constexpr std::uint32_t GetToolCount = msg::User + 13;
}  // namespace ttm

// The platform's tool-info record, with its size field (44 for the version that carries
// the application parameter).
struct ToolInfo {
    std::uint32_t size = 44;
    std::uint32_t flags = 0;
    Window* window = nullptr;
    std::uintptr_t id = 0;
    Rect rect;
    const char* text = nullptr;  // a text, or a string resource's id (intResource)
    std::intptr_t param = 0;
    const char* module = nullptr;  // the resource module's root of a string resource
};

// The platform's integer resource: an identifier below 65536 carried in a text pointer.
inline const char* intResource(std::uint32_t id) {
    return reinterpret_cast<const char*>(std::uintptr_t(id & 0xFFFFu));
}
inline bool isIntResource(const char* text) { return (reinterpret_cast<std::uintptr_t>(text) >> 16) == 0; }

class ToolTipControl : public Window {
public:
    // A pop-up window of the class "tooltips_class32" owned by owner.
    bool create(Window* owner, std::uint32_t style = tts::AlwaysTip | tts::NoPrefix);
    bool addTool(const ToolInfo& info);
    void delTool(const ToolInfo& info);
    void updateTipText(const ToolInfo& info);
    void newToolRect(const ToolInfo& info);
    // Copies the tool's text into info.text's buffer of size characters; false when there
    // is no such tool.
    bool getText(const ToolInfo& info, std::size_t size) const;
    void activate(bool on);

    int toolCount() const;
    bool isActive() const;
    // The text of the tool (window, id), empty when there is none.
    std::string toolText(const Window* window, std::uintptr_t id) const;
    Rect toolRect(const Window* window, std::uintptr_t id) const;
    // What the tip shows now; empty while hidden.
    std::string shownText() const;

    struct Tool {
        std::uintptr_t window = 0;
        std::uintptr_t id = 0;
        std::uint32_t flags = 0;
        Rect rect;
        std::string text;
    };
    struct State {
        std::vector<Tool> tools;
        bool active = true;
        std::string shown;
        int pending = -1;  // tool whose delay runs
    };
    State& state() { return state_; }

private:
    State state_;
};

// The initial delay of a tip, milliseconds.
constexpr std::uint32_t ToolTipInitialDelay = 500;

}  // namespace ui

#pragma once
// Commands as the framework has them: a command is a 16-bit identifier that menus,
// accelerators, tool buttons and check boxes send; command targets answer it through
// their command maps; an update-UI object asks a target how the command's user-interface
// element should look (enabled, checked, radio, text).
//
// Copied from the framework: routing asks a target with a code, cn::Command to run the
// handler and cn::UpdateCommandUI to run the update handler with a CmdUI; doUpdate with
// disableIfNoHandler disables an element whose command has neither an update handler nor a
// command handler; a menu or accelerator command whose update handler disables it is dropped
// before routing (Window::onCommand); command text set on a control element becomes its
// tool-tip text, which is the element's business (the CmdUI subclass of a control).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

namespace cn {
constexpr int Command = 0;
constexpr int UpdateCommandUI = -1;
}  // namespace cn

// Passed as the extra argument with cn::Command: asks whether a handler exists without
// running it.
struct CommandProbe {
    bool found = false;
};

class CommandTarget;
class MenuCmdUI;

// The framework's CCmdUI: the element being updated. The base records the answers; the
// subclasses of menus and controls apply them.
class CmdUI {
public:
    explicit CmdUI(std::uint32_t id = 0) : id_(id) {}
    virtual ~CmdUI() = default;

    std::uint32_t id() const { return id_; }
    void setId(std::uint32_t id) { id_ = id; }

    virtual void enable(bool on = true);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void setCheck(int check = 1);
    virtual void setRadio(bool on = true);
    virtual void setText(const std::string& text);

    // Whether an update handler enabled or disabled the element since the last reset.
    bool enableChanged() const { return enableChanged_; }
    bool enabled() const { return enabled_; }
    int checked() const { return check_; }
    bool radio() const { return radio_; }
    const std::string& text() const { return text_; }
    bool textSet() const { return textSet_; }

    // Asks target (cn::UpdateCommandUI); with disableIfNoHandler, disables the element
    // when the target handles neither the update nor the command. Returns whether an
    // update handler answered.
    bool doUpdate(CommandTarget& target, bool disableIfNoHandler);
    // The menu item this object updates, if it is one.
    virtual MenuCmdUI* menuItem() { return nullptr; }

protected:
    std::uint32_t id_ = 0;
    bool enableChanged_ = false;
    bool enabled_ = true;
    int check_ = 0;
    bool radio_ = false;
    bool textSet_ = false;
    std::string text_;
};

// Handlers registered by an object for the commands it answers.
class CommandMap {
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(std::uint32_t id)>;
    using UpdateHandler = std::function<void(CmdUI&)>;

    void on(std::uint32_t id, Handler handler);
    void onRange(std::uint32_t first, std::uint32_t last, RangeHandler handler);
    void onUpdate(std::uint32_t id, UpdateHandler handler);
    void onUpdateRange(std::uint32_t first, std::uint32_t last, UpdateHandler handler);
    // A control's notification (WM_COMMAND with a notification code and a control).
    void onNotify(std::uint32_t id, int code, Handler handler);

    // Runs the matching handler: code cn::Command (extra null: run it; a CommandProbe: only
    // report), cn::UpdateCommandUI (extra: the CmdUI), or a notification code. True when
    // a handler matched.
    bool dispatch(std::uint32_t id, int code, void* extra) const;
    bool empty() const;

private:
    struct Entry {
        std::uint32_t first = 0, last = 0;
        int code = cn::Command;
        RangeHandler run;
        UpdateHandler update;
    };
    std::vector<Entry> entries_;
};

// Something commands are routed to. The base looks up its own map.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // The framework's OnCmdMsg.
    virtual bool onCmdMsg(std::uint32_t id, int code, void* extra);
    CommandMap& commands() { return commands_; }
    const CommandMap& commands() const { return commands_; }

private:
    CommandMap commands_;
};

// The application object's place at the end of every frame's routing.
void setApplicationTarget(CommandTarget* target);
CommandTarget* applicationTarget();

// Standard command identifiers of the framework.
namespace id {
constexpr std::uint32_t Ok = 1;
constexpr std::uint32_t Cancel = 2;
constexpr std::uint32_t Abort = 3;
constexpr std::uint32_t Retry = 4;
constexpr std::uint32_t Ignore = 5;
constexpr std::uint32_t Yes = 6;
constexpr std::uint32_t No = 7;
constexpr std::uint32_t FileNew = 0xE100;
constexpr std::uint32_t FileOpen = 0xE101;
constexpr std::uint32_t FileClose = 0xE102;
constexpr std::uint32_t FileSave = 0xE103;
constexpr std::uint32_t FileSaveAs = 0xE104;
constexpr std::uint32_t FileMruFile1 = 0xE110;
constexpr std::uint32_t FileMruFile16 = 0xE11F;
constexpr std::uint32_t EditCopy = 0xE122;
constexpr std::uint32_t EditUndo = 0xE12B;
constexpr std::uint32_t EditRedo = 0xE12C;
constexpr std::uint32_t AppAbout = 0xE140;
constexpr std::uint32_t AppExit = 0xE141;
constexpr std::uint32_t ViewStatusBar = 0xE801;
constexpr std::uint32_t StatusBarWindow = 0xE801;  // the status bar's child id
constexpr std::uint32_t FirstPane = 0xE900;
constexpr std::uint32_t Separator = 0;
// The framework's idle prompt, "Ready".
constexpr std::uint32_t IdleMessage = 0xE001;
}  // namespace id

}  // namespace ui

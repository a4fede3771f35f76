#pragma once
// Shared pieces of the window-system tests: a window that logs what it receives, and a
// fixture that runs with the manual clock and leaves no window and no message behind.

#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace uitest {

inline std::string messageName(std::uint32_t id) {
    static const std::map<std::uint32_t, std::string> names = {
        {ui::msg::Create, "CREATE"}, {ui::msg::Destroy, "DESTROY"}, {ui::msg::Move, "MOVE"},
        {ui::msg::Size, "SIZE"}, {ui::msg::Activate, "ACTIVATE"}, {ui::msg::SetFocus, "SETFOCUS"},
        {ui::msg::KillFocus, "KILLFOCUS"}, {ui::msg::Enable, "ENABLE"}, {ui::msg::Paint, "PAINT"},
        {ui::msg::Close, "CLOSE"}, {ui::msg::EraseBkgnd, "ERASEBKGND"},
        {ui::msg::ShowWindow, "SHOWWINDOW"}, {ui::msg::SetCursor, "SETCURSOR"},
        {ui::msg::MouseActivate, "MOUSEACTIVATE"}, {ui::msg::WindowPosChanging, "POSCHANGING"},
        {ui::msg::WindowPosChanged, "POSCHANGED"}, {ui::msg::NcCreate, "NCCREATE"},
        {ui::msg::NcDestroy, "NCDESTROY"}, {ui::msg::NcCalcSize, "NCCALCSIZE"},
        {ui::msg::NcActivate, "NCACTIVATE"}, {ui::msg::KeyDown, "KEYDOWN"}, {ui::msg::KeyUp, "KEYUP"},
        {ui::msg::Char, "CHAR"}, {ui::msg::SysKeyDown, "SYSKEYDOWN"}, {ui::msg::SysKeyUp, "SYSKEYUP"},
        {ui::msg::SysChar, "SYSCHAR"}, {ui::msg::Command, "COMMAND"}, {ui::msg::Timer, "TIMER"},
        {ui::msg::HScroll, "HSCROLL"}, {ui::msg::VScroll, "VSCROLL"}, {ui::msg::MouseMove, "MOUSEMOVE"},
        {ui::msg::LButtonDown, "LBUTTONDOWN"}, {ui::msg::LButtonUp, "LBUTTONUP"},
        {ui::msg::LButtonDblClk, "LBUTTONDBLCLK"}, {ui::msg::RButtonDown, "RBUTTONDOWN"},
        {ui::msg::RButtonUp, "RBUTTONUP"}, {ui::msg::CaptureChanged, "CAPTURECHANGED"},
        {ui::msg::MouseLeave, "MOUSELEAVE"}, {ui::msg::IdleUpdateCmdUI, "IDLEUPDATECMDUI"},
        {ui::msg::CancelMode, "CANCELMODE"}, {ui::msg::App, "APP"}, {ui::msg::User, "USER"},
    };
    auto it = names.find(id);
    return it == names.end() ? "0x" + std::to_string(id) : it->second;
}

// One log shared by every window of a test, so the order across windows shows.
using Log = std::vector<std::string>;

class LogWindow : public ui::Window {
public:
    LogWindow(std::string name, Log* log, std::vector<std::uint32_t> ignored = {})
        : name_(std::move(name)), log_(log), ignored_(std::move(ignored)) {}

    std::intptr_t windowProc(ui::Message& m) override {
        if (log_ && !isIgnored(m.id)) log_->push_back(name_ + ":" + messageName(m.id));
        if (onMessage) {
            std::intptr_t result = 0;
            if (onMessage(m, result)) return result;
        }
        return ui::Window::windowProc(m);
    }
    // Return true to answer the message with result instead of the base.
    std::function<bool(ui::Message&, std::intptr_t&)> onMessage;
    const std::string& name() const { return name_; }

private:
    bool isIgnored(std::uint32_t id) const {
        for (auto i : ignored_) if (i == id) return true;
        return false;
    }
    std::string name_;
    Log* log_;
    std::vector<std::uint32_t> ignored_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::clock::useManualClock(true);
        ui::loop::setIdleHandler({});
        ui::loop::setPreTranslateHook({});
        ui::loop::runPending();
        ui::input::mouseMove({-1000, -1000});
        ui::loop::runPending();
    }
    void TearDown() override {
        ui::loop::runPending();
        ui::loop::setIdleHandler({});
        ui::loop::setPreTranslateHook({});
        ui::Window::releaseCapture();
        EXPECT_TRUE(ui::topLevelWindows().empty()) << "a test left a window behind";
        // A quit request of a destroyed main window stays out of the next test.
        ui::QueuedMessage m;
        while (ui::loop::peekMessage(m, true)) {
        }
    }
    // Only the entries that start with the prefix.
    static Log only(const Log& log, const std::string& prefix) {
        Log out;
        for (const auto& e : log) if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

}  // namespace uitest

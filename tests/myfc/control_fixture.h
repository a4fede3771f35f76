#pragma once
// Light controls that write every handler call into one shared log, and a root
// without a window, so that routing can be checked as a table of scripted input
// and the calls it produced.

#include "myfc/root_container.h"
#include "myfc/widget.h"
#include "myfc/window_tip_ctrl.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace My::testing {

using Log = std::vector<std::string>;

inline std::string at(const char* what, const ui::Point& p) {
    std::ostringstream s;
    s << what << '(' << p.x << ',' << p.y << ')';
    return s.str();
}

// Logs every handler call as "name.what" (with the point where there is one) and
// then runs the base behaviour. `onEvent` runs after the log line, before the base,
// so that a test can act from inside a handler (delete the control, ...).
template <class Base> class Logged : public Base {
public:
    Logged(std::string controlName, Log& log) : name(std::move(controlName)), out(log) {}

    std::string name;
    Log& out;
    std::function<void(const std::string& what)> onEvent;
    bool focusable = false;
    bool takesDrag = false;  // beginDrag's answer
    bool setsCursor = false;
    std::string tip;

    bool canFocus() const override { return focusable; }
    std::string tooltipText() const override { return tip.empty() ? Base::tooltipText() : tip; }

    void onActivate(bool active) override { note(active ? "activate" : "deactivate"); Base::onActivate(active); }
    void onKeyDown(std::uint32_t k, std::uint32_t r, std::uint32_t f) override {
        note("keydown" + std::to_string(k)); Base::onKeyDown(k, r, f);
    }
    void onKeyUp(std::uint32_t k, std::uint32_t r, std::uint32_t f) override {
        note("keyup" + std::to_string(k)); Base::onKeyUp(k, r, f);
    }
    void onLeftDoubleClick(std::uint32_t f, ui::Point& p) override { note(at("dbl", p)); Base::onLeftDoubleClick(f, p); }
    void onLeftDown(std::uint32_t f, ui::Point& p) override { if (note(at("down", p))) Base::onLeftDown(f, p); }
    void onLeftUp(std::uint32_t f, ui::Point& p) override { if (note(at("up", p))) Base::onLeftUp(f, p); }
    void onMouseMove(std::uint32_t f, ui::Point& p) override { if (note(at("move", p))) Base::onMouseMove(f, p); }
    void onMouseEnter(std::uint32_t f, ui::Point& p) override { if (note(at("enter", p))) Base::onMouseEnter(f, p); }
    void onMouseLeave() override { if (note("leave")) Base::onMouseLeave(); }
    void onRightDown(std::uint32_t f, ui::Point& p) override { note(at("rdown", p)); Base::onRightDown(f, p); }
    void onRightUp(std::uint32_t f, ui::Point& p) override { note(at("rup", p)); Base::onRightUp(f, p); }
    bool onCursor(std::uint32_t, ui::Point& p) override { note(at("cursor", p)); return setsCursor; }
    bool beginDrag(std::uint32_t, ui::Point& from, ui::Point& p) override {
        note(at("begindrag", from) + at("", p));
        return takesDrag;
    }
    void drag(std::uint32_t, ui::Point& p) override { note(at("drag", p)); }
    void endDrag(std::uint32_t, ui::Point& p) override { note(at("enddrag", p)); }
    void onUpdateUI() override { if (note("updateui")) Base::onUpdateUI(); }
    void onFocus() override { note("focus"); Base::onFocus(); }
    void onUnfocus() override { note("unfocus"); Base::onUnfocus(); }
    void boundsChanged() override { note("bounds"); Base::boundsChanged(); }
    void onFont() override { if (note("font")) Base::onFont(); }

protected:
    // False when the control was destroyed by the test's action.
    bool note(const std::string& what) {
        out.push_back(name + "." + what);
        if (!onEvent) return true;
        bool alive = true;
        bool* flag = &alive;
        destroyedFlag = flag;
        auto action = onEvent;  // the handler may destroy this control and its members
        action(what);
        if (!alive) return false;
        destroyedFlag = nullptr;
        return true;
    }

public:
    ~Logged() override {
        if (destroyedFlag) *destroyedFlag = false;
    }

private:
    bool* destroyedFlag = nullptr;
};

// A widget's own hook logs too.
template <class Base> class LoggedWidget : public Logged<Base> {
public:
    using Logged<Base>::Logged;
    void resized(std::int32_t w, std::int32_t h) override {
        this->note("resized" + std::to_string(w) + "x" + std::to_string(h));
    }
};

class WidgetContainer : public Widget, public Container {};
class WidgetRoot : public Widget, public RootContainer {};

using Probe = LoggedWidget<Widget>;
using Box = LoggedWidget<WidgetContainer>;
using Root = LoggedWidget<WidgetRoot>;

// The tree most tests use: a root 100x100 (or a window root at its own size) with
// a (10,10)-(30,30), b (40,40)-(90,90) holding c at (5,5)-(25,25), and d
// (20,20)-(40,40) added after a, over it.
template <class R, class A, class B, class C, class D>
void addScene(R& root, A& a, B& b, C& c, D& d) {
    a.setBounds({10, 10, 30, 30});
    b.setBounds({40, 40, 90, 90});
    c.setBounds({5, 5, 25, 25});
    d.setBounds({20, 20, 40, 40});
    root.add(a);
    root.add(b);
    b.add(c);
    root.add(d);
}

template <class R, class A, class B, class C, class D>
void buildScene(R& root, A& a, B& b, C& c, D& d) {
    root.setBounds({0, 0, 100, 100});
    addScene(root, a, b, c, d);
}

}  // namespace My::testing

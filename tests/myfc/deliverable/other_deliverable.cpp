// A deliverable of its own, with its own build of the toolkit, as the time-line
// library is: the test program puts the controls made here into its trees and
// hands them its events, and events made here reach the program's controls.

#include "deliverable/other_deliverable.h"

#include "myfc/container.h"
#include "myfc/widget.h"

namespace {

std::string at(const char* what, const ui::Point& p) {
    return std::string(what) + "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

class OtherProbe : public My::Widget {
public:
    explicit OtherProbe(OtherLog& l) : log(l) {}
    void onLeftDown(std::uint32_t flags, ui::Point& p) override {
        log.push_back(at("other.down", p));
        My::Widget::onLeftDown(flags, p);
    }
    void onMouseMove(std::uint32_t, ui::Point& p) override { log.push_back(at("other.move", p)); }
    void onUpdateUI() override { log.push_back("other.updateui"); }
    OtherLog& log;
};

class OtherBox : public My::Widget, public My::Container {};

}  // namespace

My::Control* otherMakeProbe(OtherLog* log, ui::Rect bounds) {
    auto* probe = new OtherProbe(*log);
    probe->setBounds(bounds);
    return probe;
}

My::Container* otherMakeBox(ui::Rect bounds) {
    auto* box = new OtherBox;
    box->setBounds(bounds);
    return box;
}

void otherFree(My::Control* control) { delete control; }

void otherSendUpdateUI(My::Control* target) {
    My::UpdateUIEvent event;
    target->handle(event);
}

#include "platform/ui/command.h"

namespace ui {

void CmdUI::enable(bool on) {
    enabled_ = on;
    enableChanged_ = true;
}

void CmdUI::setCheck(int check) { check_ = check; }

void CmdUI::setRadio(bool on) {
    radio_ = on;
    check_ = on ? 1 : 0;
}

void CmdUI::setText(const std::string& text) {
    text_ = text;
    textSet_ = true;
}

bool CmdUI::doUpdate(CommandTarget& target, bool disableIfNoHandler) {
    enableChanged_ = false;
    const bool answered = target.onCmdMsg(id_, cn::UpdateCommandUI, this);
    if (disableIfNoHandler && !enableChanged_) {
        CommandProbe probe;
        if (!target.onCmdMsg(id_, cn::Command, &probe)) enable(false);
    }
    return answered;
}

void CommandMap::on(std::uint32_t id, Handler handler) {
    entries_.push_back({id, id, cn::Command, [h = std::move(handler)](std::uint32_t) { h(); }, {}});
}

void CommandMap::onRange(std::uint32_t first, std::uint32_t last, RangeHandler handler) {
    entries_.push_back({first, last, cn::Command, std::move(handler), {}});
}

void CommandMap::onUpdate(std::uint32_t id, UpdateHandler handler) {
    entries_.push_back({id, id, cn::UpdateCommandUI, {}, std::move(handler)});
}

void CommandMap::onUpdateRange(std::uint32_t first, std::uint32_t last, UpdateHandler handler) {
    entries_.push_back({first, last, cn::UpdateCommandUI, {}, std::move(handler)});
}

void CommandMap::onNotify(std::uint32_t id, int code, Handler handler) {
    entries_.push_back({id, id, code, [h = std::move(handler)](std::uint32_t) { h(); }, {}});
}

bool CommandMap::dispatch(std::uint32_t id, int code, void* extra) const {
    for (const Entry& e : entries_) {
        if (e.code != code || id < e.first || id > e.last) continue;
        if (code == cn::UpdateCommandUI) {
            if (extra) e.update(*static_cast<CmdUI*>(extra));
            return true;
        }
        if (code == cn::Command && extra) {
            static_cast<CommandProbe*>(extra)->found = true;
            return true;
        }
        e.run(id);
        return true;
    }
    return false;
}

bool CommandMap::empty() const { return entries_.empty(); }

bool CommandTarget::onCmdMsg(std::uint32_t id, int code, void* extra) {
    return commands_.dispatch(id, code, extra);
}

namespace {
CommandTarget*& appTarget() {
    static CommandTarget* t = nullptr;
    return t;
}
}  // namespace

void setApplicationTarget(CommandTarget* target) { appTarget() = target; }
CommandTarget* applicationTarget() { return appTarget(); }

}  // namespace ui

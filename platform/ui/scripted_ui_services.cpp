#include "platform/ui/scripted_ui_services.h"

#include "platform/ui/message_loop.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace ui {

namespace {

class ScriptedProgress : public ProgressDialog {
public:
    ScriptedProgress(ScriptedUiServices& owner, int cancelAfter) : owner_(owner), left_(cancelAfter) {}
    void setRange(int) override {}
    void setPosition(int done) override {
        owner_.progressPositions.push_back(done);
        if (left_ > 0 && --left_ == 0) visible_ = false;
    }
    void setText(const std::string& text) override { owner_.progressTexts.push_back(text); }
    bool isVisible() const override { return visible_; }

private:
    ScriptedUiServices& owner_;
    int left_;
    bool visible_ = true;
};

}  // namespace

ScriptedUiServices::Answer ScriptedUiServices::take(const std::string& kind) {
    if (answers_.empty()) throw std::logic_error("ScriptedUiServices: no scripted answer for " + kind);
    Answer a = answers_.front();
    if (a.kind != kind)
        throw std::logic_error("ScriptedUiServices: " + kind + " called, the script answers " + a.kind);
    answers_.pop_front();
    return a;
}

void ScriptedUiServices::answerMessageBox(int result) { answers_.push_back({"messageBox", result, true, {}, false, 0}); }

void ScriptedUiServices::answerFile(std::optional<std::string> path, int filterIndex) {
    answers_.push_back({"fileDialog", filterIndex, path.has_value(), path.value_or(""), false, 0});
}

void ScriptedUiServices::answerColor(std::optional<ColorRef> colour) {
    answers_.push_back({"chooseColor", 0, colour.has_value(), {}, false, colour.value_or(0)});
}

void ScriptedUiServices::answerGoToFrame(std::optional<int> frame) {
    answers_.push_back({"goToFrame", frame.value_or(0), frame.has_value(), {}, false, 0});
}

void ScriptedUiServices::answerImportOverlay(std::optional<std::string> path, bool forceStatic) {
    answers_.push_back({"importOverlay", 0, path.has_value(), path.value_or(""), forceStatic, 0});
}

void ScriptedUiServices::answerPopupMenu(std::uint32_t command) {
    answers_.push_back({"trackPopupMenu", int(command), true, {}, false, 0});
}

void ScriptedUiServices::answerPathDialog(std::optional<std::string> path) {
    answers_.push_back({"pathDialog", 0, path.has_value(), path.value_or(""), false, 0});
}

void ScriptedUiServices::answerOptions(std::optional<OptionValues> changed) {
    optionAnswers_.push_back(changed.value_or(OptionValues{}));
    answers_.push_back({"optionsDialog", int(optionAnswers_.size() - 1), changed.has_value(), {}, false, 0});
}

void ScriptedUiServices::runModal(const Call& call, bool disablesMain) {
    calls_.push_back(call);
    std::optional<loop::ModalScope> modal;
    if (disablesMain) modal.emplace();
    if (onModal) onModal();
}

void ScriptedUiServices::cancelProgressAfter(int positions) { cancelAfter_ = positions; }

int ScriptedUiServices::messageBox(const std::string& text, const std::string& caption, std::uint32_t type, Window*) {
    Call c;
    c.kind = "messageBox";
    c.text = text;
    c.caption = caption;
    c.type = type;
    runModal(c);
    return take("messageBox").number;
}

std::optional<FileDialogResult> ScriptedUiServices::fileDialog(const FileDialogOptions& options) {
    Call c;
    c.kind = "fileDialog";
    c.text = options.title;
    c.type = options.flags;
    c.file = options;
    runModal(c);
    const Answer a = take("fileDialog");
    if (!a.present) return std::nullopt;
    return FileDialogResult{a.path, a.number};
}

std::optional<ColorRef> ScriptedUiServices::chooseColor(ColorRef initial, Window*, std::uint32_t flags) {
    Call c;
    c.kind = "chooseColor";
    c.color = initial;
    c.type = flags;
    runModal(c);
    const Answer a = take("chooseColor");
    if (!a.present) return std::nullopt;
    return a.color;
}

std::optional<int> ScriptedUiServices::goToFrame(int frame, Window*) {
    Call c;
    c.kind = "goToFrame";
    c.number = frame;
    runModal(c);
    const Answer a = take("goToFrame");
    if (!a.present) return std::nullopt;
    return a.number;
}

std::optional<ImportOverlayResult> ScriptedUiServices::importOverlay(const std::string& defaultExtension,
                                                                     const std::string& filter, Window*) {
    Call c;
    c.kind = "importOverlay";
    c.text = "Import Overlay";
    c.file.open = true;
    c.file.title = "Import Overlay";
    c.file.defaultExtension = defaultExtension;
    c.file.filter = filter;
    c.file.flags = ofn::HideReadOnly | ofn::EnableTemplate | ofn::FileMustExist | ofn::Explorer;
    c.type = c.file.flags;
    runModal(c);
    const Answer a = take("importOverlay");
    if (!a.present) return std::nullopt;
    return ImportOverlayResult{a.path, a.flag};
}

std::uint32_t ScriptedUiServices::trackPopupMenu(const Menu&, Point screen, std::uint32_t flags, Window*) {
    Call c;
    c.kind = "trackPopupMenu";
    c.type = flags;
    c.point = screen;
    runModal(c, false);
    return std::uint32_t(take("trackPopupMenu").number);
}

void ScriptedUiServices::about(Window*) {
    Call c;
    c.kind = "about";
    runModal(c);
}

std::unique_ptr<ProgressDialog> ScriptedUiServices::createProgressDialog(const std::string& caption, int total,
                                                                         Window*) {
    Call c;
    c.kind = "progress";
    c.text = caption;
    c.number = total;
    calls_.push_back(c);
    progressTexts.clear();
    progressPositions.clear();
    const int after = cancelAfter_;
    cancelAfter_ = -1;
    return std::make_unique<ScriptedProgress>(*this, after);
}

std::optional<std::string> ScriptedUiServices::pathDialog(const PathDialogOptions& options) {
    Call c;
    c.kind = "pathDialog";
    c.text = options.path;
    c.number = int(options.dialog);
    c.type = options.browseFlags;
    c.file.filter = options.filter;
    c.file.flags = options.browseFlags;
    c.path = options;
    runModal(c);
    const Answer a = take("pathDialog");
    if (!a.present) return std::nullopt;
    if (options.acceptable && !options.acceptable(a.path))
        throw std::logic_error("ScriptedUiServices: the path dialog cannot be closed with " + a.path +
                               ": its action button is disabled for it");
    return a.path;
}

std::optional<OptionValues> ScriptedUiServices::optionsDialog(const OptionsDialogOptions& options) {
    Call c;
    c.kind = "optionsDialog";
    c.text = options.title;
    c.number = int(options.fields.size());
    c.options = options;
    runModal(c);
    const Answer a = take("optionsDialog");
    if (!a.present) return std::nullopt;
    OptionValues values;
    for (const OptionField& f : options.fields) values.emplace_back(f.name, f.value);
    for (const auto& [name, value] : optionAnswers_[std::size_t(a.number)]) {
        const auto row = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        if (row == values.end())
            throw std::logic_error("ScriptedUiServices: the options dialog has no row " + name);
        row->second = value;
    }
    return values;
}

}  // namespace ui

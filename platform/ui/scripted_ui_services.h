#pragma once
// UiServices for tests: each call takes the next scripted answer, which must be of the
// call's kind (a call without one, or with an answer of another kind, throws
// std::logic_error naming both, so a test never hangs on a dialog it did not expect), and
// is recorded with what it was asked. Modal calls disable the main window for their
// duration, as real dialogs do; onModal runs inside each of them, to look at that state or
// to deliver messages meanwhile.

#include "platform/ui/ui_services.h"

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

class ScriptedUiServices : public UiServices {
public:
    struct Call {
        std::string kind;  // "messageBox", "fileDialog", "chooseColor", "goToFrame", ...
        std::string text;  // the message, the dialog title, the caption of a progress dialog
        std::string caption;
        std::uint32_t type = 0;  // message-box type, file flags, menu flags
        FileDialogOptions file;
        int number = 0;  // go-to-frame's initial number, the progress total
        ColorRef color = 0;
        Point point;
        PathDialogOptions path;  // what the path dialog was given
        OptionsDialogOptions options;  // what the options dialog was given
    };

    void answerMessageBox(int result);
    void answerFile(std::optional<std::string> path, int filterIndex = 1);
    void answerColor(std::optional<ColorRef> colour);
    void answerGoToFrame(std::optional<int> frame);
    void answerImportOverlay(std::optional<std::string> path, bool forceStatic = false);
    void answerPopupMenu(std::uint32_t command);
    // The path the path dialog closes with; none closes it. A path its action button would
    // not accept throws std::logic_error when the dialog runs: the real one cannot give it.
    void answerPathDialog(std::optional<std::string> path);
    // The options dialog closes with OK after these rows were set (every other row keeps
    // the value it was shown with); none cancels it. A name that is none of its rows throws
    // std::logic_error when the dialog runs: the real one has no such row.
    void answerOptions(std::optional<OptionValues> changed);
    // The next progress dialog reports itself hidden (Cancel pressed) after this many
    // setPosition calls; without it the dialog stays visible.
    void cancelProgressAfter(int positions);

    const std::vector<Call>& calls() const { return calls_; }
    int pendingAnswers() const { return int(answers_.size()); }
    // Runs inside every modal call.
    std::function<void()> onModal;
    // What the last progress dialog was told, newest last.
    std::vector<std::string> progressTexts;
    std::vector<int> progressPositions;

    int messageBox(const std::string& text, const std::string& caption, std::uint32_t type,
                   Window* owner = nullptr) override;
    std::optional<FileDialogResult> fileDialog(const FileDialogOptions& options) override;
    std::optional<ColorRef> chooseColor(ColorRef initial, Window* owner = nullptr,
                                        std::uint32_t flags = cc::FullOpen | cc::AnyColor) override;
    std::optional<int> goToFrame(int frame, Window* owner = nullptr) override;
    std::optional<ImportOverlayResult> importOverlay(const std::string& defaultExtension,
                                                     const std::string& filter,
                                                     Window* owner = nullptr) override;
    std::uint32_t trackPopupMenu(const Menu& menu, Point screen, std::uint32_t flags,
                                 Window* owner = nullptr) override;
    void about(Window* owner = nullptr) override;
    std::optional<std::string> pathDialog(const PathDialogOptions& options) override;
    std::optional<OptionValues> optionsDialog(const OptionsDialogOptions& options) override;
    std::unique_ptr<ProgressDialog> createProgressDialog(const std::string& caption, int total,
                                                         Window* owner = nullptr) override;

private:
    struct Answer {
        std::string kind;
        int number = 0;
        bool present = true;
        std::string path;
        bool flag = false;
        ColorRef color = 0;
    };
    Answer take(const std::string& kind);
    // Records the call and runs onModal, with the main window disabled unless the call is
    // the pop-up menu's.
    void runModal(const Call& call, bool disablesMain = true);

    std::deque<Answer> answers_;
    std::vector<OptionValues> optionAnswers_;  // by the options answers' number
    std::vector<Call> calls_;
    int cancelAfter_ = -1;
};

}  // namespace ui

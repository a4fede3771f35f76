#include "plugin/plugin_windows.h"

#include <sys/stat.h>

#include "plugin/ae_suites.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/string_table.h"
#include "platform/ui/ui_services.h"

using namespace aegp;

namespace {

constexpr std::uint32_t progress_dialog = 202;
constexpr std::uint32_t main_dialog = 1000;
// Controls of the file dialog.
constexpr std::uint32_t id_apply = 1001;
constexpr std::uint32_t id_browse = 1002;
constexpr std::uint32_t id_path = 1005;

const char* const progress_caption = "Application of transforms to layer...";
const char* const project_filter = "Project Files (*.svp)|*.svp|All Files (*.*)|*.*||";

// The dialog templates, under the library's own resource root so that the
// program's dialogs of the same numbers never answer for them.
void RegisterTemplates()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ui::DialogTemplate progress;
    progress.caption = progress_caption;
    progress.size = {186, 58};
    progress.font = "MS Sans Serif";
    progress.items = {{"static", 1005, "", ui::Rect(7, 7, 179, 17), 0},
                      {"progress", 1004, "", ui::Rect(7, 18, 179, 32), 0},
                      {"button", 2, "Cancel", ui::Rect(67, 37, 117, 51), 0}};
    ui::resources::addDialog(":/sorvaneae/", progress_dialog, progress);
    ui::DialogTemplate source;
    source.caption = "Sorvane";
    source.size = {178, 47};
    source.font = "MS Sans Serif";
    source.items = {{"static", 0, "Transformations Source:", ui::Rect(4, 4, 131, 12), 0},
                    {"edit", id_path, "", ui::Rect(4, 14, 131, 26), 0},
                    {"button", id_browse, "Browse...", ui::Rect(136, 14, 174, 27), 0},
                    {"button", id_apply, "Apply", ui::Rect(136, 30, 174, 43), 0}};
    ui::resources::addDialog(":/sorvaneae/", main_dialog, source);
}

std::string progress_text(int count, int rows)
{
    return std::to_string(count) + " / " + std::to_string(rows);
}

// The host's own windows for the plug-in, when it offers them.
using HostDialogs = std::unique_ptr<Suite<DialogSuite1>>;
HostDialogs HostWindows()
{
    try {
        return std::make_unique<Suite<DialogSuite1>>("Sorvane Dialog Suite", 1);
    } catch (const PF_Exception&) {
        return nullptr;
    }
}

class HostProgress : public ProgressWindow {
public:
    HostProgress(HostDialogs dialogs, int rows) : dialogs_(std::move(dialogs)), rows_(rows)
    {
        ae_check((*dialogs_)->ProgressBegin(rows, progress_text(0, rows).c_str()), "showing progress");
    }
    ~HostProgress() override { (*dialogs_)->ProgressEnd(); }
    void Set(int count) override
    {
        ae_check((*dialogs_)->ProgressSet(count, progress_text(count, rows_).c_str()), "showing progress");
    }
    bool PumpAndCheckCancel() override
    {
        bool cancelled = false;
        ae_check((*dialogs_)->PumpMessages(&cancelled), "dispatching messages");
        return cancelled;
    }

private:
    HostDialogs dialogs_;
    int rows_;
};

class WindowProgress : public ProgressWindow {
public:
    explicit WindowProgress(int rows) : rows_(rows)
    {
        RegisterTemplates();
        // The host's window is none of the layer's: the window has no owner.
        dialog_ = ui::uiServices().createProgressDialog(progress_caption, rows);
        dialog_->setRange(rows);
        dialog_->setText(progress_text(0, rows));
        dialog_->setPosition(0);
    }
    void Set(int count) override
    {
        dialog_->setText(progress_text(count, rows_));
        dialog_->setPosition(count);
    }
    bool PumpAndCheckCancel() override
    {
        ui::loop::dispatchPending();
        return !dialog_->isVisible();
    }

private:
    int rows_;
    std::unique_ptr<ui::ProgressDialog> dialog_;
};

// The file dialog's path, kept between openings.
std::string g_main_dialog_path;

} // namespace

std::unique_ptr<ProgressWindow> OpenProgressWindow(int rows)
{
    if (auto host = HostWindows())
        return std::make_unique<HostProgress>(std::move(host), rows);
    return std::make_unique<WindowProgress>(rows);
}

void ShowExclamation(const std::string& text)
{
    if (auto host = HostWindows())
        ae_check((*host)->ShowMessageBox(text.c_str()), "showing message");
    else
        ui::uiServices().messageBox(text, "Sorvane", ui::mb::Ok | ui::mb::IconExclamation);
}

bool IsApplicablePath(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> RunMainDialog()
{
    if (auto host = HostWindows()) {
        char path[max_path_size] = {};
        bool ok = false;
        ae_check((*host)->RunFileDialog(project_filter, path, sizeof path, &ok), "running file dialog");
        if (!ok)
            return std::nullopt;
        g_main_dialog_path = path;
        return g_main_dialog_path;
    }
    RegisterTemplates();
    ui::PathDialogOptions options;
    options.dialog = main_dialog;
    options.pathId = id_path;
    options.browseId = id_browse;
    options.actionId = id_apply;
    options.path = g_main_dialog_path;
    options.filter = project_filter;
    options.browseFlags = ui::ofn::HideReadOnly | ui::ofn::FileMustExist;
    options.acceptable = IsApplicablePath;
    const std::optional<std::string> chosen = ui::uiServices().pathDialog(options);
    if (chosen)
        g_main_dialog_path = *chosen;
    return chosen;
}

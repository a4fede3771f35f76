#include "sv/track/work_thread.h"

#include "sv/model/app_message.h"
#include "sv/model/composition.h"

#include <string>

namespace SV {
namespace {

// A worker's failure, shown on the main thread in a message box with the
// exclamation icon.
class WorkerErrorMessage : public SVMessage {
public:
    explicit WorkerErrorMessage(std::string text) : text_(std::move(text)) {}
    void Execute() override
    {
        SVComp* comp = GetComposition();
        Shell* shell = comp ? comp->Services().shell : nullptr;
        if (shell)
            shell->ShowMessage(text_, MessageIcon::Exclamation, MessageButtons::Ok);
        else
            mswin::report_work_thread_error(text_.c_str());
    }

private:
    std::string text_;
};

} // namespace

void ReportWorkerError(const char* text) noexcept
{
    try {
        if (GetAppMessageQueue() != nullptr)
            PostAppMessage(new WorkerErrorMessage(text));
        else
            mswin::report_work_thread_error(text);
    } catch (...) {
        // The report itself failed (out of memory): nothing more can be done
        // from a worker, and the worker must go on serving its queue.
    }
}

} // namespace SV

#include "sv/track/work_thread.h"

namespace SV {

void ReportWorkerError(const char* text) noexcept
{
    try {
        mswin::report_work_thread_error(text);
    } catch (...) {
        // The report itself failed (out of memory): nothing more can be done
        // from a worker, and the worker must go on serving its queue.
    }
}

} // namespace SV

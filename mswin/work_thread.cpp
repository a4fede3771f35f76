#include "mswin/work_thread.h"

#include <cstdio>
#include <mutex>

namespace mswin {
namespace {

std::mutex g_reporter_mutex;
work_thread_reporter g_reporter;

} // namespace

void set_work_thread_reporter(work_thread_reporter reporter)
{
    std::lock_guard<std::mutex> lock(g_reporter_mutex);
    g_reporter = std::move(reporter);
}

void report_work_thread_error(const char* text)
{
    work_thread_reporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_reporter_mutex);
        reporter = g_reporter;
    }
    if (reporter) {
        reporter(text);
        return;
    }
    std::fprintf(stderr, "\nthread error: %s\n", text);
    std::fflush(stderr);
}

} // namespace mswin

#pragma once
// Where the errors of the queue workers go.

#include <functional>

namespace mswin {

// Where the workers' error texts go. Workers never touch the user interface,
// so the application installs a function that forwards the text to its main
// thread; until then (and after set_work_thread_reporter with an empty
// function) the text goes to the standard error stream. May be called from
// any thread; the function itself runs on the failing worker.
using work_thread_reporter = std::function<void(const char* text)>;
void set_work_thread_reporter(work_thread_reporter reporter);
// Hands a text to the installed reporter.
void report_work_thread_error(const char* text);

} // namespace mswin

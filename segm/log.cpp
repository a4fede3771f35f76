/*
 * Keeps one stream pointer per thread, null meaning std::clog; nested redirects must end in
 * reverse order, each restoring its predecessor.
 */
#include "segm/log.h"

#include <iostream>

namespace segm {

namespace {
thread_local std::ostream* t_log = nullptr;
}

std::ostream& log_stream() { return t_log ? *t_log : std::clog; }

LogRedirect::LogRedirect(std::ostream& os) : previous_(t_log) { t_log = &os; }
LogRedirect::~LogRedirect() { t_log = previous_; }

} // namespace segm

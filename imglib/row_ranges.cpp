#include "imglib/row_ranges.h"

namespace img {
namespace {
thread_local const RowRunner* t_runner = nullptr;
} // namespace

RowRunnerScope::RowRunnerScope(const RowRunner* runner) : previous_(t_runner) { t_runner = runner; }

RowRunnerScope::~RowRunnerScope() { t_runner = previous_; }

void for_row_ranges(std::size_t n, const RangeBody& body)
{
    if (n == 0)
        return;
    if (t_runner && *t_runner)
        (*t_runner)(n, body);
    else
        body(0, n);
}

bool has_row_runner() { return t_runner != nullptr && *t_runner; }

} // namespace img

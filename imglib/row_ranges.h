#pragma once
// Sharing out the rows of a large image among threads, for the image
// library's readers, which know no thread pool: a caller that has threads
// sets a runner for its own thread while it reads a file, and a decoder that
// can split its work by rows hands them to it. Without a runner everything
// runs on the calling thread, in one range.

#include <cstddef>
#include <functional>

namespace img {

using RangeBody = std::function<void(std::size_t begin, std::size_t end)>;
// Runs body over consecutive ranges that cover [0, n) once, on any threads,
// and returns when every range has returned (passing on an exception).
using RowRunner = std::function<void(std::size_t n, const RangeBody& body)>;

// The runner of the calling thread while the scope lives (none for null);
// the former one comes back at its end.
class RowRunnerScope {
public:
    explicit RowRunnerScope(const RowRunner* runner);
    ~RowRunnerScope();
    RowRunnerScope(const RowRunnerScope&) = delete;
    RowRunnerScope& operator=(const RowRunnerScope&) = delete;

private:
    const RowRunner* previous_;
};

// body over [0, n): through the calling thread's runner, or as one range
// here when it has none.
void for_row_ranges(std::size_t n, const RangeBody& body);
// Whether the calling thread has a runner.
bool has_row_runner();

} // namespace img

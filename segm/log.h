#pragma once
// The stream the motion estimation writes its progress lines to: the standard
// log stream, which the processing thread sends to its log file. A thread may
// point its own lines elsewhere (tests read them, benchmarks drop them).

#include <ostream>

namespace segm {

std::ostream& log_stream();

// For the lifetime of the object, this thread's progress lines go to os.
class LogRedirect {
public:
    explicit LogRedirect(std::ostream& os);
    ~LogRedirect();
    LogRedirect(const LogRedirect&) = delete;
    LogRedirect& operator=(const LogRedirect&) = delete;

private:
    std::ostream* previous_;
};

} // namespace segm

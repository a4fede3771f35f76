#pragma once
// The crash report: when a hardware fault (a signal such as SIGSEGV or SIGFPE)
// reaches the process's handler, a readable report is built from the signal's
// record and the processor context before anything else happens: one line
// that says what happened where, one line per stack frame, the registers.
//
// A fault leaves the process in an unknown state, so the report is built in
// preallocated process-wide buffers (no allocation, no locks), written to the
// standard error stream (and to a report descriptor, when one is set) and
// the process then ends with the signal's own status. Only C++ exceptions are
// recovered from, by the thread wrapper.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace mswin {

// What the handler is given: the signal's record and the interrupted context.
struct exception_pointers {
    const siginfo_t* record;
    const ucontext_t* context;
};

// Option bits of the stack frame functions.
enum : unsigned {
    frame_parameters = 1,  // the faulting frame's four parameter registers
    frame_module = 2,      // the title, then [the module's file+0xOFFSET] for addr2line
    frame_function = 4,    // the name, where the module exports one
    frame_source_line = 8,  // never found: no line tables are read in a handler
    frame_all = 15,
};

// The sections. Each returns text in the one process-wide text buffer (valid
// until the next call of any section) or null for none; a fault while building
// a section gives none.
const char* fault_reason(const exception_pointers* pointers);
const char* first_stack_frame(unsigned options, const exception_pointers* pointers);
const char* next_stack_frame(unsigned options, const exception_pointers* pointers);
const char* register_dump(const exception_pointers* pointers);

// Windows-style exception codes, so that reports read alike on every system.
constexpr std::uint32_t code_access_violation = 0xC0000005;
constexpr std::uint32_t code_int_divide_by_zero = 0xC0000094;
constexpr std::uint32_t code_cxx_exception = 0xE06D7363;
// The name of a code from the table, or null.
const char* exception_code_name(std::uint32_t code);
// The code that stands for a signal record; signals without one give
// 0xE0000000 + the signal number (which has no name).
std::uint32_t exception_code(const siginfo_t& record);

// Joins the sections into the whole report, in the preallocated report buffer.
void build_exception_text(const exception_pointers* pointers);
// The last report; empty before the first.
const char* exception_text();

// The first line for a C++ exception of a type that does not derive from
// std::exception: "<program> caused an Microsoft C++ Exception (<type>)".
const char* unknown_exception_reason(const char* type_name);

// Installs the fault handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL (once per
// process) and gives the calling thread an alternate signal stack, so that
// a stack overflow can still be reported. Threads of mswin::thread do this
// themselves.
void install_crash_handler();

// Keeps an alternate signal stack for the calling thread while it lives.
class crash_stack_scope {
public:
    crash_stack_scope();
    ~crash_stack_scope();
    crash_stack_scope(const crash_stack_scope&) = delete;
    crash_stack_scope& operator=(const crash_stack_scope&) = delete;

private:
    void* stack_ = nullptr;
    bool installed_ = false;
    void* previous_sp_ = nullptr;
    std::size_t previous_size_ = 0;
};

// Marks the calling thread as a guarded worker while it lives, so that its
// report carries the thread wrapper's prefix "\nthread error: ".
class crash_thread_scope {
public:
    crash_thread_scope();
    ~crash_thread_scope();
    crash_thread_scope(const crash_thread_scope&) = delete;
    crash_thread_scope& operator=(const crash_thread_scope&) = delete;
};

// A descriptor that also receives every report (for example a log file
// opened at start-up); -1 for none.
void set_crash_report_fd(int fd);

} // namespace mswin

#include "mswin/crash.h"
#include "mswin/thread.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// Divides for real, past the sanitizer's check, so that the processor raises
// the fault. Not in an unnamed namespace: the program exports it, so the
// report can name it.
namespace crash_test {
__attribute__((noinline)) int divide(int a, int b);
__attribute__((noinline)) int divide(int a, int b)
{
#if defined(__x86_64__)
    asm volatile("cltd\n\tidivl %1" : "+a"(a) : "r"(b) : "edx", "cc");
    return a;
#else
    volatile int divisor = b;
    return a / divisor;
#endif
}
} // namespace crash_test

namespace {

// Recurses until the stack runs out (the limit is never reached).
volatile int g_depth_limit = 1 << 30;
__attribute__((noinline)) int recurse(volatile char* previous, int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    frame[511] = previous != nullptr ? previous[0] : 0;
    if (depth >= g_depth_limit)
        return frame[0];
    return recurse(frame, depth + 1) + frame[1];
}

class faulting_thread : public mswin::thread {
public:
    explicit faulting_thread(std::string how) : mswin::thread(true), how_(std::move(how))
    {
        restart = true;
        thread_resume();
    }

protected:
    void run() override
    {
        volatile int zero = 0;
        if (how_ == "divide")
            result = crash_test::divide(7, zero);
        else if (how_ == "overflow")
            result = recurse(nullptr, 0);
    }
    volatile int result = 0;
    std::string how_;
};

volatile std::uintptr_t g_bad_address = 16;

// The child's half: only when started by the tests below.
TEST(CrashChild, Fault)
{
    const char* how = std::getenv("SV_CRASH_CHILD");
    if (how == nullptr)
        GTEST_SKIP() << "runs only as a child of CrashReport tests";
    if (std::string(how) == "main") {
        mswin::install_crash_handler();
        // An unmapped address that is not null, past the sanitizer's check.
        *reinterpret_cast<volatile int*>(g_bad_address) = 1;
    }
    faulting_thread t(how);
    t.thread_wait();
    ADD_FAILURE() << "the process should have ended";
}

// Upper-case hexadecimal digits from pos: their count.
std::size_t hex_run(const std::string& s, std::size_t pos)
{
    std::size_t n = 0;
    while (pos + n < s.size() && s[pos + n] != '\0' &&
           std::strchr("0123456789ABCDEF", s[pos + n]) != nullptr)
        ++n;
    return n;
}

// "SSSS:AAAAAAAA" (segment and address, at least 8 digits) at pos; the
// position after it, or npos.
std::size_t address_at(const std::string& s, std::size_t pos)
{
    if (hex_run(s, pos) != 4 || pos + 4 >= s.size() || s[pos + 4] != ':')
        return std::string::npos;
    std::size_t n = hex_run(s, pos + 5);
    return n >= 8 ? pos + 5 + n : std::string::npos;
}

bool is_frame_line(const std::string& line)
{
    std::size_t end = address_at(line, 0);
    return end != std::string::npos && end < line.size() && line[end] == ' ';
}

// The "[module+0xOFFSET]" of a frame line, resolved by addr2line to
// "function\nfile:line"; empty when the line has none.
std::string resolve(const std::string& line)
{
    const std::size_t open = line.find(" [/");
    const std::size_t plus = line.rfind("+0x");
    const std::size_t close = line.find(']', plus == std::string::npos ? 0 : plus);
    if (open == std::string::npos || plus == std::string::npos || plus < open || close == std::string::npos)
        return {};
    const std::string module = line.substr(open + 2, plus - open - 2);
    const std::string offset = line.substr(plus + 1, close - plus - 1);
    const std::string command = "addr2line -f -C -e '" + module + "' " + offset + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p) != nullptr)
            out += buf;
        ::pclose(p);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CrashReport, IntegerDivisionByZeroReportsAndEndsProcess)
{
    auto child = test_support::run_child("CrashChild.Fault", {"SV_CRASH_CHILD=divide"});
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.output;
    EXPECT_EQ(WTERMSIG(child.status), SIGFPE);
    const std::string head = "thread error: test_mswin caused an EXCEPTION_INT_DIVIDE_BY_ZERO"
                             " in module test_mswin at ";
    auto at = child.output.find("\n" + head);
    ASSERT_NE(at, std::string::npos) << child.output;
    auto lines = lines_of(child.output.substr(at + 1));
    ASSERT_GE(lines.size(), 7u) << child.output;
    EXPECT_NE(address_at(lines[0], head.size()), std::string::npos) << lines[0];
    // Frames: segment:address, the parameter words on the faulting frame,
    // then the module.
    ASSERT_TRUE(is_frame_line(lines[1])) << lines[1];
    std::size_t end = address_at(lines[1], 0);
    std::size_t words = 0;
    for (std::size_t pos = lines[1].find("0x", end); pos != std::string::npos && pos < lines[1].find(')');
         pos = lines[1].find("0x", pos + 2)) {
        EXPECT_GE(hex_run(lines[1], pos + 2), 8u);
        ++words;
    }
    EXPECT_EQ(words, 4u) << lines[1];
    EXPECT_NE(lines[1].find(") test_mswin ["), std::string::npos) << lines[1];
    // The faulting function by its exported name, and the module's file and
    // offset, from which addr2line finds the function and its source line.
    EXPECT_NE(lines[1].find(", _ZN10crash_test6divideEii()+"), std::string::npos) << lines[1];
    const std::string where = resolve(lines[1]);
    EXPECT_EQ(where.rfind("crash_test::divide(int, int)\n", 0), 0u) << where;
    EXPECT_NE(where.find("crash_test.cpp:"), std::string::npos) << where;
    std::size_t frames = 1;
    while (frames < lines.size() && is_frame_line(lines[frames]))
        ++frames;
    EXPECT_GE(frames, 3u) << child.output;  // the caller frames were walked
    // Every walked frame can be found again, the thread wrapper's by name.
    bool wrapper_named = false;
    for (std::size_t i = 1; i < frames; ++i) {
        EXPECT_NE(lines[i].find("+0x"), std::string::npos) << lines[i];
        wrapper_named = wrapper_named || lines[i].find(", _ZN5mswin6thread") != std::string::npos;
    }
    EXPECT_TRUE(wrapper_named) << child.output;
    EXPECT_NE(resolve(lines[2]).find("crash_test.cpp:"), std::string::npos) << lines[2];
    ASSERT_LT(frames + 4, lines.size() + 1);
    EXPECT_EQ(lines[frames].rfind("RAX=", 0), 0u) << child.output;
    EXPECT_NE(child.output.find("RIP="), std::string::npos);
    EXPECT_NE(child.output.find("\nCS="), std::string::npos);
}

TEST(CrashReport, OtherFaultsAreReportedToo)
{
    struct row {
        const char* how;
        int signal;
        const char* head;
    };
    const row rows[] = {
        {"overflow", SIGSEGV, "\nthread error: test_mswin caused an EXCEPTION_STACK_OVERFLOW in module test_mswin at "},
        {"main", SIGSEGV, "\nfatal error: test_mswin caused an EXCEPTION_ACCESS_VIOLATION in module test_mswin at "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.how);
        auto child = test_support::run_child("CrashChild.Fault", {std::string("SV_CRASH_CHILD=") + r.how});
        ASSERT_TRUE(WIFSIGNALED(child.status)) << child.output;
        EXPECT_EQ(WTERMSIG(child.status), r.signal);
        EXPECT_NE(child.output.find(r.head), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("\nRAX="), std::string::npos) << child.output;
    }
}

TEST(CrashReport, CodeNamesAndSignalCodes)
{
    EXPECT_STREQ(mswin::exception_code_name(0xC0000094), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(mswin::exception_code_name(0xE06D7363), "Microsoft C++ Exception");
    EXPECT_EQ(mswin::exception_code_name(0x12345678), nullptr);
    struct row {
        int signo, code;
        const char* name;
    };
    const row rows[] = {
        {SIGFPE, FPE_INTDIV, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTDIV, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTINV, "EXCEPTION_FLT_INVALID_OPERATION"},
        {SIGSEGV, SEGV_MAPERR, "EXCEPTION_ACCESS_VIOLATION"},
        {SIGBUS, BUS_ADRALN, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {SIGILL, ILL_ILLOPC, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, "EXCEPTION_PRIV_INSTRUCTION"},
        {SIGTRAP, TRAP_BRKPT, "EXCEPTION_BREAKPOINT"},
        {SIGABRT, 0, nullptr},
    };
    for (const row& r : rows) {
        siginfo_t info{};
        info.si_signo = r.signo;
        info.si_code = r.code;
        const char* name = mswin::exception_code_name(mswin::exception_code(info));
        if (r.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            EXPECT_STREQ(name, r.name);
        }
    }
}

TEST(CrashReport, AddressInNoModule)
{
    siginfo_t info{};
    info.si_signo = SIGSEGV;
    info.si_code = SEGV_MAPERR;
    ucontext_t context;
    std::memset(&context, 0, sizeof context);
#if defined(__x86_64__)
    context.uc_mcontext.gregs[REG_RIP] = 0x10;
    context.uc_mcontext.gregs[REG_CSGSFS] = 0x33;
    const char* expected = "test_mswin caused an EXCEPTION_ACCESS_VIOLATION in module <UNKNOWN>"
                           " at 0033:00000010";
#else
    const char* expected = nullptr;
#endif
    mswin::exception_pointers p{&info, &context};
    if (expected != nullptr) {
        EXPECT_STREQ(mswin::fault_reason(&p), expected);
    }
    // The walk ends at once: no module holds the address.
    EXPECT_EQ(mswin::first_stack_frame(mswin::frame_all, &p), nullptr);
    mswin::build_exception_text(&p);
    auto lines = lines_of(mswin::exception_text());
    ASSERT_GE(lines.size(), 2u);
    if (expected != nullptr) {
        EXPECT_EQ(lines[0], expected);
    }
    EXPECT_EQ(lines[1].rfind("RAX=0000000000000000", 0), 0u) << lines[1];
    // An unnamed signal is described by the system's text.
    info.si_signo = SIGABRT;
    std::string reason = mswin::fault_reason(&p);
    EXPECT_NE(reason.find(" caused an Aborted in module"), std::string::npos) << reason;
    EXPECT_EQ(mswin::fault_reason(nullptr), nullptr);
    EXPECT_EQ(mswin::register_dump(nullptr), nullptr);
}

} // namespace

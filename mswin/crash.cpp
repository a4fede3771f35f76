#include "mswin/crash.h"

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <mutex>
#include <pthread.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

// Everything here may run inside a signal handler on a damaged process: the
// sections write only into fixed buffers, call no allocator and take no lock.
// backtrace is primed at installation, so that its first use (which loads
// the unwinder) does not happen in the handler.

namespace mswin {
namespace {

constexpr std::size_t text_size = 1024;
constexpr std::size_t report_size = 16384;
constexpr int max_frames = 64;
constexpr std::size_t alt_stack_size = 128 * 1024;

char g_text[text_size];
char g_report[report_size];
char g_program_title[256];
char g_program_path[4096];
bool g_program_title_known = false;
// Where the program itself is loaded: the loader names it by the command
// line's word, which need not lead to the file, so its frames name
// /proc/self/exe's target instead.
const void* g_program_base = nullptr;
void* g_frames[max_frames];
int g_frame_count = 0;
int g_frame_pos = 0;  // index of the next older frame; -1: no more
std::atomic<int> g_report_fd{-1};
std::atomic<bool> g_reporting{false};
std::once_flag g_install_once;

// Set while the calling thread builds a section, so that a fault inside the
// section jumps back and the section gives none.
thread_local volatile sig_atomic_t t_in_section = 0;
thread_local sigjmp_buf t_section_jump;
thread_local bool t_guarded_thread = false;
thread_local std::uintptr_t t_stack_low = 0;
thread_local std::uintptr_t t_stack_high = 0;
thread_local void* t_alt_stack = nullptr;

// Bounded appends into a fixed buffer; what does not fit is cut.
class writer {
public:
    writer(char* buffer, std::size_t size) : buf_(buffer), size_(size) { buf_[0] = '\0'; }
    void str(const char* s)
    {
        while (s != nullptr && *s != '\0' && len_ + 1 < size_)
            buf_[len_++] = *s++;
        buf_[len_] = '\0';
    }
    void ch(char c)
    {
        const char s[2] = {c, '\0'};
        str(s);
    }
    void hex(std::uint64_t value, int digits)
    {
        char tmp[17];
        int n = 0;
        do {
            tmp[n++] = "0123456789ABCDEF"[value & 15];
            value >>= 4;
        } while (value != 0 && n < 16);
        for (int i = n; i < digits; ++i)
            ch('0');
        while (n > 0)
            ch(tmp[--n]);
    }
    void dec(std::int64_t value, int digits)
    {
        if (value < 0) {
            ch('-');
            value = -value;
        }
        char tmp[21];
        int n = 0;
        auto v = static_cast<std::uint64_t>(value);
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (int i = n; i < digits; ++i)
            ch('0');
        while (n > 0)
            ch(tmp[--n]);
    }
    std::size_t length() const { return len_; }
    const char* text() const { return buf_; }

private:
    char* buf_;
    std::size_t size_;
    std::size_t len_ = 0;
};

// The file name without folder and last extension ("libc.so.6" gives
// "libc.so", as the name part of a Windows path split).
void append_title(writer& out, const char* path)
{
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    std::size_t n = dot != nullptr && dot != name ? static_cast<std::size_t>(dot - name)
                                                   : std::strlen(name);
    for (std::size_t i = 0; i < n; ++i)
        out.ch(name[i]);
}

void learn_program_title()
{
    if (g_program_title_known)
        return;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    writer w(g_program_title, sizeof g_program_title);
    append_title(w, path);
    writer p(g_program_path, sizeof g_program_path);
    p.str(path);
    Dl_info self;
    if (dladdr(reinterpret_cast<const void*>(getauxval(AT_PHDR)), &self) != 0)
        g_program_base = self.dli_fbase;
    g_program_title_known = true;
}

struct module_info {
    bool found = false;
    const char* file = nullptr;
    const char* path = nullptr;      // the module's file, for addr2line -e
    std::uintptr_t offset = 0;       // the address as addr2line takes it
    const char* symbol = nullptr;
    std::uintptr_t symbol_address = 0;
};

// The module holding an address, and the function when the dynamic symbol
// table names one that really contains it.
module_info find_module(std::uintptr_t address)
{
    module_info m;
    Dl_info info;
    const ElfW(Sym)* sym = nullptr;
    if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(const_cast<ElfW(Sym)**>(&sym)),
                RTLD_DL_SYMENT) == 0)
        return m;
    m.found = true;
    m.file = info.dli_fname;
    m.path = info.dli_fname;
    if (g_program_base != nullptr && info.dli_fbase == g_program_base && g_program_path[0] != '\0')
        m.path = g_program_path;
    // Addresses in the file are the loaded ones less the load bias (0 for a
    // program that is not position independent).
    Dl_info again;
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(address), &again, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
        map != nullptr)
        m.offset = address - static_cast<std::uintptr_t>(map->l_addr);
    else
        m.offset = address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        auto start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
        bool inside = sym == nullptr || sym->st_size == 0 || address < start + sym->st_size;
        if (inside) {
            m.symbol = info.dli_sname;
            m.symbol_address = start;
        }
    }
    return m;
}

void append_module_title(writer& out, const module_info& m)
{
    if (m.file == nullptr || *m.file == '\0') {
        learn_program_title();
        out.str(g_program_title);
    } else {
        append_title(out, m.file);
    }
}

// ", name()+0012 byte(s)"; with no distance the name alone (with_blank adds
// the blank that the first line puts after it). False when the name had to
// be cut: the line then ends.
bool append_function(writer& out, const module_info& m, std::uintptr_t address, bool with_blank)
{
    out.str(", ");
    std::size_t room = 718 > out.length() ? 718 - out.length() : 0;
    if (std::strlen(m.symbol) > room) {
        out.str(m.symbol);
        return false;
    }
    auto distance = static_cast<std::int64_t>(address - m.symbol_address);
    out.str(m.symbol);
    if (distance != 0) {
        out.str("()+");
        out.dec(distance, 4);
        out.str(" byte(s)");
    } else if (with_blank) {
        out.ch(' ');
    }
    return true;
}

#if defined(__x86_64__)
std::uint64_t context_pc(const ucontext_t* c) { return static_cast<std::uint64_t>(c->uc_mcontext.gregs[REG_RIP]); }
unsigned context_cs(const ucontext_t* c)
{
    return static_cast<unsigned>(c->uc_mcontext.gregs[REG_CSGSFS] & 0xFFFF);
}
#elif defined(__aarch64__)
std::uint64_t context_pc(const ucontext_t* c) { return c->uc_mcontext.pc; }
unsigned context_cs(const ucontext_t*) { return 0; }
#else
std::uint64_t context_pc(const ucontext_t*) { return 0; }
unsigned context_cs(const ucontext_t*) { return 0; }
#endif

bool readable(const exception_pointers* p)
{
    return p != nullptr && p->record != nullptr && p->context != nullptr;
}

bool is_stack_overflow(const siginfo_t& record)
{
    if (record.si_signo != SIGSEGV || t_stack_low == 0)
        return false;
    auto address = reinterpret_cast<std::uintptr_t>(record.si_addr);
    // The guard page lies just below the stack; a large frame may jump past it.
    return address < t_stack_low && address + 256 * 1024 >= t_stack_low;
}

// Runs one section with the fault guard on.
template <class F>
const char* guarded(F&& section)
{
    if (sigsetjmp(t_section_jump, 1) != 0) {
        t_in_section = 0;
        return nullptr;
    }
    t_in_section = 1;
    const char* result = section();
    t_in_section = 0;
    return result;
}

const char* frame_line(unsigned options, const exception_pointers* p, std::uintptr_t pc,
                       std::uintptr_t lookup, bool faulting_frame)
{
    module_info m = find_module(lookup);
    if (!m.found)
        return nullptr;
    writer out(g_text, text_size);
    out.hex(context_cs(p->context), 4);
    out.ch(':');
    out.hex(pc, 8);
#if defined(__x86_64__)
    if ((options & frame_parameters) != 0 && faulting_frame) {
        // The first four parameter registers of the calling convention.
        const greg_t* g = p->context->uc_mcontext.gregs;
        const int regs[4] = {REG_RDI, REG_RSI, REG_RDX, REG_RCX};
        out.str(" (");
        for (int i = 0; i < 4; ++i) {
            out.str(i == 0 ? "0x" : " 0x");
            out.hex(static_cast<std::uint64_t>(g[regs[i]]), 8);
        }
        out.ch(')');
    }
#endif
    if ((options & frame_module) != 0) {
        out.ch(' ');
        append_module_title(out, m);
        // What a developer needs afterwards: addr2line -e PATH OFFSET.
        if (m.path != nullptr && *m.path != '\0') {
            out.str(" [");
            out.str(m.path);
            out.str("+0x");
            out.hex(m.offset, 1);
            out.ch(']');
        }
    }
    if ((options & frame_function) != 0 && m.symbol != nullptr)
        append_function(out, m, lookup, false);
    return out.text();
}

const char* next_frame_unguarded(unsigned options, const exception_pointers* p)
{
    if (g_frame_pos < 0 || g_frame_pos >= g_frame_count)
        return nullptr;
    auto pc = reinterpret_cast<std::uintptr_t>(g_frames[g_frame_pos++]);
    if (pc == 0)
        return nullptr;
    // A return address points after the call; look up the call itself.
    return frame_line(options, p, pc, pc - 1, false);
}

void write_all(int fd, const char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

void crash_handler(int sig, siginfo_t* info, void* context)
{
    if (t_in_section != 0)
        siglongjmp(t_section_jump, 1);
    bool expected = false;
    if (!g_reporting.compare_exchange_strong(expected, true)) {
        // Another thread is reporting; it ends the process.
        for (;;)
            pause();
    }
    exception_pointers pointers{info, static_cast<const ucontext_t*>(context)};
    build_exception_text(&pointers);
    const char* prefix = t_guarded_thread ? "\nthread error: " : "\nfatal error: ";
    write_all(STDERR_FILENO, prefix);
    write_all(STDERR_FILENO, g_report);
    int fd = g_report_fd.load();
    if (fd >= 0) {
        write_all(fd, prefix);
        write_all(fd, g_report);
        fsync(fd);
    }
    // End with the signal's own status (and core dump, where enabled).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    _exit(128 + sig);
}

} // namespace

const char* exception_code_name(std::uint32_t code)
{
    switch (code) {
    case 0xC0000005: return "EXCEPTION_ACCESS_VIOLATION";
    case 0x80000002: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case 0x80000003: return "EXCEPTION_BREAKPOINT";
    case 0x80000004: return "EXCEPTION_SINGLE_STEP";
    case 0xC000008C: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D: return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case 0xC000008E: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case 0xC000008F: return "EXCEPTION_FLT_INEXACT_RESULT";
    case 0xC0000090: return "EXCEPTION_FLT_INVALID_OPERATION";
    case 0xC0000091: return "EXCEPTION_FLT_OVERFLOW";
    case 0xC0000092: return "EXCEPTION_FLT_STACK_CHECK";
    case 0xC0000093: return "EXCEPTION_FLT_UNDERFLOW";
    case 0xC0000094: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case 0xC0000095: return "EXCEPTION_INT_OVERFLOW";
    case 0xC0000096: return "EXCEPTION_PRIV_INSTRUCTION";
    case 0xC0000006: return "EXCEPTION_IN_PAGE_ERROR";
    case 0xC000001D: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case 0xC0000025: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case 0xC00000FD: return "EXCEPTION_STACK_OVERFLOW";
    case 0xC0000026: return "EXCEPTION_INVALID_DISPOSITION";
    case 0x80000001: return "EXCEPTION_GUARD_PAGE";
    case 0xC0000008: return "EXCEPTION_INVALID_HANDLE";
    case 0xE06D7363: return "Microsoft C++ Exception";
    default: return nullptr;
    }
}

std::uint32_t exception_code(const siginfo_t& record)
{
    switch (record.si_signo) {
    case SIGSEGV:
        return is_stack_overflow(record) ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
        if (record.si_code == BUS_ADRALN)
            return 0x80000002;
        return 0xC0000006;
    case SIGFPE:
        switch (record.si_code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: break;
        }
        break;
    case SIGILL:
        if (record.si_code == ILL_PRVOPC || record.si_code == ILL_PRVREG)
            return 0xC0000096;
        return 0xC000001D;
    case SIGTRAP:
        if (record.si_code == TRAP_BRKPT)
            return 0x80000003;
        if (record.si_code == TRAP_TRACE)
            return 0x80000004;
        break;
    default:
        break;
    }
    return 0xE0000000u + static_cast<std::uint32_t>(record.si_signo);
}

const char* fault_reason(const exception_pointers* p)
{
    if (!readable(p))
        return nullptr;
    return guarded([p]() -> const char* {
        learn_program_title();
        writer out(g_text, text_size);
        out.str(g_program_title);
        out.str(" caused an ");
        std::uint32_t code = exception_code(*p->record);
        if (const char* name = exception_code_name(code)) {
            out.str(name);
        } else {
            // No name: the system's description of the signal, if any.
            out.str(sigdescr_np(p->record->si_signo));
        }
        auto pc = static_cast<std::uintptr_t>(context_pc(p->context));
        module_info m = find_module(pc);
        out.str(" in module ");
        if (m.found)
            append_module_title(out, m);
        else
            out.str("<UNKNOWN>");
        out.str(" at ");
        out.hex(context_cs(p->context), 4);
        out.ch(':');
        out.hex(pc, 8);
        if (m.found && m.symbol != nullptr)
            append_function(out, m, pc, true);
        return out.text();
    });
}

const char* first_stack_frame(unsigned options, const exception_pointers* p)
{
    if (!readable(p))
        return nullptr;
    return guarded([options, p]() -> const char* {
        auto pc = static_cast<std::uintptr_t>(context_pc(p->context));
        // The walk of the current stack passes through this handler and the
        // signal frame; the interrupted code starts at the faulting address.
        g_frame_count = backtrace(g_frames, max_frames);
        g_frame_pos = -1;
        for (int i = 0; i < g_frame_count; ++i) {
            if (reinterpret_cast<std::uintptr_t>(g_frames[i]) == pc) {
                g_frame_pos = i + 1;
                break;
            }
        }
        const char* line = frame_line(options, p, pc, pc, true);
        if (line == nullptr)
            g_frame_pos = -1;
        return line;
    });
}

const char* next_stack_frame(unsigned options, const exception_pointers* p)
{
    if (!readable(p))
        return nullptr;
    return guarded([options, p]() { return next_frame_unguarded(options, p); });
}

const char* register_dump(const exception_pointers* p)
{
    if (!readable(p))
        return nullptr;
    return guarded([p]() -> const char* {
        writer out(g_text, text_size);
#if defined(__x86_64__)
        const greg_t* g = p->context->uc_mcontext.gregs;
        auto reg = [&](const char* label, int index, int digits) {
            out.str(label);
            out.hex(static_cast<std::uint64_t>(g[index]), digits);
        };
        reg("RAX=", REG_RAX, 16); reg("  RBX=", REG_RBX, 16); reg("  RCX=", REG_RCX, 16);
        reg("  RDX=", REG_RDX, 16); reg("  RSI=", REG_RSI, 16);
        reg("\nRDI=", REG_RDI, 16); reg("  RBP=", REG_RBP, 16); reg("  RSP=", REG_RSP, 16);
        reg("  RIP=", REG_RIP, 16); reg("  FLG=", REG_EFL, 8);
        reg("\nR8 =", REG_R8, 16); reg("  R9 =", REG_R9, 16); reg("  R10=", REG_R10, 16);
        reg("  R11=", REG_R11, 16);
        reg("\nR12=", REG_R12, 16); reg("  R13=", REG_R13, 16); reg("  R14=", REG_R14, 16);
        reg("  R15=", REG_R15, 16);
        auto segments = static_cast<std::uint64_t>(g[REG_CSGSFS]);
        // Data and extra segments are not saved in the context; in user mode
        // they do not change, so the present ones are the faulting ones.
        unsigned short ds = 0, es = 0;
        asm volatile("mov %%ds, %0" : "=r"(ds));
        asm volatile("mov %%es, %0" : "=r"(es));
        out.str("\nCS=");
        out.hex(segments & 0xFFFF, 4);
        out.str("   DS=");
        out.hex(ds, 4);
        out.str("  SS=");
        out.hex((segments >> 48) & 0xFFFF, 4);
        out.str("  ES=");
        out.hex(es, 4);
        out.str("   FS=");
        out.hex((segments >> 32) & 0xFFFF, 4);
        out.str("  GS=");
        out.hex((segments >> 16) & 0xFFFF, 4);
#elif defined(__aarch64__)
        const auto& m = p->context->uc_mcontext;
        for (int i = 0; i < 31; ++i) {
            out.str(i == 0 ? "X0 =" : (i % 4 == 0 ? "\nX" : "  X"));
            if (i != 0) {
                out.dec(i, 2);
                out.ch('=');
            }
            out.hex(m.regs[i], 16);
        }
        out.str("\nSP =");
        out.hex(m.sp, 16);
        out.str("  PC =");
        out.hex(m.pc, 16);
        out.str("  FLG=");
        out.hex(m.pstate, 8);
#else
        out.str("registers not available");
#endif
        return out.text();
    });
}

void build_exception_text(const exception_pointers* p)
{
    // The sections share g_text, so each is copied out before the next runs.
    writer report(g_report, report_size);
    report.str(fault_reason(p));
    report.ch('\n');
    if (const char* frame = first_stack_frame(frame_all, p)) {
        report.str(frame);
        report.ch('\n');
        while ((frame = next_stack_frame(frame_all, p)) != nullptr) {
            report.str(frame);
            report.ch('\n');
        }
    }
    report.str(register_dump(p));
    report.ch('\n');
}

const char* exception_text() { return g_report; }

const char* unknown_exception_reason(const char* type_name)
{
    learn_program_title();
    writer out(g_text, text_size);
    out.str(g_program_title);
    out.str(" caused an ");
    out.str(exception_code_name(code_cxx_exception));
    out.str(" (");
    out.str(type_name != nullptr ? type_name : "unknown type");
    out.ch(')');
    return out.text();
}

void set_crash_report_fd(int fd) { g_report_fd.store(fd); }

crash_stack_scope::crash_stack_scope()
{
    if (t_alt_stack != nullptr)
        return;  // an outer scope already gave this thread one
    stack_ = std::malloc(alt_stack_size);
    if (stack_ == nullptr)
        return;
    stack_t ss{};
    ss.ss_sp = stack_;
    ss.ss_size = alt_stack_size;
    ss.ss_flags = 0;
    stack_t previous{};
    if (sigaltstack(&ss, &previous) != 0) {
        std::free(stack_);
        stack_ = nullptr;
        return;
    }
    installed_ = true;
    t_alt_stack = stack_;
    // Another layer (a sanitizer, for one) may have given the thread a stack
    // already; it gets it back when the scope ends.
    if ((previous.ss_flags & SS_DISABLE) == 0 && previous.ss_sp != nullptr) {
        previous_sp_ = previous.ss_sp;
        previous_size_ = previous.ss_size;
    }
    // The bounds of the ordinary stack tell a stack overflow from any other
    // access violation.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0) {
            t_stack_low = reinterpret_cast<std::uintptr_t>(low);
            t_stack_high = t_stack_low + size;
        }
        pthread_attr_destroy(&attr);
    }
}

crash_stack_scope::~crash_stack_scope()
{
    if (!installed_)
        return;
    stack_t ss{};
    if (previous_sp_ != nullptr) {
        ss.ss_sp = previous_sp_;
        ss.ss_size = previous_size_;
    } else {
        ss.ss_flags = SS_DISABLE;
    }
    sigaltstack(&ss, nullptr);
    t_alt_stack = nullptr;
    t_stack_low = t_stack_high = 0;
    std::free(stack_);
}

crash_thread_scope::crash_thread_scope() { t_guarded_thread = true; }
crash_thread_scope::~crash_thread_scope() { t_guarded_thread = false; }

void install_crash_handler()
{
    std::call_once(g_install_once, [] {
        void* prime[2];
        backtrace(prime, 2);
        learn_program_title();
        struct sigaction sa {};
        sa.sa_sigaction = crash_handler;
        sigemptyset(&sa.sa_mask);
        // NODEFER: a fault inside a section reaches the handler again, which
        // jumps back out of the section.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            sigaction(sig, &sa, nullptr);
    });
    // The main thread's alternate stack lives as long as the process.
    static thread_local crash_stack_scope main_stack;
}

} // namespace mswin

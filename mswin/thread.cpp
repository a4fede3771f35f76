#include "mswin/thread.h"

#include "mswin/crash.h"
#include "mswin/exception.h"

#include <cxxabi.h>
#include <exception>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace mswin {

void event::set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    if (manual_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void event::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

void event::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
    if (!manual_)
        set_ = false;
}

bool event::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return set_; }))
        return false;
    if (!manual_)
        set_ = false;
    return true;
}

bool event::try_wait()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool was = set_;
    if (!manual_)
        set_ = false;
    return was;
}

namespace {

int current_tid() { return static_cast<int>(syscall(SYS_gettid)); }

void lower_priority_of(int tid)
{
    // On Linux a nice value set for a thread id applies to that thread alone.
    errno = 0;
    int nice_now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice_now == -1 && errno != 0)
        return;
    int wanted = nice_now + below_normal_nice_step;
    if (wanted > 19)
        wanted = 19;
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted);
}

} // namespace

void lower_current_thread_priority() { lower_priority_of(current_tid()); }

thread::thread(bool create)
{
    if (create)
        thread_create(false);
}

thread::~thread()
{
    if (!created_)
        return;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        if (!resumed_) {
            // Never resumed (the derived constructor failed): end the thread
            // without running the body of a half-built object.
            cancelled_ = true;
            state_changed_.notify_all();
        }
    }
    // The owner has waited already (the contract), so this returns at once;
    // it keeps a forgotten wait from leaving a thread on a freed object.
    join_once();
}

void thread::join_once()
{
    std::lock_guard<std::mutex> lock(join_mutex_);
    if (handle_.joinable())
        handle_.join();
}

void thread::thread_create(bool resume)
{
    if (created_)
        return;  // one object, one thread
    install_crash_handler();
    try {
        handle_ = std::thread([this] { thread_main(); });
        created_ = true;
    } catch (const std::system_error& e) {
        throw Win32Error("_beginthreadex", e.code().value());
    }
    if (resume)
        thread_resume();
}

void thread::thread_resume()
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!created_)
        return;
    resumed_ = true;
    state_changed_.notify_all();
}

bool thread::thread_wait()
{
    if (!created_)
        return ok;
    {
        std::unique_lock<std::mutex> lock(state_mutex_);
        state_changed_.wait(lock, [this] { return finished_.load(); });
    }
    join_once();
    return ok;
}

bool thread::thread_finished() const { return finished_.load(); }

void thread::thread_priority_below_normal()
{
    if (!created_)
        return;
    std::unique_lock<std::mutex> lock(state_mutex_);
    state_changed_.wait(lock, [this] { return started_; });
    if (!finished_.load())
        lower_priority_of(tid_);
}

void thread::report_error(const char* text)
{
    std::clog << "\nthread error: " << text << std::endl;
}

void thread::error_step(const char* text)
{
    ok = false;
    report_error(text);
}

bool thread::guarded_run()
{
    // Hardware faults do not come back here: the crash handler reports them
    // and ends the process, since the thread's state cannot be trusted.
    try {
        run();
        return true;
    } catch (const std::exception& e) {
        error_step(e.what());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        const char* name = type != nullptr ? type->name() : nullptr;
        int status = -1;
        char* readable = name != nullptr ? abi::__cxa_demangle(name, nullptr, nullptr, &status)
                                         : nullptr;
        std::string text = unknown_exception_reason(status == 0 ? readable : name);
        std::free(readable);
        error_step(text.c_str());
    }
    return false;
}

void thread::thread_main()
{
    crash_stack_scope alt_stack;
    crash_thread_scope guarded;
    {
        std::unique_lock<std::mutex> lock(state_mutex_);
        tid_ = current_tid();
        started_ = true;
        state_changed_.notify_all();
        state_changed_.wait(lock, [this] { return resumed_ || cancelled_; });
        if (cancelled_) {
            finished_.store(true);
            state_changed_.notify_all();
            return;
        }
    }
    unsigned failures = 0;
    for (;;) {
        auto began = std::chrono::steady_clock::now();
        if (guarded_run())
            break;
        if (!restart)
            break;
        if (std::chrono::steady_clock::now() - began >= restart_reset_after)
            failures = 0;
        if (++failures > max_restarts) {
            // A body that fails at once every time would otherwise spin
            // for ever, flooding the report.
            report_error(("the thread failed " + std::to_string(failures) +
                          " times in a row and is not restarted again")
                             .c_str());
            break;
        }
    }
    std::lock_guard<std::mutex> lock(state_mutex_);
    finished_.store(true);
    state_changed_.notify_all();
}

} // namespace mswin

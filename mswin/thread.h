#pragma once
// The base of every long-lived thread: it starts suspended, runs a virtual
// body guarded against failures, reports what escaped it and, when asked,
// runs it again. Also the small synchronisation objects the workers use.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mswin {

// A Windows-style event: manual-reset (stays set until reset) or auto-reset
// (a successful wait clears it).
class event {
public:
    event(bool manual_reset, bool initially_set)
        : manual_(manual_reset), set_(initially_set) {}
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    void set();
    void reset();
    // Waits until set; an auto-reset event is cleared by the wait.
    void wait();
    // False on time-out.
    bool wait_for(std::chrono::milliseconds timeout);
    // The signalled state without waiting (like a wait with time-out 0, so an
    // auto-reset event is cleared when it was set).
    bool try_wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manual_;
    bool set_;
};

// Lowers the calling thread's scheduling priority one class below normal.
// Threads can only be lowered, not raised back, without privileges.
void lower_current_thread_priority();

// The nice increment that stands for "below normal": large enough that the
// user-interface thread stays responsive while workers are busy.
constexpr int below_normal_nice_step = 5;

class thread {
public:
    // With create, the thread exists at once but waits suspended until
    // thread_resume; the most-derived constructor resumes it as its last step.
    explicit thread(bool create);
    // Releases the thread. The owner must have made the body return and
    // waited for it; a thread that was never resumed is ended here without
    // running its body.
    virtual ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Creates the thread, suspended unless resume. Throws Win32Error
    // ("_beginthreadex") when the system cannot create it.
    void thread_create(bool resume);
    void thread_resume();
    // Waits until the thread has ended; returns ok. Returns at once for an
    // object without a thread.
    bool thread_wait();
    bool thread_finished() const;
    // Lowers the thread's priority below normal (from any thread).
    void thread_priority_below_normal();

protected:
    // The body.
    virtual void run() = 0;
    // Default: "\nthread error: " + text + line end to the standard log
    // stream.
    virtual void report_error(const char* text);

    // Cleared by the first reported error and never set again.
    bool ok = true;
    // When set, a body that ended with an error is run again.
    bool restart = false;
    // A body that fails this many times in a row (each run shorter than
    // restart_reset_after) is not run again; the thread then ends.
    unsigned max_restarts = 8;
    std::chrono::milliseconds restart_reset_after{1000};

private:
    void thread_main();
    // One guarded run; true when the body returned without error.
    bool guarded_run();
    void error_step(const char* text);
    void join_once();

    std::thread handle_;
    bool created_ = false;  // set once by the owner, before resuming
    std::mutex join_mutex_;
    mutable std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool resumed_ = false;
    bool cancelled_ = false;
    bool started_ = false;  // the thread has published its tid
    int tid_ = 0;
    std::atomic<bool> finished_{false};
};

} // namespace mswin

// A lock for state shared between threads (recursive, as a critical section).
class CThreadSafeResource {
public:
    CThreadSafeResource() = default;
    CThreadSafeResource(const CThreadSafeResource&) = delete;
    CThreadSafeResource& operator=(const CThreadSafeResource&) = delete;

    void lock() const { cs_.lock(); }
    void unlock() const { cs_.unlock(); }
    bool try_lock() const { return cs_.try_lock(); }

private:
    mutable std::recursive_mutex cs_;
};

// The base of the queue-serving workers: a lock, a stop flag, a wake event
// and an idle event; it asks for restarts.
class CWorkThreadBase : public mswin::thread, public CThreadSafeResource {
public:
    CWorkThreadBase() : mswin::thread(true) { restart = true; }

    // Set while the body waits for work, cleared while it works.
    bool is_idle() { return idle_event.wait_for(std::chrono::milliseconds(0)); }
    // Waits until the body waits for work (or has ended).
    void wait_idle() { idle_event.wait(); }

protected:
    std::atomic<bool> stop{false};
    mswin::event wake_event{false, false};  // auto-reset, clear
    mswin::event idle_event{true, true};    // manual-reset, set
};

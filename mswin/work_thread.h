#pragma once
// A worker thread that serves one queue: items are posted by other threads
// and handed, one at a time, to the worker's own processing operation.

#include "mswin/thread.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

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

// Queue: a sequence with empty, front, pop_front and push_back (std::deque,
// std::list). The most-derived constructor calls thread_resume last; the
// destructor stops the body and waits for it, so derived classes must stop
// their own use of the queue first only if they add state of their own that
// process touches (call stop_and_wait in their destructor).
template <class Item, class Queue = std::deque<Item>>
class CWorkThread : public CWorkThreadBase {
public:
    CWorkThread() = default;
    ~CWorkThread() override { stop_and_wait(); }

    // Queues an item and wakes the body. The idle event is cleared here, so
    // that an owner who tests it right after posting never sees "idle" for
    // work that was not yet taken.
    void post(Item item)
    {
        {
            std::lock_guard<const CThreadSafeResource> guard(*this);
            queue.push_back(std::move(item));
            idle_event.reset();
        }
        wake_event.set();
    }

    // Makes the body return and waits for it; safe to call more than once.
    void stop_and_wait()
    {
        stop = true;
        wake_event.set();
        thread_wait();
    }

    // Set by a derived constructor (before thread_resume) for a worker that
    // runs below normal priority.
    bool below_normal = false;

protected:
    void run() override
    {
        if (below_normal)
            mswin::lower_current_thread_priority();
        while (!stop) {
            std::optional<Item> item;
            {
                std::lock_guard<const CThreadSafeResource> guard(*this);
                if (!queue.empty()) {
                    item.emplace(std::move(queue.front()));
                    queue.pop_front();
                } else {
                    // Under the lock, so that a post between the test and
                    // the wait cannot be overwritten by a stale "idle".
                    idle_event.set();
                }
            }
            if (item) {
                process(*item);
                continue;
            }
            wake_event.wait();
        }
        idle_event.set();
    }

    void report_error(const char* text) override { mswin::report_work_thread_error(text); }

    // Processes one item, outside the lock.
    virtual void process(Item& item) = 0;

    // Guarded by the object's lock.
    Queue queue;
};

#pragma once
// The queue-serving background threads of the tracking pipeline (the segment
// processor, the prefetcher, the merge worker): one thread, one queue, one
// item in work at a time, with a cancel flag for that item and a stop flag
// for the thread.
//
// A Queue type offers, all called under the worker's lock:
//   bool Take(Item& current)  moves the next item into current; false when empty
//   bool Empty() const
// Producers add items through Put, which runs their addition under the lock
// and, in the same critical section, clears the idle state and wakes the
// worker; so "idle" never shows while an item waits.

#include "mswin/thread.h"
#include "mswin/work_thread.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace SV {

// Sends a worker's error text to the main thread, which shows it in a
// message box with the exclamation icon; without a main-thread queue it goes
// to the reporter of mswin::set_work_thread_reporter. A worker never opens a
// message box itself.
void ReportWorkerError(const char* text) noexcept;

// A plain first-in, first-out queue of items.
template <class Item>
class FifoQueue {
public:
    void Push(Item item) { items_.push_back(std::move(item)); }
    bool Take(Item& current)
    {
        if (items_.empty())
            return false;
        current = std::move(items_.front());
        items_.pop_front();
        return true;
    }
    bool Empty() const { return items_.empty(); }
    std::size_t Size() const { return items_.size(); }
    void Clear() { items_.clear(); }

protected:
    std::deque<Item> items_;
};

template <class Item, class Queue>
class CWorkThread : public CWorkThreadBase {
public:
    using item_type = Item;
    using queue_type = Queue;

    CWorkThread() = default;
    // The most-derived class must call Stop first when Process uses state
    // of its own (it is gone by the time this runs).
    ~CWorkThread() override { Stop(); }

    // Runs add(queue) under the lock, then marks the worker busy and wakes
    // it, still under the lock.
    template <class Add>
    decltype(auto) Put(Add&& add)
    {
        std::lock_guard<const CThreadSafeResource> guard(*this);
        struct Wake {
            CWorkThread* w;
            ~Wake()
            {
                w->idle_ = false;
                w->idle_event.reset();
                w->wake_event.set();
            }
        } wake{this};
        return std::forward<Add>(add)(queue);
    }

    // Runs f(queue) under the lock, without waking the worker.
    template <class F>
    decltype(auto) WithQueue(F&& f)
    {
        std::lock_guard<const CThreadSafeResource> guard(*this);
        return std::forward<F>(f)(queue);
    }

    // Sets the cancel flag when an item is in work and pred(current item)
    // holds; returns whether it did.
    template <class Pred>
    bool CancelCurrentIf(Pred&& pred)
    {
        std::lock_guard<const CThreadSafeResource> guard(*this);
        if (!busy_ || !std::forward<Pred>(pred)(static_cast<const Item&>(current)))
            return false;
        cancel.store(true);
        return true;
    }

    // Cancels the item in work, if any.
    void CancelCurrent()
    {
        std::lock_guard<const CThreadSafeResource> guard(*this);
        if (busy_)
            cancel.store(true);
    }

    // True while the item in work has been asked to stop; read by Process
    // between its steps.
    bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
    const std::atomic<bool>& CancelFlag() const { return cancel; }

    // Cancels the item in work, makes the thread leave once its queue is
    // empty and waits for it. Items still queued are handed to Process with
    // the cancel flag set, so that each ends at once (and its owner learns
    // it ended). Safe to call more than once; never throws.
    void Stop() noexcept
    {
        {
            std::lock_guard<const CThreadSafeResource> guard(*this);
            stop = true;
            cancel.store(true);
        }
        wake_event.set();
        thread_wait();
    }

    // True while the worker waits for work (or has ended); decided under
    // the lock together with the queue.
    bool IsIdle() const
    {
        std::lock_guard<const CThreadSafeResource> guard(*this);
        return idle_;
    }
    // Waits until the worker has nothing queued and nothing in work.
    void WaitIdle() { idle_event.wait(); }

protected:
    // Called by the most-derived constructor as its last step.
    void Start(bool below_normal_priority)
    {
        below_normal_ = below_normal_priority;
        thread_resume();
    }

    void run() override
    {
        if (below_normal_)
            mswin::lower_current_thread_priority();
        while (Fetch()) {
            try {
                Process(current);
            } catch (const std::exception& e) {
                report_error(e.what());
            } catch (...) {
                report_error("unknown exception");
            }
            std::lock_guard<const CThreadSafeResource> guard(*this);
            busy_ = false;
        }
    }

    void report_error(const char* text) override { ReportWorkerError(text); }

    // The work on one item, outside the lock.
    virtual void Process(Item& item) = 0;

    // Waits for an item or for the stop flag; false when the thread is to
    // leave. The idle state is set and cleared only under the lock.
    bool Fetch()
    {
        std::unique_lock<const CThreadSafeResource> guard(*this);
        for (;;) {
            if (queue.Take(current)) {
                busy_ = true;
                idle_ = false;
                idle_event.reset();
                // While stopping, what is left is handed out cancelled.
                cancel.store(stop.load());
                return true;
            }
            idle_ = true;
            idle_event.set();
            if (stop)
                return false;
            guard.unlock();
            wake_event.wait();
            guard.lock();
        }
    }

    // Guarded by the lock; the item in work is read by Process without it
    // (only Fetch, on the worker's own thread, writes it).
    Queue queue;
    Item current{};
    std::atomic<bool> cancel{false};

private:
    bool below_normal_ = true;
    bool busy_ = false;
    bool idle_ = true;
};

} // namespace SV

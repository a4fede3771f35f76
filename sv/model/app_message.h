#pragma once
// Messages that worker threads and start-up code hand to the main thread.

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// What happened on another thread; Execute runs later on the main thread,
// in posting order, and the message is deleted right after.
class SVMessage {
public:
    virtual ~SVMessage() = default;
    virtual void Execute() = 0;
    // Worker messages are the ones a nested wait on the main thread may run
    // (a worker waiting to be stopped still reports through them).
    virtual bool IsWorkerMessage() const { return true; }
};

namespace SV {

// The main thread's queue. Posting never blocks and passes ownership.
class MainThreadQueue {
public:
    MainThreadQueue() = default;
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;
    ~MainThreadQueue();

    void Post(std::unique_ptr<SVMessage> message);

    // Runs every message queued now, in order; returns how many ran.
    // Messages posted by Execute run in the same call.
    std::size_t Drain();
    // Runs queued worker messages only, leaving the others in place.
    std::size_t DrainWorkerMessages();
    // Waits until a message is queued or the time passes; true if one is.
    bool WaitForMessage(std::chrono::milliseconds timeout);
    // Drops every queued message without running it.
    void Discard();
    std::size_t Pending() const;

    // Called (on the posting thread) after each post, so a user-interface
    // loop can wake up and drain.
    void SetWakeup(std::function<void()> wakeup);

private:
    std::unique_ptr<SVMessage> take(bool workers_only);

    mutable std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::unique_ptr<SVMessage>> queue_;
    std::function<void()> wakeup_;
};

// The queue PostAppMessage feeds; set by the application while its main
// window exists, cleared before it goes.
void SetAppMessageQueue(MainThreadQueue* queue);
MainThreadQueue* GetAppMessageQueue();

} // namespace SV

// Hands a message created with new to the main thread. With no main queue
// the message is deleted unexecuted.
void PostAppMessage(SVMessage* message);

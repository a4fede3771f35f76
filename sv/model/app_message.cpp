#include "sv/model/app_message.h"

#include <atomic>

namespace SV {

MainThreadQueue::~MainThreadQueue() = default;

void MainThreadQueue::Post(std::unique_ptr<SVMessage> message)
{
    if (!message)
        return;
    std::function<void()> wakeup;
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(message));
        wakeup = wakeup_;
    }
    posted_.notify_all();
    if (wakeup)
        wakeup();
}

std::unique_ptr<SVMessage> MainThreadQueue::take(bool workers_only)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (!workers_only || (*it)->IsWorkerMessage()) {
            std::unique_ptr<SVMessage> m = std::move(*it);
            queue_.erase(it);
            return m;
        }
    }
    return nullptr;
}

std::size_t MainThreadQueue::Drain()
{
    std::size_t count = 0;
    while (std::unique_ptr<SVMessage> m = take(false)) {
        m->Execute();
        ++count;
    }
    return count;
}

std::size_t MainThreadQueue::DrainWorkerMessages()
{
    std::size_t count = 0;
    while (std::unique_ptr<SVMessage> m = take(true)) {
        m->Execute();
        ++count;
    }
    return count;
}

bool MainThreadQueue::WaitForMessage(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock_);
    return posted_.wait_for(guard, timeout, [this] { return !queue_.empty(); });
}

void MainThreadQueue::Discard()
{
    std::deque<std::unique_ptr<SVMessage>> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped.swap(queue_);
    }
}

std::size_t MainThreadQueue::Pending() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

void MainThreadQueue::SetWakeup(std::function<void()> wakeup)
{
    std::lock_guard<std::mutex> guard(lock_);
    wakeup_ = std::move(wakeup);
}

namespace {
std::atomic<MainThreadQueue*> app_queue{nullptr};
}

void SetAppMessageQueue(MainThreadQueue* queue)
{
    app_queue.store(queue);
}

MainThreadQueue* GetAppMessageQueue()
{
    return app_queue.load();
}

} // namespace SV

void PostAppMessage(SVMessage* message)
{
    std::unique_ptr<SVMessage> owned(message);
    if (SV::MainThreadQueue* queue = SV::GetAppMessageQueue())
        queue->Post(std::move(owned));
}

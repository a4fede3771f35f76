#include "sv/track/prefetcher.h"

#include "sv/track/image_cache.h"

#include <algorithm>
#include <atomic>

namespace SV {

bool CPrefetchQueue::Add(const std::string& file_name)
{
    if (file_name.empty() || std::find(names_.begin(), names_.end(), file_name) != names_.end())
        return false;
    if (names_.size() >= kMaxWaiting)
        names_.pop_front();
    names_.push_back(file_name);
    return true;
}

bool CPrefetchQueue::Take(std::string& current)
{
    if (names_.empty())
        return false;
    current = std::move(names_.front());
    names_.pop_front();
    return true;
}

CPrefetcher::CPrefetcher(Cache* cache, bool start) : cache_(cache ? cache : &TheCache())
{
    if (start)
        Start(true);
}

CPrefetcher::~CPrefetcher() { Stop(); }

void CPrefetcher::Request(const std::string& file_name)
{
    Put([&](CPrefetchQueue& q) { q.Add(file_name); });
}

std::deque<std::string> CPrefetcher::Waiting()
{
    return WithQueue([](CPrefetchQueue& q) { return q.Names(); });
}

void CPrefetcher::Process(std::string& file_name)
{
    if (Cancelled() || cache_->IsLoading(file_name))
        return;
    try {
        ImageRef ref;
        ref.Load(*cache_, file_name, true);
    } catch (...) {
        // Silent by design: see the header.
    }
}

namespace {
std::atomic<CPrefetcher*> g_prefetcher{nullptr};
}

CPrefetcher& ThePrefetcher()
{
    TheCache();
    static CPrefetcher prefetcher;
    g_prefetcher.store(&prefetcher);
    return prefetcher;
}

CPrefetcher* ThePrefetcherIfBuilt() { return g_prefetcher.load(); }

} // namespace SV

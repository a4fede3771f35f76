#include "sv/track/prefetcher.h"

#include "pool/thread_pool.h"
#include "sv/track/image_cache.h"
#include "sv/track/target_frame.h"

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

// --- ConvertedFrames --------------------------------------------------------------

ConvertedFrames::Converting::Converting(ConvertedFrames& store, const std::string& file_name)
    : store_(store), file_name_(file_name)
{
    std::lock_guard<std::mutex> guard(store_.lock_);
    store_.converting_.push_back(file_name_);
}

ConvertedFrames::Converting::~Converting()
{
    {
        std::lock_guard<std::mutex> guard(store_.lock_);
        auto& names = store_.converting_;
        names.erase(std::find(names.begin(), names.end(), file_name_));
    }
    store_.converted_signal_.notify_all();
}

bool ConvertedFrames::Take(const std::string& file_name, const ImageRef& image, segm::Frame& frame)
{
    if (image.Empty())
        return false;
    // The entry's image reference goes after the lock is left.
    ImageRef held;
    std::unique_lock<std::mutex> guard(lock_);
    converted_signal_.wait(guard, [&] {
        return std::find(converting_.begin(), converting_.end(), file_name) == converting_.end();
    });
    // The same cache entry: both references are held, so equal addresses
    // name one living image.
    auto it = std::find_if(ready_.begin(), ready_.end(),
                           [&](const Entry& e) { return &e.image.Image() == &image.Image(); });
    if (it == ready_.end())
        return false;
    frame.Swap(it->frame);
    KeepSpare(it->frame);
    held = std::move(it->image);
    ready_.erase(it);
    return true;
}

bool ConvertedFrames::Contains(const std::string& file_name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return std::any_of(ready_.begin(), ready_.end(), [&](const Entry& e) { return e.file_name == file_name; });
}

segm::Frame ConvertedFrames::Spare()
{
    segm::Frame frame;
    std::lock_guard<std::mutex> guard(lock_);
    if (!spare_.empty()) {
        frame.Swap(spare_.back());
        spare_.pop_back();
    }
    return frame;
}

void ConvertedFrames::KeepSpare(segm::Frame& frame)
{
    if (frame.Empty() || !frame.owns || spare_.size() >= kMaxSpare)
        return;
    spare_.emplace_back().Swap(frame);
}

void ConvertedFrames::GiveBack(segm::Frame& frame)
{
    std::lock_guard<std::mutex> guard(lock_);
    KeepSpare(frame);
}

void ConvertedFrames::Put(const std::string& file_name, ImageRef image, segm::Frame& frame,
                          std::uint64_t generation)
{
    // The dropped entry's image reference goes after the lock is left.
    Entry dropped;
    std::lock_guard<std::mutex> guard(lock_);
    // Made for a job that has ended: the caller frees it.
    if (generation != generation_)
        return;
    if (ready_.size() >= kMaxReady) {
        dropped = std::move(ready_.front());
        ready_.pop_front();
        KeepSpare(dropped.frame);
    }
    Entry& e = ready_.emplace_back();
    e.file_name = file_name;
    e.image = std::move(image);
    e.frame.Swap(frame);
}

std::uint64_t ConvertedFrames::Generation() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return generation_;
}

void ConvertedFrames::Clear()
{
    std::deque<Entry> ready;
    std::vector<segm::Frame> spare;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++generation_;
        ready.swap(ready_);
        spare.swap(spare_);
    }
}

std::size_t ConvertedFrames::ReadyCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ready_.size();
}

std::size_t ConvertedFrames::SpareCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return spare_.size();
}

// --- CPrefetcher -------------------------------------------------------------------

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
        const std::uint64_t generation = converted_.Generation();
        // From before the read, so that a reader of that file which gets
        // the image meanwhile waits for this copy instead of making one.
        const ConvertedFrames::Converting converting(converted_, file_name);
        ImageRef ref;
        ref.Load(*cache_, file_name, true);
        if (Cancelled() || ref->Empty() || converted_.Contains(file_name))
            return;
        const unsigned threads = threads_.load(std::memory_order_relaxed);
        if (threads != pool_threads_) {
            pool_ = threads == 1 ? nullptr : std::make_unique<pool::ThreadPool>(pool::Shared(), threads);
            pool_threads_ = threads;
        }
        segm::Frame frame = converted_.Spare();
        // New storage's first writes are slow (fresh pages): its rows are
        // shared out on the pool. A copy into storage kept from an earlier
        // frame is quick enough on this thread alone, which leaves every
        // thread of the pool to the estimation's loops.
        ConvertToFloatImage(frame, ref.Image(), frame.Empty() ? pool_.get() : nullptr);
        converted_.Put(file_name, std::move(ref), frame, generation);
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

#pragma once
// The prefetcher: a worker that reads frame files into the image cache ahead
// of the processing thread, so that tracking one frame overlaps with reading
// the next. It loads each requested file through the cache, leaving the image
// cached for the processing thread to find, and makes its floating-point copy
// (ConvertToFloatImage) there too, so that the processing thread only takes
// it over.

#include "segm/segmentation.h"
#include "sv/track/image_cache.h"
#include "sv/track/work_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pool {
class ThreadPool;
}

namespace SV {

class Cache;

// Floating-point copies made ahead, each kept with a reference to the cached
// image it was made from (so that image stays cached and is the one a
// reader of that file finds), and spare storage for the next copies. Every
// buffer has exactly one owner at a time: a copy handed out has left the
// store, and storage given back is reused only after it was given back, so
// nothing is ever written while another thread reads it. Thread-safe.
class ConvertedFrames {
public:
    // The reference frame being prepared, the target being tracked and the
    // two asked for ahead of it.
    static constexpr std::size_t kMaxReady = 4;
    static constexpr std::size_t kMaxSpare = 2;

    // When a copy of that very image (the same cache entry) is ready, it
    // becomes frame's content and frame's former storage is kept as spare;
    // false (frame unchanged) otherwise. While a copy of that file is being
    // made (Converting), it is waited for first.
    bool Take(const std::string& file_name, const ImageRef& image, segm::Frame& frame);
    // Marks a copy of the file as being made until the scope ends (after its
    // Put, if any), so that Take waits for it instead of making it again.
    class Converting {
    public:
        Converting(ConvertedFrames& store, const std::string& file_name);
        ~Converting();
        Converting(const Converting&) = delete;
        Converting& operator=(const Converting&) = delete;

    private:
        ConvertedFrames& store_;
        std::string file_name_;
    };
    // Whether a copy of that file is ready.
    bool Contains(const std::string& file_name) const;
    // Storage for a new copy: a spare block, or an empty frame.
    segm::Frame Spare();
    // Keeps the storage for later copies (at most kMaxSpare blocks).
    void GiveBack(segm::Frame& frame);
    // Adds a copy of image (frame's content; frame is left with storage to
    // free) made while Generation() was generation; a copy begun before the
    // last Clear is not kept. With kMaxReady copies ready, the oldest is
    // dropped first (its storage kept as spare).
    void Put(const std::string& file_name, ImageRef image, segm::Frame& frame, std::uint64_t generation);
    std::uint64_t Generation() const;
    // Drops every copy and spare block and the image references.
    void Clear();
    std::size_t ReadyCount() const;
    std::size_t SpareCount() const;

private:
    struct Entry {
        std::string file_name;
        ImageRef image;
        segm::Frame frame;
    };
    void KeepSpare(segm::Frame& frame);

    mutable std::mutex lock_;
    std::condition_variable converted_signal_;
    std::vector<std::string> converting_;
    std::deque<Entry> ready_;
    std::vector<segm::Frame> spare_;
    std::uint64_t generation_ = 0;
};

// File names in the order requested; each waits at most once.
class CPrefetchQueue {
public:
    static constexpr std::size_t kMaxWaiting = 8;

    // Appends a name that is not empty and not yet waiting; with kMaxWaiting
    // names waiting, the oldest is dropped first. True when appended.
    bool Add(const std::string& file_name);
    bool Take(std::string& current);
    bool Empty() const { return names_.empty(); }
    std::size_t Size() const { return names_.size(); }
    const std::deque<std::string>& Names() const { return names_; }

private:
    std::deque<std::string> names_;
};

class CPrefetcher : public CWorkThread<std::string, CPrefetchQueue> {
public:
    // Reads through the cache given (the program's one by default); the
    // thread runs below normal priority.
    explicit CPrefetcher(Cache* cache = nullptr) : CPrefetcher(cache, true) {}
    ~CPrefetcher() override;

    // Queues the name (see CPrefetchQueue::Add) and wakes the worker, also
    // when nothing was added. Called by the processing thread; virtual so
    // that a tool can watch the requests.
    virtual void Request(const std::string& file_name);
    // The names waiting now, oldest first.
    std::deque<std::string> Waiting();
    // The copies made ahead, for the frames that read the requested files.
    ConvertedFrames& Converted() { return converted_; }
    // The copies into new storage begun from now on share out their rows
    // over that many threads of the program's pool, this one included (0:
    // all of them; 1, the default: this thread alone); copies into storage
    // kept from an earlier frame are made on this thread.
    void UseThreads(unsigned threads) { threads_.store(threads, std::memory_order_relaxed); }

protected:
    // For a derived class, which starts the thread itself (Start) as the
    // last step of its own constructor.
    CPrefetcher(Cache* cache, bool start);

    // A name another thread is reading is skipped. Read errors are not
    // reported: the processing thread meets the same file and reports it.
    void Process(std::string& file_name) override;

private:
    Cache* cache_;
    ConvertedFrames converted_;
    std::atomic<unsigned> threads_{1};
    // The pool's view for threads_ (made on this thread when first needed).
    std::unique_ptr<pool::ThreadPool> pool_;
    unsigned pool_threads_ = 1;
};

// The program's prefetcher, built on first use (after the cache, so it is
// stopped before the cache goes).
CPrefetcher& ThePrefetcher();
// The program's prefetcher if it was built; null otherwise.
CPrefetcher* ThePrefetcherIfBuilt();

} // namespace SV

#pragma once
// The prefetcher: a worker that reads frame files into the image cache ahead
// of the processing thread, so that tracking one frame overlaps with reading
// the next. It loads each requested file through the cache and lets go of it
// at once, leaving the image cached for the processing thread to find.

#include "sv/track/work_thread.h"

#include <cstddef>
#include <deque>
#include <string>

namespace SV {

class Cache;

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

protected:
    // For a derived class, which starts the thread itself (Start) as the
    // last step of its own constructor.
    CPrefetcher(Cache* cache, bool start);

    // A name another thread is reading is skipped. Read errors are not
    // reported: the processing thread meets the same file and reports it.
    void Process(std::string& file_name) override;

private:
    Cache* cache_;
};

// The program's prefetcher, built on first use (after the cache, so it is
// stopped before the cache goes).
CPrefetcher& ThePrefetcher();
// The program's prefetcher if it was built; null otherwise.
CPrefetcher* ThePrefetcherIfBuilt();

} // namespace SV

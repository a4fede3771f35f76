#pragma once
// The segment processor: the one worker thread that computes the motion of
// segments. The main thread queues segments; the processor tracks one at a
// time frame by frame backward from its key frame to the first frame of its
// time span, then forward to the last, stores one transformation per frame
// into the segment and reports to the main thread through posted messages:
// status 3 when the backward pass starts, 2 when the forward pass starts, 0
// when the job ends (also after a failure), and a message box text when the
// tracked object is lost. The prefetcher is asked for the targets a few
// frames ahead of the one being tracked, across both passes.

#include "connect/span.h"
#include "sv/model/services.h"
#include "sv/track/work_thread.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class SVSegment;

namespace pool {
class ThreadPool;
}

namespace SV {

class Cache;
class CPrefetcher;
class KeyFrame;

// Segments waiting for the processor, first in, first out.
class ProcessQueue {
public:
    // Sets the segment's processing status to 1 and appends it.
    bool Push(SVSegment* segment);
    // Takes the first occurrence out (status 0); false when absent.
    bool Remove(SVSegment* segment);
    // Status 0 for every waiting segment, then empties the queue.
    void Clear();
    bool Take(SVSegment*& current);
    bool Empty() const { return segments_.empty(); }
    std::size_t Size() const { return segments_.size(); }
    bool Contains(const SVSegment* segment) const;

private:
    std::deque<SVSegment*> segments_;
};

class Processor : public CWorkThread<SVSegment*, ProcessQueue>, public ProcessingQueue {
public:
    struct Options {
        Cache* cache = nullptr;             // the program's one when null
        CPrefetcher* prefetcher = nullptr;  // the program's one when null
        // Threads of the estimation's pool, the processing thread included:
        // 0 one per hardware thread, 1 none besides it.
        unsigned threads = 0;
    };

    Processor() : Processor(Options()) {}
    explicit Processor(const Options& options);
    ~Processor() override;

    // ProcessingQueue, main thread.
    void Enqueue(SVSegment* segment) override;
    void Remove(SVSegment* segment) override;
    void StopAll() override;
    bool IsIdle() const override;
    bool WaitIdle(std::chrono::milliseconds timeout) override;

    // The job's text when the tracked object is lost at that frame number.
    static std::string LostObjectText(int frame_number);

protected:
    void Process(SVSegment*& segment) override;

private:
    // The targets of one pass: offsets [first, end) from the key frame in
    // that direction (none when equal); first_target: the index of its
    // first target among the job's.
    struct Pass {
        int direction = 0;
        unsigned first = 0, end = 0;
        std::size_t first_target = 0;
    };
    // The job's targets in the order they are tracked, each asked for once,
    // kAhead beyond the one reached.
    class ReadAhead {
    public:
        // Two: the prefetcher runs below normal priority next to a pool that
        // takes every core, so one frame of slack is not always enough to
        // read and convert the next.
        static constexpr std::size_t kAhead = 2;
        explicit ReadAhead(CPrefetcher& prefetcher) : prefetcher_(prefetcher) {}
        void Add(std::string name) { names_.push_back(std::move(name)); }
        std::size_t Size() const { return names_.size(); }
        // Target index is next: it and the kAhead after it are asked for,
        // those not asked yet.
        void Reach(std::size_t index);

    private:
        CPrefetcher& prefetcher_;
        std::vector<std::string> names_;
        std::size_t asked_ = 0;  // names_[0, asked_) were asked for
    };
    static Pass PlanPass(const SVSegment* segment, int direction, const My::Span& data);
    void TrackDirection(SVSegment* segment, const Pass& pass, KeyFrame& key, My::Span& data_span,
                        ReadAhead& ahead);

    Cache* cache_;
    CPrefetcher* prefetcher_;
    unsigned threads_;
    std::unique_ptr<pool::ThreadPool> pool_;
};

// The program's processor, built on first use after the cache and the
// prefetcher, so that at exit it stops first, then the prefetcher, then the
// cache goes.
Processor& TheProcessor();

// Stops the program's workers in that order (the processor's queue is
// emptied and its job cancelled first). Safe to call more than once.
void ShutdownTracking() noexcept;

} // namespace SV

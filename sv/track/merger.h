#pragma once
// The merge worker of a preview view: composes the view's merged frames on a
// thread of its own through the image cache and hands each finished picture
// to the view's back buffer. At most one request waits; a newer one replaces
// it and abandons the merge in work. While merges are outstanding the main
// thread shows the busy cursor; the last merge of a run, however it ended,
// turns it back to normal.

#include "sv/track/derived_image.h"
#include "sv/track/work_thread.h"

#include <functional>

namespace SV {

// What the merge worker hands its pictures to (the view's back buffer).
class PictureSink {
public:
    virtual ~PictureSink() = default;
    // Takes the picture held by ref, composed for the request, giving the
    // previous one back through the same reference (an exchange; nothing is
    // copied). Runs on the merge worker's thread under the sink's own lock;
    // it must not touch a window (post to the main thread instead).
    virtual void TakePicture(ImageRef& ref, const MergeRequest& request) = 0;
};

// One pending request at most, and whether the item taken last is still
// being merged. Used under the worker's lock.
class MergeQueue {
public:
    bool Take(MergeRequest& current)
    {
        if (empty_)
            return false;
        current = pending_;
        empty_ = true;
        in_work_ = true;
        return true;
    }
    bool InWork() const { return in_work_; }
    void EndWork() { in_work_ = false; }
    bool Empty() const { return empty_; }
    void Set(const MergeRequest& request)
    {
        pending_ = request;
        empty_ = false;
    }
    void Clear() { empty_ = true; }

private:
    bool empty_ = true;
    bool in_work_ = false;
    MergeRequest pending_;
};

class Merger : public CWorkThread<MergeRequest, MergeQueue> {
public:
    // Called with true when a merge starts whose frame is not cached yet,
    // and false when one finds it cached or when the last outstanding merge
    // has ended. By default a ChangeCursorMessage is posted to the main
    // thread.
    using CursorSink = std::function<void(bool busy)>;

    // The sink and the cache must outlive the worker.
    explicit Merger(PictureSink& back_buffer, Cache& cache = TheCache(), CursorSink cursor = {});
    ~Merger() override;

    // Asks for the picture of the request. Nothing happens when the same
    // request is being merged, not cancelled, and nothing waits; otherwise
    // the merge in work is abandoned and this request replaces the waiting
    // one. A request equal to a cancelled or failed merge is merged again.
    void Put(const MergeRequest& request);
    // The view's asking: the request is queued (abandoning the merge in
    // work) unless it is the one taken last, in work or done, uncancelled,
    // with nothing waiting; true when it was queued. The worker is not woken
    // when nothing was queued, so its idle state stays as it was.
    bool Offer(const MergeRequest& request);
    // Queues the request without abandoning the merge in work.
    void Queue(const MergeRequest& request);
    // Drops the waiting request, abandons the merge in work and waits until
    // the worker is idle.
    void Drain();

protected:
    void Process(MergeRequest& request) override;

private:
    void Cursor(bool busy) noexcept;

    PictureSink& back_buffer_;
    Cache& cache_;
    CursorSink cursor_;
};

} // namespace SV

#include "sv/track/merger.h"

#include "sv/model/messages.h"

namespace SV {

Merger::Merger(PictureSink& back_buffer, Cache& cache, CursorSink cursor)
    : back_buffer_(back_buffer), cache_(cache), cursor_(std::move(cursor))
{
    Start(true);
}

// Process uses this object's members: the thread ends before they go.
Merger::~Merger() { Stop(); }

void Merger::Cursor(bool busy) noexcept
{
    try {
        if (cursor_)
            cursor_(busy);
        else
            PostAppMessage(new ChangeCursorMessage(busy));
    } catch (...) {
        // Out of memory while telling the cursor: the next merge tells it
        // again.
    }
}

void Merger::Put(const MergeRequest& request)
{
    CWorkThread::Put([&](MergeQueue& q) {
        // The same merge is under way and will be shown: nothing to do. A
        // merge that was cancelled (or has ended, failed or not) does not
        // stand for this request.
        if (q.InWork() && q.Empty() && !cancel.load() && current == request)
            return;
        cancel.store(true);
        q.Set(request);
    });
}

bool Merger::Offer(const MergeRequest& request)
{
    const bool same = WithQueue([&](MergeQueue& q) { return q.Empty() && !cancel.load() && current == request; });
    if (same)
        return false;
    CWorkThread::Put([&](MergeQueue& q) {
        cancel.store(true);
        q.Set(request);
    });
    return true;
}

void Merger::Queue(const MergeRequest& request)
{
    CWorkThread::Put([&](MergeQueue& q) { q.Set(request); });
}

void Merger::Drain()
{
    WithQueue([&](MergeQueue& q) {
        cancel.store(true);
        q.Clear();
    });
    WaitIdle();
}

void Merger::Process(MergeRequest& request)
{
    // However the merge ends (shown, cancelled, failed), the cursor goes
    // back to normal unless another request is waiting for its turn.
    struct Done {
        Merger* m;
        ~Done()
        {
            const bool pending = m->WithQueue([](MergeQueue& q) {
                q.EndWork();
                return !q.Empty();
            });
            if (!pending)
                m->Cursor(false);
        }
    } done{this};
    if (Cancelled())
        return;
    Cursor(!cache_.ContainsDerived(request));
    ImageRef picture;
    picture.Load(cache_, request, true, &cancel);
    if (Cancelled() || !picture)
        return;
    back_buffer_.TakePicture(picture, request);
}

} // namespace SV

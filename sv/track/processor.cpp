#include "sv/track/processor.h"

#include "pool/thread_pool.h"
#include "sv/model/composition.h"
#include "sv/model/messages.h"
#include "sv/model/segment.h"
#include "sv/track/debug_output.h"
#include "sv/track/image_cache.h"
#include "sv/track/key_frame.h"
#include "sv/track/prefetcher.h"

#include <algorithm>
#include <atomic>

namespace SV {
namespace {

void PostStatus(const SVSegment* segment, int status) { PostAppMessage(new SegmentStatusMessage(segment, status)); }

// The lost-object notice. The frame number depends on the composition's
// start frame, a main-thread setting, so the text is made when the message
// runs there.
class LostObjectMessage : public SVMessage {
public:
    explicit LostObjectMessage(int frame_index) : frame_(frame_index) {}
    void Execute() override
    {
        const SVComp* comp = GetComposition();
        AsyncMessageBox(Processor::LostObjectText(frame_ + (comp ? comp->GetStartFrame() : 0))).Execute();
    }

private:
    int frame_;
};

std::atomic<Processor*> g_processor{nullptr};

} // namespace

// --- ProcessQueue ------------------------------------------------------------------

bool ProcessQueue::Push(SVSegment* segment)
{
    segment->SetQueued(1);
    segments_.push_back(segment);
    return true;
}

bool ProcessQueue::Remove(SVSegment* segment)
{
    auto it = std::find(segments_.begin(), segments_.end(), segment);
    if (it == segments_.end())
        return false;
    segment->SetQueued(0);
    segments_.erase(it);
    return true;
}

void ProcessQueue::Clear()
{
    for (SVSegment* segment : segments_)
        segment->SetQueued(0);
    segments_.clear();
}

bool ProcessQueue::Take(SVSegment*& current)
{
    if (segments_.empty())
        return false;
    current = segments_.front();
    segments_.pop_front();
    return true;
}

bool ProcessQueue::Contains(const SVSegment* segment) const
{
    return std::find(segments_.begin(), segments_.end(), segment) != segments_.end();
}

// --- Processor -------------------------------------------------------------------

Processor::Processor(const Options& options)
    : cache_(options.cache ? options.cache : &TheCache()),
      prefetcher_(options.prefetcher ? options.prefetcher : &ThePrefetcher()),
      threads_(options.threads)
{
    // The estimation runs on the program's pool, whose workers are below
    // normal priority like this thread; the setting caps its share of it.
    // Made here, so that a job does not wait for its threads to start.
    if (threads_ != 1)
        pool_ = std::make_unique<pool::ThreadPool>(pool::Shared(), threads_);
    Start(true);
}

Processor::~Processor() { Stop(); }

void Processor::Enqueue(SVSegment* segment)
{
    Put([&](ProcessQueue& q) { q.Push(segment); });
}

void Processor::Remove(SVSegment* segment)
{
    std::lock_guard<const CThreadSafeResource> guard(*this);
    queue.Remove(segment);
    CancelCurrentIf([&](SVSegment* current_segment) { return current_segment == segment; });
}

void Processor::StopAll()
{
    std::lock_guard<const CThreadSafeResource> guard(*this);
    queue.Clear();
    CancelCurrent();
}

bool Processor::IsIdle() const { return CWorkThread::IsIdle(); }

bool Processor::WaitIdle(std::chrono::milliseconds timeout) { return idle_event.wait_for(timeout); }

std::string Processor::LostObjectText(int frame_number)
{
    return "Object leaved the scene\n(or tracking process lost it)\nat frame # " + std::to_string(frame_number);
}

void Processor::Process(SVSegment*& item)
{
    SVSegment* const segment = item;
    if (Cancelled()) {
        // Stopped before it began (the program is closing).
        PostStatus(segment, 0);
        return;
    }
    // The prefetcher's copies into new storage share the estimation's pool.
    prefetcher_->UseThreads(threads_);
    // The copies made ahead for this job go with it.
    struct ClearConverted {
        CPrefetcher& prefetcher;
        ~ClearConverted()
        {
            prefetcher.UseThreads(1);
            prefetcher.Converted().Clear();
        }
    } clear_converted{*prefetcher_};
    try {
        JobLog log;
        DiscrepancyTableScope table;
        mswin::timing_scope processing(&segment->GetTimingTree(), "processing");
        KeyFrame key(segment, cache_, pool_.get());
        key.UseConverted(&prefetcher_->Converted());
        My::Span data = segment->GetData()->GetSpan(segment->GetKeyFrame());
        Pass passes[2];
        ReadAhead ahead(*prefetcher_);
        for (int direction : {0, 1}) {
            passes[direction] = PlanPass(segment, direction, data);
            passes[direction].first_target = ahead.Size();
            const int key_frame = segment->GetKeyFrame(), sign = direction == 1 ? 1 : -1;
            for (unsigned n = passes[direction].first; n != passes[direction].end; ++n)
                ahead.Add(segment->GetFrameName(key_frame + sign * int(n)));
        }
        TrackDirection(segment, passes[0], key, data, ahead);
        if (!Cancelled())
            TrackDirection(segment, passes[1], key, data, ahead);
    } catch (...) {
        // Everything that touches the segment is over before the main
        // thread learns that the job ended (it may then delete it).
        PostStatus(segment, 0);
        throw;
    }
    PostStatus(segment, 0);
}

// --- ReadAhead ------------------------------------------------------------------

void Processor::ReadAhead::Reach(std::size_t index)
{
    const std::size_t end = std::min(names_.size(), index + kAhead + 1);
    for (std::size_t i = std::max(asked_, index); i < end; ++i)
        prefetcher_.Request(names_[i]);
    asked_ = std::max(asked_, end);
}

Processor::Pass Processor::PlanPass(const SVSegment* segment, int direction, const My::Span& data)
{
    const int key_frame = segment->GetKeyFrame();
    const My::Span time = segment->GetTimeSpan();
    Pass pass;
    pass.direction = direction;
    if (direction == 0) {
        if (data.first <= time.first)
            return pass;
        pass.first = unsigned(key_frame - data.first + 1);
        pass.end = unsigned(key_frame - time.first + 1);
    } else {
        if (time.last <= data.last)
            return pass;
        pass.first = unsigned(data.last - key_frame);
        pass.end = unsigned(time.last - key_frame);
    }
    return pass;
}

void Processor::TrackDirection(SVSegment* segment, const Pass& pass, KeyFrame& key, My::Span& data,
                               ReadAhead& ahead)
{
    if (pass.first == pass.end)
        return;
    const int direction = pass.direction;
    const int key_frame = segment->GetKeyFrame(), sign = direction == 1 ? 1 : -1;
    PostStatus(segment, direction == 0 ? 3 : 2);
    // A pitch of 0 would divide by zero: every frame is then a reference.
    const unsigned pitch = std::max(1u, segment->GetParams().MaskGenerationPitch);
    ConvertedFrames& converted = prefetcher_->Converted();
    unsigned n = pass.first;
    try {
        const unsigned r = (n - 1) / pitch * pitch;
        // Without a pool the mask is segmented before the reference frame is
        // read: the frame, when it is to be read, is asked for first, so that
        // the prefetcher reads and converts it meanwhile. With a pool, the
        // frame is read beside the segmenting anyway (on the pool, while the
        // prefetcher reads the first target).
        const int reference = r == 0 ? key_frame : key_frame + sign * int(r);
        if (!pool_ && (reference != key.Reference().Frame() || key.Reference().Image().Empty()))
            prefetcher_->Request(segment->GetFrameName(reference));
        // The first targets are read while the reference is prepared.
        ahead.Reach(pass.first_target);
        if (r == 0)
            key.StartAtKey();
        else
            key.MoveReference(direction, int(r));
        for (;;) {
            if (Cancelled())
                return;
            const unsigned next = n + 1;
            const bool more = next != pass.end;
            ahead.Reach(pass.first_target + (n - pass.first));
            TargetFrame target(segment, cache_);
            target.UsePool(pool_.get());
            target.UseConverted(&converted);
            target.SetOffset(direction, int(n));
            if (Cancelled())
                return;
            const types::affine transform = key.Track(target);
            segment->AppendTransform(direction, data, transform);
            if (Cancelled())
                return;
            if (more && n % pitch == 0)
                key.AdoptReference(target);
            // The floating-point storage this target is done with (or the
            // former reference's) serves the next copy: a full-size frame is
            // slow to allocate and touch anew. Given back before the next
            // request, so that the prefetcher finds it.
            converted.GiveBack(target.FloatImage());
            n = next;
            if (!more)
                break;
        }
    } catch (const SingularMask& lost) {
        PostAppMessage(new LostObjectMessage(lost.frame));
    }
}

Processor& TheProcessor()
{
    ThePrefetcher();
    static Processor processor;
    g_processor.store(&processor);
    return processor;
}

void ShutdownTracking() noexcept
{
    if (Processor* p = g_processor.load()) {
        p->StopAll();
        p->Stop();
    }
    if (CPrefetcher* p = ThePrefetcherIfBuilt())
        p->Stop();
}

} // namespace SV

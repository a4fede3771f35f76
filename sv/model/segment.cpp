/*
 * Implements a segment of a composition: a mask on a key frame plus transforms tracked backward
 * and forward from it. Processing starts with a mask check and a hand-over to the processor;
 * transforms are then appended one by one under the segment's lock, and each append posts a
 * message with the new span. Setters store a value only if it differs, then raise an event or
 * refresh the composition. The data pointer is swapped under the lock, while notifications go out
 * after it is released, because listeners may call getters that take the same non-recursive mutex.
 */
#include "sv/model/segment.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unordered_map>

#include "sv/model/app_message.h"
#include "sv/model/composition.h"
#include "sv/model/messages.h"

namespace {

// Living segments by id. Ids are never reused, so a stale id finds nothing.
struct Registry {
    std::mutex lock;
    // Counting starts at 1, so an id of 0 finds no segment.
    std::uint64_t next = 1;
    std::unordered_map<std::uint64_t, SVSegment*> segments;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::uint64_t register_new()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.next++;
}

void enter(std::uint64_t id, SVSegment* s)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.segments[id] = s;
}

void leave(std::uint64_t id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.segments.erase(id);
}

} // namespace

// The lock covers the lookup only: the raw pointer returned does not keep the segment alive.
SVSegment* SVSegment::Find(std::uint64_t id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.segments.find(id);
    return it == r.segments.end() ? nullptr : it->second;
}

SVSegment::SVSegment() : id_(register_new()), data_(std::make_shared<SVSegmentData>())
{
    enter(id_, this);
}

// Delegating first means the segment is already registered here; if this body throws, the
// destructor still runs and removes the entry.
SVSegment::SVSegment(SVComp* composition, int key_frame) : SVSegment()
{
    comp_ = composition;
    key_ = key_frame;
    time_span_ = My::Span(key_frame, key_frame + 1);
    data_span_ = data_->GetSpan(key_frame);
    if (comp_)
        params_ = comp_->GetDefaultParams();
    // Asks for five frames on each side of the key, which SetTimeSpan cuts to the composition: key
    // 3 of 100 frames gives -2..9, stored as [0, 9).
    SetTimeSpan(key_frame - 5, key_frame + 6);
}

SVSegment::~SVSegment()
{
    // Unregister first, so that Find cannot hand out a segment whose teardown has begun. The view
    // and editor are then released while the mask still exists.
    leave(id_);
    if (const SV::ModelServices* s = services()) {
        if (s->view) {
            if (s->view->GetTrackedSegment() == this)
                s->view->SetTrackedSegment(nullptr);
            s->view->MaskChanged(mask_);
        }
        if (s->editor && s->editor->GetEditedSegment() == this)
            s->editor->Detach();
    }
}

// Null without a composition, and single services may be null too, so callers test both.
const SV::ModelServices* SVSegment::services() const
{
    return comp_ ? &comp_->Services() : nullptr;
}

void SVSegment::raise(int event)
{
    if (sink_)
        sink_->Raise(event);
}

// Stores the values as given, with no events and no range checks; AttachToComposition does the
// checking once the frame count is known.
void SVSegment::LoadFields(int key_frame, My::Span time_span, const segm::TrackingParams& params)
{
    key_ = key_frame;
    time_span_ = time_span;
    params_ = params;
    std::lock_guard<std::mutex> guard(lock_);
    data_span_ = data_->GetSpan(key_);
}

void SVSegment::AttachToComposition(SVComp* composition)
{
    comp_ = composition;
    if (mask_.width != composition->GetWidth() || mask_.height != composition->GetHeight())
        throw std::runtime_error("incompatible segment mask dimensions (" + std::to_string(mask_.width) + ", " +
                                 std::to_string(mask_.height) + ")");
    const int n = composition->GetFrameCount();
    if (key_ < 0 || key_ >= n)
        throw std::runtime_error("segment origin (" + std::to_string(key_) + ") out of the composition");
    // The span is half-open, so its end may equal n, one past the last frame.
    time_span_.first = std::clamp(time_span_.first, 0, n);
    time_span_.last = std::clamp(time_span_.last, 0, n);
}

// Shares the live object, which AppendTransform can still grow in place; CopyData takes a stable
// snapshot under the lock instead.
SVSegmentDataPtr SVSegment::GetData() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return data_;
}

SVSegmentData SVSegment::CopyData() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return *data_;
}

SVSegment::Affine SVSegment::GetTransformAt(int t) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::vector<Affine>& bw = data_->backward;
    const std::vector<Affine>& fw = data_->forward;
    const long long k = key_;
    const long long n = static_cast<long long>(bw.size());
    const long long m = static_cast<long long>(fw.size());
    const long long f = t;
    // backward[0] belongs to frame k - 1 and forward[0] to the key frame itself. With k = 10, n =
    // 3 and m = 4, stored frames are 7 to 13; frame 8 reads backward[1] and frame 12 reads
    // forward[2].
    if (f >= k - n && f < k + m)
        return f < k ? bw[static_cast<std::size_t>(k - f - 1)] : fw[static_cast<std::size_t>(f - k)];
    if (f < k - n) {
        if (n == 0)
            return Affine();
        const Affine& last = bw[static_cast<std::size_t>(n - 1)];
        // Before the stored range, the last frame-to-frame motion is repeated. With k = 10 and n =
        // 3, frame 5 is two steps past frame 7, so the exponent is 10 - 5 - 3 = 2. A single entry
        // serves as its own step.
        const Affine step = n > 1 ? last * SV::InverseOrIdentity(bw[static_cast<std::size_t>(n - 2)]) : last;
        return last * SV::AffinePower(step, k - f - n);
    }
    // forward[0] is the key frame, so at least two entries are needed to show any motion. With
    // exactly two, forward[1] is used as the step directly.
    if (m < 2)
        return Affine();
    const Affine& last = fw[static_cast<std::size_t>(m - 1)];
    const Affine step = m > 2 ? last * SV::InverseOrIdentity(fw[static_cast<std::size_t>(m - 2)]) : last;
    return last * SV::AffinePower(step, f - k - m + 1);
}

std::string SVSegment::GetFrameName(int frame) const
{
    if (!comp_ || frame < 0 || frame >= comp_->GetFrameCount())
        return std::string();
    return comp_->GetFrames()[static_cast<std::size_t>(frame)];
}

bool SVSegment::IsActive() const
{
    return comp_ && comp_->GetActiveSegment() != -1 && comp_->GetActive() == this;
}

bool SVSegment::IsEdited() const
{
    const SV::ModelServices* s = services();
    return s && s->editor && s->editor->GetEditedSegment() == this;
}

void SVSegment::SetTimeSpan(int first, int last)
{
    const int n = comp_ ? comp_->GetFrameCount() : 0;
    first = std::clamp(first, 0, n);
    last = std::clamp(last, 0, n);
    // Widening after the clamp keeps the key frame inside the span, whatever the caller asks for.
    first = std::min(first, key_);
    last = std::max(last, key_ + 1);
    if (My::Span(first, last) == time_span_)
        return;
    time_span_ = My::Span(first, last);
    raise(TimeSpanChanged);
    if (comp_) {
        comp_->RebuildTopPath();
        comp_->RefreshProperties();
    }
}

void SVSegment::SetDataSpan(int first, int last)
{
    if (My::Span(first, last) == data_span_)
        return;
    data_span_ = My::Span(first, last);
    raise(DataSpanChanged);
    if (comp_)
        comp_->RebuildTopPath();
}

void SVSegment::SetSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    raise(StateChanged);
}

void SVSegment::SetQueued(int queued)
{
    if (queued == queued_.load())
        return;
    queued_.store(queued);
    raise(StateChanged);
    if (comp_)
        comp_->RefreshProperties();
}

void SVSegment::SetParams(const segm::TrackingParams& params)
{
    // Clamp before comparing, so an out-of-range value that clamps to the current one triggers no
    // redraw.
    const segm::TrackingParams clamped = segm::ApplyParamRanges(params);
    if (clamped == params_)
        return;
    params_ = clamped;
    if (comp_) {
        comp_->Redraw();
        comp_->RefreshProperties();
    }
}

void SVSegment::SetMask(const img::Bitmap& mask)
{
    // Passing the segment's own mask skips the copy and only notifies, which suits a mask changed
    // in place.
    if (&mask != &mask_) {
        mask_.Resize(mask.width, mask.height);
        if (mask_.stride == mask.stride && mask_.topdown == mask.topdown) {
            if (mask_.size)
                std::memcpy(mask_.block, mask.block, mask_.size);
        } else {
            // Differing stride or row order rules out a block copy; going through the row pointers
            // puts each row in its right place.
            for (std::uint32_t y = 0; y < mask_.height; ++y)
                std::memcpy(mask_.rows[y], mask.rows[y], mask_.RowBytes());
        }
    }
    if (const SV::ModelServices* s = services()) {
        if (s->view)
            s->view->MaskChanged(mask_);
        if (s->editor && s->editor->GetEditedSegment() == this)
            s->editor->Reload();
    }
}

void SVSegment::SetData(SVSegmentDataPtr data)
{
    // Null means no tracking data: an empty object takes its place, so data_ can be dereferenced
    // without a check.
    if (!data)
        data = std::make_shared<SVSegmentData>();
    My::Span span;
    {
        std::lock_guard<std::mutex> guard(lock_);
        data_.swap(data);
        span = data_->GetSpan(key_);
    }
    // The old object is released outside the lock.
    data.reset();
    SetDataSpan(span.first, span.last);
    timing_.reset();
}

void SVSegment::TrimData()
{
    // Keeps the overlap of data and time span, passed on as offsets from the key. With key 10,
    // data [4, 20) and time [8, 15), the offsets are -2 and 5.
    const int first = std::clamp(data_span_.first, time_span_.first, time_span_.last);
    const int last = std::clamp(data_span_.last, time_span_.first, time_span_.last);
    My::Span span;
    SVSegmentDataPtr old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The trimmed copy is built under the lock so that no transform appended meanwhile is
        // lost. Holders of the old pointer keep their untrimmed data.
        auto trimmed = std::make_shared<SVSegmentData>(*data_, first - key_, last - key_);
        old = std::move(data_);
        data_ = std::move(trimmed);
        span = data_->GetSpan(key_);
    }
    old.reset();
    SetDataSpan(span.first, span.last);
}

void SVSegment::EditMask()
{
    if (IsQueued())
        return;
    const SV::ModelServices* s = services();
    if (!s || !s->editor)
        return;
    s->editor->Attach(this);
    raise(StateChanged);
}

void SVSegment::EndEditMask()
{
    if (!IsEdited())
        return;
    services()->editor->Detach();
    raise(StateChanged);
}

bool SVSegment::Process()
{
    // Nothing to do when the tracked data already covers the whole time span.
    if (time_span_.first >= data_span_.first && time_span_.last <= data_span_.last)
        return false;
    if (IsQueued())
        return false;
    const std::size_t count = mask_.CountSet();
    // A full mask is refused like an empty one, as neither separates an object from its
    // background. The cast makes the product 64-bit where size_t is, avoiding 32-bit overflow.
    if (count == 0 || count == std::size_t(mask_.width) * mask_.height) {
        if (const SV::ModelServices* s = services(); s && s->shell)
            s->shell->ShowMessage("Segment mask is empty.", SV::MessageIcon::Exclamation, SV::MessageButtons::Ok);
        return false;
    }
    const SV::ModelServices* s = services();
    if (!s || !s->processor)
        return false;
    // Close the editor before queueing; EditMask refuses to reopen it while the segment is queued.
    EndEditMask();
    s->processor->Enqueue(this);
    return true;
}

void SVSegment::StopProcessing()
{
    const SV::ModelServices* s = services();
    if (s && s->processor)
        s->processor->Remove(this);
}

void SVSegment::StopProcessingAndWait()
{
    StopProcessing();
    if (!IsQueued())
        return;
    const SV::ModelServices* s = services();
    SV::ProcessingQueue* processor = s ? s->processor : nullptr;
    if (!processor) {
        SetQueued(0);
        return;
    }
    if (s->shell)
        s->shell->BeginStopWait();
    SV::MainThreadQueue* messages = SV::GetAppMessageQueue();
    using namespace std::chrono_literals;
    // The queued state drops when the processor's last status message runs;
    // a processor that went idle without one leaves nothing to wait for.
    while (IsQueued()) {
        // Status messages have to be run here, since this thread is busy in the loop and the
        // queued state would otherwise not drop.
        if (messages)
            messages->DrainWorkerMessages();
        if (!IsQueued())
            break;
        if (processor->IsIdle()) {
            // Drain once more: the processor may have posted its last message between the drain
            // above and the idle check.
            if (messages)
                messages->DrainWorkerMessages();
            if (IsQueued())
                SetQueued(0);
            break;
        }
        // The short timeout lets the loop look at the idle state again even if no message arrives.
        if (messages)
            messages->WaitForMessage(5ms);
        else
            processor->WaitIdle(5ms);
    }
    if (s->shell)
        s->shell->EndStopWait();
}

// The span belongs to the caller and is advanced here, while data_span_ stays untouched; the
// message carries the new bounds by value. From [10, 11), a backward step gives frame 9 and [9,
// 11), and a forward step then gives frame 11 and [9, 12).
void SVSegment::AppendTransform(int direction, My::Span& span, const Affine& transform)
{
    int frame;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (direction == 0) {
            data_->backward.push_back(transform);
            --span.first;
            frame = span.first;
        } else {
            data_->forward.push_back(transform);
            frame = span.last;
            ++span.last;
        }
    }
    PostAppMessage(new SegmentDataSpanMessage(this, span.first, span.last, frame));
}

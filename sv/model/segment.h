#pragma once
// One tracked region of a composition: a 1-bit mask drawn on a key frame,
// the frames in which it takes part (its time span), its tracking
// parameters, and the transformations the processing thread computes from
// the key frame outwards.
//
// Threads: everything is main-thread only except AppendTransform and
// GetFrameName, which the processing thread calls on the segment it tracks,
// and the reads of the mask, parameters and key frame, which do not change
// while the segment is queued (the actions refuse or stop it first). The
// data vectors are guarded by the segment's own lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "connect/affine.h"
#include "connect/span.h"
#include "imglib/image.h"
#include "mswin/timing.h"
#include "segm/tracking_params.h"
#include "sv/model/segment_data.h"
#include "sv/model/segment_interface.h"
#include "sv/model/services.h"

class SVComp;

class SVSegment {
public:
    using Affine = types::basic_affine<double>;

    // Segment listener events.
    enum Event { TimeSpanChanged = 0, DataSpanChanged = 1, StateChanged = 2 };

    // A new segment keyed at that frame, with the default parameters and the
    // time span [key - 5, key + 6) clamped to the composition.
    SVSegment(SVComp* composition, int key_frame);
    // For the project reader: no composition yet; key frame, time span and
    // parameters come from LoadFields, then AttachToComposition.
    SVSegment();
    SVSegment(const SVSegment&) = delete;
    SVSegment& operator=(const SVSegment&) = delete;
    ~SVSegment();

    // A number that names the segment for its whole life and is never
    // given to another: messages refer to segments by it, so that a message
    // for a segment deleted meanwhile finds nothing.
    std::uint64_t GetId() const { return id_; }
    // Main thread: the living segment of that id, or null.
    static SVSegment* Find(std::uint64_t id);

    // Project reader: stores the values as they are (no clamping, no event).
    void LoadFields(int key_frame, My::Span time_span, const segm::TrackingParams& params);
    // Throws std::runtime_error "incompatible segment mask dimensions (w, h)"
    // or "segment origin (k) out of the composition"; clamps the time span.
    void AttachToComposition(SVComp* composition);

    SVComp* GetComposition() const { return comp_; }
    int GetKeyFrame() const { return key_; }
    My::Span GetTimeSpan() const { return time_span_; }
    My::Span GetDataSpan() const { return data_span_; }
    bool IsSelected() const { return selected_; }
    // 0 idle, 1 waiting in the processor's queue, 2 tracked forward, 3 backward.
    int GetQueued() const { return queued_.load(); }
    bool IsQueued() const { return GetQueued() != 0; }
    const segm::TrackingParams& GetParams() const { return params_; }
    const img::Bitmap& GetMask() const { return mask_; }
    // The current data object (a new reference), under the lock.
    SVSegmentDataPtr GetData() const;
    // A copy of the current vectors, under the lock.
    SVSegmentData CopyData() const;
    mswin::timing_tree& GetTimingTree() { return timing_; }
    const mswin::timing_tree& GetTimingTree() const { return timing_; }

    // The transformation of a frame: the stored one inside the data, the
    // last per-frame motion continued outside it. Under the lock; indexes by
    // what the vectors hold.
    Affine GetTransformAt(int frame) const;
    // The composition's file of that frame; empty outside the frame list.
    std::string GetFrameName(int frame) const;
    bool IsActive() const;
    bool IsEdited() const;

    void SetTimeSpan(int first, int last);
    void SetDataSpan(int first, int last);
    void SetSelected(bool selected);
    void SetQueued(int queued);
    void SetParams(const segm::TrackingParams& params);
    void SetMask(const img::Bitmap& mask);
    // Takes the data (under the lock), sets the data span from it and resets
    // the timing tree.
    void SetData(SVSegmentDataPtr data);
    // Drops the transformations outside the time span (into a new data
    // object, swapped in under the lock).
    void TrimData();

    void EditMask();
    void EndEditMask();

    // Queues the segment for tracking; false when there is nothing to
    // compute, it is queued already, or the mask is empty or full.
    bool Process();
    void StopProcessing();
    // StopProcessing, then, if the segment is being tracked, waits (running
    // the workers' messages) until the processor has let go of it.
    void StopProcessingAndWait();

    // Processing thread: appends one transformation (direction 0 backward,
    // else forward), moves the caller's span and posts the data-span
    // message.
    void AppendTransform(int direction, My::Span& span, const Affine& transform);

    void SetEventSink(SV::EventSink* sink) { sink_ = sink; }
    // The face the user interface and the time line see; it is the sink of
    // the segment's events.
    SVSegmentInterface& GetInterface() { return interface_; }
    const SVSegmentInterface& GetInterface() const { return interface_; }

private:
    void raise(int event);
    const SV::ModelServices* services() const;

    mutable std::mutex lock_;
    const std::uint64_t id_;
    SV::EventSink* sink_ = nullptr;
    SVComp* comp_ = nullptr;
    int key_ = 0;
    My::Span time_span_;
    My::Span data_span_;
    bool selected_ = false;
    std::atomic<int> queued_{0};
    segm::TrackingParams params_;
    img::Bitmap mask_;
    SVSegmentDataPtr data_;
    mswin::timing_tree timing_;
    // Last: it makes itself the sink.
    SVSegmentInterface interface_{this};
};

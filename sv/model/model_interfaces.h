#pragma once
// The faces through which the user interface and the time line see and edit
// the model: the composition, one segment, the overlay, and the listener of
// each. Getters read the model; every change the user can make becomes one
// undo step of the composition's queue. Listeners are told what changed,
// never the new value: they read it back through the interface. One listener
// per object; whoever registers it clears it (null) before it goes away.
// Frame numbers are relative to the composition's first frame (0 = first
// frame) unless said otherwise; everything runs on the main thread.
//
// Besides the operations, each interface has a few non-virtual forms under
// the names the time line and the shell use (returning spans by value and
// the like); they call the operations and add nothing.

#include <vector>
#include <string>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/span.h"
#include "imglib/image.h"
#include "segm/tracking_params.h"

namespace SV {

class Segment;
class Overlay;

class Composition {
public:
    class EventListener {
    public:
        virtual ~EventListener() = default;
        // A project was opened or an underlay sequence loaded.
        virtual void OnOpen() {}
        virtual void OnClose() {}
        virtual void OnStartFrameChanged() {}
        virtual void OnWorkAreaChanged() {}
        virtual void OnCurrentFrameChanged() {}
        virtual void OnDisplayedFrameChanged() {}
        // Segments created, deleted or moved (also by undo and redo).
        virtual void OnSegmentsChanged() {}
        virtual void OnActiveSegmentChanged() {}
        // Declared; never raised.
        virtual void OnOtherChange() {}
    };

    virtual ~Composition() = default;

    // No underlay frames.
    virtual bool IsEmpty() const = 0;
    // The number shown for the first frame.
    virtual int GetStartFrame() const = 0;
    // "Change Start Frame".
    virtual void SetStartFrame(int start) = 0;
    virtual int GetFrameCount() const = 0;
    // [first, last).
    virtual void GetWorkArea(My::Span& area) const = 0;
    // "Change Work Area"; the model clamps it to the frames.
    virtual void SetWorkArea(int first, int last) = 0;
    virtual int GetCurrentFrame() const = 0;
    // Not undoable: stops playback, clamps, shows the frame.
    virtual void SetCurrentFrame(int frame) = 0;
    // The frame the preview shows.
    virtual int GetDisplayFrame() const = 0;
    // Not undoable; stops playback first.
    virtual void SetDisplayFrame(int frame) = 0;
    virtual int GetSegmentCount() const = 0;
    // 0 <= index < GetSegmentCount().
    virtual Segment* GetSegment(int index) = 0;
    // -1 when none.
    virtual int GetActiveSegment() const = 0;
    // Not undoable; -1 deselects.
    virtual void SetActiveSegment(int index) = 0;
    // Always there, possibly empty.
    virtual Overlay* GetOverlay() = 0;
    virtual bool IsOverlaySelected() const = 0;
    // Not undoable; nothing while the overlay is empty.
    virtual void SelectOverlay(bool selected) = 0;
    // "Select": that segment, unless it is the active one.
    virtual void SelectSegment(int index) = 0;
    // "Select": the listed segments but the active one.
    virtual void SelectSegments(const std::vector<int>& indices) = 0;
    // "Deselect": that segment, when it is the active one.
    virtual void DeselectSegment(int index) = 0;
    virtual void SelectAllSegments() = 0;
    virtual void DeselectAllSegments() = 0;
    // "Create Segment" keyed at the frame; with copy, the active segment's
    // parameters and its time span moved by the difference of key frames.
    virtual void CreateSegment(int key_frame, bool copy) = 0;
    // "Clear".
    virtual void DeleteActiveSegment() = 0;
    // "Move Segment": the active segment goes before the segment now at the
    // position (the count: after the last).
    virtual void MoveActiveSegment(int position) = 0;
    // Replaces the stored listener; null clears it.
    virtual void SetEventListener(EventListener* listener) = 0;

    // --- the same under the names the time line uses ---------------------------------------
    int GetLength() const { return GetFrameCount(); }
    My::Span GetWorkArea() const
    {
        My::Span area;
        GetWorkArea(area);
        return area;
    }
    int GetDisplayedFrame() const { return GetDisplayFrame(); }
    void SetDisplayedFrame(int frame) { SetDisplayFrame(frame); }
    void MoveSegment(int position) { MoveActiveSegment(position); }
};

class Segment {
public:
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual void OnTimeSpanChanged() {}
        // Transformations stored or dropped.
        virtual void OnDataChanged() {}
        // Selection, queued state or mask editing changed.
        virtual void OnStateChanged() {}
        // Declared; never raised.
        virtual void OnOtherChange() {}
        virtual void OnOtherChange2() {}
    };

    virtual ~Segment() = default;

    // This is the composition's active segment.
    virtual bool IsActive() const = 0;
    // The same answer as IsActive (the time line uses it for the bar's look).
    virtual bool IsCurrent() const = 0;
    virtual int GetKeyFrame() const = 0;
    virtual void GetTimeSpan(My::Span& span) const = 0;
    // "Adjust Segment"; the model clamps the range.
    virtual void SetTimeSpan(int first, int last) = 0;
    // The frames whose transformations have been computed.
    virtual void GetDataSpan(My::Span& span) const = 0;
    // Waiting for or in processing.
    virtual bool IsQueued() const = 0;
    // Checks the mask and queues the segment; true when it was queued.
    virtual bool Process() = 0;
    // Out of the queue, or its tracking stopped and waited for.
    virtual void StopProcessingAndWait() = 0;
    // The preview's mask editor edits this segment's mask.
    virtual bool IsEdited() const = 0;
    // Unless queued, the mask editor takes this segment's mask.
    virtual void EditMask() = 0;
    // If the mask editor edits this segment, it lets go.
    virtual void EndEditMask() = 0;
    virtual const segm::TrackingParams& GetParams() const = 0;
    // "Change Parameters".
    virtual void SetParams(const segm::TrackingParams& params) = 0;
    virtual const img::Bitmap& GetMask() const = 0;
    // "Change Mask".
    virtual void SetMask(const img::Bitmap& mask) = 0;
    virtual void SetEventListener(EventListener* listener) = 0;
    // "Trim Data": the transformations outside the time range are dropped.
    virtual void TrimData() = 0;

    // --- the same under the names the time line uses ---------------------------------------
    My::Span GetTimeSpan() const
    {
        My::Span span;
        GetTimeSpan(span);
        return span;
    }
    My::Span GetDataSpan() const
    {
        My::Span span;
        GetDataSpan(span);
        return span;
    }
    bool StartTracking() { return Process(); }
    void StopTracking() { StopProcessingAndWait(); }
    bool IsMaskEdited() const { return IsEdited(); }
    void EndMaskEdit() { EndEditMask(); }
};

class Overlay {
public:
    using Affine = types::basic_affine<double>;

    class EventListener {
    public:
        virtual ~EventListener() = default;
        // Footage loaded (also when a project is opened).
        virtual void OnOverlayOpen() {}
        virtual void OnOverlayClose() {}
        virtual void OnOffsetChanged() {}
        virtual void OnTrimmingChanged() {}
        // The visible span (and so the computed transformations) changed.
        virtual void OnOverlayDataChanged() {}
        virtual void OnMatchFrameChanged() {}
        virtual void OnOverlaySelectionChanged() {}
        // Declared; never raised.
        virtual void OnOverlayOtherChange() {}
    };

    virtual ~Overlay() = default;

    // "Load Overlay".
    virtual void Load(const std::vector<std::string>& files) = 0;
    // "Clear Overlay".
    virtual void Clear() = 0;
    virtual bool IsEmpty() const = 0;
    // Exactly one image.
    virtual bool IsStill() const = 0;
    virtual bool IsSelected() const = 0;
    // The composition frame of footage frame 0.
    virtual int GetSourceOffset() const = 0;
    // "Change Offset".
    virtual void SetSourceOffset(int offset) = 0;
    // Footage frames; a still lasts as long as the composition.
    virtual int GetLength() const = 0;
    // In footage frames.
    virtual void GetTrimming(My::Span& trimming) const = 0;
    // "Trim Overlay".
    virtual void SetTrimming(int first, int last) = 0;
    // The composition frames whose transformations are kept.
    virtual void GetVisibleSpan(My::Span& span) const = 0;
    virtual int GetMatchFrame() const = 0;
    // "Change Match Frame".
    virtual void SetMatchFrame(int frame) = 0;
    // Without purpose in this program: false, and two that do nothing.
    virtual bool IsReserved() const = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    // The placement at the match frame.
    virtual const Affine& GetTransform() const = 0;
    // "Change Transformation".
    virtual void SetTransform(const Affine& transform) = 0;
    virtual Alignment GetAlignment() const = 0;
    // "Change Alignment".
    virtual void SetAlignment(Alignment alignment) = 0;
    virtual AlphaInterpretation GetAlphaInterpretation() const = 0;
    // "Change Alpha".
    virtual void SetAlphaInterpretation(AlphaInterpretation alpha) = 0;
    virtual void SetEventListener(EventListener* listener) = 0;

    // --- the same under the names the time line uses ---------------------------------------
    int GetOffset() const { return GetSourceOffset(); }
    void SetOffset(int offset) { SetSourceOffset(offset); }
    My::Span GetTrimming() const
    {
        My::Span span;
        GetTrimming(span);
        return span;
    }
    My::Span GetDataSpan() const
    {
        My::Span span;
        GetVisibleSpan(span);
        return span;
    }
};

} // namespace SV

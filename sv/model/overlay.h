#pragma once
// The overlay of a composition: a still image or an image sequence glued
// onto the tracked region. It records where its footage stands in
// composition time (source offset, trimming), the frame at which its
// placement holds (match frame), that placement (initial transform,
// optionally from an alignment corner), how its alpha is read, and a cache of
// its per-frame transformations. No images means no overlay. Main thread
// only.

#include <string>
#include <vector>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/message.h"
#include "connect/span.h"
#include "connect/transformations.h"
#include "sv/model/overlay_interface.h"
#include "sv/model/services.h"

class SVComp;

class SVOverlay {
public:
    using Affine = types::basic_affine<double>;

    // Overlay listener events.
    enum Event {
        Loaded = 0, Cleared = 1, SourceOffsetChanged = 2, TrimmingChanged = 3,
        VisibleSpanChanged = 4, MatchFrameChanged = 5, SelectionChanged = 6,
    };

    explicit SVOverlay(SVComp* composition);
    SVOverlay(const SVOverlay&) = delete;
    SVOverlay& operator=(const SVOverlay&) = delete;

    // Probe and Commit together; false when the composition has no frames,
    // the list is empty or the user declined the alpha question. An
    // unreadable first file throws ("could not read file: " + name) and
    // changes nothing.
    bool Load(const std::vector<std::string>& files, bool ask_alpha);
    // The checks of Load without any change: reads the first header and asks
    // the alpha question when asked to; false as Load.
    bool Probe(const std::vector<std::string>& files, bool ask_alpha, SV::FrameInfo& info);
    // The changes of Load with a header already read; cannot fail.
    void Commit(const std::vector<std::string>& files, const SV::FrameInfo& info);
    void Clear();
    void Reset();
    void LoadDefaults();
    void ApplyAlignment();

    void SetAlphaInterpretation(AlphaInterpretation a);
    void SetAlignment(Alignment a);
    // Stores the alignment without computing a transform: for putting back
    // a state whose transform was stored already.
    void RestoreAlignment(Alignment a);
    void SetInitialTransform(const Affine& t);
    void SetSourceOffset(int offset);
    void SetTrimming(int first, int last);
    void SetMatchFrame(int frame);
    void SetVisibleSpan(int first, int last);

    SVComp* GetComposition() const { return comp_; }
    int GetSourceOffset() const { return source_offset_; }
    My::Span GetTrimming() const { return trimming_; }
    int GetMatchFrame() const { return match_frame_; }
    My::Span GetVisibleSpan() const { return visible_span_; }
    const std::vector<std::string>& GetImages() const { return images_; }
    unsigned GetImageWidth() const { return image_width_; }
    unsigned GetImageHeight() const { return image_height_; }
    AlphaInterpretation GetAlphaInterpretation() const { return alpha_; }
    Alignment GetAlignment() const { return alignment_; }
    const Affine& GetInitialTransform() const { return initial_transform_; }
    bool IsEmpty() const { return images_.empty(); }
    bool IsStill() const { return images_.size() == 1; }
    // Footage frames; a still lasts as long as the composition.
    int GetLength() const;
    bool IsSelected() const;

    // The transformation from the match frame to the frame, cached; the
    // identity outside the visible span. The initial transform is not in it.
    const Affine& GetFrameTransform(int frame);
    void ComputeAllTransforms();
    const std::vector<Affine>& GetTransformCache() const { return cache_; }
    // The record points at the transform cache: it is valid until the next
    // change of the visible span.
    void GetTransformations(Transformations& record);
    void MakeTransformationsMessage(SV::Message& message);

    void SetEventSink(SV::EventSink* sink) { sink_ = sink; }
    // The face the user interface and the time line see; it is the sink of
    // the overlay's events.
    SVOverlayInterface& GetInterface() { return interface_; }
    const SVOverlayInterface& GetInterface() const { return interface_; }
    void RaiseEvent(int event);

private:
    void redraw();
    void refresh();
    int frame_count() const;

    SVComp* comp_;
    SV::EventSink* sink_ = nullptr;
    int source_offset_ = 0;
    My::Span trimming_;
    int match_frame_ = 0;
    My::Span visible_span_;
    std::vector<std::string> images_;
    unsigned image_width_ = 0;
    unsigned image_height_ = 0;
    AlphaInterpretation alpha_ = AI_Premul;
    Alignment alignment_ = AL_TopLeftCorner;
    Affine initial_transform_;
    std::vector<Affine> cache_;
    std::vector<bool> valid_;
    // Last: it makes itself the sink.
    SVOverlayInterface interface_{this};
};

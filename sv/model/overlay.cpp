/*
 * Keeps the overlay's footage, its placement at a match frame, and a lazily filled cache of the
 * motion from that frame to the visible ones. Loading runs Probe, then Commit; the property
 * setters ignore an unchanged value and otherwise tell the listener or the composition.
 * SetVisibleSpan sizes the cache, GetFrameTransform fills it, and the export methods complete it
 * before passing it on.
 */
#include "sv/model/overlay.h"

#include <algorithm>

#include "connect/transformations_xml.h"
#include "sv/model/composition.h"

SVOverlay::SVOverlay(SVComp* composition) : comp_(composition)
{
    Reset();
    LoadDefaults();
}

void SVOverlay::RaiseEvent(int event)
{
    if (sink_)
        sink_->Raise(event);
}

void SVOverlay::redraw()
{
    comp_->Redraw();
}

void SVOverlay::refresh()
{
    comp_->RefreshProperties();
}

int SVOverlay::frame_count() const
{
    return comp_->GetFrameCount();
}

int SVOverlay::GetLength() const
{
    return IsStill() ? frame_count() : static_cast<int>(images_.size());
}

bool SVOverlay::IsSelected() const
{
    return comp_->IsOverlaySelected();
}

// Alignment and alpha are left alone; Commit has LoadDefaults set them when footage enters an
// empty overlay.
void SVOverlay::Reset()
{
    source_offset_ = 0;
    trimming_ = My::Span();
    match_frame_ = 0;
    visible_span_ = My::Span();
    images_.clear();
    image_width_ = image_height_ = 0;
    initial_transform_ = Affine();
}

void SVOverlay::LoadDefaults()
{
    int alignment = 1, alpha = 1;
    if (SV::Shell* shell = comp_->Services().shell) {
        alignment = shell->OverlayAlignmentPreference();
        alpha = shell->OverlayAlphaPreference();
    }
    alignment_ = static_cast<Alignment>(alignment);
    alpha_ = static_cast<AlphaInterpretation>(alpha);
    ApplyAlignment();
}

// Places the image by the size difference: at the right edge of a 1920 wide composition a 400 wide
// image gets x = 1520, a 2000 wide one -80. With AL_No, no images or no frames the placement
// stays.
void SVOverlay::ApplyAlignment()
{
    if (alignment_ == AL_No || images_.empty() || frame_count() == 0)
        return;
    const double dx = static_cast<double>(comp_->GetWidth()) - static_cast<double>(image_width_);
    const double dy = static_cast<double>(comp_->GetHeight()) - static_cast<double>(image_height_);
    Affine t;
    switch (alignment_) {
    case AL_TopRightCorner: t.x = dx; break;
    case AL_BottomLeftCorner: t.y = dy; break;
    case AL_BottomRightCorner: t.x = dx, t.y = dy; break;
    default: break; // top-left, and values outside the table, stay at the origin
    }
    // SetInitialTransform sets alignment_ to AL_No when the placement changes, so the choice is
    // saved and put back.
    const Alignment chosen = alignment_;
    SetInitialTransform(t);
    alignment_ = chosen;
}

// Changes nothing in the overlay, so a refusal or the exception leaves the loaded footage as it
// was. Without a shell to ask, a missing alpha channel is accepted.
bool SVOverlay::Probe(const std::vector<std::string>& files, bool ask_alpha, SV::FrameInfo& info)
{
    if (frame_count() == 0 || files.empty())
        return false;
    SV::ImageInfoSource* images = comp_->Services().images;
    if (!images)
        throw std::runtime_error("could not read file: " + files.front());
    info = images->ReadImageInfo(files);
    if (ask_alpha && !info.has_alpha) {
        SV::Shell* shell = comp_->Services().shell;
        if (shell && shell->ShowMessage("You have an image with no Alpha channel.\n"
                                        "When loaded as Overlay it will not lead to\n"
                                        "meaningful results. Proceed?",
                                        SV::MessageIcon::Exclamation,
                                        SV::MessageButtons::OkCancel) != SV::MessageAnswer::Ok)
            return false;
    }
    return true;
}

void SVOverlay::Commit(const std::vector<std::string>& files, const SV::FrameInfo& info)
{
    const bool was_empty = images_.empty();
    image_width_ = info.width;
    image_height_ = info.height;
    images_ = files;
    // Thirty images loaded at frame 12 get offset 12 and trimming [0, 30); a single image starts
    // at 0 and spans the composition.
    if (images_.size() > 1) {
        source_offset_ = comp_->GetCurrentFrame();
        trimming_ = My::Span(0, static_cast<int>(images_.size()));
    } else {
        source_offset_ = 0;
        trimming_ = My::Span(0, frame_count());
    }
    match_frame_ = std::max(comp_->GetCurrentFrame(), 0);
    // Replaced footage keeps its alignment, alpha and placement. The defaults come after images_
    // and the sizes are set, because ApplyAlignment needs both.
    if (was_empty)
        LoadDefaults();
    RaiseEvent(Loaded);
    comp_->RebuildTopPath();
    redraw();
    refresh();
}

bool SVOverlay::Load(const std::vector<std::string>& files, bool ask_alpha)
{
    SV::FrameInfo info;
    if (!Probe(files, ask_alpha, info))
        return false;
    Commit(files, info);
    return true;
}

void SVOverlay::Clear()
{
    // Deselecting must precede Reset, since SelectOverlay does nothing once the overlay is empty.
    if (comp_->IsOverlaySelected())
        comp_->SelectOverlay(false);
    Reset();
    RaiseEvent(Cleared);
    redraw();
}

void SVOverlay::SetAlphaInterpretation(AlphaInterpretation a)
{
    if (a == alpha_)
        return;
    alpha_ = a;
    redraw();
    refresh();
}

void SVOverlay::SetAlignment(Alignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    ApplyAlignment();
    redraw();
    // Needed even if SetInitialTransform has refreshed already: at that moment alignment_ still
    // read AL_No.
    refresh();
}

// Changes the alignment without moving the image, unlike SetAlignment.
void SVOverlay::RestoreAlignment(Alignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    refresh();
}

void SVOverlay::SetInitialTransform(const Affine& t)
{
    if (t == initial_transform_)
        return;
    alignment_ = AL_No;
    initial_transform_ = t;
    std::fill(valid_.begin(), valid_.end(), false);
    redraw();
    refresh();
}

void SVOverlay::SetSourceOffset(int offset)
{
    if (IsStill())
        return;
    // The trimmed part can slide until it just leaves the composition: with trimming [10, 40) and
    // 100 frames the offset stays within [-40, 90].
    offset = std::max(offset, -trimming_.last);
    offset = std::min(offset, frame_count() - trimming_.first);
    if (offset == source_offset_)
        return;
    source_offset_ = offset;
    RaiseEvent(SourceOffsetChanged);
    comp_->RebuildTopPath();
    refresh();
}

void SVOverlay::SetTrimming(int first, int last)
{
    // A reversed range becomes empty at its first frame: (20, 5) turns into [20, 20) before both
    // ends are clamped to the footage.
    last = std::max(last, first);
    const int length = GetLength();
    first = std::clamp(first, 0, std::max(length, 0));
    last = std::clamp(last, 0, std::max(length, 0));
    if (My::Span(first, last) == trimming_)
        return;
    trimming_ = My::Span(first, last);
    RaiseEvent(TrimmingChanged);
    comp_->RebuildTopPath();
    refresh();
}

void SVOverlay::SetMatchFrame(int frame)
{
    // The lower bound comes last, so a composition without frames gives 0 and not -1.
    frame = std::min(frame, frame_count() - 1);
    frame = std::max(frame, 0);
    if (frame == match_frame_)
        return;
    match_frame_ = frame;
    RaiseEvent(MatchFrameChanged);
    comp_->RebuildTopPath();
    refresh();
}

void SVOverlay::SetVisibleSpan(int first, int last)
{
    const int lo = source_offset_;
    const int hi = source_offset_ + GetLength();
    first = std::clamp(first, lo, std::max(lo, hi));
    last = std::clamp(last, lo, std::max(lo, hi));
    My::Span span(first, last);
    if (first > last)
        span = My::Span();
    if (!(span == visible_span_)) {
        visible_span_ = span;
        RaiseEvent(VisibleSpanChanged);
    }
    // The cache is dropped even when the span is unchanged, so each call forces the
    // transformations to be computed again.
    const std::size_t n = static_cast<std::size_t>(std::max(visible_span_.length(), 0));
    cache_.assign(n, Affine());
    valid_.assign(n, false);
}

// Computes a visible frame's motion on first request and keeps it; other frames get the identity.
// With span [12, 42), frame 15 is entry 3. Don't hold the reference across SetVisibleSpan, which
// reassigns the cache.
const SVOverlay::Affine& SVOverlay::GetFrameTransform(int frame)
{
    static const Affine identity;
    if (!visible_span_.contains(frame))
        return identity;
    const std::size_t i = static_cast<std::size_t>(frame - visible_span_.first);
    if (i >= cache_.size())
        return identity;
    if (!valid_[i]) {
        cache_[i] = comp_->TransformBetween(match_frame_, frame);
        valid_[i] = true;
    }
    return cache_[i];
}

void SVOverlay::ComputeAllTransforms()
{
    for (int f = visible_span_.first; f < visible_span_.last; ++f)
        GetFrameTransform(f);
}

void SVOverlay::GetTransformations(Transformations& record)
{
    // The record is given cache_ itself, where entries not marked valid may hold the identity or
    // outdated values, so all are computed first.
    ComputeAllTransforms();
    record.Set(visible_span_.first, &cache_, initial_transform_, comp_->GetExportInaccuracy(), comp_->GetTask(),
               comp_->GetExportModel());
}

void SVOverlay::MakeTransformationsMessage(SV::Message& message)
{
    Transformations record;
    GetTransformations(record);
    message.message_create(SV::MessageType::Transformations);
    XmlArchive ar(message.document_root(), false);
    transformations_xml(ar, record);
}

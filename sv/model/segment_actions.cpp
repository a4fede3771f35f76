/*
 * Builds, applies and reverses edits of a composition's segment list, of the active segment, and
 * of one segment's mask, parameters and motion data. The delete and move actions fix their index
 * in the constructor and check it again in Do, then edit the vector that an ActiveSegmentGuard
 * hands out. A segment outside the list belongs to its create or delete action, whose destructor
 * frees it. Mask and parameter changes share SegmentDataAction: its Do calls the subclass's Apply
 * and then swaps in a reset data object, and its Undo calls Revert and puts the old object back.
 */
#include "sv/model/segment_actions.h"

#include <algorithm>

#include "sv/model/composition.h"

namespace {

bool has_frames(const SVComp* comp)
{
    return comp && comp->GetFrameCount() > 0;
}

// Waits for the processing thread to let go of a segment before it leaves
// the list or its data is put back.
void release_from_processing(SVSegment* s)
{
    // Any nonzero queue state counts, so a segment that merely waits its turn is taken out of the
    // queue too.
    if (s->IsQueued())
        s->StopProcessingAndWait();
}

} // namespace

// --- CreateSegmentAction -------------------------------------------------------------

CreateSegmentAction::CreateSegmentAction(SVComp* composition, int key_frame, bool copy_from_active)
    : comp_(composition)
{
    // Without frames segment_ stays null; Do then refuses, and the destructor's delete of null
    // does nothing.
    if (!has_frames(comp_))
        return;
    segment_ = new SVSegment(comp_, key_frame);
    const SVSegment* active = comp_->GetActive();
    if (copy_from_active && active) {
        segment_->SetParams(active->GetParams());
        // The copied time span keeps its position relative to the key frame. With an active
        // segment keyed at 10 spanning [5, 16) and a new key frame 30, d is 20 and the new span is
        // [25, 36).
        const int d = key_frame - active->GetKeyFrame();
        const My::Span span = active->GetTimeSpan();
        segment_->SetTimeSpan(span.first + d, span.last + d);
    } else {
        segment_->SetParams(comp_->GetDefaultParams());
    }
    img::Bitmap mask(comp_->GetWidth(), comp_->GetHeight());
    // Cleared first, so that the segment gets an empty mask of the composition's size when the
    // preview shows none.
    mask.Fill(false);
    types::basic_affine<double> t;
    if (const img::Bitmap* shown = comp_->GetMaskAt(comp_->GetDisplayFrame(), t)) {
        const SV::ModelServices& services = comp_->Services();
        const bool bilinear = services.view && services.view->GetInterpolation() == 1;
        // Without a warper the shown mask can only be copied, which is right just for an identity
        // transformation and equal dimensions; otherwise the new mask stays empty.
        if (services.warper)
            services.warper->Warp(t, *shown, mask, bilinear);
        else if (t == types::basic_affine<double>() && shown->width == mask.width && shown->height == mask.height)
            mask = *shown;
    }
    segment_->SetMask(mask);
}

CreateSegmentAction::~CreateSegmentAction()
{
    if (owned_)
        delete segment_;
}

bool CreateSegmentAction::Do()
{
    // owned_ is false while the segment is in the list, so a second Do without an Undo between
    // cannot insert it twice.
    if (!segment_ || !owned_)
        return false;
    {
        SVComp::ActiveSegmentGuard guard(*comp_);
        auto& list = guard.GetSegmentList();
        list.insert(list.begin(), segment_);
        owned_ = false;
    }
    // Called after the guard's scope has ended, because the guard keeps the previously active
    // segment active and would override this choice.
    comp_->SetActiveSegment(0);
    return true;
}

void CreateSegmentAction::Undo()
{
    if (!has_frames(comp_) || !segment_ || owned_)
        return;
    const auto& segments = comp_->GetSegments();
    // The segment is looked up by pointer, since other edits may have moved it from the front
    // where Do put it.
    if (std::find(segments.begin(), segments.end(), segment_) == segments.end())
        return;
    if (segment_->IsActive())
        comp_->SetActiveSegment(-1);
    // Tracking and mask editing must both have ended before the erase, as the action may delete
    // the segment once it owns it.
    release_from_processing(segment_);
    if (segment_->IsEdited())
        segment_->EndEditMask();
    SVComp::ActiveSegmentGuard guard(*comp_);
    auto& list = guard.GetSegmentList();
    list.erase(std::find(list.begin(), list.end(), segment_));
    owned_ = true;
}

// --- DeleteSegmentAction -------------------------------------------------------------

DeleteSegmentAction::DeleteSegmentAction(SVComp* composition) : comp_(composition)
{
    if (has_frames(comp_))
        index_ = comp_->GetActiveSegment();
}

DeleteSegmentAction::~DeleteSegmentAction()
{
    delete segment_;
}

bool DeleteSegmentAction::Do()
{
    // A non-null segment_ means the segment is already removed; running again would overwrite the
    // pointer and lose that segment.
    if (!has_frames(comp_) || index_ < 0 || index_ > comp_->GetSegmentCount() - 1 || segment_)
        return false;
    SVSegment* s = comp_->GetSegment(index_);
    was_active_ = s->IsActive();
    release_from_processing(s);
    if (s->IsEdited())
        s->EndEditMask();
    SVComp::ActiveSegmentGuard guard(*comp_);
    auto& list = guard.GetSegmentList();
    list.erase(list.begin() + index_);
    // From here the action owns the segment, until Undo puts it back or the destructor deletes it.
    segment_ = s;
    return true;
}

void DeleteSegmentAction::Undo()
{
    if (!has_frames(comp_) || index_ < 0 || !segment_)
        return;
    {
        SVComp::ActiveSegmentGuard guard(*comp_);
        auto& list = guard.GetSegmentList();
        const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(index_), list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), segment_);
        // The list owns the segment again; clearing the pointer keeps the destructor from deleting
        // a living segment and lets Do run again.
        segment_ = nullptr;
    }
    if (was_active_)
        comp_->SetActiveSegment(index_);
}

// --- MoveSegmentAction ---------------------------------------------------------------

MoveSegmentAction::MoveSegmentAction(SVComp* composition, int target) : comp_(composition), to_(target)
{
    if (has_frames(comp_)) {
        // The target counts positions with the segment still in place. In A B C D, moving A (0) to
        // target 3 gives to_ 2: taking A out leaves B C D, and inserting at 2 gives B C A D, so A
        // lands just before D.
        from_ = comp_->GetActiveSegment();
        // The position counted after the segment was taken out.
        if (from_ != -1 && from_ < target)
            to_ = target - 1;
    }
}

// Both indices are checked against the present count, since the list may have changed since
// construction. A move onto its own place is refused and so leaves no undo step; target from_ + 1
// is such a case after the adjustment.
bool MoveSegmentAction::valid() const
{
    const int count = comp_ ? comp_->GetSegmentCount() : 0;
    return has_frames(comp_) && from_ >= 0 && from_ <= count - 1 && to_ >= 0 && to_ <= count - 1 && to_ != from_;
}

bool MoveSegmentAction::Do()
{
    if (!valid())
        return false;
    SVComp::ActiveSegmentGuard guard(*comp_);
    auto& list = guard.GetSegmentList();
    SVSegment* s = list[static_cast<std::size_t>(from_)];
    list.erase(list.begin() + from_);
    list.insert(list.begin() + to_, s);
    return true;
}

// The mirror of Do: after B C A D it takes A from 2 and inserts it at 0, giving A B C D.
void MoveSegmentAction::Undo()
{
    if (!valid())
        return;
    SVComp::ActiveSegmentGuard guard(*comp_);
    auto& list = guard.GetSegmentList();
    SVSegment* s = list[static_cast<std::size_t>(to_)];
    list.erase(list.begin() + to_);
    list.insert(list.begin() + from_, s);
}

// --- SelectAction and DeselectAction -----------------------------------------------------

SelectAction::SelectAction(SVComp* composition, int index) : comp_(composition)
{
    const SVSegment* s = comp_->GetSegment(index);
    if (s && !s->IsActive())
        indices_.push_back(index);
}

SelectAction::SelectAction(SVComp* composition) : comp_(composition)
{
    for (int i = 0; i < comp_->GetSegmentCount(); ++i)
        if (!comp_->GetSegment(i)->IsActive())
            indices_.push_back(i);
}

SelectAction::SelectAction(SVComp* composition, const std::vector<int>& indices) : comp_(composition)
{
    for (int i : indices) {
        const SVSegment* s = comp_->GetSegment(i);
        if (s && !s->IsActive())
            indices_.push_back(i);
    }
}

// Segments are looked up by index on each call, so the indices hold only while the list has the
// order it had at construction.
void SelectAction::set(bool selected)
{
    for (int i : indices_)
        if (SVSegment* s = comp_->GetSegment(i))
            s->SetSelected(selected);
}

bool SelectAction::Do()
{
    // An empty list means the constructor found nothing to change, so no undo step is made.
    if (!has_frames(comp_) || indices_.empty())
        return false;
    set(true);
    return true;
}

void SelectAction::Undo()
{
    set(false);
}

DeselectAction::DeselectAction(SVComp* composition, int index) : comp_(composition)
{
    const SVSegment* s = comp_->GetSegment(index);
    if (s && s->IsActive())
        indices_.push_back(index);
}

DeselectAction::DeselectAction(SVComp* composition) : comp_(composition)
{
    if (comp_->GetActiveSegment() >= 0)
        indices_.push_back(comp_->GetActiveSegment());
}

void DeselectAction::set(bool selected)
{
    for (int i : indices_)
        if (SVSegment* s = comp_->GetSegment(i))
            s->SetSelected(selected);
}

bool DeselectAction::Do()
{
    if (!has_frames(comp_) || indices_.empty())
        return false;
    set(false);
    return true;
}

void DeselectAction::Undo()
{
    set(true);
}

// --- segment data -------------------------------------------------------------------

bool SegmentTrimAction::Do()
{
    if (segment_->IsQueued())
        return false;
    // Fetched before the trim. TrimData swaps in a new object instead of editing this one, so the
    // reference keeps the dropped entries for Undo.
    if (!old_data_)
        old_data_ = segment_->GetData();
    segment_->TrimData();
    return true;
}

void SegmentTrimAction::Undo()
{
    release_from_processing(segment_);
    segment_->SetData(old_data_);
}

bool SegmentDataAction::Do()
{
    // Apply comes first because it may refuse; the computed data is then left as it was.
    if (!Apply())
        return false;
    if (!old_data_)
        old_data_ = segment_->GetData();
    // Created once and kept, so a redo puts back the same object rather than another fresh one.
    if (!new_data_)
        new_data_ = std::make_shared<SVSegmentData>();
    segment_->SetData(new_data_);
    return true;
}

void SegmentDataAction::Undo()
{
    // Tracking must stop before Revert, because the processing thread reads the mask and
    // parameters without the lock.
    release_from_processing(segment_);
    Revert();
    segment_->SetData(old_data_);
}

bool SegmentParamsAction::Apply()
{
    if (segment_->IsQueued())
        return false;
    old_params_ = segment_->GetParams();
    segment_->SetParams(new_params_);
    // Compares what the segment now holds with what it held before, so setting equal parameters
    // makes Do return false and keeps the computed transformations.
    return !(segment_->GetParams() == old_params_);
}

void SegmentParamsAction::Revert()
{
    segment_->SetParams(old_params_);
}

// There is no comparison here: unless the segment is queued, a new mask counts as a change and
// resets the data, even if its pixels are equal.
bool SegmentMaskAction::Apply()
{
    if (segment_->IsQueued())
        return false;
    old_mask_ = segment_->GetMask();
    segment_->SetMask(new_mask_);
    return true;
}

void SegmentMaskAction::Revert()
{
    segment_->SetMask(old_mask_);
}

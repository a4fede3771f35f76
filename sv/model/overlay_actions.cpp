/*
 * Clears and replaces overlay footage so that both can be reversed. The import keeps a clear
 * action of its own: Do probes the new files, runs that clear action and commits the new footage,
 * while Undo runs its Undo to bring the previous overlay back. Both share the same overlay
 * pointer.
 */
#include "sv/model/overlay_actions.h"

#include "sv/model/composition.h"
#include "sv/model/overlay.h"

bool OverlayClearAction::Do()
{
    // This false also reaches OverlayImportAction through cleared_, so its Undo knows there is
    // nothing to reload.
    if (overlay_->IsEmpty())
        return false;
    SVComp* comp = overlay_->GetComposition();
    // The state has to be copied before Clear, since GetImages returns a reference into the
    // overlay.
    images_ = overlay_->GetImages();
    source_offset_ = overlay_->GetSourceOffset();
    trimming_ = overlay_->GetTrimming();
    match_frame_ = overlay_->GetMatchFrame();
    visible_span_ = overlay_->GetVisibleSpan();
    initial_transform_ = overlay_->GetInitialTransform();
    alpha_ = overlay_->GetAlphaInterpretation();
    alignment_ = overlay_->GetAlignment();
    selected_ = comp->IsOverlaySelected();
    overlay_->Clear();
    return overlay_->IsEmpty();
}

void OverlayClearAction::Undo()
{
    SVComp* comp = overlay_->GetComposition();
    comp->PushActivity("reloading overlay");
    if (!overlay_->Load(images_, false)) {
        comp->PopActivity();
        return;
    }
    overlay_->SetSourceOffset(source_offset_);
    overlay_->SetTrimming(trimming_.first, trimming_.last);
    overlay_->SetMatchFrame(match_frame_);
    overlay_->SetVisibleSpan(visible_span_.first, visible_span_.last);
    overlay_->SetInitialTransform(initial_transform_);
    overlay_->SetAlphaInterpretation(alpha_);
    // The transform is the saved one already: only the corner it came from.
    overlay_->RestoreAlignment(alignment_);
    comp->SelectOverlay(selected_);
    comp->PopActivity();
}

bool OverlayImportAction::Do()
{
    SVComp* comp = overlay_->GetComposition();
    comp->PushActivity("importing overlay");
    // Everything that can refuse or fail happens before the old overlay goes.
    SV::FrameInfo info;
    // The alpha question belongs to the first run only; loaded_before_ keeps a redo from asking
    // again.
    if (!overlay_->Probe(images_, !loaded_before_, info)) {
        comp->PopActivity();
        return false;
    }
    cleared_ = clear_.Do();
    overlay_->Commit(images_, info);
    comp->PopActivity();
    loaded_before_ = true;
    return true;
}

void OverlayImportAction::Undo()
{
    if (cleared_)
        clear_.Undo();
    else
        overlay_->Clear();
}

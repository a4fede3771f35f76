/*
 * Ties each value action to one getter and setter of the overlay. The inherited Do and Undo reach
 * the overlay only through these Get and Set overrides, so doing and undoing use the same setter,
 * and Do compares what the overlay really holds afterwards.
 */
#include "sv/model/overlay_interface_actions.h"

#include "sv/model/overlay.h"

int OverlayOffsetAction::Get() const
{
    return overlay_->GetSourceOffset();
}

void OverlayOffsetAction::Set(int value)
{
    overlay_->SetSourceOffset(value);
}

My::Span OverlayTrimmingAction::Get() const
{
    return overlay_->GetTrimming();
}

// Both ends go over in one call, so a new range is a single change.
void OverlayTrimmingAction::Set(My::Span value)
{
    overlay_->SetTrimming(value.first, value.last);
}

int OverlayMatchAction::Get() const
{
    return overlay_->GetMatchFrame();
}

void OverlayMatchAction::Set(int value)
{
    overlay_->SetMatchFrame(value);
}

types::basic_affine<double> OverlayTransformAction::Get() const
{
    return overlay_->GetInitialTransform();
}

void OverlayTransformAction::Set(const types::basic_affine<double>& value)
{
    overlay_->SetInitialTransform(value);
}

Alignment OverlayAlignmentAction::Get() const
{
    return overlay_->GetAlignment();
}

void OverlayAlignmentAction::Set(Alignment value)
{
    overlay_->SetAlignment(value);
}

AlphaInterpretation OverlayAlphaAction::Get() const
{
    return overlay_->GetAlphaInterpretation();
}

void OverlayAlphaAction::Set(AlphaInterpretation value)
{
    overlay_->SetAlphaInterpretation(value);
}

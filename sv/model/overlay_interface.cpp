/*
 * Stands between the user interface and the overlay. Getters read straight from the owner, while
 * Load, Clear and the setters wrap the request in an action and hand it to the composition through
 * ExecuteModelAction, so the overlay changes only when that action calls it. News travels the
 * other way: the overlay's events arrive in Raise and leave as calls of the listener. The Shown
 * methods convert between stored frames and frames counted from the start frame.
 */
#include "sv/model/overlay_interface.h"

#include "sv/model/composition.h"
#include "sv/model/overlay.h"
#include "sv/model/overlay_actions.h"
#include "sv/model/overlay_interface_actions.h"
#include "sv/model/overlay_props.h"
#include "sv/model/segment_interface.h"

// Runs while the owner is still being constructed. Because interface_ is its last member, sink_
// has already received its null initializer, which would otherwise overwrite the pointer set here.
SVOverlayInterface::SVOverlayInterface(SVOverlay* owner) : owner_(owner)
{
    owner_->SetEventSink(this);
}

// Members are destroyed in reverse order, so the owner's sink_ still exists here and can be
// cleared before it dangles.
SVOverlayInterface::~SVOverlayInterface()
{
    owner_->SetEventSink(nullptr);
}

// An event raised while no listener is set is dropped, not kept for a later one.
void SVOverlayInterface::Raise(int event)
{
    if (!listener_)
        return;
    switch (event) {
    case SVOverlay::Loaded: listener_->OnOverlayOpen(); break;
    case SVOverlay::Cleared: listener_->OnOverlayClose(); break;
    case SVOverlay::SourceOffsetChanged: listener_->OnOffsetChanged(); break;
    case SVOverlay::TrimmingChanged: listener_->OnTrimmingChanged(); break;
    case SVOverlay::VisibleSpanChanged: listener_->OnOverlayDataChanged(); break;
    case SVOverlay::MatchFrameChanged: listener_->OnMatchFrameChanged(); break;
    case SVOverlay::SelectionChanged: listener_->OnOverlaySelectionChanged(); break;
    // This number has no enumerator in SVOverlay::Event, whose values end at 6.
    case 7: listener_->OnOverlayOtherChange(); break;
    default: break;
    }
}

void SVOverlayInterface::Load(const std::vector<std::string>& files)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayImportAction(owner_, files));
}

void SVOverlayInterface::Clear()
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayClearAction(owner_));
}

bool SVOverlayInterface::IsEmpty() const
{
    return owner_->IsEmpty();
}

bool SVOverlayInterface::IsStill() const
{
    return owner_->IsStill();
}

bool SVOverlayInterface::IsSelected() const
{
    return owner_->IsSelected();
}

int SVOverlayInterface::GetSourceOffset() const
{
    return owner_->GetSourceOffset();
}

void SVOverlayInterface::SetSourceOffset(int offset)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayOffsetAction(owner_, offset));
}

int SVOverlayInterface::GetLength() const
{
    return owner_->GetLength();
}

void SVOverlayInterface::GetTrimming(My::Span& trimming) const
{
    trimming = owner_->GetTrimming();
}

void SVOverlayInterface::SetTrimming(int first, int last)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayTrimmingAction(owner_, My::Span(first, last)));
}

void SVOverlayInterface::GetVisibleSpan(My::Span& span) const
{
    span = owner_->GetVisibleSpan();
}

int SVOverlayInterface::GetMatchFrame() const
{
    return owner_->GetMatchFrame();
}

void SVOverlayInterface::SetMatchFrame(int frame)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayMatchAction(owner_, frame));
}

const SV::Overlay::Affine& SVOverlayInterface::GetTransform() const
{
    return owner_->GetInitialTransform();
}

// The action copies the transform, so the caller's reference need not outlive this call.
void SVOverlayInterface::SetTransform(const Affine& transform)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayTransformAction(owner_, transform));
}

Alignment SVOverlayInterface::GetAlignment() const
{
    return owner_->GetAlignment();
}

void SVOverlayInterface::SetAlignment(Alignment alignment)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayAlignmentAction(owner_, alignment));
}

AlphaInterpretation SVOverlayInterface::GetAlphaInterpretation() const
{
    return owner_->GetAlphaInterpretation();
}

void SVOverlayInterface::SetAlphaInterpretation(AlphaInterpretation alpha)
{
    ExecuteModelAction(owner_->GetComposition(), new OverlayAlphaAction(owner_, alpha));
}

// A missing composition counts as start frame 0. The wide type lets callers negate and add the
// value before ShiftFrame clamps the result to int.
long long SVOverlayInterface::start_frame() const
{
    const SVComp* comp = owner_->GetComposition();
    return comp ? comp->GetStartFrame() : 0;
}

// With a start frame of 100, a stored match frame of 5 is shown as 105.
int SVOverlayInterface::GetShownMatchFrame() const
{
    return ShiftFrame(GetMatchFrame(), start_frame());
}

// The reverse shift: with a start frame of 100, a typed 110 is stored as 10. It goes through
// SetMatchFrame and so becomes an undoable action.
void SVOverlayInterface::SetShownMatchFrame(int frame)
{
    SetMatchFrame(ShiftFrame(frame, -start_frame()));
}

int SVOverlayInterface::GetShownSourceOffset() const
{
    return ShiftFrame(GetSourceOffset(), start_frame());
}

void SVOverlayInterface::SetShownSourceOffset(int offset)
{
    SetSourceOffset(ShiftFrame(offset, -start_frame()));
}

void SVOverlayInterface::BuildProperties(PropertyMap& map)
{
    BuildOverlayProperties(map);
}

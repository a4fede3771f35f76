/*
 * Gives the overlay's value actions their target and their undo names. Do, Undo and the recovery
 * after an error are inherited from BasicChangeValueAction, which calls Get and Set; a new action
 * needs only those two and a name. SVOverlayInterface creates these objects in its setters.
 */
#pragma once
// The undoable changes of one overlay value, made through the overlay's
// interface. Each reads the value from the overlay and writes it through
// the overlay's clamping setter, so a value that ends up equal to the
// current one leaves no undo step.

#include <string>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/span.h"
#include "sv/model/property.h"

class SVOverlay;

// Base decides how Set receives its value: by value by default, by const reference for the
// transform. Get and Set stay abstract at this level.
template <class T, class Base = ChangeValueAction<T>>
class OverlayValueAction : public Base {
public:
    // Base is constructed before overlay_ is set; that works because its constructor only stores
    // the value and name and does not call Get or Set.
    OverlayValueAction(SVOverlay* overlay, const T& value, std::string name)
        : Base(value, std::move(name)), overlay_(overlay) {}

protected:
    // Not owned. The overlay must outlive the action, since a later Undo still goes through this
    // pointer.
    SVOverlay* overlay_;
};

// If the offset is 10 and 10 is requested, Do reads 10 before and after Set and returns false.
class OverlayOffsetAction : public OverlayValueAction<int> {
public:
    OverlayOffsetAction(SVOverlay* overlay, int offset) : OverlayValueAction(overlay, offset, "Change Offset") {}

protected:
    int Get() const override;
    void Set(int value) override;
};

class OverlayTrimmingAction : public OverlayValueAction<My::Span> {
public:
    OverlayTrimmingAction(SVOverlay* overlay, My::Span trimming)
        : OverlayValueAction(overlay, trimming, "Trim Overlay") {}

protected:
    My::Span Get() const override;
    void Set(My::Span value) override;
};

class OverlayMatchAction : public OverlayValueAction<int> {
public:
    OverlayMatchAction(SVOverlay* overlay, int frame) : OverlayValueAction(overlay, frame, "Change Match Frame") {}

protected:
    int Get() const override;
    void Set(int value) override;
};

// ChangeValueByRefAction declares Set with a const reference, so the override must take one too.
class OverlayTransformAction
    : public OverlayValueAction<types::basic_affine<double>, ChangeValueByRefAction<types::basic_affine<double>>> {
public:
    OverlayTransformAction(SVOverlay* overlay, const types::basic_affine<double>& transform)
        : OverlayValueAction(overlay, transform, "Change Transformation") {}

protected:
    types::basic_affine<double> Get() const override;
    void Set(const types::basic_affine<double>& value) override;
};

class OverlayAlignmentAction : public OverlayValueAction<Alignment> {
public:
    OverlayAlignmentAction(SVOverlay* overlay, Alignment alignment)
        : OverlayValueAction(overlay, alignment, "Change Alignment") {}

protected:
    Alignment Get() const override;
    void Set(Alignment value) override;
};

class OverlayAlphaAction : public OverlayValueAction<AlphaInterpretation> {
public:
    OverlayAlphaAction(SVOverlay* overlay, AlphaInterpretation alpha)
        : OverlayValueAction(overlay, alpha, "Change Alpha") {}

protected:
    AlphaInterpretation Get() const override;
    void Set(AlphaInterpretation value) override;
};

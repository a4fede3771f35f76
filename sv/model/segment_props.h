#pragma once
// The rows of a segment's property sheet: its time range and its tracking
// parameters. A parameter row reads one field of the segment's record and
// writes by changing that field in a copy of the record and handing the copy
// to the segment's interface, so each edit is one "Change Parameters" step
// per segment. Rows lock while the segment is queued, and the rows an
// estimation method does not use are greyed. The help texts describe the
// value of the first segment shown.

#include <string>

#include "segm/tracking_params.h"
#include "sv/model/property.h"

class SVSegmentInterface;

// One field of the tracking parameter record.
template <class T>
class SVSegmentParamsProperty : public TypedProperty<T> {
public:
    using TypedProperty<T>::TypedProperty;

    virtual T GetField(const segm::TrackingParams& params) const = 0;
    virtual void SetField(segm::TrackingParams& params, T value) const = 0;
    virtual std::string BuildHint(const segm::TrackingParams& params) const = 0;

    bool Accepts(EditableObject* object) const override;
    T GetValue(EditableObject* object) const override;
    void SetValue(EditableObject* object, T value) override;
    std::string GetHint(const ObjectList& objects) const override;
    // Decided from the first segment alone.
    void UpdateControlState(const ObjectList& objects, PropertyControl* control) const override;

protected:
    // Locked (read-only) while queued.
    virtual ControlState StateFor(const SVSegmentInterface& segment) const;
    // Whether a change of this field also changes which rows apply (the
    // estimation method), so the values are shown again, not only states.
    virtual bool ChangesRows() const { return false; }
};

// Greyed for the method "Fastest".
template <class T>
class SVSegmentNotFastestParamsProperty : public SVSegmentParamsProperty<T> {
protected:
    ControlState StateFor(const SVSegmentInterface& segment) const override;
};

// Greyed for "Fastest" and "Fast".
template <class T>
class SVSegmentNotFastParamsProperty : public SVSegmentNotFastestParamsProperty<T> {
protected:
    ControlState StateFor(const SVSegmentInterface& segment) const override;
};

// Fills the segment class's map (first GetProperties call).
void BuildSegmentProperties(PropertyMap& map);

#pragma once
// The record that carries a segment's motion to an export: one affine per
// frame, the frame of the first, the transform placed before each frame's
// affine when tracking, the export inaccuracy, the task and the export model.

#include <vector>

#include "connect/affine.h"
#include "connect/enums.h"

class Transformations {
public:
    using List = std::vector<types::basic_affine<double>>;

    // The affines in use; element k belongs to frame first + k. Not owned: a
    // caller's list (which must outlive the record) or own_transforms.
    const List* transforms = nullptr;
    // Filled when the record is read from XML.
    List own_transforms;
    types::basic_affine<double> initial_transform;
    // A distance in source pixels.
    float export_inaccuracy = 0;
    TaskType task = TaskType();
    ExportModel export_model = ExportModel();
    int first = 0;

    Transformations() = default;
    Transformations(int first, const List* transforms, const types::basic_affine<double>& initial_transform,
                    float export_inaccuracy, TaskType task, ExportModel export_model);
    // Copies keep pointing at the list the original used, or at their own copy
    // of it when the original used its own.
    Transformations(const Transformations& other);
    Transformations& operator=(const Transformations& other);

    void Set(int first, const List* transforms, const types::basic_affine<double>& initial_transform,
             float export_inaccuracy, TaskType task, ExportModel export_model);

    // The number of affines in use (0 without a list).
    int size() const { return transforms ? static_cast<int>(transforms->size()) : 0; }
};

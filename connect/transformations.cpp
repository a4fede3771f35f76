#include "connect/transformations.h"

Transformations::Transformations(int first_frame, const List* list, const types::basic_affine<double>& initial,
                                 float inaccuracy, TaskType task_type, ExportModel model)
{
    Set(first_frame, list, initial, inaccuracy, task_type, model);
}

Transformations::Transformations(const Transformations& other)
    : transforms(other.transforms), own_transforms(other.own_transforms),
      initial_transform(other.initial_transform), export_inaccuracy(other.export_inaccuracy),
      task(other.task), export_model(other.export_model), first(other.first)
{
    if (other.transforms == &other.own_transforms)
        transforms = &own_transforms;
}

Transformations& Transformations::operator=(const Transformations& other)
{
    if (this != &other) {
        own_transforms = other.own_transforms;
        transforms = other.transforms == &other.own_transforms ? &own_transforms : other.transforms;
        initial_transform = other.initial_transform;
        export_inaccuracy = other.export_inaccuracy;
        task = other.task;
        export_model = other.export_model;
        first = other.first;
    }
    return *this;
}

void Transformations::Set(int first_frame, const List* list, const types::basic_affine<double>& initial,
                          float inaccuracy, TaskType task_type, ExportModel model)
{
    first = first_frame;
    transforms = list;
    initial_transform = initial;
    export_inaccuracy = inaccuracy;
    task = task_type;
    export_model = model;
}

#include "connect/transformations_xml.h"

XmlArchive& transformations_xml(XmlArchive& ar, Transformations& record)
{
    if (ar.loading)
        record.transforms = &record.own_transforms;
    serialize_value(ar, "first", record.first, 0);
    serialize_child(ar, "InitialTransform", record.initial_transform, types::basic_affine<double>());
    if (ar.loading) {
        serialize_children(ar, "Transform", record.own_transforms);
    } else if (record.transforms) {
        for (types::basic_affine<double> t : *record.transforms)
            serialize_child(ar, "Transform", t);
    }
    serialize_value(ar, "ExportInaccuracy", record.export_inaccuracy, 0.0f);
    serialize_value(ar, "Task", record.task, TT_Tracking);
    serialize_value(ar, "ExportModel", record.export_model, EM_Auto);
    return ar;
}

#pragma once
// The XML form of a Transformations record, on the archive's current element:
// "first", an "InitialTransform" child (left out for the identity), one
// "Transform" child per affine, "ExportInaccuracy", "Task" and "ExportModel";
// every attribute is left out when it holds its default.

#include "connect/transformations.h"
#include "xml/archive.h"

// Writes or reads by the archive's loading flag. A read record uses its own
// list. Two "InitialTransform" children throw xml::ambiguous.
XmlArchive& transformations_xml(XmlArchive& ar, Transformations& record);

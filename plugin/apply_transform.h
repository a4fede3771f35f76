#pragma once
// Writing a segment's transformations into a layer as keyframes, and reading
// them from a project file.

#include <memory>
#include <string>

#include "connect/descriptions.h"
#include "connect/transformations.h"
#include "platform/aegp/aegp.h"

// Applies the transformations to the layer, or to the active layer when it
// is null. False when there is no AV layer to apply them to.
bool ApplyTransformations(const Transformations& transformations, aegp::LayerH layer);
// Reads a project file into a record.
std::unique_ptr<SV::Project> ReadProjectFile(const std::string& path);
// Menu command 5: the transformation file dialog, then applying its file.
void ReadTransformationsFromFile();
